// The database handle a host passes to DBSync (second argument): the address
// of the host's std::shared_ptr<db::Session>, an open session of the station's
// data-access layer. The module adopts the session; it never closes it.
#pragma once

#include "database/Session.h"

#include <cstdint>
#include <memory>

namespace module {

using HostSessionHandle = std::shared_ptr<db::Session>;

inline std::intptr_t toHandle(HostSessionHandle* session) {
    return reinterpret_cast<std::intptr_t>(session);
}
inline HostSessionHandle* fromHandle(std::intptr_t handle) {
    return reinterpret_cast<HostSessionHandle*>(handle);
}

// The exports as the host resolves them. Every argument is pointer-sized;
// only the second is read.
using DBSyncFunction = void (*)(std::intptr_t, std::intptr_t databaseHandle, std::intptr_t);
using ExFProducaoAutomatizadaFunction = void (*)(std::intptr_t, std::intptr_t modal);
using LibExitFunction = void (*)();

}  // namespace module
