// Opening and closing the station's sockets: the scale socket from the
// peripheral record (AbrePortaBalanca), the wait for its connection
// (SocketConectado) and FecharPeriferico for client and server sockets. The
// serial port counterparts are in SerialPortRoutines.h.
//
// Window's thread (inside the reading thread's construction, where message
// boxes are allowed); SocketConectado handles the thread's events while it
// waits.
#pragma once

#include "equipment/PeripheralParameters.h"
#include "equipment/ReceiveBuffers.h"

namespace equipment {

class ClientSocket;
class ServerSocket;

// Closes the socket, waits 250 ms and starts connecting to the record's
// balancaIP:balancaIpPorta; a socket that cannot start shows a box. Always
// false: the connection is known only after SocketConectado.
bool AbrePortaBalanca(ClientSocket& socket, const TParametrizacaoPeriferico& r,
                      EquipmentMessages& messages);
// Waits about 600 ms for the connection, handling the thread's events; a
// socket still not connected shows a box. True when connected.
bool SocketConectado(ClientSocket& socket, EquipmentMessages& messages);
// Closes the socket (an active server stops listening). Null: nothing.
void FecharPeriferico(ClientSocket* socket);
void FecharPeriferico(ServerSocket* server);

}  // namespace equipment
