// One open database session, shared by every thread of the process that
// works on the plant database: the windows, the reading thread and the label
// threads all run their statements on it, as they would on one server session.
//
// Thread safety: every method may be called from any thread. Statements are
// serialised by one lock; a Transaction holds that lock from its start to its
// end, so no other thread's statement lands inside it. Never wait for another
// thread while holding a Transaction.
//
// Lost server: a statement that finds the server gone fails with a
// ConnectionLost error; the next statement opens a new connection with the
// same parameters and runs the connect steps again (role, language, current
// company) and the kept session state (setSessionState), then runs. Inside a
// Transaction the loss fails the transaction.
#pragma once

#include "database/Connection.h"
#include "database/ConnectionParams.h"
#include "database/Value.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace db {

class Session : public std::enable_shared_from_this<Session> {
public:
    // Steps run on every new connection of the session, before any other
    // statement (the data module's after-connect steps).
    using ConnectSteps = std::function<void(Session&)>;

    // Connects now. Throws DatabaseError (Connect).
    static std::shared_ptr<Session> open(const ConnectionParams& params, ConnectSteps steps = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const ConnectionParams& params() const { return params_; }
    Dialect dialect() const { return dialect_; }

    // Runs an Oracle-dialect statement with the values of its parameters, in
    // the order of parameterNames(sql). A block's statements run in order in
    // one transaction; the result is that of the last one.
    ResultSet execute(const QString& sql, const std::vector<Value>& args);

    // Runs text in the backend's own SQL, unadapted (schema scripts).
    void executeScript(const QString& nativeSql);

    // Runs a statement that changes the session's own state (its current
    // company, say) and keeps it under `key`, replacing the one kept before
    // under that key: a new connection of the session runs the kept
    // statements again, in the order first kept, after the connect steps, so
    // a reconnect restores the state the session had.
    void setSessionState(const QString& key, const QString& sql, const std::vector<Value>& args);

    // How many connections the session has opened so far: 1 after open(), one
    // more after each lost connection (it may have come back on another
    // server of the address). Any thread, without the session lock.
    std::uint64_t connectionsOpened() const { return connectionsOpened_.load(); }

    // Gives `work` the backend connection under the session lock; for
    // backend-specific work such as the SQLite program units.
    void withConnection(const std::function<void(Connection&)>& work);

private:
    friend class Transaction;
    Session(const ConnectionParams& params, ConnectSteps steps);
    Connection& connection();  // REQUIRES: mutex_ held; reconnects a broken connection
    void begin();              // REQUIRES: mutex_ held
    void commit();
    void rollback() noexcept;
    ResultSet run(const QString& sql, const std::vector<Value>& args);

    const ConnectionParams params_;
    const Dialect dialect_;
    const ConnectSteps steps_;
    std::recursive_mutex mutex_;
    std::unique_ptr<Connection> connection_;  // guarded by mutex_
    int depth_ = 0;                           // open transactions; guarded by mutex_
    bool connecting_ = false;                 // guarded by mutex_
    bool lostInTransaction_ = false;          // guarded by mutex_
    struct KeptState {
        QString key, sql;
        std::vector<Value> args;
    };
    std::vector<KeptState> state_;  // guarded by mutex_
    std::atomic<std::uint64_t> connectionsOpened_{0};
};

// A unit of work: holds the session from construction to commit() or
// destruction; rolls back unless committed. Nested transactions on the same
// thread become savepoints.
class Transaction {
public:
    explicit Transaction(Session& session);
    explicit Transaction(const std::shared_ptr<Session>& session) : Transaction(*session) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws DatabaseError when the commit fails (the work is then rolled back).
    void commit();

private:
    Session& session_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool done_ = false;
};

}  // namespace db
