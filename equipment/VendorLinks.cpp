/*
 * Sets up both vendor links during the reading thread's construction and sends Torfresma replies.
 * The Aplipack client gets its framing, log and restored handlers before it opens. The Torfresma
 * server gets its port, accepted host and log handler, then waits for its host lookup. Replies are
 * status-coded texts, encoded to code page 1252 before sending.
 */
#include "equipment/VendorLinks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "equipment/Cp1252.h"
#include "equipment/SocketRoutines.h"

namespace equipment {

namespace {
QString textoNaoFoiPossivelAbrirVendor(const QString& error) {
    return QStringLiteral("Não foi possível abrir a porta de comunicação \"") + error;
}
}  // namespace

void abreSocketAplipack(ClientSocket& socket, const QString& host, int port,
                        EquipmentMessages& messages) {
    // An active socket keeps its endpoint and handlers, and SocketConectado then returns at once.
    if (!socket.active()) {
        socket.close();
        QThread::msleep(250);
        socket.Host = host;
        socket.Port = static_cast<quint16>(port);
        socket.setFraming(VendorProtocol::Aplipack);
        // Both handlers hold a reference to messages, so messages must outlive the socket's use of
        // them.
        socket.setLogHandler([&messages](const QString& line) {
            messages.monitor(QStringLiteral("Aplipack: ") + line);
        });
        socket.setRestoredHandler(
            [&messages](const QString& endpoint) { messages.deviceRestored(endpoint); });
        if (!socket.open())
            messages.deviceWarning(socket.Host + u':' + QString::number(socket.Port),
                                   textoNaoFoiPossivelAbrirVendor(socket.lastError()));
    }
    SocketConectado(socket, messages);
}

void abreSocketTorfresma(ServerSocket& server, int port, const QString& host,
                         EquipmentMessages& messages) {
    // An active server keeps its settings and log handler, and skips both the lookup wait and the
    // warning.
    if (server.active()) return;
    server.close();
    QThread::msleep(250);
    server.Port = static_cast<quint16>(port);
    // Trimming turns a host of only blanks into an empty one, which accepts any peer.
    server.allowedHost = host.trimmed();
    server.linkName = QStringLiteral("Torfresma");
    server.setLogHandler([&messages](const QString& line) { messages.monitor(line); });
    // A listening failure becomes a box named "Torfresma:<port>", and the lookup wait is skipped.
    try {
        server.open();
    } catch (const std::exception& e) {
        messages.deviceWarning(QStringLiteral("Torfresma:%1").arg(port),
                               textoNaoFoiPossivelAbrirVendor(QString::fromStdString(e.what())));
        return;
    }
    // A host name is looked up in the background; its answer usually comes at once.
    QDeadlineTimer deadline(1000);
    // Events are handled in 20 ms slices so that the lookup's answer can arrive. After 1 s the
    // check goes on even if the lookup is still running.
    while (server.peerFilter().resolving() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // An empty reason means peers can still be accepted, so no box is shown.
    if (!server.peerFilter().unusableReason().isEmpty())
        messages.warningBox(QStringLiteral("Nenhuma conexão Torfresma poderá ser aceita: ") +
                            server.peerFilter().unusableReason() +
                            QStringLiteral(". Verifique o host de automação da linha."));
}

QString respostaTorfresmaOk() {
    return QStringLiteral("200: Transação OK");
}
QString respostaTorfresmaRejeitada(const QString& vERRO) {
    return QStringLiteral("400: ") + vERRO;
}
// For example, code "E1" and error "timeout" give "500: E1-timeout".
QString respostaTorfresmaFalha(const QString& vERRO, const QString& error) {
    return QStringLiteral("500: ") + vERRO + u'-' + error;
}

bool enviaRespostaTorfresma(ServerSocket& server, const QString& reply) {
    // The reply goes to the latest message's connection. When two connections send, that may not
    // be the connection this reply's message came from; the overload below takes the connection
    // number instead.
    return server.sendToLatestMessageConnection(toCp1252(reply));
}

bool enviaRespostaTorfresma(ServerSocket& server, const QString& reply, std::uint64_t connection) {
    return server.sendTo(connection, toCp1252(reply));
}

}  // namespace equipment
