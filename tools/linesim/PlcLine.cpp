/*
 * Drives the line through a separate plc-peer process: open writes the planned readings to a file,
 * starts the peer and waits until it serves. A reader thread turns the peer's output into
 * timestamped lines queued under mutex_, signalled through changed_, and sets ended_ when the
 * output closes; nextLine consumes them. attach then waits for the station's first DSR 1, and play
 * follows each box's handshake before awaiting its event row and label, so calls go open, attach,
 * then play. The destructor stops the peer before joining the reader.
 */
#include "tools/linesim/PlcLine.h"

#include "tools/linesim/EventWatch.h"
#include "tools/linesim/PrinterWatch.h"
#include "tools/linesim/StationProcesses.h"

#include "capture/EventLog.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <stdexcept>
#include <unistd.h>

namespace linesim {

using Clock = std::chrono::steady_clock;

PlcLine::PlcLine(const ChannelContext& context) : context_(context) {}

PlcLine::~PlcLine() {
    // Terminating the peer first lets the reader's blocking read reach end of output, so the join
    // below can return.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        reapProcess(pid_, std::chrono::seconds(5));
    }
    if (reader_.joinable()) reader_.join();
}

void PlcLine::open(const std::vector<PlannedBox>& plan) {
    const QString boxes = QDir(context_.workDir).filePath(QStringLiteral("plc-boxes.txt"));
    QFile file(boxes);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("cannot write %1").arg(boxes).toStdString());
    for (const PlannedBox& b : plan) file.write(b.reading + '\n');
    file.close();
    QStringList args{QStringLiteral("--port"), QString::number(context_.port),
                     QStringLiteral("--boxes"), boxes};
    const std::pair<const char*, QString> tags[] = {
        {"--dsr", context_.dsrTag}, {"--dtr", context_.dtrTag}, {"--data", context_.dataTag}};
    for (const auto& [option, name] : tags)
        if (!name.isEmpty()) args << QLatin1String(option) << name;
    // The rate becomes a whole-millisecond interval: a rate of 3 gives 333 ms; with no rate the
    // option is left out.
    if (context_.rate > 0)
        args << QStringLiteral("--interval")
             << QString::number(static_cast<int>(1000.0 / context_.rate));
    int out = -1;
    const QString log = QDir(context_.workDir).filePath(QStringLiteral("plc-peer.log"));
    pid_ = spawnProcess(context_.binDir + QStringLiteral("/plc-peer"), args, log, &out);
    reader_ = std::thread([this, out] {
        QByteArray pending;
        char buffer[4096];
        ssize_t n;
        // All lines found in one read share that read's time; a trailing partial line waits in
        // pending for its newline, and one left at end of output is dropped.
        while ((n = ::read(out, buffer, sizeof buffer)) > 0) {
            const auto at = Clock::now();
            pending.append(buffer, n);
            std::lock_guard lock(mutex_);
            for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
                lines_.push_back({at, pending.left(end)});
                pending.remove(0, end + 1);
            }
            changed_.notify_all();
        }
        ::close(out);
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    });
    // The first start of node-opcua makes its certificate: a slow machine takes a while.
    Line line;
    const auto deadline = Clock::now() + std::chrono::seconds(180);
    // Earlier output is discarded; throws if the deadline passes or the output ends before a line
    // starting with "listening on ".
    while (nextLine(line, deadline))
        if (line.text.startsWith("listening on ")) return;
    throw std::runtime_error(
        QStringLiteral("plc-peer did not start serving (see %1)").arg(log).toStdString());
}

bool PlcLine::nextLine(Line& line, Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    // False on timeout, or once the output has ended and the queue is empty; lines queued before
    // the end are still handed out first.
    if (!changed_.wait_until(lock, deadline, [&] { return !lines_.empty() || ended_; }) ||
        lines_.empty())
        return false;
    line = std::move(lines_.front());
    lines_.pop_front();
    return true;
}

bool PlcLine::attached() const {
    std::lock_guard lock(mutex_);
    return !ended_;
}

bool PlcLine::attach(pid_t, std::chrono::milliseconds timeout) {
    // The station's line is started once it announced itself ready.
    Line line;
    const auto deadline = Clock::now() + timeout;
    while (nextLine(line, deadline))
        if (line.text == "write DSR 1") return true;
    error_ = QStringLiteral("the station never set DSR to 1 on plc-peer");
    return false;
}

BoxAnswer PlcLine::play(int index, const PlannedBox&, std::chrono::milliseconds timeout) {
    BoxAnswer answer;
    const QByteArray n = QByteArray::number(index + 1);
    const QByteArray presented = "box " + n + " presented";
    const auto deadline = Clock::now() + timeout;
    Line line;
    // Stays empty until this box's presentation line (index 0 waits for "box 1 presented"); lines
    // before it are skipped.
    Clock::time_point start{};
    // The handshake: DSR 0 and the DTR reset (the box taken), then the
    // station ready again (DSR 1); the peer reports the box taken between the
    // reset and the next write.
    const QByteArray taken = "box " + n + " taken";
    int step = 0;  // 0: DSR 0 awaited, 1: DTR 0 awaited, 2: taken and DSR 1 awaited
    bool tookIt = false, ready = false;
    Clock::time_point readyAt{};
    QByteArrayList seen;
    // In step 2 the taken report and DSR 1 may arrive in either order. One deadline covers the
    // wait for the presentation too.
    while (!(tookIt && ready)) {
        if (!nextLine(line, deadline)) {
            // A timeout while the peer's output is open is NoReply, after it closed Closed; the
            // reply lists the handshake lines seen.
            answer.outcome = attached() ? BoxAnswer::NoReply : BoxAnswer::Closed;
            answer.reply = "handshake incomplete: " + seen.join(", ");
            return answer;
        }
        if (start == Clock::time_point{}) {
            if (line.text.startsWith(presented)) start = line.at;
            continue;
        }
        if (line.text == "all boxes taken") continue;  // the peer's end of the boxes
        // node-opcua's own notices (version warnings, certificates) share the
        // peer's output; only the peer's writes and box reports are the handshake.
        if (!line.text.startsWith("write ") && !line.text.startsWith("box ")) continue;
        seen << line.text;
        bool expected = false;
        if (step == 0 && line.text == "write DSR 0") {
            step = 1;
            expected = true;
        } else if (step == 1 && line.text == "write DTR 0") {
            step = 2;
            expected = true;
        } else if (step == 2 && line.text == taken && !tookIt) {
            tookIt = expected = true;
        } else if (step == 2 && line.text == "write DSR 1" && !ready) {
            ready = expected = true;
            readyAt = line.at;
        }
        // Any other write or box line, a repeat included, ends the box as an out-of-order Reply.
        if (!expected) {
            answer.outcome = BoxAnswer::Reply;
            answer.reply = "handshake out of order: " + seen.join(", ");
            return answer;
        }
    }
    // Runs from the presentation line to the DSR 1 line, both stamped when read: 120 ms apart
    // gives 120000000.
    answer.nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(readyAt - start).count();
    // The box's event row is written before the station is ready again, and
    // an accepted box's label printed.
    BoxAnswer row = awaitRowAndLabel(context_, Clock::now(), timeout);
    row.nanoseconds = answer.nanoseconds;
    return row;
}

}  // namespace linesim
