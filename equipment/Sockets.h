// The station's TCP sockets: ClientSocket (scale socket and Aplipack link)
// and ServerSocket (Torfresma link), and what they share: what one read may
// deliver, and keep-alive so that a peer that vanished without closing is
// noticed.
//
// Owned and used by the window's thread.
#pragma once

#include "equipment/ClientSocket.h"
#include "equipment/ServerSocket.h"

class QTcpSocket;

namespace equipment {

// Most bytes one read hands on; Qt buffers no more than this per socket, so a
// peer that floods the station is slowed down by TCP instead of filling memory.
inline constexpr qint64 kMaxSocketRead = 4096;

// Reads capped at kMaxSocketRead and TCP keep-alive (first probe after 10 s
// of silence, then every 5 s; a peer silent to 3 probes is dropped).
void prepareStationSocket(QTcpSocket& socket);

}  // namespace equipment
