// DatabaseOutage: what the reading thread keeps while the plant database
// takes no writes, so that the line goes on by itself and no event is lost or
// written twice. An outage is any failure of the database itself, not of the
// box: the server out of reach (restarted, stopped, the network down), a lock
// held by another program longer than the lock time limit, a statement over
// its time limit, a read-only database, a full disk, an I/O error. A
// statement the database refuses (a constraint, a wrong statement) is not one.
//
// While the database takes no writes every box is rejected: its statements
// failed, so its transaction was rolled back and nothing of it stays; the
// line is answered at once with ERROR_9999 and a one-line Portuguese reason
// (the technical detail goes to the monitoring log only). Each rejected box's event row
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
// once the back-off (Backoff) has passed since the last failed attempt: 250 ms,
// doubling up to 2 s (the reading thread holds a box that comes sooner until
// its turn, so the server is not hammered and the first box after it is back
// goes through). The first attempt that writes every kept row ends the
// outage and tells how long it lasted.
//
// A plain value without thread, timer or database of its own: the caller hands
// flush() the writer and the entry lookup (EventLogWriter and entryRegistered
// in the station). Belongs to the reading thread.
#pragma once

#include "capture/Backoff.h"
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
    using Clock = Backoff::Clock;
    static constexpr std::chrono::milliseconds kFirstWait{250};
    static constexpr std::chrono::milliseconds kLongestWait{2000};

    // True when `error` is a failure of the database itself (DatabaseError of
    // kind ConnectionLost, Connect, LockTimeout, Timeout, ReadOnly, Full or
    // Io), as opposed to a statement the database refused.
    static bool isOutage(const std::exception& error);
    // The failure's own text: the server's (or the layer's) message, without
    // the statement. For the monitoring log.
    static QString causeOf(const std::exception& error);
    // What the operator and the line are told of the failure: one Portuguese
    // sentence without the statement or the server's text.
    static QString reasonOf(const std::exception& error);
    // The box error ("ERROR_9999: Erro geral-" + the reason, on one line) of a
    // box rejected because the database took no writes.
    static QString boxError(const QString& reason);

    // An attempt failed at `now`; `cause` is the failure's text and `reason`
    // its sentence (causeOf, reasonOf). True when this failure opens the outage.
    bool failed(Clock::time_point now, const QString& cause, const QString& reason);
    // True from the first failure until flush() has written every kept row.
    bool active() const { return backoff_.active() || !kept_.empty(); }
    // Failed attempts since the outage began (0 outside one).
    int failures() const { return backoff_.failures(); }
    // The last failure's text and sentence (empty outside an outage).
    const QString& cause() const { return cause_; }
    const QString& reason() const { return reason_; }
    // True when an attempt may be made at `now`: outside an outage, or once
    // the back-off since the last failure has passed.
    bool mayTry(Clock::time_point now) const { return backoff_.mayTry(now); }
    // How long from `now` until an attempt may be made (zero when it may now).
    Clock::duration untilNextTry(Clock::time_point now) const { return backoff_.untilNextTry(now); }
    // The back-off after the failures so far; zero outside an outage.
    std::chrono::milliseconds nextWait() const { return backoff_.nextWait(); }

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
    // at `now` (its cause and reason become the outage's); the rows written before it stay written.
    // Any other failure is thrown as it came (the row stays kept). Outside an outage, returns at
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
    Backoff backoff_{kFirstWait, kLongestWait};
    QString cause_;
    QString reason_;
};

// True when production entry `idLoteEntrada` exists (ZENIR_PCP.LOTE_ENTRADA).
// Throws db::DatabaseError.
bool entryRegistered(db::Database& database, double idLoteEntrada);

}  // namespace capture
