/*
 * Opens, waits for and closes the station's sockets on the window's thread. Each wait spins the
 * thread's event loop, so the sockets' connection notifications arrive while the caller blocks.
 */
#include "equipment/SocketRoutines.h"

#include "equipment/DeviceTexts.h"
#include "equipment/Sockets.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace equipment {
namespace {

// Waits, letting the thread's events (socket notifications) run meanwhile.
void waitHandlingEvents(int ms) {
    // Each pass handles events for up to 10 ms, then sleeps up to 5 ms. The sleep is clamped to
    // between 0 ms and what remains, so it never goes past the deadline.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(std::min<qint64>(5, std::max<qint64>(0, deadline.remainingTime())));
    }
}

}  // namespace

bool AbrePortaBalanca(ClientSocket& socket, const TParametrizacaoPeriferico& r,
                      EquipmentMessages& messages) {
    socket.close();
    QThread::msleep(250);
    socket.Host = r.balancaIP;
    socket.Port = static_cast<quint16>(r.balancaIpPorta);  // the 16 bits are the port
    const QString endpoint = socket.Host + u':' + QString::number(socket.Port);
    // A false open means the connection could not even start; the box names host:port and the
    // socket's last error. A successful start also returns false, because the outcome is known
    // only after SocketConectado.
    if (!socket.open())
        messages.deviceWarning(endpoint, textoNaoFoiPossivelAbrir(endpoint, socket.lastError()));
    return false;
}

bool SocketConectado(ClientSocket& socket, EquipmentMessages& messages) {
    QDeadlineTimer deadline(600);
    while (!socket.active() && !deadline.hasExpired()) waitHandlingEvents(10);
    if (socket.active()) return true;
    const QString endpoint = socket.Host + u':' + QString::number(socket.Port);
    messages.deviceWarning(endpoint, textoPortaNaoExiste(endpoint));
    return false;
}

void FecharPeriferico(ClientSocket* socket) {
    if (socket) socket->close();
}

void FecharPeriferico(ServerSocket* server) {
    // An inactive server is left alone; close() runs only on one that is listening.
    if (server && server->active()) server->close();
}

}  // namespace equipment
