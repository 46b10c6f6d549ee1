// The parameters of a database connection, as the host hands them over: a
// list of "name=value" lines (names compare case-insensitively). Names read:
//   BACKEND           sqlite (default) or postgresql
//   DATABASE          SQLite: the plant file, or :memory:; PostgreSQL: database name
//   SERVER NAME       PostgreSQL host (or a postgresql:// URI holding any of these);
//                     a primary and its standbys as a list "db01,db02"
//   PORT              PostgreSQL port; with several hosts one port for all or
//                     a list "5432,5433" in the hosts' order
//   TARGET SESSION ATTRS  PostgreSQL, several hosts: which one to take (libpq's
//                     target_session_attrs; read-write: the primary)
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

#include <stdexcept>
#include <utility>
#include <vector>

namespace db {

// A database target (a SQLite file or a postgresql:// address) that cannot be
// used as written. The text is a Portuguese sentence for whoever typed the
// target, naming the mistake; it never holds the password.
struct TargetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ConnectionParams {
public:
    ConnectionParams() = default;
    // Parses lines separated by CR LF or LF; a line without "=" is a name with
    // an empty value; blank lines are skipped.
    static ConnectionParams fromText(const QString& text);
    // Reads "postgresql://user:password@host:port/database?KEY=value&..." (also
    // postgres://, and libpq's "host1:port1,host2:port2" for a primary and its
    // standbys) or a SQLite path. A port, when given, is 1 to 65535 in
    // digits; the query keys taken are CONNECT_TIMEOUT, STATEMENT_TIMEOUT,
    // LOCK_TIMEOUT, TARGET_SESSION_ATTRS (a space for the "_" too, any case;
    // libpq's values) and PASSWORD. Throws
    // TargetError for any other port or key, a key given twice, an address
    // that is no valid URI, or a scheme other than PostgreSQL's.
    static ConnectionParams fromTarget(const QString& target);
    // Overwrites with '*', in place, the password of every postgresql:// (or
    // postgres://) address in `text` (user information and a PASSWORD query
    // key), so that a process's copy of its arguments no longer shows it.
    static void blankPasswords(char* text);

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
    // `text` with "user:password@" of every "scheme://user:password@host" left
    // out, and the value of a PASSWORD key in a URI's query shown as ***.
    static QString withoutUserInfo(const QString& text);

    const std::vector<std::pair<QString, QString>>& lines() const { return lines_; }

private:
    std::vector<std::pair<QString, QString>> lines_;
};

}  // namespace db
