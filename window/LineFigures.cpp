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
// no function on a row's columns.
const char* const kAcceptedRows =
    " FROM zenir_pcp.producao_automatica pa"
    " JOIN zenir_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada"
    " WHERE pa.data_criacao >= :de AND pa.data_criacao < :ate"
    " AND pa.id_linha_producao = :linha"
    " AND pa.mensagem_erro LIKE 'Gerado Lote Entrada%' AND NVL(le.cancelado, 0) = 0";
// A line's whole hours as the database keeps them while the rows are written
// (migration 7): the same boxes, already added up by hour.
const char* const kKeptHours = " WHERE id_linha_producao = :linha AND hora >= :de AND hora < :ate";

constexpr int kWeightBins = 20;

double number(const db::Query& q, const char* column) {
    const db::Value v = q.FieldByName(QLatin1String(column)).value();
    return v.isNull() ? 0 : v.toFloat();
}

// Accepted boxes by product, registered weight and real weight (-1: none
// kept), as the few hundred weights of a day repeat.
using WeightCounts = std::map<std::tuple<double, double, double>, int>;

// What the day's rows add up to, hour by hour.
struct DayRows {
    explicit DayRows(const QDateTime& firstHour) : firstHour(firstHour), hours(24) {}

    // The bar a moment falls in: the hour it lies in, counted from the hour
    // the day starts in (the day's last minutes, when it starts past the
    // hour, go to the last bar).
    LineHour& hourOf(const QDateTime& t) {
        const qint64 index = std::clamp<qint64>(firstHour.secsTo(t) / 3600, 0, 23);
        return hours[static_cast<size_t>(index)];
    }
    void addAccepted(const QDateTime& t, double product, double weight, double real, int n) {
        hourOf(t).accepted += n;
        netKg += weight * n;
        weights[{product, weight, real}] += n;
    }
    void addRefused(const QDateTime& t, const QString& code, int n) {
        hourOf(t).refused += n;
        byCode[code] += n;
    }

    QDateTime firstHour;
    std::vector<LineHour> hours;
    double netKg = 0;
    std::map<QString, int> byCode;
    WeightCounts weights;
};

// The event rows of a stretch of the day read one by one (where the kept
// hours do not fit: a day starting past the hour, the last ten minutes): the
// refusals by code, and the accepted boxes with their entries by product and
// weights, each counted at the stretch's start.
void readRows(const std::shared_ptr<db::Session>& session, const LineFiguresRequest& r,
              const QDateTime& from, const QDateTime& to, DayRows& day) {
    db::Query refused(session);
    refused.setSql(
        QStringLiteral("SELECT SUBSTR(pa.mensagem_erro, 1, 10) codigo, COUNT(*) caixas") +
        QLatin1String(kLineRows) +
        QStringLiteral(" AND pa.mensagem_erro LIKE 'ERROR%'"
                       " GROUP BY SUBSTR(pa.mensagem_erro, 1, 10)"));
    db::Query accepted(session);
    accepted.setSql(QStringLiteral("SELECT le.sequencial_produto, le.peso,"
                                   " NVL(le.peso_padrao_real, -1) peso_real, COUNT(*) caixas") +
                    QLatin1String(kAcceptedRows) +
                    QStringLiteral(" GROUP BY le.sequencial_produto, le.peso,"
                                   " NVL(le.peso_padrao_real, -1)"));
    for (db::Query* q : {&refused, &accepted}) {
        q->ParamByName(QStringLiteral("linha")).setValue(r.lineId);
        q->ParamByName(QStringLiteral("de")).setValue(db::Value::dateTime(from));
        q->ParamByName(QStringLiteral("ate")).setValue(db::Value::dateTime(to));
        q->Open();
    }
    for (refused.First(); !refused.Eof(); refused.Next())
        day.addRefused(from, refused.FieldByName(QStringLiteral("codigo")).value().toText(),
                       static_cast<int>(number(refused, "caixas")));
    for (accepted.First(); !accepted.Eof(); accepted.Next())
        day.addAccepted(from, number(accepted, "sequencial_produto"), number(accepted, "peso"),
                        number(accepted, "peso_real"),
                        static_cast<int>(number(accepted, "caixas")));
}

// The whole hours of a stretch from the hours the database keeps.
void readKeptHours(const std::shared_ptr<db::Session>& session, const LineFiguresRequest& r,
                   const QDateTime& from, const QDateTime& to, DayRows& day) {
    db::Query refused(session);
    refused.setSql(QStringLiteral("SELECT hora, codigo, caixas FROM zenir_pcp.linha_hora_recusas") +
                   QLatin1String(kKeptHours));
    db::Query accepted(session);
    accepted.setSql(QStringLiteral("SELECT hora, sequencial_produto, peso, peso_real, caixas"
                                   " FROM zenir_pcp.linha_hora_aceitas") +
                    QLatin1String(kKeptHours));
    for (db::Query* q : {&refused, &accepted}) {
        q->ParamByName(QStringLiteral("linha")).setValue(r.lineId);
        q->ParamByName(QStringLiteral("de")).setValue(db::Value::dateTime(from));
        q->ParamByName(QStringLiteral("ate")).setValue(db::Value::dateTime(to));
        q->Open();
    }
    const auto hour = [](const db::Query& q) {
        return q.FieldByName(QStringLiteral("hora")).value().toDateTime();
    };
    for (refused.First(); !refused.Eof(); refused.Next())
        day.addRefused(hour(refused),
                       refused.FieldByName(QStringLiteral("codigo")).value().toText(),
                       static_cast<int>(number(refused, "caixas")));
    for (accepted.First(); !accepted.Eof(); accepted.Next())
        day.addAccepted(hour(accepted), number(accepted, "sequencial_produto"),
                        number(accepted, "peso"), number(accepted, "peso_real"),
                        static_cast<int>(number(accepted, "caixas")));
}

// The accepted boxes of a stretch (the boxes per minute).
int acceptedBetween(const std::shared_ptr<db::Session>& session, const LineFiguresRequest& r,
                    const QDateTime& from, const QDateTime& to) {
    db::Query q(session);
    q.setSql(QStringLiteral("SELECT COUNT(*) caixas") + QLatin1String(kAcceptedRows));
    q.ParamByName(QStringLiteral("linha")).setValue(r.lineId);
    q.ParamByName(QStringLiteral("de")).setValue(db::Value::dateTime(from));
    q.ParamByName(QStringLiteral("ate")).setValue(db::Value::dateTime(to));
    q.Open();
    return static_cast<int>(number(q, "caixas"));
}

// The order item and product of the day's newest accepted box (by its
// time, the newest row first among boxes of the same second: a box kept
// during an outage and written later is not the one being packed).
void readCurrentItem(const std::shared_ptr<db::Session>& session, const LineFiguresRequest& r,
                     const QDateTime& from, const QDateTime& to, LineFigures& f,
                     db::Value& product) {
    db::Query last(session);
    last.setSql(QStringLiteral("SELECT le.id_item_tabela_pcp, le.sequencial_produto") +
                QLatin1String(kAcceptedRows) +
                QStringLiteral(" ORDER BY pa.data_criacao DESC, pa.id_producao_automatica DESC"
                               " LIMIT 1"));
    last.ParamByName(QStringLiteral("linha")).setValue(r.lineId);
    last.ParamByName(QStringLiteral("de")).setValue(db::Value::dateTime(from));
    last.ParamByName(QStringLiteral("ate")).setValue(db::Value::dateTime(to));
    last.Open();
    if (last.Eof()) return;
    product = last.FieldByName(QStringLiteral("sequencial_produto")).value();
    const db::Value item = last.FieldByName(QStringLiteral("id_item_tabela_pcp")).value();
    if (item.isNull()) return;
    // Planned in the item's unit: kilograms for "P", boxes otherwise; made as
    // the database keeps it (the item's entries not cancelled, all days).
    db::Query q(session);
    q.setSql(QStringLiteral(
        "SELECT p.codigo_produto, p.descricao, NVL(i.quantidade_produzir, 0) planejado,"
        " CASE WHEN NVL(i.tipo_unidade_medida, 'U') = 'P' THEN NVL(f.peso, 0)"
        "      ELSE NVL(f.caixas, 0) END feito"
        " FROM zenir_pcp.item_tabela_pcp i"
        " JOIN zenir_ven.produto p ON p.sequencial_produto = i.sequencial_produto"
        " LEFT JOIN zenir_pcp.item_tabela_pcp_feito f"
        " ON f.id_item_tabela_pcp = i.id_item_tabela_pcp"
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
                 const WeightCounts& dayWeights, LineFigures& f) {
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

LineFiguresReader::LineFiguresReader(std::shared_ptr<db::Session> session)
    : session_(std::move(session)) {}

LineFigures LineFiguresReader::read(const LineFiguresRequest& request) {
    const QDateTime from(request.productionDay, request.dayStart);
    const QDateTime to = from.addDays(1);
    const auto hourOf = [](const QDateTime& t) {
        return QDateTime(t.date(), QTime(t.time().hour(), 0));
    };
    // The day's hours up to the one under way (later ones have not begun):
    // the whole hours from the kept figures, and the part-hours at either end
    // of a day that starts past the hour from the rows themselves.
    const QDateTime until = std::min(to, hourOf(request.now).addSecs(3600));
    const QDateTime wholeFrom = hourOf(from) < from ? hourOf(from).addSecs(3600) : from;
    const QDateTime wholeTo = std::min(hourOf(to), until);
    DayRows day(hourOf(from));
    if (from < until) {
        if (from < wholeFrom) readRows(session_, request, from, std::min(wholeFrom, until), day);
        if (wholeFrom < wholeTo) readKeptHours(session_, request, wholeFrom, wholeTo, day);
        if (std::max(wholeFrom, wholeTo) < until)
            readRows(session_, request, std::max(wholeFrom, wholeTo), until, day);
    }

    LineFigures f;
    for (int h = 0; h < 24; ++h) {
        LineHour& hour = day.hours[static_cast<size_t>(h)];
        hour.start = day.firstHour.addSecs(3600 * h);
        f.accepted += hour.accepted;
        f.refused += hour.refused;
    }
    f.hours = day.hours;
    f.netKg = day.netKg;
    for (const auto& [code, count] : day.byCode) f.refusals.push_back({code, count});
    std::stable_sort(f.refusals.begin(), f.refusals.end(),
                     [](const auto& a, const auto& b) { return a.count > b.count; });

    // Boxes per minute: the accepted boxes of the last ten minutes.
    const QDateTime recentFrom = std::max(request.now.addSecs(-600), from);
    const QDateTime recentTo = std::min(request.now, to);
    if (recentFrom < recentTo)
        f.boxesPerMinute = acceptedBetween(session_, request, recentFrom, recentTo) / 10.0;
    db::Value product;
    if (f.accepted > 0) readCurrentItem(session_, request, from, until, f, product);
    if (!product.isNull()) readWeights(session_, product, day.weights, f);
    return f;
}

LineFigures readLineFigures(const std::shared_ptr<db::Session>& session,
                            const LineFiguresRequest& request) {
    return LineFiguresReader(session).read(request);
}
