// The search for the port a serial scale is on: the scale sends its frames
// unasked, so a port on which text arrives within a short wait holds it.
//
// Window's thread (inside the reading thread's construction, where dialogs
// are allowed). The probes read the descriptor directly, without the event
// loop.
#pragma once

#include "equipment/PeripheralParameters.h"
#include "equipment/ReceiveBuffers.h"

#include <QString>
#include <QStringList>

namespace db {
class Database;
}

namespace equipment {

class SerialPort;

// Reopens the port under `name` and returns what arrives within about 124 ms
// (empty when nothing does or the port does not open).
QString LePortaSerial(SerialPort& port, const QString& name);

// When detectar_porta_serial is 1: probes the port's name, then COM1..COM20,
// and stores the name where the scale answered when it differs from the
// record's port (GravaPortaSerialBalanca); no answer anywhere shows a dialog.
// The port is left open under the last name probed. `probed`, when given,
// receives the names in probe order. Database errors pass on.
void DetectaPortaBalanca(db::Database& database, const TParametrizacaoPeriferico& r,
                         SerialPort& port, EquipmentMessages& messages,
                         QStringList* probed = nullptr);

}  // namespace equipment
