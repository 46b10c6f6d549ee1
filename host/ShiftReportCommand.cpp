/*
 * Writes a line's shift report as a PDF from the database. It looks up the line and its company,
 * uses the server's clock to pick and bound the production day, reads the day's figures and
 * exports them. On success it prints the output path.
 */
#include "host/ShiftReportCommand.h"

#include "database/Query.h"
#include "database/Session.h"
#include "window/LineFigures.h"
#include "window/ProductionDay.h"
#include "window/ShiftReport.h"

#include <cstdio>
#include <stdexcept>

namespace host {

int runShiftReport(const std::shared_ptr<db::Session>& session, const ShiftReportCommand& command) {
    db::Query line(session);
    line.setSql(
        QStringLiteral("SELECT l.descricao, l.codigo_empresa FROM zenir_pcp.linha_producao l"
                       " WHERE l.id_linha_producao = :linha"));
    // The line id is bound as a real, as the command holds it; %g prints 3 as "3".
    line.ParamByName(QStringLiteral("linha")).setValue(db::Value::real(command.line));
    line.Open();
    // No row means the id names no line of the plant.
    if (line.Eof()) {
        std::fprintf(stderr, "station-host: a linha %g não existe na planta\n", command.line);
        return 1;
    }
    const QString name = line.FieldByName(QStringLiteral("descricao")).value().toText();
    const QString dayStart = companyDayStart(
        session, line.FieldByName(QStringLiteral("codigo_empresa")).value().toInteger());
    db::Query clock(session);
    // The database server's clock, not this computer's, picks the current day and bounds the
    // figures.
    clock.setSql(QStringLiteral("SELECT SYSDATE agora FROM DUAL"));
    clock.Open();
    const QDateTime serverNow = clock.FieldByName(QStringLiteral("agora")).value().toDateTime();
    // No day given: the production day a box read now is registered in.
    const ProductionDay day = command.day.isValid() ? productionDayOf(command.day, dayStart)
                                                    : productionDayAt(serverNow, dayStart);
    // The day's figures as they stand now (a day still under way) or at its end.
    const QDateTime now = std::min(serverNow, day.to());
    const LineFigures figures =
        readLineFigures(session, {db::Value::real(command.line), day.date, day.start, now});
    ShiftReport report(name, day.date, figures);
    try {
        exportReportToPdf(report, command.output);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "station-host: %s\n", e.what());
        return 1;
    }
    // Only the path goes to standard output, so a caller can read where the report went.
    std::printf("%s\n", qPrintable(command.output));
    return 0;
}

}  // namespace host
