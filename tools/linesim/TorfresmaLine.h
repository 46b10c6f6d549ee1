// The Torfresma side of the line: a client connection to the station's
// server socket that sends one box's message and takes the station's reply,
// timing the box from the message's write to the reply's first byte.
//
// Blocking calls on the main thread; one connection at a time.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

namespace linesim {

struct BoxAnswer {
    enum Outcome { Reply, NoReply, Closed } outcome = NoReply;
    QByteArray reply;
    std::int64_t nanoseconds = 0;  // write of the message to the reply's first byte
};

class TorfresmaLine {
public:
    TorfresmaLine() = default;
    ~TorfresmaLine();
    TorfresmaLine(const TorfresmaLine&) = delete;
    TorfresmaLine& operator=(const TorfresmaLine&) = delete;

    // Tries to connect until `timeout` passes; false when the station never listened.
    bool connect(quint16 port, std::chrono::milliseconds timeout);
    void close();
    bool connected() const { return fd_ >= 0; }

    // Sends the message and waits for the reply. The reply has no terminator:
    // it is complete once it holds `expected` whole, or after `settle` of
    // silence when it is not that (a wrong reply is then kept as it came).
    BoxAnswer send(const QByteArray& message, const QByteArray& expected,
                   std::chrono::milliseconds timeout,
                   std::chrono::milliseconds settle = std::chrono::milliseconds(150)) {
        if (!write(message)) return BoxAnswer{BoxAnswer::Closed, {}, 0};
        return receive(expected, timeout, settle);
    }
    // The two halves of send(): the message's write (false when the
    // connection is gone) and the wait for its reply, timed from the write.
    bool write(const QByteArray& message);
    BoxAnswer receive(const QByteArray& expected, std::chrono::milliseconds timeout,
                      std::chrono::milliseconds settle = std::chrono::milliseconds(150));

    QString lastError() const { return error_; }

private:
    int fd_ = -1;
    QString error_;
    std::chrono::steady_clock::time_point written_;
};

}  // namespace linesim
