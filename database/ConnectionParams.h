// The parameters of a database connection, as the host hands them over: a
// list of "name=value" lines (names compare case-insensitively). Names read:
//   BACKEND           sqlite (default) or postgresql
//   DATABASE          SQLite: the plant file, or :memory:; PostgreSQL: database name
//   SERVER NAME       PostgreSQL host (or a postgresql:// URI holding any of these)
//   PORT              PostgreSQL port
//   USER NAME         database user (SQLite: the name USER gives)
//   PASSWORD          the user's password; never shown in texts or logs
//   STATEMENT TIMEOUT PostgreSQL time limit per statement, milliseconds; 0 = none
//   LOCK TIMEOUT      PostgreSQL time limit to wait for a row or table lock,
//                     milliseconds; default 5000; 0 = none (wait for ever)
//   CONNECT TIMEOUT   PostgreSQL time limit to connect, seconds; 0 = none
//   BUSY TIMEOUT      SQLite time limit to wait for another connection's lock
//                     on the file, milliseconds; default 5000
//   CREATE            SQLite: 1 creates the file when missing
// Other lines (LANGUAGE, DEFAULT COMPANY, ...) are kept for their readers.
//
// A plain value type; safe to copy between threads.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace db {

class ConnectionParams {
public:
    ConnectionParams() = default;
    // Parses lines separated by CR LF or LF; a line without "=" is a name with
    // an empty value; blank lines are skipped.
    static ConnectionParams fromText(const QString& text);
    // Reads "postgresql://user:password@host:port/database" or a SQLite path.
    static ConnectionParams fromTarget(const QString& target);

    QString value(const QString& name, const QString& fallback = {}) const;
    bool contains(const QString& name) const;
    void set(const QString& name, const QString& value);

    bool isPostgres() const;
    // The lines again, CR LF separated, in their order.
    QString toText() const;
    // For messages: backend, server or file, user; never the password (user
    // information in a URI is left out).
    QString describe() const;
    // `text` with the password and the user information of any URI in it
    // removed, for messages that quote what a library said.
    QString scrub(const QString& text) const;
    // `text` with "user:password@" of every "scheme://user:password@host" left out.
    static QString withoutUserInfo(const QString& text);

    const std::vector<std::pair<QString, QString>>& lines() const { return lines_; }

private:
    std::vector<std::pair<QString, QString>> lines_;
};

}  // namespace db
