// The station's event rows as they are written, read by line-sim during the
// run on a connection of its own: the channels without a reply message learn
// from them when the station is done with a box and what it decided.
//
// Polls the event table (every millisecond while a box is awaited, a
// read-only statement: the station's writes are never held up). Main thread only.
#pragma once

#include "database/ConnectionParams.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace db {
class Session;
class Query;
}  // namespace db

namespace linesim {

class EventWatch {
public:
    struct Row {
        double id = 0;
        std::int64_t preLabel = 0;  // 0: none
        double entry = 0;           // the production entry of an accepted row, else 0
        QString message;
    };

    // Watches the rows written after event row `after`.
    EventWatch(const db::ConnectionParams& params, double after);
    ~EventWatch();
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

    // The next row after the last one returned; nothing when none came by `deadline`.
    std::optional<Row> next(std::chrono::steady_clock::time_point deadline);
    // Returns a row taken by next() to the front: the next call gives it again.
    void putBack(Row row) { pending_.push_front(std::move(row)); }

private:
    void poll();

    std::shared_ptr<db::Session> session_;
    std::unique_ptr<db::Query> query_;
    double last_;
    std::deque<Row> pending_;
};

}  // namespace linesim
