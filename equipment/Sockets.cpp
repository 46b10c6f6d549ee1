#include "Sockets.h"

#include <QHostInfo>

#include <stdexcept>

namespace equipment {

ClientSocket::ClientSocket(QObject* parent) : QObject(parent) {
    connect(&socket_, &QTcpSocket::readyRead, this, [this] {
        const QByteArray data = socket_.readAll();
        if (onRead_ && !data.isEmpty()) onRead_(data);
    });
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (onError_) onError_(socket_.errorString());
    });
}

bool ClientSocket::open() {
    close();
    socket_.connectToHost(Host, Port);
    return socket_.state() != QAbstractSocket::UnconnectedState;
}

void ClientSocket::close() {
    if (socket_.state() != QAbstractSocket::UnconnectedState) {
        socket_.disconnectFromHost();
        socket_.abort();
    }
}

bool ClientSocket::send(const QByteArray& data) {
    return active() && socket_.write(data) == data.size();
}

ServerSocket::ServerSocket(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &ServerSocket::onNewConnection);
    connect(&server_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        if (onError_) onError_(server_.errorString());
    });
}

void ServerSocket::open() {
    close();
    allowedAddresses_.clear();
    const QString host = allowedHost.trimmed();
    if (!host.isEmpty()) {
        QHostAddress literal;
        if (literal.setAddress(host)) {
            allowedAddresses_ << literal;
        } else {
            const QHostInfo info = QHostInfo::fromName(host);
            allowedAddresses_ = info.addresses();
            if (allowedAddresses_.isEmpty())
                throw std::runtime_error(
                    QStringLiteral("Host de automação \"%1\" não encontrado: %2")
                        .arg(host, info.errorString())
                        .toStdString());
        }
    }
    if (!server_.listen(QHostAddress::Any, Port))
        throw std::runtime_error(
            QStringLiteral("Porta %1: %2").arg(Port).arg(server_.errorString()).toStdString());
}

void ServerSocket::close() {
    for (const QPointer<QTcpSocket>& c : std::as_const(connections_))
        if (c) {
            c->disconnectFromHost();
            c->abort();
            c->deleteLater();
        }
    connections_.clear();
    server_.close();
}

int ServerSocket::connectionCount() const {
    int n = 0;
    for (const auto& c : connections_)
        if (c && c->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

bool ServerSocket::allowed(const QHostAddress& peer) const {
    if (allowedAddresses_.isEmpty()) return true;
    for (const QHostAddress& a : allowedAddresses_)
        if (a.isEqual(peer, QHostAddress::TolerantConversion)) return true;
    return false;
}

void ServerSocket::onNewConnection() {
    while (QTcpSocket* c = server_.nextPendingConnection()) {
        if (!allowed(c->peerAddress())) {
            bool v4 = false;
            const quint32 ip4 = c->peerAddress().toIPv4Address(&v4);
            const QString peer = v4 ? QHostAddress(ip4).toString() : c->peerAddress().toString();
            c->abort();
            c->deleteLater();
            if (onRefusal_) onRefusal_(peer);
            continue;
        }
        connections_ << QPointer<QTcpSocket>(c);
        connect(c, &QTcpSocket::readyRead, this, [this, c] {
            const QByteArray data = c->readAll();
            if (onRead_ && !data.isEmpty()) onRead_(data);
        });
        connect(c, &QTcpSocket::errorOccurred, this, [this, c](QAbstractSocket::SocketError) {
            if (onError_) onError_(c->errorString());
        });
        connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
    }
}

bool ServerSocket::sendToFirstConnection(const QByteArray& data) {
    connections_.removeIf([](const QPointer<QTcpSocket>& c) { return c.isNull(); });
    for (const QPointer<QTcpSocket>& c : std::as_const(connections_))
        if (c->state() == QAbstractSocket::ConnectedState)
            return c->write(data) == data.size() && c->flush();
    return false;
}

}  // namespace equipment
