// The conveyor vendors' links: the Aplipack client socket (the vendor's
// server sends one message per box) and the Torfresma server socket (the
// vendor's system connects as a client, sends one message per box and gets a
// reply on the connection the message came from). Messages are framed per
// connection (VendorMessageFramer); replies are code page 1252 text without
// terminator. Drops, reconnections, refusals and failed replies are written
// to the monitoring log.
//
// Window's thread only (they run inside the reading thread's construction).
#pragma once

#include "equipment/ReceiveBuffers.h"
#include "equipment/Sockets.h"

#include <QString>

#include <cstdint>

namespace equipment {

// Opens the client socket to host:port when it is not active, then waits for
// the connection with SocketConectado. A failure to start shows the box
// "Não foi possível abrir a porta de comunicação \"" + the reason.
void abreSocketAplipack(ClientSocket& socket, const QString& host, int port,
                        EquipmentMessages& messages);

// Listens on port when the server is not active, accepting only host (empty,
// "0.0.0.0" or "::": any peer). Waits up to about 1 s for a host name's
// lookup (handling the thread's events) and warns with a box when no peer
// could ever be accepted.
void abreSocketTorfresma(ServerSocket& server, int port, const QString& host,
                         EquipmentMessages& messages);

// The reply texts.
QString respostaTorfresmaOk();                             // "200: Transação OK"
QString respostaTorfresmaRejeitada(const QString& vERRO);  // "400: " + vERRO
QString respostaTorfresmaFalha(const QString& vERRO,
                               const QString& error);  // "500: " + vERRO + "-" + error
// Sends a reply on the connection of the most recent whole message; false
// (logged) when that connection is gone.
bool enviaRespostaTorfresma(ServerSocket& server, const QString& reply);
// Sends a reply on the connection of a given message (ReceiveBuffers::takeVendorMessage).
bool enviaRespostaTorfresma(ServerSocket& server, const QString& reply, std::uint64_t connection);

}  // namespace equipment
