// The production day the station works in: from the company's start of day
// (hora_inicio_dia, "HH:mm"; midnight when the company has none) on its date
// for 24 hours. Which day a moment belongs to is the capture's own rule
// (capture::OrderResolution::productionDay), so the window shows the day its
// boxes are registered in. Plain values and functions; any thread.
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

namespace db {
class Session;
}

struct ProductionDay {
    QDate date;
    QTime start;  // the company's hora_inicio_dia

    QDateTime from() const { return QDateTime(date, start); }
    QDateTime to() const { return from().addDays(1); }
};

// The production day a box read at `serverNow` is registered in.
ProductionDay productionDayAt(const QDateTime& serverNow, const QString& horaInicioDia);
// The production day of `date` for a company starting its days at `horaInicioDia`.
ProductionDay productionDayOf(const QDate& date, const QString& horaInicioDia);

// The company's hora_inicio_dia as "HH:mm" (empty: the company has no
// parameters or no start of day). Throws db::DatabaseError.
QString companyDayStart(const std::shared_ptr<db::Session>& session, qint64 codigoEmpresa);
