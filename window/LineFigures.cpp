#include "window/LineFigures.h"

#include "database/Query.h"

#include <algorithm>
#include <cmath>

namespace {

// The day's rows of the line: its event rows by creation time (the index on
// data_criacao and id_linha_producao), each with its entry when it has one.
const char* const kDayRows =
    " FROM zenir_pcp.producao_automatica pa"
    " LEFT JOIN zenir_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada"
    " WHERE pa.data_criacao >= :de AND pa.data_criacao < :ate"
    " AND pa.id_linha_producao = :linha";
const char* const kAccepted =
    "(SUBSTR(pa.mensagem_erro, 1, 19) = 'Gerado Lote Entrada'"
    " AND le.id_lote_entrada IS NOT NULL AND NVL(le.cancelado, 0) = 0)";
const char* const kRefused = "(SUBSTR(pa.mensagem_erro, 1, 6) = 'ERROR_')";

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

void readHours(const std::shared_ptr<db::Session>& session, const LineFiguresRequest& r,
               const QDateTime& from, LineFigures& f) {
    db::Query q = dayQuery(
        session,
        QStringLiteral("SELECT TO_CHAR(pa.data_criacao, 'HH24') hora,"
                       " SUM(CASE WHEN %1 THEN 1 ELSE 0 END) aceitas,"
                       " SUM(CASE WHEN %2 THEN 1 ELSE 0 END) recusadas,"
                       " SUM(CASE WHEN %1 THEN NVL(le.peso, 0) ELSE 0 END) peso,"
                       " SUM(CASE WHEN %1 AND pa.data_criacao >= :recente THEN 1 ELSE 0 END)"
                       " recentes")
                .arg(QLatin1String(kAccepted), QLatin1String(kRefused)) +
            QLatin1String(kDayRows) + QStringLiteral(" GROUP BY TO_CHAR(pa.data_criacao, 'HH24')"),
        r, from);
    q.ParamByName(QStringLiteral("recente")).setValue(db::Value::dateTime(r.now.addSecs(-600)));
    q.Open();
    const QDateTime firstHour(from.date(), QTime(from.time().hour(), 0));
    for (int h = 0; h < 24; ++h) f.hours.push_back({firstHour.addSecs(3600 * h), 0, 0});
    int recent = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        const int hour = q.FieldByName(QStringLiteral("hora")).value().toText().toInt();
        const int index = (hour - firstHour.time().hour() + 24) % 24;
        LineHour& bar = f.hours[static_cast<size_t>(index)];
        bar.accepted += static_cast<int>(number(q, "aceitas"));
        bar.refused += static_cast<int>(number(q, "recusadas"));
        f.netKg += number(q, "peso");
        recent += static_cast<int>(number(q, "recentes"));
    }
    for (const LineHour& h : f.hours) {
        f.accepted += h.accepted;
        f.refused += h.refused;
    }
    f.boxesPerMinute = recent / 10.0;
}

void readRefusals(const std::shared_ptr<db::Session>& session, const LineFiguresRequest& r,
                  const QDateTime& from, LineFigures& f) {
    db::Query q =
        dayQuery(session,
                 QStringLiteral("SELECT SUBSTR(pa.mensagem_erro, 1, 10) codigo,"
                                " COUNT(*) quantidade") +
                     QLatin1String(kDayRows) + QStringLiteral(" AND ") + QLatin1String(kRefused) +
                     QStringLiteral(" GROUP BY SUBSTR(pa.mensagem_erro, 1, 10)"),
                 r, from);
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        f.refusals.push_back({q.FieldByName(QStringLiteral("codigo")).value().toText(),
                              static_cast<int>(number(q, "quantidade"))});
    std::sort(f.refusals.begin(), f.refusals.end(), [](const auto& a, const auto& b) {
        return a.count != b.count ? a.count > b.count : a.code < b.code;
    });
}

// The order item and product of the day's last accepted box.
void readCurrentItem(const std::shared_ptr<db::Session>& session, const LineFiguresRequest& r,
                     const QDateTime& from, LineFigures& f, db::Value& product) {
    db::Query last =
        dayQuery(session,
                 QStringLiteral("SELECT le.id_item_tabela_pcp, le.sequencial_produto") +
                     QLatin1String(kDayRows) + QStringLiteral(" AND ") + QLatin1String(kAccepted) +
                     QStringLiteral(" ORDER BY pa.data_criacao DESC,"
                                    " pa.id_producao_automatica DESC"),
                 r, from);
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
    // net weight is kept beside it.
    const QString weight = w.standardWeight ? QStringLiteral("NVL(le.peso_padrao_real, le.peso)")
                                            : QStringLiteral("le.peso");
    const QString accepted = QLatin1String(kDayRows) + QStringLiteral(" AND ") +
                             QLatin1String(kAccepted) +
                             QStringLiteral(" AND le.sequencial_produto = :produto");
    db::Query range =
        dayQuery(session,
                 QStringLiteral("SELECT MIN(%1) menor, MAX(%1) maior, COUNT(*) caixas,"
                                " SUM(%1) total")
                         .arg(weight) +
                     accepted,
                 r, from);
    range.ParamByName(QStringLiteral("produto")).setValue(product);
    range.Open();
    const int boxes = static_cast<int>(number(range, "caixas"));
    if (boxes > 0) {
        if (w.standardWeight && w.nominal > 0) {
            w.giveAwayKg = number(range, "total") - w.nominal * boxes;
            w.giveAwayPercent = w.giveAwayKg / (w.nominal * boxes) * 100;
        }
        // Bins over the limits and every weight read, whichever is wider.
        double low = number(range, "menor"), high = number(range, "maior");
        if (w.minimum > 0) low = std::min(low, w.minimum);
        if (w.maximum > 0) high = std::max(high, w.maximum);
        const double width = high > low ? (high - low) / kWeightBins : 1;
        for (int i = 0; i < kWeightBins; ++i)
            w.bins.push_back({low + i * width, low + (i + 1) * width, 0});
        db::Query bins = dayQuery(
            session,
            QStringLiteral("SELECT TRUNC((%1 - :menor) / :largura) faixa, COUNT(*) caixas")
                    .arg(weight) +
                accepted + QStringLiteral(" GROUP BY TRUNC((%1 - :menor) / :largura)").arg(weight),
            r, from);
        bins.ParamByName(QStringLiteral("produto")).setValue(product);
        bins.ParamByName(QStringLiteral("menor")).setValue(db::Value::real(low));
        bins.ParamByName(QStringLiteral("largura")).setValue(db::Value::real(width));
        bins.Open();
        for (bins.First(); !bins.Eof(); bins.Next()) {
            const int index =
                std::clamp(static_cast<int>(number(bins, "faixa")), 0, kWeightBins - 1);
            w.bins[static_cast<size_t>(index)].count += static_cast<int>(number(bins, "caixas"));
        }
    }
    f.weights = w;
}

}  // namespace

LineFigures readLineFigures(const std::shared_ptr<db::Session>& session,
                            const LineFiguresRequest& request) {
    LineFigures f;
    const QDateTime from(request.productionDay, request.dayStart);
    readHours(session, request, from, f);
    readRefusals(session, request, from, f);
    db::Value product;
    readCurrentItem(session, request, from, f, product);
    if (!product.isNull()) readWeights(session, request, from, product, f);
    return f;
}
