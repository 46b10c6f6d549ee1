// How station-host opens the plant database: the way the plant's ERP does,
// with the data module's after-connect steps (role, ZENIR.SET_NLS_PARAMETERS,
// ZENIR.PKG_ZENIR.SET_EMPRESA of the company given) run on the session's first
// connection and again on every reconnect, so the session the module adopts
// always has its language, formats and current company.
//
// Called on the host's main thread; the session returned may be shared.
#pragma once

#include "database/ConnectionParams.h"
#include "database/Session.h"

#include <memory>

namespace host {

// Opens the session for `params` with `company` as its DEFAULT COMPANY.
// Throws DatabaseError (Connect, or the failing step's error).
std::shared_ptr<db::Session> openErpSession(db::ConnectionParams params, int company);

}  // namespace host
