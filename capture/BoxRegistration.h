// BoxRegistration: the step that registers an accepted box (box number,
// production entry, item closing, event row "Gerado Lote Entrada"). It runs
// inside the box's db::Transaction, after the separation-lot and pre-label
// writes, so a box is wholly registered or not at all: when it throws, the
// transaction rolls back and no write of the box stays.
//
// CaptureCycle calls the registration it was given (the station's is
// RegistroCaixa); a cycle built without one fails an accepted box through
// RegistrationNotAvailable, and writes nothing.
#pragma once

#include "capture/BoxState.h"

#include <stdexcept>

namespace db {
class Database;
}

namespace capture {

class BoxRegistration {
public:
    virtual ~BoxRegistration() = default;
    // REQUIRES: the box's transaction is open on this thread. Sets
    // box.vIdLoteEntrada, or box.vERRO for a box it refuses. Throws on failure.
    virtual void registrar(db::Database& database, BoxState& box) = 0;
};

// Thrown by a cycle without a registration step for an accepted box.
class RegistrationNotAvailable : public std::runtime_error {
public:
    RegistrationNotAvailable();
};

}  // namespace capture
