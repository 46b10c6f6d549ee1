// ServerSocket: the station's TCP server for a vendor that connects as a
// client (the Torfresma link), driven by the window's event loop.
//
// Peers: the PeerFilter of allowedHost decides who may connect; a peer that
// connects again replaces its older connections (a vendor that restarted
// leaves a half-open one behind); beyond kMaxConnections a new connection is
// refused. Each connection has a number (never reused, from 1), its own
// VendorMessageFramer and keep-alive; the read handler gets one whole message
// and the number of the connection it came from, and a reply goes to the
// connection of its message.
//
// Monitoring lines (refusals, replaced connections, refused messages, replies
// that could not be sent) go to the log handler; socket errors to the error
// handler, which the station swallows.
//
// Owned and used by the window's thread.
#pragma once

#include "equipment/PeerFilter.h"
#include "equipment/VendorFraming.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;
class QTimer;

namespace equipment {

class ServerSocket : public QObject {
    Q_OBJECT
public:
    using ReadHandler = std::function<void(const QByteArray& message, std::uint64_t connection)>;
    using LogHandler = std::function<void(const QString& line)>;
    using ErrorHandler = std::function<void(const QString& error)>;

    // The vendor's connection, plus one that replaces it while the old one is half-open.
    static constexpr int kMaxConnections = 2;

    explicit ServerSocket(QObject* parent = nullptr);
    ~ServerSocket() override;

    quint16 Port = 0;
    // The only peer accepted (host name or address); empty, "0.0.0.0" or "::" = any peer.
    QString allowedHost;
    // How the link is named in monitoring lines ("Torfresma").
    QString linkName = QStringLiteral("do fornecedor");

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
    // monitoring line) when it is closed or unknown.
    bool sendTo(std::uint64_t connection, const QByteArray& data);
    // Sends to the connection of the most recent whole message received.
    bool sendToLatestMessageConnection(const QByteArray& data);
    std::uint64_t latestMessageConnection() const { return latestMessage_; }

    void setReadHandler(ReadHandler h) { onRead_ = std::move(h); }
    void setLogHandler(LogHandler h) { onLog_ = std::move(h); }
    void setErrorHandler(ErrorHandler h) { onError_ = std::move(h); }

private:
    struct Connection;

    void onNewConnection();
    void onResolved();
    void admit(Connection& c);
    void refuse(QTcpSocket* socket, const QString& peer, const QString& reason);
    void drop(std::uint64_t id);
    void readFrom(Connection& c);
    Connection* find(std::uint64_t id);
    void log(const QString& line) const;

    QTcpServer server_;
    PeerFilter filter_;
    std::vector<std::unique_ptr<Connection>> connections_;  // oldest first
    std::uint64_t nextId_ = 1;
    std::uint64_t latestMessage_ = 0;
    ReadHandler onRead_;
    LogHandler onLog_;
    ErrorHandler onError_;
};

}  // namespace equipment
