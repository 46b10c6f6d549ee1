// The station's device routines: open, probe and close the scale and reader
// serial ports and the scale socket from the peripheral parameter record,
// keep the port settings in "PORT.INI", store a scale's detected port, and
// the small helpers (PastaTemporaria).
//
// A device is a SerialPort, a ClientSocket, a ServerSocket or nothing (null).
// Operator messages go through EquipmentMessages. The routines belong to the
// window's thread (they run inside the reading thread's construction there);
// SocketConectado processes the thread's events while it waits.
#pragma once

#include "equipment/PacketSplitter.h"
#include "equipment/PeripheralParameters.h"
#include "equipment/ReceiveBuffers.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace db {
class Database;
}

namespace equipment {

class SerialPort;
class ClientSocket;
struct SerialSettings;

// The operator messages of the device routines.
QString textoPortaNaoExiste(const QString& port);
QString textoNaoFoiPossivelAbrir(const QString& endpoint, const QString& error);
extern const char16_t kTextoDispositivoDesconhecido[];
extern const char16_t kTextoSemBalancas[];
extern const char16_t kTextoBalancaNaoLocalizada[];

// The module's temporary folder, private to the user (mode 0700, owned by
// the user, not a link): <system temp>/QUORINTA-<uid>/, or /var/tmp/ZENIR-<uid>/
// when that is unusable, or ~/.cache/QUORINTA/. Created when missing; ends with
// "/" (empty only when none of them can be had).
QString PastaTemporaria();

// Settings for the scale and the reader port from the record, over the
// settings the port has (rates and data bits outside the lists keep them).
void applyScaleSettings(SerialSettings& s, const TParametrizacaoPeriferico& r);
void applyReaderSettings(SerialSettings& s, const TParametrizacaoPeriferico& r);

bool PortaSerialExiste(const QString& portName);
// Writes the port's settings to folder + file; an empty or blank folder is
// PastaTemporaria. Errors are ignored; other devices are ignored.
void GravaConfiguracaoPorta(QObject* device, const QString& folder, const QString& fileName);

bool AbrePortaBalanca(QObject* device, const TParametrizacaoPeriferico& r,
                      EquipmentMessages& messages);
bool AbrePortaLeitor(QObject* device, PacketSplitter& splitter, const TParametrizacaoPeriferico& r,
                     EquipmentMessages& messages);
void FecharPeriferico(QObject* device);
// Waits about 600 ms for the connection, handling the thread's events; warns when not connected.
bool SocketConectado(ClientSocket& socket, EquipmentMessages& messages);
// Reopens the port under `name` and reads what arrives within about 124 ms.
QString LePortaSerial(SerialPort& port, const QString& name);
// Stores the detected port of the record's scale item (package procedure).
void GravaPortaSerialBalanca(db::Database& database, const TParametrizacaoPeriferico& r,
                             const QString& port);
// When detectar_porta_serial is 1: probes the port's name, then COM1..COM20,
// and stores the name where the scale answered when it differs from the
// record's port. `probed`, when given, receives the names in probe order.
void DetectaPortaBalanca(db::Database& database, const TParametrizacaoPeriferico& r,
                         SerialPort& port, EquipmentMessages& messages,
                         QStringList* probed = nullptr);

}  // namespace equipment
