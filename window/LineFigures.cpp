#include "window/LineFigures.h"

#include "database/Query.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

namespace {

// The line's event rows of a stretch of the day, by creation time (the
// index of a line's day, migration 4, holds every column read of them).
const char* const kLineRows =
    " FROM zenir_pcp.producao_automatica pa"
    " WHERE pa.data_criacao >= :de AND pa.data_criacao < :ate"
    " AND pa.id_linha_producao = :linha";
// Accepted boxes: "Gerado Lote Entrada" rows whose entry is not cancelled (the
// entry's columns read from its index, migration 6). Plain comparisons only,
// no function on a row's columns: a day holds tens of thousands of rows.
const char* const kAcceptedRows =
    " FROM zenir_pcp.producao_automatica pa"
    " JOIN zenir_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada"
    " WHERE pa.data_criacao >= :de AND pa.data_criacao < :ate"
    " AND pa.id_linha_producao = :linha"
    " AND pa.mensagem_erro LIKE 'Gerado Lote Entrada%' AND NVL(le.cancelado, 0) = 0";
const char* const kRefused = "pa.mensagem_erro LIKE 'ERROR%'";

constexpr int kWeightBins = 20;

double number(const db::Query& q, const char* column) {
    const db::Value v = q.FieldByName(QLatin1String(column)).value();
    return v.isNull() ? 0 : v.toFloat();
}

// What one hour's rows add up to.
struct HourRows {
    int accepted = 0;
    int refused = 0;
    double netKg = 0;
    db::Value lastAccepted;                  // the newest accepted event row (null: none)
    db::Value lastRow;                       // the newest event row of any kind (null: none)
    std::map<QString, int> refusalMessages;  // refusals by whole message
    // Accepted boxes by product, registered weight and real weight (null:
    // none kept), as the few hundred weights of a day repeat.
    std::map<std::tuple<double, double, double>, int> weights;
};

// The statements of one stretch's rows, prepared once per read: the event
// rows alone (refusals by message, the newest row), and the accepted boxes
// with their entries (by product and weights). Each row is read once.
struct HourStatements {
    explicit HourStatements(const std::shared_ptr<db::Session>& session,
                            const LineFiguresRequest& r)
        : events(session), accepted(session) {
        // Every row (the newest of them), and the refusals by whole message
        // (the same few texts all day, added up by code later): only the
        // refusals are grouped.
        events.setSql(QStringLiteral("SELECT NULL mensagem, COUNT(*) linhas,"
                                     " MAX(pa.id_producao_automatica) ultima_linha") +
                      QLatin1String(kLineRows) +
                      QStringLiteral(" UNION ALL SELECT pa.mensagem_erro, COUNT(*), NULL") +
                      QLatin1String(kLineRows) + QStringLiteral(" AND ") + QLatin1String(kRefused) +
                      QStringLiteral(" GROUP BY pa.mensagem_erro"));
        accepted.setSql(QStringLiteral("SELECT le.sequencial_produto, le.peso,"
                                       " NVL(le.peso_padrao_real, -1) peso_real, COUNT(*) caixas,"
                                       " SUM(le.peso) peso_total,"
                                       " MAX(pa.id_producao_automatica) ultimo") +
                        QLatin1String(kAcceptedRows) +
                        QStringLiteral(" GROUP BY le.sequencial_produto, le.peso,"
                                       " NVL(le.peso_padrao_real, -1)"));
        for (db::Query* q : {&events, &accepted})
            q->ParamByName(QStringLiteral("linha")).setValue(r.lineId);
    }

    HourRows read(const QDateTime& from, const QDateTime& to) {
        HourRows h;
        for (db::Query* q : {&events, &accepted}) {
            q->ParamByName(QStringLiteral("de")).setValue(db::Value::dateTime(from));
            q->ParamByName(QStringLiteral("ate")).setValue(db::Value::dateTime(to));
            q->Open();
        }
        const auto newer = [](db::Value& newest, const db::Value& v) {
            if (!v.isNull() && (newest.isNull() || v.toFloat() > newest.toFloat())) newest = v;
        };
        for (events.First(); !events.Eof(); events.Next()) {
            newer(h.lastRow, events.FieldByName(QStringLiteral("ultima_linha")).value());
            const db::Value message = events.FieldByName(QStringLiteral("mensagem")).value();
            if (message.isNull()) continue;
            const int n = static_cast<int>(number(events, "linhas"));
            h.refusalMessages[message.toText()] += n;
            h.refused += n;
        }
        for (accepted.First(); !accepted.Eof(); accepted.Next()) {
            const int n = static_cast<int>(number(accepted, "caixas"));
            h.accepted += n;
            h.netKg += number(accepted, "peso_total");
            newer(h.lastAccepted, accepted.FieldByName(QStringLiteral("ultimo")).value());
            h.weights[{number(accepted, "sequencial_produto"), number(accepted, "peso"),
                       number(accepted, "peso_real")}] += n;
        }
        return h;
    }

    db::Query events;
    db::Query accepted;
};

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

void readWeights(const std::shared_ptr<db::Session>& session, const db::Value& product,
                 const std::map<std::tuple<double, double, double>, int>& dayWeights,
                 LineFigures& f) {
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
    // net weight is kept beside it.
    std::vector<std::pair<double, int>> weights;
    for (const auto& [key, count] : dayWeights) {
        const auto& [seq, registered, real] = key;
        if (seq != product.toFloat()) continue;
        weights.emplace_back(w.standardWeight && real >= 0 ? real : registered, count);
    }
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

struct LineFiguresReader::Cache {
    LineFiguresRequest day;  // the line and day the hours belong to
    std::vector<HourRows> hours;
    db::Value lastRowSeen;  // the newest event row of the line seen (null: none)
    QDateTime fullReadAt;
};

LineFiguresReader::LineFiguresReader(std::shared_ptr<db::Session> session)
    : session_(std::move(session)), cache_(std::make_unique<Cache>()) {}

LineFiguresReader::~LineFiguresReader() = default;

LineFigures LineFiguresReader::read(const LineFiguresRequest& request) {
    Cache& c = *cache_;
    const QDateTime from(request.productionDay, request.dayStart);
    const QDateTime firstHour(from.date(), QTime(from.time().hour(), 0));
    const bool sameDay = c.day.lineId == request.lineId &&
                         c.day.productionDay == request.productionDay &&
                         c.day.dayStart == request.dayStart && c.hours.size() == 24;
    // Every hour on a new day and every ten minutes (an entry cancelled later
    // changes an hour without a new row); else from the hour of the oldest
    // row written since the last read, and always the last two hours.
    QDateTime rereadFrom = firstHour;
    if (sameDay && c.fullReadAt.isValid() && c.fullReadAt.secsTo(request.now) < 600) {
        // The rows written since the last read (event rows are numbered as
        // they are written, whatever time they carry).
        db::Query news(session_);
        news.setSql(QStringLiteral(
            "SELECT MIN(pa.data_criacao) primeiro, MAX(pa.id_producao_automatica) ultimo"
            " FROM zenir_pcp.producao_automatica pa"
            " WHERE pa.id_producao_automatica > :visto AND pa.id_linha_producao = :linha"));
        news.ParamByName(QStringLiteral("visto"))
            .setValue(c.lastRowSeen.isNull() ? db::Value::integer(0) : c.lastRowSeen);
        news.ParamByName(QStringLiteral("linha")).setValue(request.lineId);
        news.Open();
        const db::Value oldestNew = news.FieldByName(QStringLiteral("primeiro")).value();
        rereadFrom = request.now.addSecs(-3600);
        if (!oldestNew.isNull()) rereadFrom = std::min(rereadFrom, oldestNew.toDateTime());
        rereadFrom = std::max(rereadFrom, firstHour);
    } else {
        c.hours.assign(24, HourRows{});
        c.day = request;
        c.fullReadAt = request.now;
    }

    HourStatements statements(session_, request);
    LineFigures f;
    for (int h = 0; h < 24; ++h) {
        const QDateTime start = firstHour.addSecs(3600 * h);
        const QDateTime end = start.addSecs(3600);
        if (end > rereadFrom && start <= std::max(request.now, rereadFrom))
            c.hours[h] = statements.read(std::max(start, from), std::min(end, from.addDays(1)));
        else if (start > request.now)
            c.hours[h] = HourRows{};  // not yet begun
    }
    db::Value lastAccepted;
    std::map<QString, int> byCode;
    std::map<std::tuple<double, double, double>, int> dayWeights;
    for (int h = 0; h < 24; ++h) {
        const HourRows& rows = c.hours[h];
        f.hours.push_back({firstHour.addSecs(3600 * h), rows.accepted, rows.refused});
        f.accepted += rows.accepted;
        f.refused += rows.refused;
        f.netKg += rows.netKg;
        if (!rows.lastAccepted.isNull() &&
            (lastAccepted.isNull() || rows.lastAccepted.toFloat() > lastAccepted.toFloat()))
            lastAccepted = rows.lastAccepted;
        for (const auto& [message, count] : rows.refusalMessages) byCode[message.left(10)] += count;
        for (const auto& [key, count] : rows.weights) dayWeights[key] += count;
        if (!rows.lastRow.isNull() &&
            (c.lastRowSeen.isNull() || rows.lastRow.toFloat() > c.lastRowSeen.toFloat()))
            c.lastRowSeen = rows.lastRow;
    }
    for (const auto& [code, count] : byCode) f.refusals.push_back({code, count});
    std::stable_sort(f.refusals.begin(), f.refusals.end(),
                     [](const auto& a, const auto& b) { return a.count > b.count; });

    // Boxes per minute: the accepted boxes of the last ten minutes.
    const QDateTime recentFrom = std::max(request.now.addSecs(-600), from);
    const QDateTime recentTo = std::min(request.now, from.addDays(1));
    if (recentFrom < recentTo)
        f.boxesPerMinute = statements.read(recentFrom, recentTo).accepted / 10.0;
    db::Value product;
    if (!lastAccepted.isNull()) readCurrentItem(session_, lastAccepted, f, product);
    if (!product.isNull()) readWeights(session_, product, dayWeights, f);
    return f;
}

LineFigures readLineFigures(const std::shared_ptr<db::Session>& session,
                            const LineFiguresRequest& request) {
    return LineFiguresReader(session).read(request);
}
