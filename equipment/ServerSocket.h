// ServerSocket: the station's TCP server for a vendor that connects as a
// client (the Torfresma link), driven by the event loop of its thread.
//
// Peers: the PeerFilter of allowedHost decides who may connect; a peer that
// connects again replaces its older connections (a vendor that restarted
// leaves a half-open one behind). At most kMaxConnections are kept: a
// newcomer beyond that closes the connection that has been silent longest
// (nothing received the longest time, or since it connected), so silent
// strangers cannot keep the vendor out. A connection that sends nothing for
// idleTimeout is closed.
//
// Each connection has a number (never reused, from 1), its own
// VendorMessageFramer and keep-alive; the read handler gets one whole message
// and the number of the connection it came from, and a reply goes to the
// connection of its message. A connection's readings beyond
// readingsPerSecond in one second are refused: no read handler, no reply;
// once a second their count goes to the refused handler (one summary per
// connection and second) and to the log.
//
// Monitoring lines (refusals, replaced and closed connections, refused and
// incomplete messages, replies that could not be sent) go to the log
// handler, at most kMaxLinesPerSecond per connection and second (the rest
// counted in one line); socket errors to the error handler, which the
// station swallows.
//
// Re-entrancy: a socket call may end its connection from inside (a write
// that meets a reset emits disconnected); a connection that ends is taken
// out of the list at once and destroyed only when control is back in the
// event loop, and every path looks its connection up again by number after
// a call that can emit.
//
// Owned and used by one thread (the window's, or the link thread's).
#pragma once

#include "equipment/PeerFilter.h"
#include "equipment/VendorFraming.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

namespace equipment {

class ServerSocket : public QObject {
    Q_OBJECT
public:
    using ReadHandler = std::function<void(const QByteArray& message, std::uint64_t connection)>;
    using LogHandler = std::function<void(const QString& line)>;
    using ErrorHandler = std::function<void(const QString& error)>;
    // `count` readings of `connection` refused in the last second; `source`
    // names the connection and the limit ("conexão Torfresma de 10.0.0.5:
    // mais de 20 leituras por segundo").
    using RefusedHandler =
        std::function<void(int count, const QString& source, std::uint64_t connection)>;

    // The vendor's connection, plus one that replaces it while the old one is half-open.
    static constexpr int kMaxConnections = 2;
    static constexpr int kMaxLinesPerSecond = 5;

    // The settings' defaults, from the environment: STATION_VENDOR_IDLE_S
    // (whole seconds of silence before a vendor connection is closed;
    // default 60, 0 = never) and STATION_VENDOR_READINGS_PER_S (readings a
    // connection may send in one second; default 20, 0 = no limit).
    static std::chrono::milliseconds configuredIdleTimeout();
    static int configuredReadingsPerSecond();

    explicit ServerSocket(QObject* parent = nullptr);
    ~ServerSocket() override;

    quint16 Port = 0;
    // The only peer accepted (host name or address); empty, "0.0.0.0" or "::" = any peer.
    QString allowedHost;
    // How the link is named in monitoring lines ("Torfresma").
    QString linkName = QStringLiteral("do fornecedor");
    // Silence after which a connection is closed; 0 = never. Applies to
    // connections made after it is set.
    std::chrono::milliseconds idleTimeout = configuredIdleTimeout();
    // Readings a connection may send in one second; 0 = no limit.
    int readingsPerSecond = configuredReadingsPerSecond();

    // Starts listening on every address at Port; the host check starts in
    // the background. Throws std::runtime_error with the port and the reason
    // when listening fails.
    void open();
    void close();
    bool active() const { return server_.isListening(); }
    quint16 listeningPort() const { return server_.serverPort(); }
    int connectionCount() const;
    const PeerFilter& peerFilter() const { return filter_; }

    // Sends to the connection the message came from; false (with a
    // monitoring line) when it is closed, unknown, or ends while sending.
    bool sendTo(std::uint64_t connection, const QByteArray& data);
    // Sends to the connection of the most recent whole message received.
    bool sendToLatestMessageConnection(const QByteArray& data);
    std::uint64_t latestMessageConnection() const { return latestMessage_; }

    void setReadHandler(ReadHandler h) { onRead_ = std::move(h); }
    void setLogHandler(LogHandler h) { onLog_ = std::move(h); }
    void setErrorHandler(ErrorHandler h) { onError_ = std::move(h); }
    void setRefusedHandler(RefusedHandler h) { onRefused_ = std::move(h); }

private:
    struct Connection;

    void onNewConnection();
    void onResolved();
    void admit(Connection& c);
    void refuse(QTcpSocket* socket, const QString& peer, const QString& reason);
    // Takes the connection out of the list and closes it; its object (and
    // socket) are deleted once control is back in the event loop.
    void drop(std::uint64_t id);
    void readFrom(Connection& c);
    void onMessage(std::uint64_t id, QByteArrayView message);
    // The refused readings and omitted lines of every connection, one summary each.
    void reportSummaries();
    void reportSummary(Connection& c);
    Connection* find(std::uint64_t id);
    void log(const QString& line) const;
    // A monitoring line about one connection, within its lines per second.
    void logAbout(Connection& c, const QString& line);

    QTcpServer server_;
    PeerFilter filter_;
    QTimer summaryTimer_;
    std::vector<std::unique_ptr<Connection>> connections_;  // oldest first
    std::vector<std::unique_ptr<Connection>> ended_;        // dropped, deleted later
    std::uint64_t nextId_ = 1;
    std::uint64_t latestMessage_ = 0;
    ReadHandler onRead_;
    LogHandler onLog_;
    ErrorHandler onError_;
    RefusedHandler onRefused_;
};

}  // namespace equipment
