// The server backend: a PostgreSQL session through libpq.
//
// Every session gets the search path "zenir_compat, pg_catalog, public": the
// schema zenir_compat (installed by this class when missing or older than
// kCompatVersion) holds the functions and operators that give Oracle's
// results (date arithmetic in days, division with a fraction, TRUNC and
// TO_CHAR of dates, ...). Texts are bound untyped so the server reads them as
// the column needs, integers as int8, fractions as numeric, dates as
// timestamp, bytes as bytea.
//
// Not thread-safe: the owning Session serialises calls.
#pragma once

#include "Connection.h"

struct pg_conn;

namespace db {

class PostgresConnection final : public Connection {
public:
    static constexpr int kCompatVersion = 1;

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
    pg_conn* conn_ = nullptr;
};

// The text of database/postgres/compat.sql (generated at build time).
extern const char* const kPostgresCompatSql;

}  // namespace db
