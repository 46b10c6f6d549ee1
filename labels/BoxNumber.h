// Box numbers: the company's box-number format applied to the next value of
// ZENIR_PCP.SQ_NUMERO_CAIXA, followed by the line's factory code when the
// company prints it. One rule for the label thread (ObterNumeroCaixa) and
// the station's registration of a box.
//
// A box number that cannot be made is a failure the caller must act on (the
// box is not registered and its label not printed): an entry or a label
// without a box number is never right. A failure of the database itself
// (db::DatabaseError::isOutage) is thrown to the caller, whose outage
// handling it is.
//
// Threads: any; statements run on the session given (inside the caller's
// transaction when the caller holds one on that session).
#pragma once

#include "labels/LabelRun.h"

#include "database/Session.h"

#include <QString>

#include <cstdint>

namespace labels {

// The numeric picture of a box-number format: "0" a digit (zero when the
// value has no more), "#" an optional digit, text in quotes and any other
// character copied; digits beyond the picture's placeholders are kept in
// front, never cut. A picture without placeholders is followed by the value.
QString formatBoxNumber(std::int64_t value, const QString& format);

struct DrawnBoxNumber {
    QString boxNumber;  // empty when it could not be made
    QString
        factoryCode;  // the line's factory code as read (the code given when it could not be read)
    QString failure;  // why it could not be made; empty on success
    bool ok() const { return failure.isEmpty(); }
};

// Draws the next box number for the line. `currentFactoryCode` is kept as the
// factory code when the line's cannot be read. Throws db::DatabaseError when
// the database itself fails (isOutage).
DrawnBoxNumber drawBoxNumber(db::Session& session, double idLinhaProducao,
                             const QString& currentFactoryCode = {});

// The label thread's step: a new box number for the run's record, refreshing
// codigoFabricaCodBar. Empty when it could not be made, whatever the
// database's failure; the reason goes to the monitoring log.
QString ObterNumeroCaixa(LabelRun& run);

}  // namespace labels
