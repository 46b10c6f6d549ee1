// DatabaseOutage: what the reading thread keeps while the plant database is
// out of reach (the server restarted, stopped, or the network to it is down),
// so that the line goes on by itself and no event is lost or written twice.
//
// While the database is out of reach every box is rejected: its statements
// failed, so its transaction was rolled back and nothing of it stays; the
// line is answered with the failure at once. Each rejected box's event row
// cannot be written now: it is kept here, behind the rows kept before, and
// written once the database answers again, in the order the boxes came, each
// once. A box whose connection broke after its production entry was inserted
// (during the item closing, its event row or the COMMIT itself) has an
// outcome nobody knows yet: it is kept as unresolved, and once the database is
// back the entry's own row tells: the box is registered (its accepted event
// row came with it in the same transaction) and gets the label-failure row
// (the line was told it failed, no label was printed), or it is not, and gets
// the rejected box's row. The accepted-entry unique index keeps a box that is
// sent again from being registered a second time either way.
//
// Attempts: the first failure opens the outage; each box during it is one
// attempt to reach the database (the kept rows first, then the box), made
// once the back-off has passed since the last failed attempt: 250 ms,
// doubling up to 2 s (the reading thread holds a box that comes sooner until
// its turn, so the server is not hammered and the first box after it is back
// goes through). The first attempt that writes every kept row ends the
// outage and tells how long it lasted.
//
// A plain value without thread, timer or database of its own: the caller hands
// flush() the writer and the entry lookup (EventLogWriter and entryRegistered
// in the station). Belongs to the reading thread.
#pragma once

#include "capture/EventLog.h"

#include <QString>

#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <optional>

namespace db {
class Database;
}

namespace capture {

class DatabaseOutage {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kFirstWait{250};
    static constexpr std::chrono::milliseconds kLongestWait{2000};

    // True when `error` is a database failure that means the server is out of
    // reach (the connection was lost, or a new one could not be opened), as
    // opposed to a statement the server refused.
    static bool isOutage(const std::exception& error);
    // The failure's own text: the server's (or the layer's) message, without
    // the statement.
    static QString causeOf(const std::exception& error);
    // The box error ("ERROR_9999: Erro geral-" + the cause, on one line) of a
    // box rejected because the database was out of reach.
    static QString boxError(const QString& cause);

    // An attempt failed at `now` because the database is out of reach; `cause`
    // is the failure's text. True when this failure opens the outage.
    bool failed(Clock::time_point now, const QString& cause);
    // True from the first failure until flush() has written every kept row.
    bool active() const { return failures_ > 0 || !kept_.empty(); }
    // Failed attempts since the outage began (0 outside one).
    int failures() const { return failures_; }
    // The last failure's text (empty outside an outage).
    const QString& cause() const { return cause_; }
    // True when an attempt may be made at `now`: outside an outage, or once
    // the back-off since the last failure has passed.
    bool mayTry(Clock::time_point now) const;
    // How long from `now` until an attempt may be made (zero when it may now).
    Clock::duration untilNextTry(Clock::time_point now) const;
    // The back-off after the failures so far; zero outside an outage.
    std::chrono::milliseconds nextWait() const;

    // Keeps the event row of a box rejected during the outage, behind those
    // kept before.
    void keep(const EventRow& row);
    // Keeps a box whose transaction's outcome is unknown: production entry
    // `idLoteEntrada` exists once the database is back exactly when the box
    // was registered; `ifRegistered` is then written, else `ifNotRegistered`.
    void keepUnresolved(double idLoteEntrada, const EventRow& ifRegistered,
                        const EventRow& ifNotRegistered);
    // Rows kept and not yet written.
    std::size_t kept() const { return kept_.size(); }

    struct Store {
        // Writes one event row; throws (db::DatabaseError) when it cannot.
        std::function<void(const EventRow&)> write;
        // True when the production entry exists; throws when it cannot tell.
        std::function<bool(double idLoteEntrada)> entryExists;
    };
    struct FlushResult {
        int written = 0;     // rows written by this call
        int registered = 0;  // unresolved boxes found registered
        // Set when this call ended the outage: how long it lasted.
        std::optional<Clock::duration> recovered;
    };
    // Writes the kept rows in order, resolving the unresolved boxes on the
    // way. A row is dropped from the queue only once written. An outage
    // failure (isOutage) stops the flush there and counts as a failed attempt
    // at `now`; the rows written before it stay written. Any other failure is
    // thrown as it came (the row stays kept). Outside an outage, returns at
    // once; with failures counted but nothing kept, the outage ends here and
    // the caller's next statement is the real test.
    FlushResult flush(const Store& store, Clock::time_point now);

private:
    struct Kept {
        EventRow row;           // written when known not registered (or always, entry 0)
        double entry = 0;       // unresolved box: its production entry; 0 = known outcome
        EventRow ifRegistered;  // unresolved box found registered
    };
    std::deque<Kept> kept_;
    int failures_ = 0;
    Clock::time_point began_{};
    Clock::time_point lastFailure_{};
    QString cause_;
};

// True when production entry `idLoteEntrada` exists (ZENIR_PCP.LOTE_ENTRADA).
// Throws db::DatabaseError.
bool entryRegistered(db::Database& database, double idLoteEntrada);

}  // namespace capture
