// ClientSocket: a non-blocking TCP client of the station (the IP scale, the
// Aplipack link), driven by the window's event loop.
//
// Once opened it stays wanted until close(): a connection that fails or
// drops is tried again after a bounded back-off (kFirstRetry, doubling up to
// kLastRetry), with a monitoring line when it drops and when it is back.
// Reads hand on what arrived (at most kMaxSocketRead bytes), or, with a
// vendor framing set, one whole message at a time (VendorMessageFramer).
// Socket errors go to the error handler, which the station swallows.
//
// Owned and used by the window's thread.
#pragma once

#include "equipment/VendorFraming.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace equipment {

class ClientSocket : public QObject {
    Q_OBJECT
public:
    using ReadHandler = std::function<void(const QByteArray& data)>;
    using ErrorHandler = std::function<void(const QString& error)>;
    using LogHandler = std::function<void(const QString& line)>;
    using RestoredHandler = std::function<void(const QString& endpoint)>;

    static constexpr std::chrono::milliseconds kFirstRetry{250};
    static constexpr std::chrono::milliseconds kLastRetry{5000};
    // A connection attempt that has not succeeded by then is given up and retried.
    static constexpr std::chrono::milliseconds kConnectTimeout{3000};

    explicit ClientSocket(QObject* parent = nullptr);

    QString Host;
    quint16 Port = 0;

    // Starts connecting to Host:Port and keeps the link up until close().
    // False, with the reason in lastError(), when the attempt failed at once
    // (no host, port 0); it is tried again all the same.
    bool open();
    void close();
    bool active() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    QString lastError() const { return socket_.errorString(); }
    bool send(const QByteArray& data);

    // Whole vendor messages instead of raw reads; set before open().
    void setFraming(std::optional<VendorProtocol> protocol);
    void setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds last);

    void setReadHandler(ReadHandler h) { onRead_ = std::move(h); }
    void setErrorHandler(ErrorHandler h) { onError_ = std::move(h); }
    // Monitoring lines: the link dropped, could not be made, is back.
    void setLogHandler(LogHandler h) { onLog_ = std::move(h); }
    // The link is back after a drop or failure that was logged; gets "Host:Port".
    void setRestoredHandler(RestoredHandler h) { onRestored_ = std::move(h); }

private:
    void connectNow();
    void onConnected();
    void onReadyRead();
    void onLost(const QString& reason);
    void log(const QString& line) const;
    QString endpoint() const;

    QTcpSocket socket_;
    QTimer retryTimer_, connectTimer_, idleTimer_;
    std::chrono::milliseconds firstRetry_ = kFirstRetry, lastRetry_ = kLastRetry;
    std::chrono::milliseconds nextRetry_ = kFirstRetry;
    bool wanted_ = false;        // open() was called and close() not since
    bool everUp_ = false;        // connected at least once since open()
    bool reportedDown_ = false;  // a drop or failure was logged and the link is not back yet
    std::optional<VendorProtocol> framing_;
    std::unique_ptr<VendorMessageFramer> framer_;
    ReadHandler onRead_;
    ErrorHandler onError_;
    LogHandler onLog_;
    RestoredHandler onRestored_;
};

}  // namespace equipment
