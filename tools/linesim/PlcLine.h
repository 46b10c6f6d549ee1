// The PLC line ("Asuan"): the line's PLC is plc-peer (an OPC UA server,
// Node.js with node-opcua, from the build's bin folder), given the run's
// readings. It presents one box after the other through the two-flag
// handshake: it waits for the station ready (DSR 1), puts the box's reading in
// the data tags and raises DTR; the station takes the box (DSR 0, DTR 0),
// handles it and announces itself ready again (DSR 1). That handshake is the
// line's reply: a box's time runs from the peer presenting it to the
// station's DSR 1 after it (the station's poll of DTR, 50 ms unless
// STATION_PLC_POLL_MS says otherwise, included), both as the peer reports
// them. The box's event row then says what the station decided.
//
// Main thread, and a thread of its own reading the peer's output.
#pragma once

#include "tools/linesim/LineChannel.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace linesim {

class PlcLine : public LineChannel {
public:
    explicit PlcLine(const ChannelContext& context);
    ~PlcLine() override;

    // Starts the peer with every box of the plan; throws when it does not serve.
    void open(const std::vector<PlannedBox>& plan) override;
    bool attach(pid_t station, std::chrono::milliseconds timeout) override;
    bool attached() const override;
    void detach() override {}
    BoxAnswer play(int index, const PlannedBox& box, std::chrono::milliseconds timeout) override;
    QByteArray expected(const PlannedBox& box) const override { return expectedRowMessage(box); }
    QString timeEnd() const override {
        return QStringLiteral("the station ready again (DSR 1) after the box");
    }

private:
    struct Line {
        std::chrono::steady_clock::time_point at;  // when line-sim read it
        QByteArray text;
    };
    // The next line of the peer's output; false when none came by `deadline`
    // or the peer ended.
    bool nextLine(Line& line, std::chrono::steady_clock::time_point deadline);

    ChannelContext context_;
    pid_t pid_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;  // guards the three below
    std::condition_variable changed_;
    std::deque<Line> lines_;
    bool ended_ = false;
};

}  // namespace linesim
