// The one error type of the data-access layer. Every failure of a statement,
// a connection or a misuse of a query reaches the caller as a DatabaseError;
// its text carries the backend's message and the first line of the statement,
// never a password.
#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace db {

class DatabaseError : public std::runtime_error {
public:
    enum class Kind {
        Statement,       // the backend refused or failed the statement
        ConnectionLost,  // the server went away; the next statement reconnects
        Connect,         // opening the connection failed
        Unsupported,     // an Oracle construct the adapter does not translate
        Misuse,          // a caller error: unknown field, missing parameter value, ...
        LockTimeout,     // the statement waited longer than the lock time limit (or
                         // met a deadlock): another connection holds what it needs
        Timeout,         // the statement ran longer than the statement time limit
        ReadOnly,        // the database takes no writes (read-only file or server)
        Full,            // the disk (or the database's size limit) is full
        Io,              // the backend could not read or write its files
        Constraint,      // a row broke a key, unique, not-null or check constraint
    };

    DatabaseError(Kind kind, const QString& message, const QString& statementFirstLine = {});

    Kind kind() const { return kind_; }
    // True for a failure of the database itself rather than of the statement:
    // out of reach (ConnectionLost, Connect), a lock or a statement past its
    // time limit (LockTimeout, Timeout), taking no writes (ReadOnly, Full) or
    // failing its files (Io). The statement may succeed once the database is
    // back; a refused statement (Statement, Constraint, Misuse, Unsupported)
    // never will.
    bool isOutage() const;
    // The backend's (or the layer's) message alone, without the statement.
    const QString& message() const { return message_; }
    const QString& statementFirstLine() const { return statement_; }
    // The unique index (or key) the statement's row would have duplicated, as
    // SCHEMA.NAME in upper case on every backend ("ZENIR_PCP.UX_..."); empty
    // for any other failure.
    const QString& uniqueIndex() const { return uniqueIndex_; }
    void setUniqueIndex(const QString& name) { uniqueIndex_ = name; }
    // The database file that was looked for and does not exist (SQLite, on
    // connecting); empty for any other failure.
    const QString& missingFile() const { return missingFile_; }
    void setMissingFile(const QString& path) { missingFile_ = path; }

    // First non-blank line of a statement, trimmed, for error texts.
    static QString firstLine(const QString& sql);

private:
    Kind kind_;
    QString message_;
    QString statement_;
    QString uniqueIndex_;
    QString missingFile_;
};

}  // namespace db
