#include "host/ShiftReportCommand.h"

#include "database/Query.h"
#include "database/Session.h"
#include "window/LineFigures.h"
#include "window/ShiftReport.h"

#include <QTime>

#include <cstdio>
#include <stdexcept>

namespace host {

int runShiftReport(const std::shared_ptr<db::Session>& session, const ShiftReportCommand& command) {
    db::Query line(session);
    line.setSql(
        QStringLiteral("SELECT l.descricao, TO_CHAR(p.hora_inicio_dia, 'HH24:MI') hora_inicio_dia"
                       " FROM zenir_pcp.linha_producao l"
                       " LEFT JOIN zenir_pcp.parametros p ON p.codigo_empresa = l.codigo_empresa"
                       " WHERE l.id_linha_producao = :linha"));
    line.ParamByName(QStringLiteral("linha")).setValue(db::Value::real(command.line));
    line.Open();
    if (line.Eof()) {
        std::fprintf(stderr, "station-host: a linha %g não existe na planta\n", command.line);
        return 1;
    }
    const QString name = line.FieldByName(QStringLiteral("descricao")).value().toText();
    QTime dayStart =
        QTime::fromString(line.FieldByName(QStringLiteral("hora_inicio_dia")).value().toText(),
                          QStringLiteral("HH:mm"));
    if (!dayStart.isValid()) dayStart = QTime(0, 0);
    // The day's figures as they stand now (a day still under way) or at its end.
    const QDateTime end = QDateTime(command.day, dayStart).addDays(1);
    const QDateTime now = std::min(QDateTime::currentDateTime(), end);
    const LineFigures figures =
        readLineFigures(session, {db::Value::real(command.line), command.day, dayStart, now});
    ShiftReport report(name, command.day, figures);
    try {
        exportReportToPdf(report, command.output);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "station-host: %s\n", e.what());
        return 1;
    }
    std::printf("%s\n", qPrintable(command.output));
    return 0;
}

}  // namespace host
