// Reads what the plant stores about one event row (EventRecord): the event's
// reading, message and order, its production entry (weight, tare, box
// number), whether the pre-label it names exists, the product of the
// reading's code, and, for a box that reached its order, the limits and tare
// the capture weighs such a box against (capture/WeighingLimits.h), as the
// order item, product and packaging stand now.
//
// Plain class on the caller's thread; borrows the database. Throws
// db::DatabaseError; an event id that is not stored is std::invalid_argument.
#pragma once

#include "window/EventFacts.h"

#include <QtGlobal>

namespace db {
class Database;
}

class EventFactsReader {
public:
    explicit EventFactsReader(db::Database& database) : database_(database) {}

    EventRecord read(qint64 idProducaoAutomatica);

private:
    db::Database& database_;
};
