/*
 * Keeps one backend connection behind a recursive mutex, and connection() reopens it when broken,
 * replaying the connect steps and kept state. Transaction holds that mutex for its whole life and
 * drives begin, commit and rollback. These count depth_, so the outermost level is a real
 * transaction and nested levels are savepoints numbered by depth.
 */
#include "database/Session.h"

#include "database/DatabaseError.h"
#include "database/StatementCache.h"

namespace db {

std::shared_ptr<Session> Session::open(const ConnectionParams& params, ConnectSteps steps) {
    std::shared_ptr<Session> s(new Session(params, std::move(steps)));
    // connection() requires the lock. Calling it here opens the first connection and runs the
    // steps at once, so connect errors come out of open().
    std::lock_guard lock(s->mutex_);
    s->connection();
    return s;
}

Session::Session(const ConnectionParams& params, ConnectSteps steps)
    : params_(params),
      dialect_(params.isPostgres() ? Dialect::Postgres : Dialect::Sqlite),
      steps_(std::move(steps)) {}

Session::~Session() = default;

Connection& Session::connection() {
    if (connection_ && !connection_->broken()) return *connection_;
    // A new connection would not carry the server-side transaction. So the loss is flagged for
    // commit() and this statement fails instead.
    if (depth_ > 0) {
        lostInTransaction_ = true;
        throw DatabaseError(DatabaseError::Kind::ConnectionLost,
                            QStringLiteral("connection to the database server was lost during a "
                                           "transaction; the transaction was rolled back"));
    }
    // The connection is reset before opening. If openConnection throws, connection_ stays empty
    // and the next call tries again.
    connection_.reset();
    auto fresh = openConnection(params_);
    connection_ = std::move(fresh);
    ++connectionsOpened_;
    // connecting_ stops statements issued by the steps or the replay from running them again. The
    // replay loops over a copy because a step may call setSessionState and grow state_.
    if ((steps_ || !state_.empty()) && !connecting_) {
        connecting_ = true;
        try {
            if (steps_) steps_(*this);
            const std::vector<KeptState> kept = state_;
            for (const KeptState& k : kept) execute(k.sql, k.args);
        } catch (...) {
            connecting_ = false;
            connection_.reset();  // try the whole connect again next time
            throw;
        }
        connecting_ = false;
    }
    return *connection_;
}

ResultSet Session::execute(const QString& sql, const std::vector<Value>& args) {
    const auto adapted = StatementCache::instance().adapted(sql, dialect_);
    std::lock_guard lock(mutex_);
    if (adapted->parts.size() == 1) {
        return connection().execute(adapted->parts.front(), args, DatabaseError::firstLine(sql));
    }
    // A multi-part block runs in one Transaction, which the recursive mutex lets lock again, so a
    // failing part rolls back the parts before it. Every part gets the same args.
    Transaction t(*this);
    ResultSet last;
    for (const AdaptedPart& part : adapted->parts)
        last = connection().execute(part, args, DatabaseError::firstLine(sql));
    t.commit();
    return last;
}

void Session::setSessionState(const QString& key, const QString& sql,
                              const std::vector<Value>& args) {
    std::lock_guard lock(mutex_);
    // The statement runs first, so a failing statement is never kept. A replaced key keeps its
    // place in the replay order.
    execute(sql, args);
    for (KeptState& k : state_) {
        if (k.key == key) {
            k.sql = sql;
            k.args = args;
            return;
        }
    }
    state_.push_back({key, sql, args});
}

void Session::executeScript(const QString& nativeSql) {
    std::lock_guard lock(mutex_);
    connection().executeScript(nativeSql);
}

void Session::withConnection(const std::function<void(Connection&)>& work) {
    std::lock_guard lock(mutex_);
    work(connection());
}

void Session::begin() {
    Connection& c = connection();
    if (depth_ == 0) {
        lostInTransaction_ = false;
        c.beginTransaction();
    } else {
        c.setSavepoint(depth_);
    }
    ++depth_;
}

void Session::commit() {
    // depth_ is decremented first so the number matches begin's. A nested begin at depth_ 1 sets
    // savepoint 1 and leaves depth_ at 2; its commit brings depth_ back to 1 and releases
    // savepoint 1.
    --depth_;
    Connection& c = *connection_;
    if (c.broken() || lostInTransaction_) {
        if (depth_ == 0) connection_.reset();
        throw DatabaseError(DatabaseError::Kind::ConnectionLost,
                            QStringLiteral("connection to the database server was lost before the "
                                           "commit; the transaction was rolled back"));
    }
    if (depth_ == 0)
        c.commitTransaction();
    else
        c.releaseSavepoint(depth_);
}

void Session::rollback() noexcept {
    // depth_ drops even without a usable connection, which keeps it balanced with begin() when the
    // destructor calls this.
    --depth_;
    if (!connection_ || connection_->broken()) return;
    try {
        if (depth_ == 0)
            connection_->rollbackTransaction();
        else
            connection_->rollbackToSavepoint(depth_);
    } catch (const DatabaseError&) {
        // The transaction is already void (the backend aborted it); nothing
        // more can be undone, and the caller is already handling the failure.
    }
}

Transaction::Transaction(Session& session) : session_(session), lock_(session.mutex_) {
    session_.begin();
}

Transaction::~Transaction() {
    if (!done_) session_.rollback();
}

void Transaction::commit() {
    // done_ is set before the commit because session_.commit() lowers depth_ itself. A rollback
    // from the destructor would lower it a second time.
    done_ = true;
    try {
        session_.commit();
    } catch (...) {
        // A failed COMMIT leaves PostgreSQL outside the transaction and SQLite
        // inside it: make sure nothing stays open.
        if (session_.connection_ && !session_.connection_->broken()) {
            try {
                if (session_.depth_ == 0) session_.connection_->rollbackTransaction();
            } catch (const DatabaseError&) {
            }
        }
        throw;
    }
}

}  // namespace db
