// The plant database: its versioned migrations for SQLite and PostgreSQL, the
// SQLite program units, and creating, upgrading and filling a plant.
//
// A plant records the migrations applied to it in ZENIR.VERSAO_ESQUEMA (one
// row per version). createPlant() refuses a database that already holds a
// plant; upgradePlant() applies only the migrations a plant lacks, each in
// one transaction.
//
// Thread safety: registerPlantProgramUnits() may be called from any thread,
// any number of times; the other functions work on the session they are given
// (which serialises its statements).
#pragma once

#include "database/Session.h"

#include <QString>

#include <memory>
#include <vector>

namespace plant {

// One migration: the same change written for each backend.
struct Migration {
    int version;
    QString name;
    QString sqlite;    // native SQLite script
    QString postgres;  // native PostgreSQL script
};

// Every migration, in version order.
const std::vector<Migration>& migrations();
int latestVersion();

// Registers the plant's program units for SQLite connections opened from now
// on. The module, the host and plantdb call it before opening a connection;
// without it the triggers of a SQLite plant cannot run.
void registerPlantProgramUnits();

// The version of the plant on the session: 0 when the database holds no plant.
int schemaVersion(db::Session& session);
// True when the database holds a plant or any table of the plant's schemas.
bool holdsPlantObjects(db::Session& session);

// Creates the plant's objects on an empty database. Throws std::runtime_error
// with a clear text when the database already holds plant objects, and
// DatabaseError when a migration fails (nothing of it stays).
void createPlant(db::Session& session);
// Applies the migrations newer than the plant's version; returns how many ran.
// Throws std::runtime_error when the database holds no plant, or one newer
// than this program knows.
int upgradePlant(db::Session& session);

}  // namespace plant
