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
#include "database/TargetPassword.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace host {

// The options of station-host, registered on one parser.
struct HostOptions {
    HostOptions();

    QCommandLineParser parser;
    QCommandLineOption config, station, database, passwordFile, modal, nonModal, closeAfter,
        language, company, module, search, multi, startLine, demoLine, shiftReport, date, output,
        zoom,
        pendingLabelAge;
};

// The parser's help text with the Portuguese notes on the database target
// and its password.
QString helpText(const HostOptions& options);

// The target's connection parameters with the password filled, as
// database/TargetPassword.h describes; station-host passes --password-file
// and STATION_DB_PASSWORD.
using db::connectionForTarget;
using db::kPasswordVariable;
using db::PasswordFileError;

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
