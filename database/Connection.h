// The backend side of the layer: one open connection to SQLite or
// PostgreSQL that runs adapted statements and returns whole result sets.
//
// A Connection is not thread-safe; its Session serialises every call.
#pragma once

#include "database/ConnectionParams.h"
#include "database/OracleDialect.h"
#include "database/Value.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace db {

// What a column holds, for readers such as the label renderer.
enum class FieldKind { Number, Date, Text, Bytes };

struct Column {
    QString name;
    FieldKind kind = FieldKind::Text;
};

// Rows fetched whole. Column names are as the backend reports them.
struct ResultSet {
    std::vector<Column> columns;
    std::vector<std::vector<Value>> rows;
    std::int64_t rowsAffected = 0;
};

class Connection {
public:
    virtual ~Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    virtual Dialect dialect() const = 0;

    // Runs one adapted statement. `args[i]` is the value of the statement's
    // parameter i; the part picks its own. Throws DatabaseError; when the
    // server went away the kind is ConnectionLost and broken() turns true.
    virtual ResultSet execute(const AdaptedPart& part, const std::vector<Value>& args,
                              const QString& firstLine) = 0;

    // Runs text in the backend's own SQL, several statements allowed, no
    // adaptation (schema scripts).
    virtual void executeScript(const QString& nativeSql) = 0;

    // True after the connection to the server was lost.
    virtual bool broken() const = 0;

    // Transaction verbs, used by the owning Session only. `level` (1, 2, ...)
    // names the savepoint of a nested transaction. A backend may do more than
    // the plain statement: SQLite keeps drawn sequence values through a
    // rollback. Throw DatabaseError.
    virtual void beginTransaction() { executeScript(QStringLiteral("BEGIN")); }
    virtual void commitTransaction() { executeScript(QStringLiteral("COMMIT")); }
    virtual void rollbackTransaction() { executeScript(QStringLiteral("ROLLBACK")); }
    virtual void setSavepoint(int level) {
        executeScript(QStringLiteral("SAVEPOINT sp_%1").arg(level));
    }
    virtual void releaseSavepoint(int level) {
        executeScript(QStringLiteral("RELEASE SAVEPOINT sp_%1").arg(level));
    }
    virtual void rollbackToSavepoint(int level) {
        executeScript(
            QStringLiteral("ROLLBACK TO SAVEPOINT sp_%1; RELEASE SAVEPOINT sp_%1").arg(level));
    }

protected:
    Connection() = default;
};

// Opens a connection for the parameters (BACKEND picks the backend).
// Throws DatabaseError (Connect) with a message that names the database but
// never the password.
std::unique_ptr<Connection> openConnection(const ConnectionParams& params);

}  // namespace db
