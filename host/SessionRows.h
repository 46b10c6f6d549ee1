// The host's side of the hand-over to the station module: the connection
// parameters written as "*BDE*" session rows that DBSync reads and deletes.
//
// Plain functions on a session; any thread.
#pragma once

#include "database/ConnectionParams.h"
#include "database/Session.h"

#include <QString>

namespace host {

// Writes one ZENIR.ZENIR_SESSION row per parameter, named "*BDE*" + name,
// numbered in order, plus LANGUAGE and DEFAULT COMPANY; earlier "*BDE*" rows
// of this session are replaced. Runs in one transaction.
void writeSessionRows(db::Session& session, const db::ConnectionParams& params, int language,
                      int defaultCompany);

// Deletes the "*BDE*" rows left behind.
void clearSessionRows(db::Session& session);

// How many "*BDE*" rows the database holds (0 after DBSync consumed them).
int countSessionRows(db::Session& session);

}  // namespace host
