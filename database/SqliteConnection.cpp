#include "database/SqliteConnection.h"

#include "database/DatabaseError.h"
#include "database/OracleDialect.h"
#include "database/StatementCache.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace db {
namespace {

constexpr size_t kStatementCacheSize = 256;
constexpr int kDefaultBusyTimeoutMs = 5000;

// What a failed call's result code means to the station (extended codes are on).
DatabaseError::Kind kindOfResult(int rc) {
    switch (rc & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return DatabaseError::Kind::LockTimeout;
        case SQLITE_READONLY:
            return DatabaseError::Kind::ReadOnly;
        case SQLITE_FULL:
            return DatabaseError::Kind::Full;
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
            return DatabaseError::Kind::Io;
        case SQLITE_CONSTRAINT:
            return DatabaseError::Kind::Constraint;
        default:
            return DatabaseError::Kind::Statement;
    }
}

FieldKind kindOfDeclared(const char* decl, bool& known) {
    known = decl != nullptr && *decl != '\0';
    if (!known) return FieldKind::Text;
    const QByteArray d = QByteArray(decl).toUpper();
    if (d.contains("DATE") || d.contains("TIME")) return FieldKind::Date;
    if (d.contains("INT") || d.contains("NUM") || d.contains("REAL") || d.contains("FLOA") ||
        d.contains("DOUB") || d.contains("DEC"))
        return FieldKind::Number;
    if (d.contains("BLOB") || d.contains("BYTEA")) return FieldKind::Bytes;
    return FieldKind::Text;
}

QStringList textColumn(sqlite3* db, const char* sql, const QString& argument, int column) {
    QStringList out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return out;
    const QByteArray a = argument.toUtf8();
    sqlite3_bind_text(stmt, 1, a.constData(), static_cast<int>(a.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
    sqlite3_finalize(stmt);
    return out;
}

// The unique index a "UNIQUE constraint failed: T.A, T.B" (or "... index
// 'NAME'") refusal names, as SCHEMA.NAME: SQLite names the columns, so the
// table's unique index on exactly those columns is looked up.
QString uniqueIndexOf(sqlite3* db, const QString& message) {
    static const QString kPrefix = QStringLiteral("UNIQUE constraint failed: ");
    if (!message.startsWith(kPrefix)) return {};
    const QString what = message.mid(kPrefix.size()).trimmed();
    QString index;
    if (what.startsWith(QStringLiteral("index '")) && what.endsWith(u'\'')) {
        index = what.mid(7, what.size() - 8);
    } else {
        QStringList columns;
        QString table;
        for (const QString& part : what.split(QStringLiteral(", "))) {
            const qsizetype dot = part.indexOf(u'.');
            table = part.left(dot);
            columns << part.mid(dot + 1).toUpper();
        }
        for (const QString& candidate : textColumn(
                 db, "SELECT name FROM pragma_index_list(?1) WHERE \"unique\" = 1", table, 0)) {
            QStringList indexed;
            for (const QString& c : textColumn(
                     db, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno", candidate, 0))
                indexed << c.toUpper();
            if (indexed == columns) {
                index = candidate;
                break;
            }
        }
        if (index.isEmpty()) return {};
    }
    const qsizetype split = index.indexOf(QStringLiteral("__"));
    if (split > 0 && isPlantSchema(QStringView(index).left(split)))
        return (index.left(split) + u'.' + index.mid(split + 2)).toUpper();
    return index.toUpper();
}

Value numberFromText(const QString& t) {
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (ok) return Value::integer(n);
    const double d = t.toDouble(&ok);
    if (ok) return Value::real(d);
    return Value::text(t);
}

}  // namespace

SqliteConnection::SqliteConnection(const ConnectionParams& params) {
    const QString path = params.value(QStringLiteral("DATABASE"));
    const bool memory = path == u":memory:";
    if (path.isEmpty())
        throw DatabaseError(
            DatabaseError::Kind::Connect,
            QStringLiteral("no SQLite database named: the parameter DATABASE is empty"));
    const bool create = params.value(QStringLiteral("CREATE")).trimmed() == u"1";
    if (!memory && !create && !QFileInfo::exists(path)) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        DatabaseError missing(
            DatabaseError::Kind::Connect,
            QStringLiteral("SQLite database file '%1' does not exist").arg(absolute));
        missing.setMissingFile(absolute);
        throw missing;
    }
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    if (create || memory) flags |= SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, flags, nullptr) != SQLITE_OK) {
        const QString msg =
            db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError(DatabaseError::Kind::Connect,
                            QStringLiteral("cannot open SQLite database '%1': %2").arg(path, msg));
    }
    user_ =
        params.value(QStringLiteral("USER NAME"), QStringLiteral("STATION")).trimmed().toUpper();
    if (user_.isEmpty()) user_ = QStringLiteral("STATION");
    sqlite3_extended_result_codes(db_, 1);
    // A double-quoted name that matches no column must be an error, not a text.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    bool timeoutOk = false;
    busyTimeoutMs_ =
        params.value(QStringLiteral("BUSY TIMEOUT"), QString::number(kDefaultBusyTimeoutMs))
            .trimmed()
            .toInt(&timeoutOk);
    if (!timeoutOk || busyTimeoutMs_ < 0) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError(DatabaseError::Kind::Connect,
                            QStringLiteral("BUSY TIMEOUT must be a number of milliseconds"));
    }
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
    try {
        executeScript(
            QStringLiteral("PRAGMA foreign_keys = ON;"

                           "CREATE TABLE IF NOT EXISTS ORA_SEQUENCES (NAME TEXT PRIMARY KEY,"
                           " LAST_VALUE INTEGER NOT NULL, INCREMENT_BY INTEGER NOT NULL DEFAULT 1);"
                           "CREATE TEMP VIEW DUAL AS SELECT 'X' AS DUMMY;"));
        if (!memory)
            executeScript(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"));
        registerFunctions();
    } catch (const DatabaseError& e) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError(
            DatabaseError::Kind::Connect,
            QStringLiteral("cannot prepare SQLite database '%1': %2").arg(path, e.message()));
    }
}

SqliteConnection::~SqliteConnection() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close_v2(db_);
}

void SqliteConnection::registerFunctions() {
    registerOracleFunctions(db_, this);
    registerProgramUnits(db_, this);
}

void SqliteConnection::fail(const QString& firstLine) const {
    fail(sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_)), firstLine);
}

void SqliteConnection::fail(int rc, const QString& message, const QString& firstLine) const {
    const DatabaseError::Kind kind = kindOfResult(rc);
    if (kind == DatabaseError::Kind::LockTimeout)
        throw DatabaseError(kind,
                            QStringLiteral("waited more than %1 ms for the database file that "
                                           "another connection holds locked; the statement "
                                           "was cancelled (%2)")
                                .arg(busyTimeoutMs_)
                                .arg(message),
                            firstLine);
    DatabaseError error(kind, message, firstLine);
    if ((rc & 0xff) == SQLITE_CONSTRAINT) error.setUniqueIndex(uniqueIndexOf(db_, message));
    throw error;
}

sqlite3_stmt* SqliteConnection::prepare(const std::string& sql, const QString& firstLine,
                                        bool cached) {
    if (cached) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                           cached ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, &tail) != SQLITE_OK)
        fail(firstLine);
    if (!stmt) {
        throw DatabaseError(DatabaseError::Kind::Misuse, QStringLiteral("empty statement"),
                            firstLine);
    }
    for (; tail && *tail; ++tail) {
        if (!isspace(static_cast<unsigned char>(*tail))) {
            sqlite3_finalize(stmt);
            throw DatabaseError(DatabaseError::Kind::Misuse,
                                QStringLiteral("more than one statement in one query"), firstLine);
        }
    }
    if (cached) {
        if (statements_.size() >= kStatementCacheSize) {
            for (auto& [s, st] : statements_) sqlite3_finalize(st);
            statements_.clear();
        }
        statements_.emplace(sql, stmt);
    }
    return stmt;
}

ResultSet SqliteConnection::execute(const AdaptedPart& part, const std::vector<Value>& args,
                                    const QString& firstLine) {
    sqlite3_stmt* stmt = prepare(part.sql, firstLine, true);
    struct Reset {
        sqlite3_stmt* s;
        ~Reset() {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{stmt};
    return executeAndKeepSequences(stmt, part, args, firstLine);
}

ResultSet SqliteConnection::executeAndKeepSequences(sqlite3_stmt* stmt, const AdaptedPart& part,
                                                    const std::vector<Value>& args,
                                                    const QString& firstLine) {
    try {
        ResultSet r = run(stmt, part, args, firstLine);
        if (!unsettled_.isEmpty() && sqlite3_get_autocommit(db_)) unsettled_.clear();
        return r;
    } catch (const DatabaseError&) {
        // The failed statement's own changes were undone, sequence draws too.
        if (!unsettled_.isEmpty()) {
            sqlite3_reset(stmt);
            restoreDrawnSequences();
            if (sqlite3_get_autocommit(db_)) unsettled_.clear();
        }
        throw;
    }
}

void SqliteConnection::beginTransaction() {
    executeScript(QStringLiteral("BEGIN IMMEDIATE; SAVEPOINT tx_start"));
}

void SqliteConnection::commitTransaction() {
    executeScript(QStringLiteral("COMMIT"));
    unsettled_.clear();
}

void SqliteConnection::rollbackTransaction() {
    if (unsettled_.isEmpty() || sqlite3_get_autocommit(db_)) {
        if (!sqlite3_get_autocommit(db_)) executeScript(QStringLiteral("ROLLBACK"));
        // A transaction SQLite already ended by itself: put the values back
        // on their own.
        if (!unsettled_.isEmpty()) restoreDrawnSequences();
        unsettled_.clear();
        return;
    }
    // Undo the work but keep the write lock until the drawn values are back.
    try {
        executeScript(QStringLiteral("ROLLBACK TO SAVEPOINT tx_start; RELEASE SAVEPOINT tx_start"));
        restoreDrawnSequences();
        executeScript(QStringLiteral("COMMIT"));
    } catch (const DatabaseError&) {
        if (!sqlite3_get_autocommit(db_)) executeScript(QStringLiteral("ROLLBACK"));
        restoreDrawnSequences();
        unsettled_.clear();
        throw;
    }
    unsettled_.clear();
}

void SqliteConnection::rollbackToSavepoint(int level) {
    executeScript(QStringLiteral("ROLLBACK TO SAVEPOINT sp_%1").arg(level));
    if (!unsettled_.isEmpty()) restoreDrawnSequences();
    executeScript(QStringLiteral("RELEASE SAVEPOINT sp_%1").arg(level));
}

void SqliteConnection::restoreDrawnSequences() {
    static const std::string sql =
        "UPDATE ORA_SEQUENCES SET LAST_VALUE = ?2 WHERE NAME = ?1 AND"
        " ((INCREMENT_BY > 0 AND LAST_VALUE < ?2) OR (INCREMENT_BY < 0 AND LAST_VALUE > ?2))";
    sqlite3_stmt* stmt = prepare(sql, QStringLiteral("restore drawn sequence values"), false);
    struct Finalize {
        sqlite3_stmt* s;
        ~Finalize() { sqlite3_finalize(s); }
    } finalize{stmt};
    for (auto it = unsettled_.cbegin(); it != unsettled_.cend(); ++it) {
        const QByteArray k = it.key().toUtf8();
        sqlite3_bind_text(stmt, 1, k.constData(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 2, it.value());
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            throw DatabaseError(DatabaseError::Kind::Statement,
                                QStringLiteral("cannot keep sequence %1 at %2 after a rollback: %3")
                                    .arg(it.key())
                                    .arg(it.value())
                                    .arg(QString::fromUtf8(sqlite3_errmsg(db_))));
    }
}

ResultSet SqliteConnection::executeNested(const QString& oracleSql,
                                          const std::vector<Value>& args) {
    const auto adapted = StatementCache::instance().adapted(oracleSql, Dialect::Sqlite);
    const QString firstLine = DatabaseError::firstLine(oracleSql);
    ResultSet last;
    for (const AdaptedPart& part : adapted->parts) {
        sqlite3_stmt* stmt = prepare(part.sql, firstLine, false);
        struct Finalize {
            sqlite3_stmt* s;
            ~Finalize() { sqlite3_finalize(s); }
        } finalize{stmt};
        last = run(stmt, part, args, firstLine);
    }
    return last;
}

ResultSet SqliteConnection::run(sqlite3_stmt* stmt, const AdaptedPart& part,
                                const std::vector<Value>& args, const QString& firstLine) {
    for (size_t k = 0; k < part.params.size(); ++k) {
        const int index = static_cast<int>(k) + 1;
        const size_t global = static_cast<size_t>(part.params[k]);
        const Value& v = global < args.size() ? args[global] : Value();
        int rc = SQLITE_OK;
        switch (v.type()) {
            case ValueType::Null:
                rc = sqlite3_bind_null(stmt, index);
                break;
            case ValueType::Text: {
                const QByteArray utf8 = v.asTextPtr()->toUtf8();
                rc = utf8.isEmpty()
                         ? sqlite3_bind_null(stmt, index)
                         : sqlite3_bind_text(stmt, index, utf8.constData(),
                                             static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
                break;
            }
            case ValueType::Integer:
                rc = sqlite3_bind_int64(stmt, index, *v.asIntegerPtr());
                break;
            case ValueType::Float:
                rc = sqlite3_bind_double(stmt, index, *v.asFloatPtr());
                break;
            case ValueType::DateTime: {
                const QByteArray iso = Value::isoText(*v.asDateTimePtr()).toLatin1();
                rc = sqlite3_bind_text(stmt, index, iso.constData(), static_cast<int>(iso.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            case ValueType::Bytes: {
                const QByteArray& b = *v.asBytesPtr();
                rc = sqlite3_bind_blob(stmt, index, b.constData(), static_cast<int>(b.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
        }
        if (rc != SQLITE_OK) fail(firstLine);
    }

    ResultSet result;
    const int n = sqlite3_column_count(stmt);
    std::vector<bool> declared(static_cast<size_t>(n));
    result.columns.resize(static_cast<size_t>(n));
    for (int c = 0; c < n; ++c) {
        bool known = false;
        result.columns[c].name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        result.columns[c].kind = kindOfDeclared(sqlite3_column_decltype(stmt, c), known);
        declared[c] = known;
    }
    std::vector<bool> inferred(static_cast<size_t>(n), false);
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail(firstLine);
        std::vector<Value> row(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c) {
            Column& col = result.columns[c];
            Value v;
            switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_NULL:
                    break;
                case SQLITE_INTEGER:
                    v = Value::integer(sqlite3_column_int64(stmt, c));
                    break;
                case SQLITE_FLOAT:
                    v = Value::real(sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_BLOB:
                    v = Value::bytes(
                        QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, c)),
                                   sqlite3_column_bytes(stmt, c)));
                    break;
                case SQLITE_TEXT: {
                    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    const QString t = QString::fromUtf8(p, sqlite3_column_bytes(stmt, c));
                    if (t.isEmpty()) break;  // Oracle has no empty texts: they are NULL
                    const bool plainText =
                        sqlite3_value_subtype(sqlite3_column_value(stmt, c)) == 'T';
                    if (declared[c]) {
                        if (col.kind == FieldKind::Date) {
                            const QDateTime d = Value::fromIsoText(t);
                            v = d.isValid() ? Value::dateTime(d) : Value::text(t);
                        } else if (col.kind == FieldKind::Number) {
                            v = numberFromText(t);
                        } else {
                            v = Value::text(t);
                        }
                    } else {
                        const QDateTime d = plainText ? QDateTime() : Value::fromIsoText(t);
                        v = d.isValid() ? Value::dateTime(d) : Value::text(t);
                    }
                    break;
                }
            }
            if (!declared[c] && !inferred[c] && !v.isNull()) {
                inferred[c] = true;
                switch (v.type()) {
                    case ValueType::Integer:
                    case ValueType::Float:
                        col.kind = FieldKind::Number;
                        break;
                    case ValueType::DateTime:
                        col.kind = FieldKind::Date;
                        break;
                    case ValueType::Bytes:
                        col.kind = FieldKind::Bytes;
                        break;
                    default:
                        col.kind = FieldKind::Text;
                }
            }
            row[c] = std::move(v);
        }
        result.rows.push_back(std::move(row));
    }
    result.rowsAffected = sqlite3_stmt_readonly(stmt) ? 0 : sqlite3_changes64(db_);
    return result;
}

void SqliteConnection::executeScript(const QString& nativeSql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, nativeSql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(error ? error : sqlite3_errmsg(db_));
        sqlite3_free(error);
        fail(rc, msg, DatabaseError::firstLine(nativeSql));
    }
}

std::int64_t SqliteConnection::nextSequenceValue(const QString& name) {
    const QString key = name.trimmed().toUpper();
    static const std::string sql =
        "UPDATE ORA_SEQUENCES SET LAST_VALUE = LAST_VALUE + INCREMENT_BY WHERE NAME = ?1 "
        "RETURNING LAST_VALUE";
    sqlite3_stmt* stmt = prepare(sql, QStringLiteral("NEXTVAL"), false);
    struct Finalize {
        sqlite3_stmt* s;
        ~Finalize() { sqlite3_finalize(s); }
    } finalize{stmt};
    const QByteArray k = key.toUtf8();
    sqlite3_bind_text(stmt, 1, k.constData(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE)
        throw DatabaseError(DatabaseError::Kind::Statement,
                            QStringLiteral("sequence %1 does not exist").arg(key));
    if (rc != SQLITE_ROW) fail(QStringLiteral("%1.NEXTVAL").arg(key));
    const std::int64_t value = sqlite3_column_int64(stmt, 0);
    sqlite3_step(stmt);  // finish the RETURNING statement so the update completes
    currval_.insert(key, value);
    unsettled_.insert(key, value);
    return value;
}

std::int64_t SqliteConnection::currentSequenceValue(const QString& name) const {
    const QString key = name.trimmed().toUpper();
    auto it = currval_.constFind(key);
    if (it == currval_.constEnd())
        throw DatabaseError(
            DatabaseError::Kind::Statement,
            QStringLiteral("sequence %1.CURRVAL is not yet defined in this session").arg(key));
    return *it;
}

}  // namespace db
