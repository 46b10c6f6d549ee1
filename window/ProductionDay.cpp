/*
 * Builds ProductionDay values from the company's hora_inicio_dia text and reads that text from
 * zenir_pcp.parametros. The date comes from the capture's own rule, and the start time is parsed
 * here.
 */
#include "window/ProductionDay.h"

#include "capture/OrderResolution.h"
#include "database/Query.h"

namespace {

QTime startOf(const QString& horaInicioDia) {
    const QTime t = QTime::fromString(horaInicioDia, QStringLiteral("HH:mm"));
    // An empty or malformed text such as "7h30" is not a valid HH:mm time, so the day starts at
    // midnight.
    return t.isValid() ? t : QTime(0, 0);
}

}  // namespace

ProductionDay productionDayAt(const QDateTime& serverNow, const QString& horaInicioDia) {
    return {capture::OrderResolution::productionDay(serverNow, horaInicioDia),
            startOf(horaInicioDia)};
}

ProductionDay productionDayOf(const QDate& date, const QString& horaInicioDia) {
    return {date, startOf(horaInicioDia)};
}

QString companyDayStart(const std::shared_ptr<db::Session>& session, qint64 codigoEmpresa) {
    db::Query q(session);
    q.setSql(
        QStringLiteral("SELECT TO_CHAR(hora_inicio_dia, 'HH24:MI') hora_inicio_dia"
                       " FROM zenir_pcp.parametros WHERE codigo_empresa = :codigo_empresa"));
    q.ParamByName(QStringLiteral("codigo_empresa")).setInteger(codigoEmpresa);
    q.Open();
    // With no parameters row the result is empty text, which startOf then reads as midnight.
    return q.Eof() ? QString() : q.FieldByName(QStringLiteral("hora_inicio_dia")).value().toText();
}
