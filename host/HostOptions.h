// station-host's command line and its database target, as plain code that
// runs before (and without) any window: --help must work without a display,
// and the database password need not be written on the command line, where
// every user of the computer sees it (ps).
//
// The password of a postgresql:// target comes, in this order, from the URI
// itself, from --password-file FILE (its first line), or from the environment
// variable STATION_DB_PASSWORD.
//
// Plain code of the host's main thread.
#pragma once

#include "database/ConnectionParams.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace host {

inline constexpr char kPasswordVariable[] = "STATION_DB_PASSWORD";

// The options of station-host, registered on one parser.
struct HostOptions {
    HostOptions();

    QCommandLineParser parser;
    QCommandLineOption config, station, database, passwordFile, modal, nonModal, closeAfter,
        language, company, module, search, multi, startLine, demoLine;
};

// The parser's help text with the Portuguese notes on the database target
// and its password.
QString helpText(const HostOptions& options);

// A password file that cannot be used; the text is a Portuguese sentence
// naming the file and the fix.
struct PasswordFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The connection parameters of TARGET (a SQLite file or a postgresql:// URI)
// with the password filled as described above: passwordFile (empty = none),
// else environmentPassword (empty = none). A SQLite target takes no password.
// Throws db::TargetError for a target that cannot be used as written, and
// PasswordFileError when the file cannot be read or other users of the
// computer may read it (group or others have any permission on it: the rule
// libpq applies to its own password file).
db::ConnectionParams connectionForTarget(const QString& target, const QString& passwordFile,
                                         const QByteArray& environmentPassword);

// Overwrites with '*' the passwords written in the program's arguments (a
// postgresql:// URI's, see db::ConnectionParams::blankPasswords), once they
// have been read: `ps` shows the arguments to every user of the computer.
void blankPasswordArguments(int argc, char** argv);

// What is wrong with the command line parse() refused, in Portuguese where
// the mistake is an unknown option.
QString commandLineError(const QCommandLineParser& parser);

// True when the target carries a password, in its user information or as a
// PASSWORD query key (the user may want to know that it is visible to every
// user of the computer).
bool targetHasPassword(const QString& target);

}  // namespace host
