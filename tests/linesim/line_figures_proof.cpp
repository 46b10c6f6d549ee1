// Proves a line's panel figures for the production day under way against
// plain SQL on the line's event rows and entries: boxes accepted and refused,
// net kilograms, the refusals by code and the hours, as a first read and as
// a reader's second read (the first at the day's first minute); the panel's
// texts carry the same numbers. Prints the lines the day's shift report must carry, one a line,
// for the caller to find in the report's text.
//
//   line_figures_proof TARGET LINE      (TARGET: a SQLite file or postgresql://...,
//                                        the password from PGPASSWORD)
// Exit status: 0 when every figure agrees, 1 on a difference (each printed on
// standard error), 2 for a wrong command line.
#include "database/ConnectionParams.h"
#include "database/DatabaseError.h"
#include "database/Query.h"
#include "database/Session.h"
#include "schema/PlantSchema.h"
#include "support/PortugueseLocale.h"
#include "window/LineFigures.h"
#include "window/LinePanel.h"
#include "window/ProductionDay.h"

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

int faults = 0;

void expectEqual(const char* what, const QString& got, const QString& want) {
    if (got == want) return;
    std::fprintf(stderr, "line_figures_proof: %s: the panel has %s, SQL gives %s\n", what,
                 qPrintable(got), qPrintable(want));
    ++faults;
}

// A number as the operator reads it, written out by hand rather than through
// the locale the panel uses: thousands with dots, decimals after a comma.
QString brazilian(double value, int decimals) {
    const qint64 scale = static_cast<qint64>(std::pow(10, decimals));
    const qint64 scaled = std::llround(std::fabs(value) * scale);
    QString whole = QString::number(scaled / scale);
    for (int i = whole.size() - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char('.'));
    QString text = value < 0 && scaled != 0 ? QStringLiteral("-") + whole : whole;
    if (decimals > 0)
        text += QLatin1Char(',') +
                QStringLiteral("%1").arg(scaled % scale, decimals, 10, QLatin1Char('0'));
    return text;
}

db::Query open(const std::shared_ptr<db::Session>& session, const QString& sql,
               const std::map<QString, db::Value>& values) {
    db::Query q(session);
    q.setSql(sql);
    for (const auto& [name, value] : values) q.ParamByName(name).setValue(value);
    q.Open();
    return q;
}

void prove(const std::shared_ptr<db::Session>& session, double lineId) {
    const db::Value line = db::Value::real(lineId);
    db::Query company = open(session,
                             QStringLiteral("SELECT codigo_empresa FROM zenir_pcp.linha_producao"
                                            " WHERE id_linha_producao = :linha"),
                             {{QStringLiteral("linha"), line}});
    if (company.Eof())
        throw std::invalid_argument("line " + std::to_string(lineId) + " is not in the plant");
    const QString dayStart =
        companyDayStart(session, company.FieldByName(QStringLiteral("codigo_empresa")).AsInteger());
    const QDateTime now = open(session, QStringLiteral("SELECT SYSDATE agora FROM DUAL"), {})
                              .FieldByName(QStringLiteral("agora"))
                              .AsDateTime();
    const ProductionDay day = productionDayAt(now, dayStart);
    const std::map<QString, db::Value> bounds = {
        {QStringLiteral("linha"), line},
        {QStringLiteral("de"), db::Value::dateTime(day.from())},
        {QStringLiteral("ate"), db::Value::dateTime(day.to())}};

    // What SQL says, over the whole day at once.
    db::Query boxes = open(
        session,
        QStringLiteral("SELECT COUNT(*) caixas, SUM(le.peso) peso"
                       " FROM zenir_pcp.producao_automatica pa"
                       " JOIN zenir_pcp.lote_entrada le ON le.id_lote_entrada = pa.id_lote_entrada"
                       " WHERE pa.id_linha_producao = :linha"
                       " AND pa.data_criacao >= :de AND pa.data_criacao < :ate"
                       " AND pa.mensagem_erro LIKE 'Gerado Lote Entrada%'"
                       " AND NVL(le.cancelado, 0) = 0"),
        bounds);
    const qint64 accepted = boxes.FieldByName(QStringLiteral("caixas")).AsInteger();
    const double netKg = boxes.FieldByName(QStringLiteral("peso")).AsFloat();
    std::map<QString, qint64> refusals;
    qint64 refused = 0;
    db::Query codes = open(session,
                           QStringLiteral("SELECT SUBSTR(pa.mensagem_erro, 1, 10) codigo,"
                                          " COUNT(*) caixas FROM zenir_pcp.producao_automatica pa"
                                          " WHERE pa.id_linha_producao = :linha"
                                          " AND pa.data_criacao >= :de AND pa.data_criacao < :ate"
                                          " AND pa.mensagem_erro LIKE 'ERROR%'"
                                          " GROUP BY SUBSTR(pa.mensagem_erro, 1, 10)"),
                           bounds);
    for (codes.First(); !codes.Eof(); codes.Next()) {
        const qint64 n = codes.FieldByName(QStringLiteral("caixas")).AsInteger();
        refusals[codes.FieldByName(QStringLiteral("codigo")).AsString()] = n;
        refused += n;
    }
    if (accepted == 0 || refused == 0) {
        std::fprintf(stderr,
                     "line_figures_proof: the day of line %g has %lld accepted and %lld"
                     " refused boxes: nothing to prove\n",
                     lineId, static_cast<long long>(accepted), static_cast<long long>(refused));
        ++faults;
    }

    // The panel's figures: a first read, and the second read of a reader
    // that first read the day at its first minute.
    LineFiguresReader reader(session);
    const LineFiguresRequest request{line, day.date, day.start, now};
    const LineFiguresRequest earlier{line, day.date, day.start, day.from().addSecs(60)};
    reader.read(earlier);
    const LineFigures first = readLineFigures(session, request);
    const LineFigures refreshed = reader.read(request);
    for (const LineFigures* f : {&first, &refreshed}) {
        const char* read = f == &first ? "first read" : "refresh";
        const auto what = [&](const char* figure) {
            return QStringLiteral("%1 (%2)").arg(QLatin1String(figure), QLatin1String(read));
        };
        expectEqual(qPrintable(what("accepted")), QString::number(f->accepted),
                    QString::number(accepted));
        expectEqual(qPrintable(what("refused")), QString::number(f->refused),
                    QString::number(refused));
        expectEqual(qPrintable(what("net kg")), QString::number(f->netKg, 'f', 3),
                    QString::number(netKg, 'f', 3));
        int hourAccepted = 0, hourRefused = 0;
        for (const LineHour& h : f->hours) {
            hourAccepted += h.accepted;
            hourRefused += h.refused;
        }
        expectEqual(qPrintable(what("accepted hour by hour")), QString::number(hourAccepted),
                    QString::number(accepted));
        expectEqual(qPrintable(what("refused hour by hour")), QString::number(hourRefused),
                    QString::number(refused));
        std::map<QString, qint64> pareto;
        for (size_t i = 0; i < f->refusals.size(); ++i) {
            pareto[f->refusals[i].code] = f->refusals[i].count;
            if (i > 0 && f->refusals[i].count > f->refusals[i - 1].count)
                expectEqual(qPrintable(what("refusals most frequent first")), f->refusals[i].code,
                            f->refusals[i - 1].code);
        }
        for (const auto& [code, n] : refusals)
            expectEqual(qPrintable(what(qPrintable(code))),
                        QString::number(pareto.count(code) ? pareto[code] : 0), QString::number(n));
        if (pareto.size() != refusals.size())
            expectEqual(qPrintable(what("codes")), QString::number(pareto.size()),
                        QString::number(refusals.size()));
    }

    // The panel's texts, and the lines the shift report must carry.
    const window_panel::LinePanelTexts t = window_panel::linePanelTexts(first);
    expectEqual("panel: accepted", t.accepted, brazilian(accepted, 0));
    expectEqual("panel: refused", t.refused, brazilian(refused, 0));
    expectEqual("panel: net kg", t.netKg, brazilian(netKg, 3));
    std::printf("Caixas aceitas: %s\n", qPrintable(brazilian(accepted, 0)));
    std::printf("Caixas recusadas: %s\n", qPrintable(brazilian(refused, 0)));
    std::printf("Peso líquido total: %s kg\n", qPrintable(brazilian(netKg, 3)));
    for (const auto& [code, n] : refusals)
        std::printf("Recusas %s: %s\n", qPrintable(code), qPrintable(brazilian(n, 0)));
    std::fprintf(stderr,
                 "line_figures_proof: line %g, production day %s from %s: %lld accepted,"
                 " %lld refused, %s kg, %zu codes\n",
                 lineId, qPrintable(day.date.toString(Qt::ISODate)),
                 qPrintable(day.start.toString(QStringLiteral("HH:mm"))),
                 static_cast<long long>(accepted), static_cast<long long>(refused),
                 qPrintable(QString::number(netKg, 'f', 3)), refusals.size());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    module::usePortuguese();
    const QStringList args = app.arguments();
    bool ok = false;
    const double line = args.size() == 3 ? args[2].toDouble(&ok) : 0;
    if (!ok) {
        std::fprintf(stderr, "usage: line_figures_proof TARGET LINE\n");
        return 2;
    }
    plant::registerPlantProgramUnits();
    try {
        prove(db::Session::open(db::ConnectionParams::fromTarget(args[1])), line);
    } catch (const db::DatabaseError& e) {
        std::fprintf(stderr, "line_figures_proof: %s\n", e.what());
        return 1;
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "line_figures_proof: %s\n", e.what());
        return 1;
    }
    return faults == 0 ? 0 : 1;
}
