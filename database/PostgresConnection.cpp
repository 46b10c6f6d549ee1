/*
 * Runs adapted statements on a PostgreSQL server through libpq and turns their results into the
 * station's Value rows. The constructor connects from ConnectionParams, sets session options and
 * installs the zenir_compat schema when its version is behind kCompatVersion. execute converts
 * each argument to text (bytea as binary) with a type OID and hands it to send, which prepares
 * each SQL text and type set once and then reuses the named statement. NULLs without a known type
 * are first sent untyped and resent as text if the server cannot type them; the outcome is
 * remembered per statement and NULL pattern. Server errors become DatabaseError kinds through
 * their SQLSTATE, and result cells are converted by column type OID.
 */
#include "database/PostgresConnection.h"

#include "database/DatabaseError.h"

#include <libpq-fe.h>

#include <cmath>
#include <cstring>
#include <string_view>
#include <memory>

namespace db {
namespace {

// How many statements with NULL parameters the connection remembers.
constexpr size_t kRememberedStatements = 1024;

// Built-in PostgreSQL type OIDs, as PQftype reports them and PQprepare takes them; kUnknownOid (0)
// leaves a parameter's type for the server to infer from the statement.
constexpr Oid kUnknownOid = 0, kBoolOid = 16, kByteaOid = 17, kInt8Oid = 20, kInt2Oid = 21,
              kInt4Oid = 23, kTextOid = 25, kOidOid = 26, kFloat4Oid = 700, kFloat8Oid = 701,
              kDateOid = 1082, kTimestampOid = 1114, kTimestamptzOid = 1184, kNumericOid = 1700,
              kVoidOid = 2278;

// Lets Result free a PGresult with PQclear on every exit path, including a throw.
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// What a failed statement's SQLSTATE means to the station.
DatabaseError::Kind kindOfState(const char* state) {
    // No SQLSTATE at all, as when there is no result, counts as a plain statement error.
    if (!state) return DatabaseError::Kind::Statement;
    const std::string_view s(state);
    // Class 08 covers all connection exceptions; the 57P0x codes are the server's shutdown and
    // crash states.
    if (s.starts_with("08") || s == "57P01" || s == "57P02" || s == "57P03")
        return DatabaseError::Kind::ConnectionLost;  // connection exception, server shut down
    // lock_not_available and deadlock_detected are both reported as LockTimeout.
    if (s == "55P03" || s == "40P01") return DatabaseError::Kind::LockTimeout;
    if (s == "57014") return DatabaseError::Kind::Timeout;  // statement timeout
    if (s == "25006") return DatabaseError::Kind::ReadOnly;
    if (s == "53100") return DatabaseError::Kind::Full;
    if (s == "58030") return DatabaseError::Kind::Io;
    // Class 23 covers every integrity constraint violation: unique, foreign key, not null and
    // check.
    if (s.starts_with("23")) return DatabaseError::Kind::Constraint;
    return DatabaseError::Kind::Statement;
}

// Uses the result's primary message with its detail in parentheses; without a result or a primary
// field it falls back to the connection's last message.
QString errorText(const PGresult* r, PGconn* conn) {
    if (r) {
        const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        if (primary) {
            QString msg = QString::fromUtf8(primary);
            if (const char* detail = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL))
                msg += QStringLiteral(" (") + QString::fromUtf8(detail) + u')';
            return msg;
        }
    }
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

// Kinds for result columns; bool counts as a number because execute turns it into 1 or 0, and
// every unlisted type, varchar and void included, is text.
FieldKind kindOf(Oid type) {
    switch (type) {
        case kBoolOid:
        case kInt8Oid:
        case kInt2Oid:
        case kInt4Oid:
        case kOidOid:
        case kFloat4Oid:
        case kFloat8Oid:
        case kNumericOid:
            return FieldKind::Number;
        case kDateOid:
        case kTimestampOid:
        case kTimestamptzOid:
            return FieldKind::Date;
        case kByteaOid:
            return FieldKind::Bytes;
        default:
            return FieldKind::Text;
    }
}

// Integers come back as integers: "3.0000000000000000" is trimmed to "3" and gives integer 3,
// while "2.50" trims to "2.5", fails toLongLong and becomes real 2.5 from the untrimmed text. A
// value too large for qlonglong, such as 99999999999999999999, becomes a real; text is kept only
// when neither conversion succeeds.
Value numericValue(const char* text) {
    const QByteArray t(text);
    bool ok = false;
    if (!t.contains('.') && !t.contains('e') && !t.contains('E')) {
        const qlonglong n = t.toLongLong(&ok);
        if (ok) return Value::integer(n);
    } else {
        // numeric division results carry trailing zeros: 3.0000000000000000
        QByteArray trimmed = t;
        if (trimmed.contains('.') && !trimmed.contains('e') && !trimmed.contains('E')) {
            while (trimmed.endsWith('0')) trimmed.chop(1);
            if (trimmed.endsWith('.')) trimmed.chop(1);
            const qlonglong n = trimmed.toLongLong(&ok);
            if (ok) return Value::integer(n);
        }
    }
    const double d = t.toDouble(&ok);
    return ok ? Value::real(d) : Value::text(QString::fromLatin1(t));
}

Value dateValue(const char* text) {
    // ISO output: 2026-12-16 10:20:30[.123456][+00]
    const QString t = QString::fromLatin1(text);
    // Only the first 19 characters are read, so fractional seconds and a zone offset are dropped.
    QDateTime d = Value::fromIsoText(QStringView(t).left(19));
    // A date column has only the 10-character date part, so midnight is appended before parsing
    // again.
    if (!d.isValid() && t.size() == 10) d = Value::fromIsoText(t + QStringLiteral(" 00:00:00"));
    return d.isValid() ? Value::dateTime(d) : Value::text(t);
}

Value byteaValue(const char* text) {
    // Hex output is "\x" followed by hex digits; any other text is taken as escape format and
    // decoded by libpq.
    if (text[0] == '\\' && text[1] == 'x')
        return Value::bytes(QByteArray::fromHex(QByteArray(text + 2)));
    size_t len = 0;
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &len);
    Value v =
        Value::bytes(QByteArray(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(len)));
    // Memory from PQunescapeBytea must be freed with PQfreemem once it has been copied into the
    // Value.
    PQfreemem(raw);
    return v;
}

// Folded (unquoted) names come back in lower case; Oracle gives them in upper case.
QString columnName(const char* name) {
    QString n = QString::fromUtf8(name);
    // A name with upper-case or non-ASCII characters was quoted and is kept as given: "peso"
    // becomes "PESO", "Peso" stays "Peso".
    for (QChar c : n)
        if (c.isUpper() || c.unicode() > 127) return n;
    return n.toUpper();
}

}  // namespace

PostgresConnection::PostgresConnection(const ConnectionParams& params) {
    QList<QByteArray> keys, values;
    // Empty values are left out so that libpq falls back to its own defaults and environment for
    // them.
    auto add = [&](const char* key, const QString& value) {
        if (value.isEmpty()) return;
        keys << key;
        values << value.toUtf8();
    };
    const QString server = params.value(QStringLiteral("SERVER NAME"));
    // A postgres URI goes into dbname, which libpq expands as a full connection string because
    // expand_dbname is 1 below.
    if (server.startsWith(QLatin1String("postgres")) && server.contains(QLatin1String("://")))
        add("dbname", server);
    else
        add("host", server);
    add("port", params.value(QStringLiteral("PORT")));
    // A URI carries its own database, so DATABASE is used only with a plain host name.
    if (!server.contains(QLatin1String("://")))
        add("dbname", params.value(QStringLiteral("DATABASE")));
    add("user", params.value(QStringLiteral("USER NAME")));
    add("password", params.value(QStringLiteral("PASSWORD")));
    // libpq reads connect_timeout in seconds.
    add("connect_timeout", params.value(QStringLiteral("CONNECT TIMEOUT"), QStringLiteral("10")));
    // Several hosts: libpq tries them in order, each time a connection is
    // made (also after a lost one), and with "read-write" takes the one that
    // is the primary now.
    add("target_session_attrs", params.value(QStringLiteral("TARGET SESSION ATTRS")));
    add("application_name", QStringLiteral("station"));
    add("client_encoding", QStringLiteral("UTF8"));
    // Notice a server that vanished without closing the connection.
    add("keepalives", QStringLiteral("1"));
    // First probe after 10 s idle, then every 5 s; three missed probes, about 25 s in all, drop
    // the connection.
    add("keepalives_idle", QStringLiteral("10"));
    add("keepalives_interval", QStringLiteral("5"));
    add("keepalives_count", QStringLiteral("3"));
    // The pointers refer into keys and values, which stay alive until PQconnectdbParams returns;
    // both arrays end with a null entry as libpq requires.
    std::vector<const char*> k, v;
    for (int i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    conn_ = PQconnectdbParams(k.data(), v.data(), 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        const QString msg = conn_ ? QString::fromUtf8(PQerrorMessage(conn_)).trimmed()
                                  : QStringLiteral("out of memory");
        // A connection that failed to open still has to be freed; conn_ is reset so the destructor
        // does not free it again.
        PQfinish(conn_);
        conn_ = nullptr;
        throw DatabaseError(
            DatabaseError::Kind::Connect,
            QStringLiteral("cannot connect to %1: %2").arg(params.describe(), params.scrub(msg)));
    }
    // Server notices ("schema already exists, skipping") are not errors and
    // must not reach the terminal of the station.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    try {
        bool ok = false;
        // The default 0 is PostgreSQL's value for no statement timeout; text that is not a whole
        // number or is negative is refused.
        const int timeout = params.value(QStringLiteral("STATEMENT TIMEOUT"), QStringLiteral("0"))
                                .trimmed()
                                .toInt(&ok);
        if (!ok || timeout < 0)
            throw DatabaseError(
                DatabaseError::Kind::Connect,
                QStringLiteral("STATEMENT TIMEOUT must be a number of milliseconds"));
        // Kept in lockTimeoutMs_ because execute quotes it in the message for a lock wait that ran
        // out.
        lockTimeoutMs_ = params.value(QStringLiteral("LOCK TIMEOUT"), QStringLiteral("5000"))
                             .trimmed()
                             .toInt(&ok);
        if (!ok || lockTimeoutMs_ < 0)
            throw DatabaseError(DatabaseError::Kind::Connect,
                                QStringLiteral("LOCK TIMEOUT must be a number of milliseconds"));
        // zenir_compat comes first in search_path, so its functions are found before pg_catalog
        // ones of the same unqualified name; ISO output is the format that dateValue parses.
        executeScript(QStringLiteral("SET search_path = zenir_compat, pg_catalog, public;"
                                     "SET datestyle = 'ISO, DMY';"
                                     "SET statement_timeout = %1;"
                                     "SET lock_timeout = %2;")
                          .arg(timeout)
                          .arg(lockTimeoutMs_));
        installCompat();
    } catch (const DatabaseError& e) {
        PQfinish(conn_);
        conn_ = nullptr;
        throw DatabaseError(DatabaseError::Kind::Connect,
                            QStringLiteral("cannot prepare the session on %1: %2")
                                .arg(params.describe(), params.scrub(e.message())));
    }
}

PostgresConnection::~PostgresConnection() {
    PQfinish(conn_);
}

bool PostgresConnection::broken() const {
    return !conn_ || PQstatus(conn_) != CONNECTION_OK;
}

int PostgresConnection::backendPid() const {
    return conn_ ? PQbackendPID(conn_) : 0;
}

// installed() returns 0 while the compat_version function does not exist, otherwise the version
// that function reports.
void PostgresConnection::installCompat() {
    const auto installed = [this]() {
        Result exists(PQexec(conn_,
                             "SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
                             " WHERE n.nspname = 'zenir_compat' AND p.proname = 'compat_version'"));
        if (PQresultStatus(exists.get()) != PGRES_TUPLES_OK)
            throw DatabaseError(DatabaseError::Kind::Statement, errorText(exists.get(), conn_));
        if (PQntuples(exists.get()) == 0) return 0;
        Result r(PQexec(conn_, "SELECT zenir_compat.compat_version()"));
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
            throw DatabaseError(DatabaseError::Kind::Statement, errorText(r.get(), conn_));
        return atoi(PQgetvalue(r.get(), 0, 0));
    };
    if (installed() >= kCompatVersion) return;
    // Several stations may connect to a new database at once: one installs.
    executeScript(QStringLiteral("BEGIN; SELECT pg_advisory_xact_lock(7340021);"));
    try {
        if (installed() < kCompatVersion) executeScript(QString::fromUtf8(kPostgresCompatSql));
        executeScript(QStringLiteral("COMMIT;"));
    } catch (...) {
        // Rolling back releases the advisory lock as well; an error from the ROLLBACK itself is
        // discarded so the original error is the one rethrown.
        PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
}

void PostgresConnection::executeScript(const QString& nativeSql) {
    // PQexec runs several semicolon-separated statements in one call and reports the status of the
    // last one; an empty text gives PGRES_EMPTY_QUERY, which counts as success.
    Result r(PQexec(conn_, nativeSql.toUtf8().constData()));
    const auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
        throw DatabaseError(broken() ? DatabaseError::Kind::ConnectionLost
                                     : kindOfState(PQresultErrorField(r.get(), PG_DIAG_SQLSTATE)),
                            errorText(r.get(), conn_), DatabaseError::firstLine(nativeSql));
    }
}

std::unique_ptr<pg_result, void (*)(pg_result*)> PostgresConnection::send(
    const AdaptedPart& part, const std::vector<const char*>& values,
    const std::vector<unsigned int>& types, const std::vector<int>& lengths,
    const std::vector<int>& formats) {
    const int n = static_cast<int>(values.size());
    // The key is the SQL, a NUL, then the raw bytes of the parameter type OIDs, so the same text
    // sent with different types is prepared separately.
    std::string key = part.sql;
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(types.data()), types.size() * sizeof(unsigned int));
    auto found = prepared_.find(key);
    if (found == prepared_.end()) {
        // When the cache is full, every prepared statement on the server is dropped together with
        // the map, keeping both in step.
        if (prepared_.size() >= kRememberedStatements) {
            // Statements built from varying text (rare): start afresh.
            PQclear(PQexec(conn_, "DEALLOCATE ALL"));
            prepared_.clear();
        }
        // Names come from a counter that is never reset, so a name is never reused, even after
        // DEALLOCATE ALL.
        const std::string name = "zenir_" + std::to_string(++preparedCount_);
        std::unique_ptr<pg_result, void (*)(pg_result*)> r{
            PQprepare(conn_, name.c_str(), part.sql.c_str(), n, types.data()), PQclear};
        // A statement the server refuses fails here as it would when run.
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) return r;
        found = prepared_.emplace(std::move(key), name).first;
    }
    std::unique_ptr<pg_result, void (*)(pg_result*)> r{
        PQexecPrepared(conn_, found->second.c_str(), n, values.data(), lengths.data(),
                       formats.data(), 0),
        PQclear};
    const auto status = PQresultStatus(r.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // A table changed under the statement ("cached plan must not change
        // result type") or the statement is gone: the next run prepares it again.
        const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        // 0A000 is feature_not_supported and 26000 invalid_sql_statement_name.
        if (state && (std::strcmp(state, "0A000") == 0 || std::strcmp(state, "26000") == 0))
            prepared_.erase(found);
    }
    return r;
}

ResultSet PostgresConnection::execute(const AdaptedPart& part, const std::vector<Value>& args,
                                      const QString& firstLine) {
    const size_t n = part.params.size();
    // values[k] points into storage[k], which must outlive the sending below; a NULL keeps its
    // null pointer.
    std::vector<QByteArray> storage(n);
    std::vector<const char*> values(n, nullptr);
    std::vector<Oid> types(n, kUnknownOid);
    std::vector<int> lengths(n, 0), formats(n, 0);
    std::string untypedNulls;  // which parameters are NULLs the server must type
    for (size_t k = 0; k < n; ++k) {
        const size_t global = static_cast<size_t>(part.params[k]);
        // A parameter index past the end of args is sent as NULL.
        const Value& v = global < args.size() ? args[global] : Value();
        switch (v.type()) {
            case ValueType::Null:
                switch (v.nullKind()) {
                    case ValueType::Integer:
                        types[k] = kInt8Oid;
                        break;
                    case ValueType::Float:
                        types[k] = kNumericOid;
                        break;
                    case ValueType::DateTime:
                        types[k] = kTimestampOid;
                        break;
                    case ValueType::Bytes:
                        types[k] = kByteaOid;
                        break;
                    default:
                        // Untyped NULL positions are marked 'n' and the gaps '.', so NULL text in
                        // placeholders 1 and 3 gives "n.n"; the string stays empty when no such
                        // NULL exists.
                        untypedNulls.resize(k + 1, '.');
                        untypedNulls[k] = 'n';
                }
                continue;
            case ValueType::Text:
                if (v.asTextPtr()->isEmpty()) {  // Oracle stores an empty text as NULL
                    untypedNulls.resize(k + 1, '.');
                    untypedNulls[k] = 'n';
                    continue;
                }
                // Text keeps the unknown OID, so the server infers its type from where the
                // placeholder stands.
                storage[k] = v.asTextPtr()->toUtf8();
                break;
            case ValueType::Integer:
                storage[k] = QByteArray::number(static_cast<qlonglong>(*v.asIntegerPtr()));
                types[k] = kInt8Oid;
                break;
            case ValueType::Float: {
                const double d = *v.asFloatPtr();
                storage[k] = Value::shortestText(d).toLatin1();
                // Finite values go as numeric, so their decimal text is read exactly; non-finite
                // ones go as float8.
                types[k] = std::isfinite(d) ? kNumericOid : kFloat8Oid;
                break;
            }
            case ValueType::DateTime:
                storage[k] = Value::isoText(*v.asDateTimePtr()).toLatin1();
                types[k] = kTimestampOid;
                break;
            case ValueType::Bytes:
                storage[k] = *v.asBytesPtr();
                types[k] = kByteaOid;
                // Bytes go in binary format with an explicit length, because they may contain zero
                // bytes.
                formats[k] = 1;
                lengths[k] = static_cast<int>(storage[k].size());
                break;
        }
        values[k] = storage[k].constData();
    }

    // Turning these NULLs into text changes the type OIDs and therefore the prepared statement
    // that send chooses.
    const auto typeUntypedNulls = [&] {
        for (size_t k = 0; k < untypedNulls.size(); ++k)
            if (untypedNulls[k] == 'n') types[k] = kTextOid;
    };
    const auto failed = [](const PGresult* r) {
        const auto st = PQresultStatus(r);
        return st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK;
    };
    const auto undeterminedType = [](const PGresult* r) {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        return state && std::strcmp(state, "42P18") == 0;  // could not determine data type
    };

    auto r = [&] {
        // With no untyped NULL there is nothing to try, and the statement is sent once.
        if (untypedNulls.empty()) return send(part, values, types, lengths, formats);
        // The cache key joins the SQL and the NULL pattern, since the same text with NULLs in
        // other places may behave differently.
        const std::string key = part.sql + '\0' + untypedNulls;
        if (needsTypedNulls_.size() + fineWithUntypedNulls_.size() > kRememberedStatements) {
            needsTypedNulls_.clear();
            fineWithUntypedNulls_.clear();
        }
        if (needsTypedNulls_.count(key)) {
            typeUntypedNulls();
            return send(part, values, types, lengths, formats);
        }
        // Outside a transaction a failed try harms nothing, so the statement is sent untyped first
        // and, only on 42P18, sent again with text types and remembered.
        if (fineWithUntypedNulls_.count(key) || PQtransactionStatus(conn_) != PQTRANS_INTRANS) {
            auto first = send(part, values, types, lengths, formats);
            if (!failed(first.get()) || !undeterminedType(first.get())) return first;
            needsTypedNulls_.insert(key);
            typeUntypedNulls();
            return send(part, values, types, lengths, formats);
        }
        // Inside a transaction a failed try would void it: try in a savepoint.
        PQclear(PQexec(conn_, "SAVEPOINT zenir_untyped_null"));
        auto first = send(part, values, types, lengths, formats);
        if (failed(first.get()) && undeterminedType(first.get())) {
            // Rolling back to the savepoint clears the failed state, and releasing it leaves the
            // transaction as it was before the try.
            PQclear(PQexec(conn_, "ROLLBACK TO SAVEPOINT zenir_untyped_null"));
            PQclear(PQexec(conn_, "RELEASE SAVEPOINT zenir_untyped_null"));
            needsTypedNulls_.insert(key);
            typeUntypedNulls();
            return send(part, values, types, lengths, formats);
        }
        if (!failed(first.get())) {
            // Only a success is remembered here; later runs with the same key skip the savepoint.
            fineWithUntypedNulls_.insert(key);
            PQclear(PQexec(conn_, "RELEASE SAVEPOINT zenir_untyped_null"));
        }
        // A statement that failed otherwise leaves the transaction failed, as
        // it would have without the savepoint.
        return first;
    }();
    const auto status = PQresultStatus(r.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // A lost connection is checked first because its SQLSTATE, when there is one, would
        // otherwise be mapped as an ordinary error.
        if (broken())
            throw DatabaseError(DatabaseError::Kind::ConnectionLost,
                                QStringLiteral("connection to the database server was lost: %1")
                                    .arg(errorText(r.get(), conn_)),
                                firstLine);
        const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        const DatabaseError::Kind kind = kindOfState(state);
        if (state && std::strcmp(state, "55P03") == 0)  // lock_not_available
            throw DatabaseError(kind,
                                QStringLiteral("waited more than %1 ms for rows or a table that "
                                               "another session holds locked; the statement "
                                               "was cancelled (%2)")
                                    .arg(lockTimeoutMs_)
                                    .arg(errorText(r.get(), conn_)),
                                firstLine);
        DatabaseError error(kind, errorText(r.get(), conn_), firstLine);
        // The index is recorded as SCHEMA.CONSTRAINT in upper case, such as schema zenir_pcp and
        // constraint lote_pk giving "ZENIR_PCP.LOTE_PK"; the schema part is left out when the
        // server gives none.
        if (state && std::strcmp(state, "23505") == 0) {  // unique_violation
            const char* schema = PQresultErrorField(r.get(), PG_DIAG_SCHEMA_NAME);
            const char* index = PQresultErrorField(r.get(), PG_DIAG_CONSTRAINT_NAME);
            if (index)
                error.setUniqueIndex(
                    (schema ? QString::fromUtf8(schema) + u'.' : QString()).toUpper() +
                    QString::fromUtf8(index).toUpper());
        }
        throw error;
    }
    ResultSet result;
    const char* affected = PQcmdTuples(r.get());
    // PQcmdTuples returns an empty string for commands that report no count, which gives 0.
    result.rowsAffected = affected && *affected ? atoll(affected) : 0;
    // Commands that return no rows end here with only rowsAffected set.
    if (status != PGRES_TUPLES_OK) return result;
    const int cols = PQnfields(r.get()), rows = PQntuples(r.get());
    std::vector<Oid> colTypes(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) {
        colTypes[c] = PQftype(r.get(), c);
        result.columns.push_back({columnName(PQfname(r.get(), c)), kindOf(colTypes[c])});
    }
    result.rows.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        std::vector<Value> row(static_cast<size_t>(cols));
        for (int c = 0; c < cols; ++c) {
            // A NULL cell keeps the default Value.
            if (PQgetisnull(r.get(), i, c)) continue;
            const char* text = PQgetvalue(r.get(), i, c);
            switch (colTypes[c]) {
                case kBoolOid:
                    // PostgreSQL's text form of a boolean is "t" or "f", giving 1 or 0.
                    row[c] = Value::integer(text[0] == 't' ? 1 : 0);
                    break;
                case kInt8Oid:
                case kInt2Oid:
                case kInt4Oid:
                case kOidOid:
                    row[c] = Value::integer(atoll(text));
                    break;
                case kFloat4Oid:
                case kFloat8Oid:
                    row[c] = Value::real(QByteArray(text).toDouble());
                    break;
                case kNumericOid:
                    row[c] = numericValue(text);
                    break;
                case kDateOid:
                case kTimestampOid:
                case kTimestamptzOid:
                    row[c] = dateValue(text);
                    break;
                case kByteaOid:
                    row[c] = byteaValue(text);
                    break;
                // A function returning void yields a cell whose value is left as the default
                // Value.
                case kVoidOid:
                    break;
                default:
                    // Empty text is left as NULL, in keeping with Oracle storing an empty text as
                    // NULL.
                    if (*text) row[c] = Value::text(QString::fromUtf8(text));
            }
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

}  // namespace db
