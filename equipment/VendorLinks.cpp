#include "VendorLinks.h"

#include "Cp1252.h"
#include "Rotinas.h"

#include <QThread>

namespace equipment {

namespace {
QString textoNaoFoiPossivelAbrirVendor(const QString& error) {
    return QStringLiteral("Não foi possível abrir a porta de comunicação \"") + error;
}
}  // namespace

void abreSocketAplipack(ClientSocket& socket, const QString& host, int port,
                        EquipmentMessages& messages) {
    if (!socket.active()) {
        socket.close();
        QThread::msleep(250);
        socket.Host = host;
        socket.Port = static_cast<quint16>(port);
        if (!socket.open()) messages.warningBox(textoNaoFoiPossivelAbrirVendor(socket.lastError()));
    }
    SocketConectado(socket, messages);
}

void abreSocketTorfresma(ServerSocket& server, int port, const QString& host,
                         EquipmentMessages& messages) {
    if (server.active()) return;
    server.close();
    QThread::msleep(250);
    server.Port = static_cast<quint16>(port);
    server.allowedHost = host.trimmed();
    server.setRefusalHandler([&messages, allowed = server.allowedHost](const QString& peer) {
        messages.monitor(
            QStringLiteral("Conexão Torfresma recusada de %1: o host de automação da linha é %2")
                .arg(peer, allowed));
    });
    try {
        server.open();
    } catch (const std::exception& e) {
        messages.warningBox(textoNaoFoiPossivelAbrirVendor(QString::fromStdString(e.what())));
    }
}

QString respostaTorfresmaOk() {
    return QStringLiteral("200: Transação OK");
}
QString respostaTorfresmaRejeitada(const QString& vERRO) {
    return QStringLiteral("400: ") + vERRO;
}
QString respostaTorfresmaFalha(const QString& vERRO, const QString& error) {
    return QStringLiteral("500: ") + vERRO + u'-' + error;
}

bool enviaRespostaTorfresma(ServerSocket& server, const QString& reply) {
    return server.sendToFirstConnection(toCp1252(reply));
}

}  // namespace equipment
