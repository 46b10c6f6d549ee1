// The embedded backend: one SQLite file per plant (or an in-memory database).
//
// The plant's schemas live in the one file: a table ZENIR_PCP.LOTE_ENTRADA is
// the SQLite table ZENIR_PCP__LOTE_ENTRADA. Dates are stored as text
// "yyyy-mm-dd hh:mm:ss"; the ORA_* functions registered on every connection
// give Oracle's results on them (see OracleDialect.h); LIKE tells upper from
// lower case, as Oracle's does. Sequences are rows of
// the table ORA_SEQUENCES. A sequence value, once drawn, is never drawn again,
// as on a server: a rollback (of the transaction, to a savepoint, or of a
// failed statement) restores the sequence rows to the values this connection
// handed out, before the write lock is given up, so another connection on the
// same file cannot draw them either. Transactions take the write lock at
// their start (BEGIN IMMEDIATE), so two stations on one file wait for each
// other instead of failing at their first write; a wait longer than BUSY TIMEOUT
// (ms, default 5000) fails with a LockTimeout. A failure's kind follows its
// result code (locked, read-only, full, I/O, constraint). Program units are C++ functions
// registered with registerSqliteProgramUnit() before the connection opens.
//
// Not thread-safe: the owning Session serialises calls.
#pragma once

#include "database/Connection.h"

#include <QHash>

#include <functional>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

class SqliteConnection final : public Connection {
public:
    explicit SqliteConnection(const ConnectionParams& params);
    ~SqliteConnection() override;

    Dialect dialect() const override { return Dialect::Sqlite; }
    ResultSet execute(const AdaptedPart& part, const std::vector<Value>& args,
                      const QString& firstLine) override;
    void executeScript(const QString& nativeSql) override;
    bool broken() const override { return false; }
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;
    void rollbackToSavepoint(int level) override;

    // For program units: runs an Oracle-dialect statement on this connection
    // from inside a statement that is running (no statement cache is used).
    ResultSet executeNested(const QString& oracleSql, const std::vector<Value>& args);

    // Per-connection session state (current company, NLS settings, ...), the
    // counterpart of a server session's package variables.
    Value sessionValue(const QString& name) const { return session_.value(name.toUpper()); }
    void setSessionValue(const QString& name, const Value& v) {
        session_.insert(name.toUpper(), v);
    }

    const QString& userName() const { return user_; }
    std::int64_t nextSequenceValue(const QString& name);
    std::int64_t currentSequenceValue(const QString& name) const;

private:
    sqlite3_stmt* prepare(const std::string& sql, const QString& firstLine, bool cached);
    ResultSet run(sqlite3_stmt* stmt, const AdaptedPart& part, const std::vector<Value>& args,
                  const QString& firstLine);
    // Throws the DatabaseError of the connection's last failure (or of `rc`
    // with its message), of the kind its result code tells.
    [[noreturn]] void fail(const QString& firstLine) const;
    [[noreturn]] void fail(int rc, const QString& message, const QString& firstLine) const;
    void registerFunctions();
    // Writes back the sequence values drawn since the last commit where a
    // rollback took them away.
    void restoreDrawnSequences();
    ResultSet executeAndKeepSequences(sqlite3_stmt* stmt, const AdaptedPart& part,
                                      const std::vector<Value>& args, const QString& firstLine);

    sqlite3* db_ = nullptr;
    int busyTimeoutMs_ = 0;  // BUSY TIMEOUT: how long a statement waits for the file's lock
    QString user_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    QHash<QString, Value> session_;
    QHash<QString, std::int64_t> currval_;
    // Values drawn since the last point where they were surely stored (a
    // commit, or an autocommitted statement that succeeded).
    QHash<QString, std::int64_t> unsettled_;
};

// A program unit (package function or procedure) of the plant database,
// written in C++ for the SQLite backend. `args` are the call's arguments;
// procedures return Null. Throw DatabaseError to fail the statement.
using SqliteProgramUnit = std::function<Value(SqliteConnection&, const std::vector<Value>& args)>;

// Registers `qualifiedName` ("ZENIR.PKG_ZENIR.GET_EMPRESA") for connections
// opened afterwards. `argCount` -1 accepts any number. Safe from any thread.
void registerSqliteProgramUnit(const QString& qualifiedName, int argCount, SqliteProgramUnit unit);

// Registers the ORA_* functions on a connection (SqliteFunctions.cpp).
void registerOracleFunctions(sqlite3* db, SqliteConnection* connection);
// Registers every program unit on a connection.
void registerProgramUnits(sqlite3* db, SqliteConnection* connection);

}  // namespace db
