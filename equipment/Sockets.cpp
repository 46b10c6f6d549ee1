/*
 * Prepares a station TCP socket: it caps the read buffer, turns on keep-alive, and then tunes the
 * keep-alive timing on the native descriptor.
 */
#include "equipment/Sockets.h"

#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace equipment {

void prepareStationSocket(QTcpSocket& socket) {
    socket.setReadBufferSize(kMaxSocketRead);
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const qintptr fd = socket.socketDescriptor();
    if (fd < 0) return;  // not connected yet: the caller prepares it again once it is
    // The values are in seconds and counts: the first probe comes after idle seconds of silence,
    // the next ones every interval seconds, and count unanswered probes drop the connection.
    const int idle = 10, interval = 5, count = 3;
    ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

}  // namespace equipment
