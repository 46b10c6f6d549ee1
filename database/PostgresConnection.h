// The server backend: a PostgreSQL session through libpq.
//
// Every session gets the search path "zenir_compat, pg_catalog, public": the
// schema zenir_compat (installed by this class when missing or older than
// kCompatVersion) holds the functions and operators that give Oracle's
// results (date arithmetic in days, division with a fraction, TRUNC and
// TO_CHAR of dates, ...). Texts are bound untyped so the server reads them as
// the column needs, integers as int8, fractions as numeric, dates as
// timestamp, bytes as bytea; a NULL as the kind it was set with, untyped when
// it has none. A statement where the server cannot tell an untyped NULL's
// type (":x IS NULL" alone) is run again with it typed text, inside a
// savepoint when a transaction is open; the statements that need it are
// remembered.
//
// Lock waits are bounded: LOCK TIMEOUT (ms, default 5000, 0 = none) ends a
// statement that waits longer for a row or table lock with a LockTimeout
// error naming the statement.
//
// Not thread-safe: the owning Session serialises calls.
#pragma once

#include "database/Connection.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

struct pg_conn;
struct pg_result;

namespace db {

class PostgresConnection final : public Connection {
public:
    static constexpr int kCompatVersion = 2;

    explicit PostgresConnection(const ConnectionParams& params);
    ~PostgresConnection() override;

    Dialect dialect() const override { return Dialect::Postgres; }
    ResultSet execute(const AdaptedPart& part, const std::vector<Value>& args,
                      const QString& firstLine) override;
    void executeScript(const QString& nativeSql) override;
    bool broken() const override;

    // Backend process id of this session (for tests and diagnostics).
    int backendPid() const;

private:
    void installCompat();
    // Runs the statement as a prepared statement of this connection: parsed
    // and planned by the server once per text and parameter types, then
    // executed by name (a box runs the same few dozen statements again and
    // again). nullptr-free result.
    std::unique_ptr<pg_result, void (*)(pg_result*)> send(const AdaptedPart& part,
                                                          const std::vector<const char*>& values,
                                                          const std::vector<unsigned int>& types,
                                                          const std::vector<int>& lengths,
                                                          const std::vector<int>& formats);
    pg_conn* conn_ = nullptr;
    int lockTimeoutMs_ = 0;
    // Statements (text and which parameters were untyped NULLs) known to need
    // those NULLs typed, and known not to.
    std::unordered_set<std::string> needsTypedNulls_, fineWithUntypedNulls_;
    // Prepared statements of this connection: text and parameter types -> name.
    std::unordered_map<std::string, std::string> prepared_;
    unsigned long long preparedCount_ = 0;
};

// The text of database/postgres/compat.sql (generated at build time).
extern const char* const kPostgresCompatSql;

}  // namespace db
