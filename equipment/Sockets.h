// The station's TCP sockets: ClientSocket (scale socket and Aplipack link)
// and ServerSocket (Torfresma link). Both are non-blocking Qt sockets driven
// by the window's event loop; each read hands all text that arrived to the
// read handler, errors go to the error handler (which the station swallows).
//
// ServerSocket may name its one peer (allowedHost, a name or an address):
// connections from any other address are closed at once and reported to the
// refusal handler; with no peer named, any connection is accepted.
//
// Owned and used by the window's thread.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace equipment {

class ClientSocket : public QObject {
    Q_OBJECT
public:
    using ReadHandler = std::function<void(const QByteArray& data)>;
    using ErrorHandler = std::function<void(const QString& error)>;

    explicit ClientSocket(QObject* parent = nullptr);

    QString Host;
    quint16 Port = 0;

    // Starts connecting to Host:Port. False, with the reason in lastError(),
    // when the attempt failed at once (no host, port 0, unknown address).
    bool open();
    void close();
    bool active() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    QString lastError() const { return socket_.errorString(); }
    bool send(const QByteArray& data);

    void setReadHandler(ReadHandler h) { onRead_ = std::move(h); }
    void setErrorHandler(ErrorHandler h) { onError_ = std::move(h); }

private:
    QTcpSocket socket_;
    ReadHandler onRead_;
    ErrorHandler onError_;
};

class ServerSocket : public QObject {
    Q_OBJECT
public:
    using ReadHandler = std::function<void(const QByteArray& data)>;
    using RefusalHandler = std::function<void(const QString& peerAddress)>;
    using ErrorHandler = std::function<void(const QString& error)>;

    explicit ServerSocket(QObject* parent = nullptr);

    quint16 Port = 0;
    // The only peer accepted (host name or address); empty = any peer.
    QString allowedHost;

    // Starts listening on every address at Port. Throws std::runtime_error
    // with the port and the reason when listening fails or allowedHost
    // resolves to no address.
    void open();
    void close();
    bool active() const { return server_.isListening(); }
    quint16 listeningPort() const { return server_.serverPort(); }
    int connectionCount() const;

    // Sends to the first connection still open; false when there is none.
    bool sendToFirstConnection(const QByteArray& data);

    void setReadHandler(ReadHandler h) { onRead_ = std::move(h); }
    void setRefusalHandler(RefusalHandler h) { onRefusal_ = std::move(h); }
    void setErrorHandler(ErrorHandler h) { onError_ = std::move(h); }

private:
    void onNewConnection();
    bool allowed(const QHostAddress& peer) const;

    QTcpServer server_;
    QList<QHostAddress> allowedAddresses_;
    QList<QPointer<QTcpSocket>> connections_;
    ReadHandler onRead_;
    RefusalHandler onRefusal_;
    ErrorHandler onError_;
};

}  // namespace equipment
