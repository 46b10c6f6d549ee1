// The serial line: a barcode reader and a scale on pseudo-terminals, played by
// line-sim. The station opens the terminals' links under the port names of
// its parameters (STATION_SERIAL_PORTS, e.g. COM1=WORK/COM1;COM3=WORK/COM3).
// The scale transmits on its own every 20 ms, as the line's scales do, the
// weight of the box on it (STX "0 00", the weight in 4 digits of 10 g,
// "0000000", CR); a box is its weight put on the scale, then, once the scale
// has sent that weight twice (the box settled on it, as on a real line), its
// code read (25 characters and CR). Boxes follow each other at a line's pace:
// a code is read no sooner than five frames (100 ms) after the line started
// or the box before ended, so the station has begun the box, and cleared the
// scale's buffer, before its code comes (a weighing window of 0 ms reads the
// frames since the box began in one pass). There is no reply: a box is done when its event row
// is written and, when accepted, its label printed; its time therefore
// includes the line's weighing window.
//
// Main thread, and a thread of its own writing the scale's frames.
#pragma once

#include "tools/linesim/LineChannel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace linesim {

class SerialLine : public LineChannel {
public:
    explicit SerialLine(const ChannelContext& context);
    ~SerialLine() override;

    void open(const std::vector<PlannedBox>& plan) override;
    QStringList stationEnvironment() const override;
    bool attach(pid_t station, std::chrono::milliseconds timeout) override;
    bool attached() const override { return true; }
    void detach() override {}
    QByteArray reading(const PlannedBox& box, const QString& productCode) const override;
    BoxAnswer play(int index, const PlannedBox& box, std::chrono::milliseconds timeout) override;
    QByteArray expected(const PlannedBox& box) const override { return expectedRowMessage(box); }
    QString timeEnd() const override {
        return QStringLiteral(
            "the event row (rejected) or the label at the printer (accepted), weighing window"
            " included");
    }

    // The scale's frame for a weight in grams (10 g steps, below 100 kg).
    static QByteArray scaleFrame(qint64 grams);

private:
    struct Terminal {
        int master = -1, slave = -1;
        QString link, device;  // the link the station opens, and the terminal it names
    };
    Terminal makeTerminal(const QString& portName);

    ChannelContext context_;
    Terminal reader_, scale_;
    // The weight on the scale, and how many frames of it the scale has written
    // since it was put there. Guarded by scaleLock_.
    std::mutex scaleLock_;
    std::condition_variable scaleSent_;
    qint64 grams_ = 0;
    int framesOfWeight_ = 0;
    int framesSinceLastBox_ = 0;  // since the line started or the last box's end
    std::atomic<bool> stop_{false};
    std::thread scaleThread_;
};

}  // namespace linesim
