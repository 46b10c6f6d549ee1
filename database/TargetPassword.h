// The connection parameters of a program's database TARGET (a SQLite file or
// a postgresql:// URI) with the PostgreSQL password filled in without writing
// it on the command line, where every user of the computer sees it (ps). The
// password comes, in this order, from the URI itself, from the first line of a
// password file (--password-file FILE), from the environment variable
// STATION_DB_PASSWORD, and else from libpq's own PGPASSWORD when connecting.
// station-host and plantdb read their targets this way.
//
// Plain functions; any thread.
#pragma once

#include "database/ConnectionParams.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace db {

inline constexpr char kPasswordVariable[] = "STATION_DB_PASSWORD";

// A password file that cannot be used; the text is a Portuguese sentence
// naming the file and the fix.
struct PasswordFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The connection parameters of TARGET with the password filled as described
// above: passwordFile (empty = none), else environmentPassword (the value of
// STATION_DB_PASSWORD; empty = none). A SQLite target takes no password; its
// user is STATION unless given. Throws TargetError for a target that cannot be
// used as written, and PasswordFileError when the file cannot be read or
// other users of the computer may read it (group or others have any
// permission on it: the rule libpq applies to its own password file).
ConnectionParams connectionForTarget(const QString& target, const QString& passwordFile,
                                     const QByteArray& environmentPassword);

}  // namespace db
