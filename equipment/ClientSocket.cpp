#include "equipment/ClientSocket.h"

#include "equipment/Sockets.h"

#include <algorithm>

namespace equipment {

ClientSocket::ClientSocket(QObject* parent) : QObject(parent) {
    // Children, so that the socket and its timers move with it to another
    // thread (LinkThread); as members they leave the parent before it is destroyed.
    socket_.setParent(this);
    retryTimer_.setParent(this);
    connectTimer_.setParent(this);
    idleTimer_.setParent(this);
    retryTimer_.setSingleShot(true);
    connectTimer_.setSingleShot(true);
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(VendorMessageFramer::kIdleGap);
    socket_.setReadBufferSize(kMaxSocketRead);
    connect(&socket_, &QTcpSocket::connected, this, &ClientSocket::onConnected);
    connect(&socket_, &QTcpSocket::readyRead, this, &ClientSocket::onReadyRead);
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        const QString reason = socket_.errorString();
        if (onError_) onError_(reason);
        if (socket_.state() == QAbstractSocket::UnconnectedState) onLost(reason);
    });
    connect(&socket_, &QTcpSocket::disconnected, this,
            [this] { onLost(QStringLiteral("conexão encerrada pelo outro lado")); });
    connect(&retryTimer_, &QTimer::timeout, this, &ClientSocket::connectNow);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        socket_.abort();
        onLost(QStringLiteral("sem resposta em %1 ms").arg(kConnectTimeout.count()));
    });
    connect(&idleTimer_, &QTimer::timeout, this, [this] {
        if (framer_) framer_->flushIdle();
    });
}

QString ClientSocket::endpoint() const {
    return Host + u':' + QString::number(Port);
}

void ClientSocket::log(const QString& line) const {
    if (onLog_) onLog_(line);
}

void ClientSocket::setFraming(std::optional<VendorProtocol> protocol) {
    framing_ = protocol;
}

void ClientSocket::setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds last) {
    firstRetry_ = first;
    lastRetry_ = std::max(first, last);
    nextRetry_ = firstRetry_;
}

bool ClientSocket::open() {
    close();
    wanted_ = true;
    everUp_ = false;
    reportedDown_ = false;
    nextRetry_ = firstRetry_;
    connectNow();
    return socket_.state() != QAbstractSocket::UnconnectedState;
}

void ClientSocket::connectNow() {
    if (!wanted_) return;
    if (framing_) {
        framer_ = std::make_unique<VendorMessageFramer>(*framing_);
        framer_->setMessageHandler([this](QByteArrayView m) {
            if (onRead_) onRead_(m.toByteArray());
        });
        framer_->setRefusalHandler([this](qsizetype bytes) {
            log(QStringLiteral("Mensagem de %1 recusada: mais de %2 bytes sem fim de mensagem (%3)")
                    .arg(endpoint())
                    .arg(VendorMessageFramer::kMaxMessage)
                    .arg(bytes));
        });
    } else {
        framer_.reset();
    }
    connectTimer_.start(kConnectTimeout);
    socket_.connectToHost(Host, Port);
}

void ClientSocket::onConnected() {
    connectTimer_.stop();
    prepareStationSocket(socket_);
    nextRetry_ = firstRetry_;
    const bool restored = reportedDown_;
    reportedDown_ = false;
    if (restored) {
        log(QStringLiteral("Conexão com %1 restabelecida").arg(endpoint()));
        if (onRestored_) onRestored_(endpoint());
    }
    everUp_ = true;
}

void ClientSocket::onReadyRead() {
    const QByteArray data = socket_.readAll();
    if (data.isEmpty()) return;
    if (!framer_) {
        if (onRead_) onRead_(data);
        return;
    }
    framer_->feed(data);
    if (framer_->pendingBytes() > 0)
        idleTimer_.start();
    else
        idleTimer_.stop();
}

void ClientSocket::onLost(const QString& reason) {
    connectTimer_.stop();
    idleTimer_.stop();
    if (framer_) framer_->flushIdle();  // what came before the drop is whole
    if (!wanted_ || retryTimer_.isActive()) return;
    if (!reportedDown_) {
        log((everUp_ ? QStringLiteral("Conexão com %1 perdida: %2; reconectando")
                     : QStringLiteral("Conexão com %1 não estabelecida: %2; tentando de novo"))
                .arg(endpoint(), reason));
        reportedDown_ = true;
    }
    retryTimer_.start(nextRetry_);
    nextRetry_ = std::min(lastRetry_, nextRetry_ * 2);
}

void ClientSocket::close() {
    wanted_ = false;
    retryTimer_.stop();
    connectTimer_.stop();
    idleTimer_.stop();
    if (socket_.state() != QAbstractSocket::UnconnectedState) {
        socket_.disconnectFromHost();
        socket_.abort();
    }
}

bool ClientSocket::send(const QByteArray& data) {
    return active() && socket_.write(data) == data.size();
}

}  // namespace equipment
