/*
 * Listens for TCP connections on a port, checks each peer through PeerFilter, splits each admitted
 * connection's bytes into messages and passes them to the read callback. Replies go to the
 * connection that sent the latest accepted message. Every connection has an id, and callbacks look
 * it up again by id because a connection can be dropped in between. Dropped connections are parked
 * in ended_ and freed on a later event-loop pass. Readings and log lines are rate-limited per
 * connection, and the surplus is counted and summarised once per second.
 */
#include "equipment/ServerSocket.h"

#include "equipment/LogText.h"
#include "equipment/Sockets.h"

#include <QTcpSocket>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace equipment {
namespace {

using Clock = std::chrono::steady_clock;
// This one-second length is both the rate-window size and the summary timer's interval.
constexpr std::chrono::seconds kRateWindow{1};

// The peer's address as people write it (IPv4-mapped IPv6 shown as IPv4).
QString printable(const QHostAddress& a) {
    bool v4 = false;
    const quint32 ip4 = a.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4).toString() : a.toString();
}

// A whole number >= 0 from the environment, or `fallback` when unset or not one.
int environmentCount(const char* variable, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(variable, &ok);
    // Negative or non-numeric values give the fallback. Zero is kept, and the callers treat it as
    // "off".
    return ok && v >= 0 ? v : fallback;
}

// Events counted in windows of one second from the first event of each.
struct RateWindow {
    Clock::time_point start;
    int count = 0;
    // Counts an event now; false when it is beyond `limit` in its window.
    bool take(Clock::time_point now, int limit) {
        // A window starts at the first event after a full second, not on fixed boundaries. With a
        // limit of 20, events 1 to 20 pass and the 21st fails. An event one second after the
        // window's start resets the count to 1 and passes.
        if (count == 0 || now - start >= kRateWindow) {
            start = now;
            count = 0;
        }
        return ++count <= limit;
    }
};

}  // namespace

struct ServerSocket::Connection {
    Connection(std::uint64_t id, QTcpSocket* socket)
        : id(id),
          socket(socket),
          address(socket->peerAddress()),
          peer(printable(address)),
          framer(VendorProtocol::Torfresma),
          lastReceived(Clock::now()) {
        // Moved with the socket; they leave it before the socket goes.
        gap.setParent(socket);
        silence.setParent(socket);
    }
    ~Connection() {
        // Signals are cut before abort, so the disconnected lambda does not run drop while the
        // connection is being destroyed.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
    const std::uint64_t id;
    QTcpSocket* const socket;
    const QHostAddress address;
    const QString peer;
    VendorMessageFramer framer;
    QTimer gap;                      // the framer's idle gap
    QTimer silence;                  // the idle timeout
    Clock::time_point lastReceived;  // last bytes received, or the connection's start
    bool admitted = false;           // the peer check passed: its messages are read
    RateWindow readings, lines;
    int refusedReadings = 0;  // since the last summary
    int omittedLines = 0;     // since the last summary
};

std::chrono::milliseconds ServerSocket::configuredIdleTimeout() {
    // Defaults to 60 s; 0 leaves the silence timer unstarted.
    return std::chrono::seconds(environmentCount("STATION_VENDOR_IDLE_S", 60));
}

int ServerSocket::configuredReadingsPerSecond() {
    // Defaults to 20; 0 disables the readings limit in onMessage.
    return environmentCount("STATION_VENDOR_READINGS_PER_S", 20);
}

ServerSocket::ServerSocket(QObject* parent) : QObject(parent) {
    // Children, so that they (and the connections, children of the server)
    // move with it to another thread (LinkThread); as members they leave the
    // parent before it is destroyed.
    server_.setParent(this);
    filter_.setParent(this);
    summaryTimer_.setParent(this);
    summaryTimer_.setInterval(kRateWindow);
    connect(&summaryTimer_, &QTimer::timeout, this, &ServerSocket::reportSummaries);
    connect(&server_, &QTcpServer::newConnection, this, &ServerSocket::onNewConnection);
    connect(&server_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        if (onError_) onError_(server_.errorString());
    });
    connect(&filter_, &PeerFilter::resolved, this, &ServerSocket::onResolved);
}

ServerSocket::~ServerSocket() {
    // Connections are cleared here, while the server and its timers still exist.
    close();
}

void ServerSocket::log(const QString& line) const {
    if (onLog_) onLog_(line);
}

void ServerSocket::logAbout(Connection& c, const QString& line) {
    // Lines beyond the per-second cap are only counted. The summary timer later reports how many
    // were omitted.
    if (c.lines.take(Clock::now(), kMaxLinesPerSecond)) {
        log(line);
        return;
    }
    ++c.omittedLines;
    if (!summaryTimer_.isActive()) summaryTimer_.start();
}

void ServerSocket::open() {
    // Reopening closes every existing connection first. A listen failure throws with the port
    // number and Qt's reason.
    close();
    filter_.setHost(allowedHost);
    if (!server_.listen(QHostAddress::Any, Port))
        throw std::runtime_error(
            QStringLiteral("Porta %1: %2").arg(Port).arg(server_.errorString()).toStdString());
}

void ServerSocket::close() {
    summaryTimer_.stop();
    // Clearing runs each Connection destructor, which aborts its socket.
    connections_.clear();
    ended_.clear();
    // Zero makes sendTo report that no message was received.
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
    // A refused socket never becomes a Connection; its deletion is deferred to the event loop.
    socket->abort();
    socket->deleteLater();
    log(QStringLiteral("Conexão %1 recusada de %2: %3").arg(linkName, peer, reason));
}

void ServerSocket::drop(std::uint64_t id) {
    const auto it = std::find_if(connections_.begin(), connections_.end(),
                                 [id](const auto& c) { return c->id == id; });
    if (it == connections_.end()) return;
    // The connection is taken out of the list first, so id lookups made during the summary and
    // afterwards no longer find it.
    std::unique_ptr<Connection> ended = std::move(*it);
    connections_.erase(it);
    reportSummary(*ended);  // what it sent in its last second is counted too
    // No more signals from it; the socket closes now, its objects go later:
    // the caller may be inside one of the socket's own calls.
    ended->gap.stop();
    ended->silence.stop();
    ended->socket->disconnect();
    ended->socket->abort();
    // A clear is queued only when ended_ is empty. Two drops in one handler therefore share a
    // single queued clear that frees both.
    if (ended_.empty())
        QMetaObject::invokeMethod(
            this, [this] { ended_.clear(); }, Qt::QueuedConnection);
    ended_.push_back(std::move(ended));
}

void ServerSocket::onNewConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        const QHostAddress address = socket->peerAddress();
        const QString peer = printable(address);
        // A Pending verdict keeps the connection unadmitted; onResolved decides its fate later.
        const PeerFilter::Verdict verdict = filter_.check(address);
        if (verdict == PeerFilter::Verdict::Refused) {
            refuse(socket, peer,
                   QStringLiteral("o host de automação da linha é %1").arg(filter_.host()));
            continue;
        }
        // The same peer connecting again left its older connections half-open.
        std::vector<std::uint64_t> same;
        // TolerantConversion makes an IPv4 address and its IPv4-mapped IPv6 form count as the same
        // host.
        for (const auto& c : connections_)
            if (c->address.isEqual(address, QHostAddress::TolerantConversion))
                same.push_back(c->id);
        for (const std::uint64_t id : same) drop(id);
        if (!same.empty())
            log(QStringLiteral("Conexão %1 anterior de %2 fechada: o mesmo host conectou de novo")
                    .arg(linkName, peer));
        // Full: the connection silent longest makes room.
        while (static_cast<int>(connections_.size()) >= kMaxConnections) {
            const auto quietest = std::min_element(
                connections_.begin(), connections_.end(),
                [](const auto& a, const auto& b) { return a->lastReceived < b->lastReceived; });
            const Connection& q = **quietest;
            const auto silentFor =
                std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - q.lastReceived);
            log(QStringLiteral("Conexão %1 de %2 fechada: já há %3 conexões abertas e era a que "
                               "estava há mais tempo sem enviar nada (%4 s); nova conexão de %5")
                    .arg(linkName, q.peer)
                    .arg(kMaxConnections)
                    .arg(silentFor.count())
                    .arg(peer));
            drop(q.id);
        }
        auto owned = std::make_unique<Connection>(nextId_++, socket);
        Connection& c = *owned;
        connections_.push_back(std::move(owned));
        prepareStationSocket(*socket);
        const std::uint64_t id = c.id;
        c.gap.setSingleShot(true);
        // The single-shot gap timer is restarted by readFrom while the framer holds partial bytes.
        // When it fires, the framer flushes them.
        c.gap.setInterval(c.framer.idleGap());
        connect(&c.gap, &QTimer::timeout, this, [this, id] {
            if (Connection* c = find(id)) c->framer.flushIdle();
        });
        // A non-positive timeout leaves silence with interval 0, which readFrom also checks before
        // restarting it.
        if (idleTimeout.count() > 0) {
            c.silence.setSingleShot(true);
            c.silence.setInterval(idleTimeout);
            connect(&c.silence, &QTimer::timeout, this, [this, id] {
                Connection* c = find(id);
                if (!c) return;
                log(QStringLiteral("Conexão %1 de %2 fechada: nada recebido em %3 s")
                        .arg(linkName, c->peer)
                        .arg(std::chrono::duration<double>(idleTimeout).count()));
                drop(id);
            });
            c.silence.start();
        }
        // The handlers capture the id rather than the Connection, so a dropped connection is
        // simply not found.
        c.framer.setMessageHandler([this, id](QByteArrayView message) { onMessage(id, message); });
        c.framer.setRefusalHandler([this, id](qsizetype bytes) {
            if (Connection* c = find(id))
                logAbout(*c, QStringLiteral("Mensagem %1 de %2 recusada: mais de %3 bytes sem fim "
                                            "de mensagem (%4)")
                                 .arg(linkName, c->peer)
                                 .arg(VendorMessageFramer::kMaxMessage)
                                 .arg(bytes));
        });
        c.framer.setIncompleteHandler([this, id](QByteArrayView text) {
            if (Connection* c = find(id))
                logAbout(*c, QStringLiteral("Mensagem %1 de %2 descartada: incompleta, sem o fim "
                                            "de uma leitura (%3 bytes: %4)")
                                 .arg(linkName, c->peer)
                                 .arg(text.size())
                                 .arg(escapeDeviceText(QString::fromLatin1(text), 60)));
        });
        // Bytes from a connection that is not yet admitted stay in the socket buffer; admit reads
        // them later.
        connect(socket, &QTcpSocket::readyRead, this, [this, id] {
            if (Connection* c = find(id); c && c->admitted) readFrom(*c);
        });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, id](QAbstractSocket::SocketError) {
            if (Connection* c = find(id); c && onError_) onError_(c->socket->errorString());
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] {
            if (Connection* c = find(id)) {
                c->framer.flushIdle();  // a reading cut short by the close is dropped
                drop(id);
            }
        });
        // An Allowed peer is read at once; a Pending one waits for onResolved.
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
    // Ids are collected first because drop changes connections_ during the loop.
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
    c.lastReceived = Clock::now();
    // Any received data restarts the idle timeout.
    if (c.silence.interval() > 0) c.silence.start();  // 0: no idle timeout
    c.framer.feed(data);                              // the handlers do not remove connections
    if (Connection* again = find(id)) {
        // The gap timer runs only while a partial message is waiting in the framer.
        if (again->framer.pendingBytes() > 0)
            again->gap.start();
        else
            again->gap.stop();
    }
}

void ServerSocket::onMessage(std::uint64_t id, QByteArrayView message) {
    Connection* c = find(id);
    if (!c) return;
    // Readings beyond the limit are counted for the summary and never reach the read callback or
    // latestMessage_.
    if (readingsPerSecond > 0 && !c->readings.take(Clock::now(), readingsPerSecond)) {
        ++c->refusedReadings;
        if (!summaryTimer_.isActive()) summaryTimer_.start();
        return;
    }
    latestMessage_ = id;
    if (onRead_) onRead_(message.toByteArray(), id);
}

void ServerSocket::reportSummary(Connection& c) {
    if (c.refusedReadings > 0) {
        const int count = std::exchange(c.refusedReadings, 0);
        const QString source = QStringLiteral("conexão %1 de %2: mais de %3 leituras por segundo")
                                   .arg(linkName, c.peer)
                                   .arg(readingsPerSecond);
        // mid(1) drops the leading "c" so the line can start with "C". For example, "conexão X de
        // Y…" becomes "Conexão X de Y…, 3 leituras descartadas".
        log(QStringLiteral("C%1, %2 leituras descartadas").arg(source.mid(1)).arg(count));
        if (onRefused_) onRefused_(count, source, c.id);
    }
    if (c.omittedLines > 0)
        log(QStringLiteral("Conexão %1 de %2: %3 linhas de monitoramento omitidas")
                .arg(linkName, c.peer)
                .arg(std::exchange(c.omittedLines, 0)));
}

void ServerSocket::reportSummaries() {
    bool any = false;
    for (const auto& c : connections_) {
        // any is computed before reportSummary resets the counters. The timer therefore stops
        // after the first tick that has nothing to report.
        any = any || c->refusedReadings > 0 || c->omittedLines > 0;
        reportSummary(*c);
    }
    if (!any) summaryTimer_.stop();
}

bool ServerSocket::sendTo(std::uint64_t connection, const QByteArray& data) {
    // Id 0 means no accepted message yet, so no connection is looked up.
    Connection* c = connection == 0 ? nullptr : find(connection);
    if (!c || c->socket->state() != QAbstractSocket::ConnectedState) {
        log(QStringLiteral("Resposta %1 não enviada: %2")
                .arg(linkName,
                     connection == 0
                         ? QStringLiteral("nenhuma mensagem recebida")
                         : QStringLiteral("a conexão %1 da mensagem foi fechada").arg(connection)));
        return false;
    }
    // A write or flush that meets a reset ends the connection from inside
    // (drop): the socket stays valid until the event loop runs, but the
    // connection is looked up again after each call.
    QTcpSocket* const socket = c->socket;
    const QString peer = c->peer;
    // The write must accept every byte. The flush runs only if the connection survived the write.
    bool sent = socket->write(data) == data.size();
    sent = sent && find(connection) && socket->flush();
    if (!sent || !find(connection)) {
        log(QStringLiteral("Resposta %1 para %2 não enviada: %3")
                .arg(linkName, peer, socket->errorString()));
        return false;
    }
    return true;
}

bool ServerSocket::sendToLatestMessageConnection(const QByteArray& data) {
    // Zero after close() or before any accepted message makes sendTo log and return false.
    return sendTo(latestMessage_, data);
}

}  // namespace equipment
