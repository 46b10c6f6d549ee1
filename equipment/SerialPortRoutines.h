// Opening and closing the station's serial ports from the peripheral record:
// the scale port (AbrePortaBalanca), the reader port with its packet
// splitter (AbrePortaLeitor), and FecharPeriferico, which keeps the closed
// port's settings in PORT.INI. The socket counterparts are in
// SocketRoutines.h.
//
// Window's thread (inside the reading thread's construction, where message
// boxes are allowed). Operator messages go through EquipmentMessages: a port
// that is missing or taken shows a box; any other failure to open shows none
// and its reason goes to the monitoring log.
#pragma once

#include "equipment/PacketSplitter.h"
#include "equipment/PeripheralParameters.h"
#include "equipment/ReceiveBuffers.h"
#include "equipment/SerialPortNames.h"

#include <QString>

namespace equipment {

class SerialPort;

// Whether the port's device is a terminal nobody holds, so that it may be opened exclusively.
bool PortaSerialExiste(const QString& portName, const SerialPortNames& names);

// Closes the port, applies the record's scale settings (PORT.INI's for a
// record not found) and opens the port when the record names one. True when
// it opened.
bool AbrePortaBalanca(SerialPort& port, const TParametrizacaoPeriferico& r,
                      EquipmentMessages& messages);
// Closes the port, applies the record's reader settings (PORT.INI's, port
// name included, for a record not found), attaches the splitter with the
// reader's start and stop texts and opens the port. True when it opened.
bool AbrePortaLeitor(SerialPort& port, PacketSplitter& splitter, const TParametrizacaoPeriferico& r,
                     EquipmentMessages& messages);
// An open port's settings go to PORT.INI, then its buffers are cleared and it
// is closed (ending the retries of a device that went away). Null: nothing.
void FecharPeriferico(SerialPort* port);

}  // namespace equipment
