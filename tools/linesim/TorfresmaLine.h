// The Torfresma side of the line: a client connection to the station's
// server socket that sends one box's message and takes the station's reply,
// timing the box from the message's write to the reply's first byte.
//
// Blocking calls on the main thread; one connection at a time. TorfresmaChannel
// is the same line behind the channels' interface (its answer's time runs
// from the write of the message to the reply's first byte).
#pragma once

#include "tools/linesim/LineChannel.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

namespace linesim {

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

class TorfresmaChannel : public LineChannel {
public:
    explicit TorfresmaChannel(const ChannelContext& context) : port_(context.port) {}

    void open(const std::vector<PlannedBox>&) override {}
    bool attach(pid_t, std::chrono::milliseconds timeout) override;
    bool attached() const override { return line_.connected(); }
    void detach() override { line_.close(); }
    BoxAnswer play(int index, const PlannedBox& box, std::chrono::milliseconds timeout) override;
    QByteArray expected(const PlannedBox& box) const override { return box.reply; }
    QString timeEnd() const override { return QStringLiteral("the reply's first byte"); }

    // The line itself, for the kills' split write and wait.
    TorfresmaLine& line() { return line_; }

private:
    quint16 port_;
    TorfresmaLine line_;
};

}  // namespace linesim
