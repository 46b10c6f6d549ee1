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
// The kept rows are in a KeptRowsSpool: with the station's spool file
// (useSpool) they are on disk before the line is answered and outlive a stop
// or a kill of the station; rows found there when the spool is taken are
// kept rows of this outage, written first. Each row is written once: its
// event id is drawn and recorded in the spool before the insert, and a row
// found again with an id the plant already has is not written again.
//
// After a lost connection the boxes the line was told were registered just
// before it (AnsweredBoxes) wait in the spool too: once the kept rows are
// written, each is looked up by its production entry, and one that the
// database no longer holds (it came back on a standby that had not received
// it) gets its event row, written once, and is handed to the caller. The
// outage lasts until every such box is checked.
//
// While the line waits for a box, writeWhileIdle() makes the attempts on a
// thread of its own, at the same back-off, so rows do not wait for the next
// box once the database takes writes again.
//
// The caller hands flush() the writer and the lookups (plantStore in the
// station). Every method may be called from any thread; flushes run one at a
// time.
#pragma once

#include "capture/Backoff.h"
#include "capture/EventLog.h"
#include "capture/KeptRowsSpool.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace db {
class Database;
}

namespace capture {

class DatabaseOutage {
public:
    using Clock = Backoff::Clock;
    static constexpr std::chrono::milliseconds kFirstWait{250};
    static constexpr std::chrono::milliseconds kLongestWait{2000};

    // Rows kept in memory until useSpool().
    DatabaseOutage();
    // Stops the idle writer.
    ~DatabaseOutage();
    DatabaseOutage(const DatabaseOutage&) = delete;
    DatabaseOutage& operator=(const DatabaseOutage&) = delete;

    // True when `error` is a failure of the database itself (DatabaseError of
    // kind ConnectionLost, Connect, LockTimeout, Timeout, ReadOnly, Full or
    // Io), as opposed to a statement the database refused.
    static bool isOutage(const std::exception& error);
    // The failure's own text: the server's (or the layer's) message, without
    // the statement. For the monitoring log.
    static QString causeOf(const std::exception& error);
    // What the operator and the line are told of the failure: one Portuguese
    // sentence without the statement or the server's text; a database out of
    // reach says why in a few words ("Banco de dados inacessível: servidor
    // fora do ar").
    static QString reasonOf(const std::exception& error);
    // The box error ("ERROR_9999: Erro geral-" + the reason, on one line) of a
    // box rejected because the database took no writes.
    static QString boxError(const QString& reason);

    // Keeps the rows in `spool` from now on, behind the rows it already holds
    // (those left by a station stopped or killed during an outage); rows kept
    // so far move there behind them. Throws SpoolError.
    void useSpool(std::shared_ptr<KeptRowsSpool> spool);
    std::shared_ptr<KeptRowsSpool> spool() const;

    // An attempt failed at `now`; `cause` is the failure's text and `reason`
    // its sentence (causeOf, reasonOf). True when this failure opens the outage.
    bool failed(Clock::time_point now, const QString& cause, const QString& reason);
    // True from the first failure until flush() has written every kept row
    // (also while rows of an earlier run wait in the spool).
    bool active() const;
    // Failed attempts since the outage began (0 outside one).
    int failures() const;
    // The last failure's text and sentence (empty outside an outage).
    QString cause() const;
    QString reason() const;
    // True when an attempt may be made at `now`: outside an outage, or once
    // the back-off since the last failure has passed.
    bool mayTry(Clock::time_point now) const;
    // How long from `now` until an attempt may be made (zero when it may now).
    Clock::duration untilNextTry(Clock::time_point now) const;
    // The back-off after the failures so far; zero outside an outage.
    std::chrono::milliseconds nextWait() const;

    // Keeps the event row of a box rejected during the outage, behind those
    // kept before; in the spool when this returns. A spool file that cannot
    // be made while it holds no row leaves this and later rows in memory (a
    // warning in the program's log); otherwise throws SpoolError.
    void keep(const EventRow& row);
    // Keeps a box whose transaction's outcome is unknown: production entry
    // `idLoteEntrada` exists once the database is back exactly when the box
    // was registered; `ifRegistered` is then written, else `ifNotRegistered`.
    void keepUnresolved(double idLoteEntrada, const EventRow& ifRegistered,
                        const EventRow& ifNotRegistered);
    // Rows kept and not yet written.
    std::size_t kept() const;
    // The connection was lost: `boxes` (AnsweredBoxes::takeAtLoss) are
    // checked once the database is back; in the spool when this returns.
    // Throws SpoolError.
    void checkAfterReconnect(const std::vector<KeptRowsSpool::AnsweredBox>& boxes);

    struct Store {
        // Draws the id of the next event row; throws (db::DatabaseError) when it cannot.
        std::function<double()> nextId;
        // Writes one event row with the id drawn for it; throws when it cannot.
        std::function<void(const EventRow&, double id)> write;
        // True when the plant holds the event row `id`; throws when it cannot tell.
        std::function<bool(double id)> written;
        // True when the production entry exists; throws when it cannot tell.
        std::function<bool(double idLoteEntrada)> entryExists;
        // Records that the printer took the entry's label (its pending-label
        // row goes); throws when it cannot. Empty: nothing recorded.
        std::function<void(double idLoteEntrada)> labelTaken;
    };
    // The plant's store: the event rows through `writer` (borrowed; one
    // thread's), the lookups on `database`.
    static Store plantStore(db::Database& database, EventLogWriter& writer);
    // The same with a writer of its own (for the idle writer's thread).
    static Store plantStore(db::Database& database, std::shared_ptr<EventLogWriter> writer);

    struct FlushResult {
        int written = 0;     // rows written by this call
        int registered = 0;  // unresolved boxes found registered
        int checked = 0;     // answered boxes checked after a lost connection
        // Of those, the ones the database no longer holds (their rows written).
        std::vector<KeptRowsSpool::AnsweredBox> missing;
        // Set when this call ended the outage: how long it lasted.
        std::optional<Clock::duration> recovered;
    };
    // Writes the kept rows in order, resolving the unresolved boxes on the
    // way. A row is dropped from the spool only once written. An outage
    // failure (isOutage) stops the flush there and counts as a failed attempt
    // at `now` (its cause and reason become the outage's); the rows written
    // before it stay written. Any other failure is thrown as it came (the row
    // stays kept). Outside an outage, returns at once; with failures counted
    // but nothing kept, the outage ends here and the caller's next statement
    // is the real test.
    FlushResult flush(const Store& store, Clock::time_point now);

    // Starts the idle writer: a thread that, while rows wait, makes an
    // attempt (flush) whenever the back-off allows one, with a store
    // `makeStore` makes on that thread, and hands each attempt's result to
    // `report` there (any failure that is not an outage goes to the program's
    // log, and the next attempt waits the longest back-off). Once only.
    void writeWhileIdle(std::function<Store()> makeStore,
                        std::function<void(const FlushResult&)> report);
    // Stops the idle writer and waits for its end (an attempt under way ends first).
    void stopWritingWhileIdle();

private:
    void append(KeptRowsSpool::Entry& e);  // to the spool, or to memory when its file fails
    void wakeIdleWriter();
    bool waiting() const;  // rows kept or answered boxes to check
    void idleLoop(std::stop_token stop, const std::function<Store()>& makeStore,
                  const std::function<void(const FlushResult&)>& report);
    FlushResult flushLocked(const Store& store, Clock::time_point now);  // REQUIRES: writing lock

    mutable std::mutex mutex_;
    std::shared_ptr<KeptRowsSpool> spool_;       // guarded by mutex_
    Backoff backoff_{kFirstWait, kLongestWait};  // guarded by mutex_
    QString cause_;                              // guarded by mutex_
    QString reason_;                             // guarded by mutex_

    std::mutex idleMutex_;
    std::condition_variable_any idleWake_;
    bool idleNudged_ = false;  // guarded by idleMutex_
    std::jthread idle_;
};

// True when production entry `idLoteEntrada` exists (ZENIR_PCP.LOTE_ENTRADA).
// Throws db::DatabaseError.
bool entryRegistered(db::Database& database, double idLoteEntrada);

}  // namespace capture
