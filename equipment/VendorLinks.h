// The conveyor vendors' links: the Aplipack client socket (the vendor's
// server sends one message per box) and the Torfresma server socket (the
// vendor's system connects as a client, sends one message per box and gets a
// reply on the first connection). Replies are code page 1252 text without
// terminator.
//
// Window's thread only (they run inside the reading thread's construction).
#pragma once

#include "ReceiveBuffers.h"
#include "Sockets.h"

#include <QString>

namespace equipment {

// Opens the client socket to host:port when it is not active, then waits for
// the connection with SocketConectado. A failure to start shows the box
// "Não foi possível abrir a porta de comunicação \"" + the reason.
void abreSocketAplipack(ClientSocket& socket, const QString& host, int port,
                        EquipmentMessages& messages);

// Listens on port when the server is not active, accepting only host (when
// not empty); refused connections are written to the monitoring log.
void abreSocketTorfresma(ServerSocket& server, int port, const QString& host,
                         EquipmentMessages& messages);

// The reply texts.
QString respostaTorfresmaOk();                             // "200: Transação OK"
QString respostaTorfresmaRejeitada(const QString& vERRO);  // "400: " + vERRO
QString respostaTorfresmaFalha(const QString& vERRO,
                               const QString& error);  // "500: " + vERRO + "-" + error
// Sends a reply on the first connection; false when no vendor is connected.
bool enviaRespostaTorfresma(ServerSocket& server, const QString& reply);

}  // namespace equipment
