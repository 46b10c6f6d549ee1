#include "equipment/ServerSocket.h"

#include "equipment/Sockets.h"

#include <QTcpSocket>
#include <QTimer>

#include <stdexcept>

namespace equipment {
namespace {

// The peer's address as people write it (IPv4-mapped IPv6 shown as IPv4).
QString printable(const QHostAddress& a) {
    bool v4 = false;
    const quint32 ip4 = a.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4).toString() : a.toString();
}

}  // namespace

struct ServerSocket::Connection {
    Connection(std::uint64_t id, QTcpSocket* socket)
        : id(id),
          socket(socket),
          address(socket->peerAddress()),
          peer(printable(address)),
          framer(VendorProtocol::Torfresma) {
        idle.setParent(socket);  // moves with the socket; leaves it before the socket goes
    }
    ~Connection() {
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
    const std::uint64_t id;
    QTcpSocket* const socket;
    const QHostAddress address;
    const QString peer;
    VendorMessageFramer framer;
    QTimer idle;
    bool admitted = false;  // the peer check passed: its messages are read
};

ServerSocket::ServerSocket(QObject* parent) : QObject(parent) {
    // Children, so that they (and the connections, children of the server)
    // move with it to another thread (LinkThread); as members they leave the
    // parent before it is destroyed.
    server_.setParent(this);
    filter_.setParent(this);
    connect(&server_, &QTcpServer::newConnection, this, &ServerSocket::onNewConnection);
    connect(&server_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        if (onError_) onError_(server_.errorString());
    });
    connect(&filter_, &PeerFilter::resolved, this, &ServerSocket::onResolved);
}

ServerSocket::~ServerSocket() {
    close();
}

void ServerSocket::log(const QString& line) const {
    if (onLog_) onLog_(line);
}

void ServerSocket::open() {
    close();
    filter_.setHost(allowedHost);
    if (!server_.listen(QHostAddress::Any, Port))
        throw std::runtime_error(
            QStringLiteral("Porta %1: %2").arg(Port).arg(server_.errorString()).toStdString());
}

void ServerSocket::close() {
    connections_.clear();
    latestMessage_ = 0;
    server_.close();
}

int ServerSocket::connectionCount() const {
    int n = 0;
    for (const auto& c : connections_)
        if (c->socket->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

ServerSocket::Connection* ServerSocket::find(std::uint64_t id) {
    for (const auto& c : connections_)
        if (c->id == id) return c.get();
    return nullptr;
}

void ServerSocket::refuse(QTcpSocket* socket, const QString& peer, const QString& reason) {
    socket->abort();
    socket->deleteLater();
    log(QStringLiteral("Conexão %1 recusada de %2: %3").arg(linkName, peer, reason));
}

void ServerSocket::drop(std::uint64_t id) {
    std::erase_if(connections_, [id](const auto& c) { return c->id == id; });
}

void ServerSocket::onNewConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        const QHostAddress address = socket->peerAddress();
        const QString peer = printable(address);
        const PeerFilter::Verdict verdict = filter_.check(address);
        if (verdict == PeerFilter::Verdict::Refused) {
            refuse(socket, peer,
                   QStringLiteral("o host de automação da linha é %1").arg(filter_.host()));
            continue;
        }
        // The same peer connecting again left its older connections half-open.
        const auto before = connections_.size();
        std::erase_if(connections_, [&](const auto& c) {
            return c->address.isEqual(address, QHostAddress::TolerantConversion);
        });
        if (connections_.size() != before)
            log(QStringLiteral("Conexão %1 anterior de %2 fechada: o mesmo host conectou de novo")
                    .arg(linkName, peer));
        if (static_cast<int>(connections_.size()) >= kMaxConnections) {
            refuse(socket, peer, QStringLiteral("já há %1 conexões abertas").arg(kMaxConnections));
            continue;
        }
        auto owned = std::make_unique<Connection>(nextId_++, socket);
        Connection& c = *owned;
        connections_.push_back(std::move(owned));
        prepareStationSocket(*socket);
        const std::uint64_t id = c.id;
        c.idle.setSingleShot(true);
        c.idle.setInterval(VendorMessageFramer::kIdleGap);
        connect(&c.idle, &QTimer::timeout, this, [this, id] {
            if (Connection* c = find(id)) c->framer.flushIdle();
        });
        c.framer.setMessageHandler([this, id](QByteArrayView message) {
            latestMessage_ = id;
            if (onRead_) onRead_(message.toByteArray(), id);
        });
        c.framer.setRefusalHandler([this, peer](qsizetype bytes) {
            log(QStringLiteral("Mensagem %1 de %2 recusada: mais de %3 bytes sem fim de mensagem "
                               "(%4)")
                    .arg(linkName, peer)
                    .arg(VendorMessageFramer::kMaxMessage)
                    .arg(bytes));
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, id] {
            if (Connection* c = find(id); c && c->admitted) readFrom(*c);
        });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, id](QAbstractSocket::SocketError) {
            if (Connection* c = find(id); c && onError_) onError_(c->socket->errorString());
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] {
            if (Connection* c = find(id)) {
                c->framer.flushIdle();  // what came before the close is whole
                drop(id);
            }
        });
        if (verdict == PeerFilter::Verdict::Allowed) admit(c);
    }
}

void ServerSocket::admit(Connection& c) {
    c.admitted = true;
    readFrom(c);  // what arrived while the peer was being checked
}

void ServerSocket::onResolved() {
    if (!filter_.unusableReason().isEmpty())
        log(QStringLiteral("Nenhuma conexão %1 poderá ser aceita: %2")
                .arg(linkName, filter_.unusableReason()));
    std::vector<std::uint64_t> waiting;
    for (const auto& c : connections_)
        if (!c->admitted) waiting.push_back(c->id);
    for (const std::uint64_t id : waiting) {
        Connection* c = find(id);
        if (!c) continue;
        switch (filter_.check(c->address)) {
            case PeerFilter::Verdict::Allowed:
                admit(*c);
                break;
            case PeerFilter::Verdict::Refused:
                log(QStringLiteral("Conexão %1 recusada de %2: o host de automação da linha é %3")
                        .arg(linkName, c->peer, filter_.host()));
                drop(id);
                break;
            case PeerFilter::Verdict::Pending:
                break;
        }
    }
}

void ServerSocket::readFrom(Connection& c) {
    const std::uint64_t id = c.id;
    const QByteArray data = c.socket->readAll();
    if (data.isEmpty()) return;
    c.framer.feed(data);  // the handlers may not remove connections
    if (Connection* again = find(id)) {
        if (again->framer.pendingBytes() > 0)
            again->idle.start();
        else
            again->idle.stop();
    }
}

bool ServerSocket::sendTo(std::uint64_t connection, const QByteArray& data) {
    Connection* c = connection == 0 ? nullptr : find(connection);
    if (!c || c->socket->state() != QAbstractSocket::ConnectedState) {
        log(QStringLiteral("Resposta %1 não enviada: %2")
                .arg(linkName,
                     connection == 0
                         ? QStringLiteral("nenhuma mensagem recebida")
                         : QStringLiteral("a conexão %1 da mensagem foi fechada").arg(connection)));
        return false;
    }
    if (c->socket->write(data) != data.size() || !c->socket->flush()) {
        log(QStringLiteral("Resposta %1 para %2 não enviada: %3")
                .arg(linkName, c->peer, c->socket->errorString()));
        return false;
    }
    return true;
}

bool ServerSocket::sendToLatestMessageConnection(const QByteArray& data) {
    return sendTo(latestMessage_, data);
}

}  // namespace equipment
