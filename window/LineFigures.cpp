#include "window/LineFigures.h"

#include "database/Query.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The day's rows of the line: its event rows by creation time (the index on
// data_criacao and id_linha_producao), each with its entry when it has one.
const char* const kDayRows =
    " FROM zenir_pcp.producao_automatica pa"
    " LEFT JOIN zenir_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada"
    " WHERE pa.data_criacao >= :de AND pa.data_criacao < :ate"
    " AND pa.id_linha_producao = :linha";
// Plain comparisons only, no function on a row's columns: a day holds tens of
// thousands of rows.
const char* const kAccepted =
    "(pa.mensagem_erro LIKE 'Gerado Lote Entrada%'"
    " AND le.id_lote_entrada IS NOT NULL AND NVL(le.cancelado, 0) = 0)";
const char* const kRefused = "(pa.mensagem_erro LIKE 'ERROR%')";

constexpr int kWeightBins = 20;

db::Query dayQuery(const std::shared_ptr<db::Session>& session, const QString& sql,
                   const LineFiguresRequest& r, const QDateTime& from) {
    db::Query q(session);
    q.setSql(sql);
    q.ParamByName(QStringLiteral("de")).setValue(db::Value::dateTime(from));
    q.ParamByName(QStringLiteral("ate")).setValue(db::Value::dateTime(from.addDays(1)));
    q.ParamByName(QStringLiteral("linha")).setValue(r.lineId);
    return q;
}

double number(const db::Query& q, const char* column) {
    const db::Value v = q.FieldByName(QLatin1String(column)).value();
    return v.isNull() ? 0 : v.toFloat();
}

// Totals of the rows from `from` to `to`: accepted, refused, net kilograms.
struct RangeTotals {
    int accepted = 0;
    int refused = 0;
    double netKg = 0;
    db::Value lastAccepted;  // the newest accepted event row (null: none)
};

RangeTotals readRange(db::Query& q, const QDateTime& from, const QDateTime& to) {
    q.ParamByName(QStringLiteral("de")).setValue(db::Value::dateTime(from));
    q.ParamByName(QStringLiteral("ate")).setValue(db::Value::dateTime(to));
    q.Open();
    return {static_cast<int>(number(q, "aceitas")), static_cast<int>(number(q, "recusadas")),
            number(q, "peso"), q.FieldByName(QStringLiteral("ultimo")).value()};
}

// Hour by hour: one range query per hour (the same statement each time)
// rather than a grouping by a function of every row's time.
// Returns the newest accepted event row of the day (null: none).
db::Value readHours(const std::shared_ptr<db::Session>& session, const LineFiguresRequest& r,
                    const QDateTime& from, LineFigures& f) {
    db::Value lastAccepted;
    db::Query q = dayQuery(session,
                           QStringLiteral("SELECT SUM(CASE WHEN %1 THEN 1 ELSE 0 END) aceitas,"
                                          " SUM(CASE WHEN %2 THEN 1 ELSE 0 END) recusadas,"
                                          " SUM(CASE WHEN %1 THEN NVL(le.peso, 0) ELSE 0 END) peso,"
                                          " MAX(CASE WHEN %1 THEN pa.id_producao_automatica END)"
                                          " ultimo")
                                   .arg(QLatin1String(kAccepted), QLatin1String(kRefused)) +
                               QLatin1String(kDayRows),
                           r, from);
    const QDateTime firstHour(from.date(), QTime(from.time().hour(), 0));
    for (int h = 0; h < 24; ++h) {
        const QDateTime start = firstHour.addSecs(3600 * h);
        const RangeTotals t =
            readRange(q, std::max(start, from), std::min(start.addSecs(3600), from.addDays(1)));
        f.hours.push_back({start, t.accepted, t.refused});
        f.accepted += t.accepted;
        f.refused += t.refused;
        f.netKg += t.netKg;
        if (!t.lastAccepted.isNull() &&
            (lastAccepted.isNull() || t.lastAccepted.toFloat() > lastAccepted.toFloat()))
            lastAccepted = t.lastAccepted;
    }
    const QDateTime recentFrom = std::max(r.now.addSecs(-600), from);
    const QDateTime recentTo = std::min(r.now, from.addDays(1));
    if (recentFrom < recentTo)
        f.boxesPerMinute = readRange(q, recentFrom, recentTo).accepted / 10.0;
    return lastAccepted;
}

void readRefusals(const std::shared_ptr<db::Session>& session, const LineFiguresRequest& r,
                  const QDateTime& from, LineFigures& f) {
    // By whole message (the same few texts all day), added up by code here.
    db::Query q =
        dayQuery(session,
                 QStringLiteral("SELECT pa.mensagem_erro, COUNT(*) quantidade") +
                     QLatin1String(kDayRows) + QStringLiteral(" AND ") + QLatin1String(kRefused) +
                     QStringLiteral(" GROUP BY pa.mensagem_erro"),
                 r, from);
    q.Open();
    std::map<QString, int> byCode;
    for (q.First(); !q.Eof(); q.Next())
        byCode[q.FieldByName(QStringLiteral("mensagem_erro")).value().toText().left(10)] +=
            static_cast<int>(number(q, "quantidade"));
    for (const auto& [code, count] : byCode) f.refusals.push_back({code, count});
    std::stable_sort(f.refusals.begin(), f.refusals.end(),
                     [](const auto& a, const auto& b) { return a.count > b.count; });
}

// The order item and product of the day's last accepted box.
void readCurrentItem(const std::shared_ptr<db::Session>& session, const db::Value& lastAccepted,
                     LineFigures& f, db::Value& product) {
    db::Query last(session);
    last.setSql(
        QStringLiteral("SELECT le.id_item_tabela_pcp, le.sequencial_produto"
                       " FROM zenir_pcp.producao_automatica pa"
                       " JOIN zenir_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada"
                       " WHERE pa.id_producao_automatica = :id"));
    last.ParamByName(QStringLiteral("id")).setValue(lastAccepted);
    last.Open();
    if (last.Eof()) return;
    product = last.FieldByName(QStringLiteral("sequencial_produto")).value();
    const db::Value item = last.FieldByName(QStringLiteral("id_item_tabela_pcp")).value();
    if (item.isNull()) return;
    // Planned in the item's unit: kilograms for "P", boxes otherwise.
    db::Query q(session);
    q.setSql(QStringLiteral(
        "SELECT p.codigo_produto, p.descricao, NVL(i.quantidade_produzir, 0) planejado,"
        " (SELECT CASE WHEN NVL(i.tipo_unidade_medida, 'U') = 'P' THEN NVL(SUM(le.peso), 0)"
        "         ELSE COUNT(*) END"
        "    FROM zenir_pcp.lote_entrada le"
        "   WHERE le.id_item_tabela_pcp = i.id_item_tabela_pcp"
        "     AND NVL(le.cancelado, 0) = 0) feito"
        " FROM zenir_pcp.item_tabela_pcp i"
        " JOIN zenir_ven.produto p ON p.sequencial_produto = i.sequencial_produto"
        " WHERE i.id_item_tabela_pcp = :item"));
    q.ParamByName(QStringLiteral("item")).setValue(item);
    q.Open();
    if (q.Eof()) return;
    CurrentOrderItem c;
    c.idItemTabelaPcp = item;
    c.codigoProduto = q.FieldByName(QStringLiteral("codigo_produto")).value().toText();
    c.descricao = q.FieldByName(QStringLiteral("descricao")).value().toText();
    c.planned = number(q, "planejado");
    c.made = number(q, "feito");
    f.current = c;
}

void readWeights(const std::shared_ptr<db::Session>& session, const LineFiguresRequest& r,
                 const QDateTime& from, const db::Value& product, LineFigures& f) {
    db::Query p(session);
    p.setSql(QStringLiteral(
        "SELECT codigo_produto, NVL(peso_minimo, 0) peso_minimo, NVL(peso_maximo, 0) peso_maximo,"
        " CASE WHEN NVL(permite_peso_padrao, 0) = 1 AND tipo_peso_padrao = 'V' THEN 1 ELSE 0 END"
        " padrao, NVL(peso_liquido, 0) nominal,"
        " NVL(variacao_peso_padrao_minimo, 0) variacao_minima,"
        " NVL(variacao_peso_padrao_maximo, 0) variacao_maxima"
        " FROM zenir_ven.produto WHERE sequencial_produto = :p"));
    p.ParamByName(QStringLiteral("p")).setValue(product);
    p.Open();
    if (p.Eof()) return;
    ProductWeights w;
    w.codigoProduto = p.FieldByName(QStringLiteral("codigo_produto")).value().toText();
    w.standardWeight = number(p, "padrao") == 1;
    w.nominal = number(p, "nominal");
    if (w.standardWeight) {
        w.minimum = w.nominal - number(p, "variacao_minima");
        w.maximum = w.nominal + number(p, "variacao_maxima");
    } else {
        w.minimum = number(p, "peso_minimo");
        w.maximum = number(p, "peso_maximo");
    }
    // A standard-weight box is registered at the nominal weight; its real
    // net weight is kept beside it. By weight (to the gram, as weighed): the
    // same few hundred weights all day, counted and put in their bins here.
    const QString weight = w.standardWeight ? QStringLiteral("NVL(le.peso_padrao_real, le.peso)")
                                            : QStringLiteral("le.peso");
    db::Query q = dayQuery(
        session,
        QStringLiteral("SELECT %1 peso, COUNT(*) caixas").arg(weight) + QLatin1String(kDayRows) +
            QStringLiteral(" AND ") + QLatin1String(kAccepted) +
            QStringLiteral(" AND le.sequencial_produto = :produto GROUP BY %1").arg(weight),
        r, from);
    q.ParamByName(QStringLiteral("produto")).setValue(product);
    q.Open();
    std::vector<std::pair<double, int>> weights;
    for (q.First(); !q.Eof(); q.Next())
        weights.emplace_back(number(q, "peso"), static_cast<int>(number(q, "caixas")));
    if (!weights.empty()) {
        double low = weights.front().first, high = low, total = 0;
        int boxes = 0;
        for (const auto& [kg, count] : weights) {
            low = std::min(low, kg);
            high = std::max(high, kg);
            total += kg * count;
            boxes += count;
        }
        if (w.standardWeight && w.nominal > 0) {
            w.giveAwayKg = total - w.nominal * boxes;
            w.giveAwayPercent = w.giveAwayKg / (w.nominal * boxes) * 100;
        }
        // Bins over the limits and every weight read, whichever is wider.
        if (w.minimum > 0) low = std::min(low, w.minimum);
        if (w.maximum > 0) high = std::max(high, w.maximum);
        const double width = high > low ? (high - low) / kWeightBins : 1;
        for (int i = 0; i < kWeightBins; ++i)
            w.bins.push_back({low + i * width, low + (i + 1) * width, 0});
        for (const auto& [kg, count] : weights) {
            const int index =
                std::clamp(static_cast<int>(std::floor((kg - low) / width)), 0, kWeightBins - 1);
            w.bins[static_cast<size_t>(index)].count += count;
        }
    }
    f.weights = w;
}

}  // namespace

LineFigures readLineFigures(const std::shared_ptr<db::Session>& session,
                            const LineFiguresRequest& request) {
    LineFigures f;
    const QDateTime from(request.productionDay, request.dayStart);
    const db::Value lastAccepted = readHours(session, request, from, f);
    readRefusals(session, request, from, f);
    db::Value product;
    if (!lastAccepted.isNull()) readCurrentItem(session, lastAccepted, f, product);
    if (!product.isNull()) readWeights(session, request, from, product, f);
    return f;
}
