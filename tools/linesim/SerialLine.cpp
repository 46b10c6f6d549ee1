#include "tools/linesim/SerialLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace linesim {
namespace {

std::runtime_error failure(const QString& what) {
    return std::runtime_error(what.toStdString());
}

bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

SerialLine::SerialLine(const ChannelContext& context) : context_(context) {}

SerialLine::~SerialLine() {
    stop_ = true;
    if (scaleThread_.joinable()) scaleThread_.join();
    for (Terminal* t : {&reader_, &scale_}) {
        if (t->master >= 0) ::close(t->master);
        if (t->slave >= 0) ::close(t->slave);
        if (!t->link.isEmpty()) QFile::remove(t->link);
    }
}

QByteArray SerialLine::scaleFrame(qint64 grams) {
    if (grams < 0 || grams > 99990 || grams % 10 != 0)
        throw failure(
            QStringLiteral("%1 g is no weight of the scale (10 g steps below 100 kg)").arg(grams));
    return QByteArray("\x02") + "0 00" + QByteArray::number(grams / 10).rightJustified(4, '0') +
           "0000000\r";
}

SerialLine::Terminal SerialLine::makeTerminal(const QString& portName) {
    Terminal t;
    char name[256] = {};
    if (::openpty(&t.master, &t.slave, name, nullptr, nullptr) != 0)
        throw failure(QStringLiteral("no pseudo-terminal for %1: %2")
                          .arg(portName, QString::fromLocal8Bit(std::strerror(errno))));
    ::fcntl(t.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(t.slave, F_SETFD, FD_CLOEXEC);
    termios raw{};
    ::tcgetattr(t.slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(t.slave, TCSANOW, &raw);
    t.device = QString::fromLocal8Bit(name);
    t.link = QDir(context_.workDir).filePath(portName);
    QFile::remove(t.link);
    if (!QFile::link(t.device, t.link))
        throw failure(QStringLiteral("cannot link %1 to %2").arg(t.link, t.device));
    // line-sim keeps the station's end open too, so the terminal outlives the station's restarts.
    return t;
}

void SerialLine::open(const std::vector<PlannedBox>&) {
    reader_ = makeTerminal(context_.readerPort);
    scale_ = makeTerminal(context_.scalePort);
    // A scale nobody reads drops frames instead of blocking line-sim.
    ::fcntl(scale_.master, F_SETFL, ::fcntl(scale_.master, F_GETFL) | O_NONBLOCK);
    scaleThread_ = std::thread([this] {
        while (!stop_) {
            qint64 grams;
            {
                std::lock_guard lock(scaleLock_);
                grams = grams_;
            }
            const QByteArray frame = scaleFrame(grams);
            [[maybe_unused]] const ssize_t n =
                ::write(scale_.master, frame.constData(), static_cast<size_t>(frame.size()));
            {
                std::lock_guard lock(scaleLock_);
                if (grams == grams_) ++framesOfWeight_;
                ++framesSinceLastBox_;
            }
            scaleSent_.notify_all();
            // A scale streams its frames at its own rate, read or not.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

QStringList SerialLine::stationEnvironment() const {
    return {QStringLiteral("STATION_SERIAL_PORTS=%1=%2;%3=%4")
                .arg(context_.readerPort, reader_.link, context_.scalePort, scale_.link)};
}

bool SerialLine::attach(pid_t station, std::chrono::milliseconds timeout) {
    // The line is started once the station holds both terminals open. Only its
    // own opens count: `station` has run its program since its fork (the
    // terminals line-sim holds were closed by that exec), and the station
    // opens the reader, clears what waited on it, and only then opens the
    // scale, so a code sent from here on is read, not cleared.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(station);
    // Each open of either terminal wakes the wait (inotify); the descriptors
    // are looked at again then. Watched before the first look, so no open is missed.
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const QString& device : {reader_.device, scale_.device})
        if (opens >= 0) ::inotify_add_watch(opens, QFile::encodeName(device).constData(), IN_OPEN);
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closeOpens{opens};
    for (;;) {
        bool reader = false, scale = false;
        for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = fd.symLinkTarget();
            reader = reader || target == reader_.device;
            scale = scale || target == scale_.device;
        }
        if (reader && scale) {
            std::lock_guard lock(scaleLock_);
            framesSinceLastBox_ = 0;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error_ = QStringLiteral("the station did not open %1 (%2) and %3 (%4)")
                         .arg(context_.readerPort, reader_.link, context_.scalePort, scale_.link);
            return false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        // Without inotify (opens < 0, which poll ignores): a look every 50 ms.
        pollfd p{opens, POLLIN, 0};
        const auto wait = static_cast<int>(opens >= 0 ? left : std::min<long long>(left, 50));
        if (::poll(&p, 1, wait) > 0) {
            alignas(inotify_event) char events[4096];
            while (::read(opens, events, sizeof events) > 0) {
            }
        }
    }
}

QByteArray SerialLine::reading(const PlannedBox& box, const QString& productCode) const {
    // The reader's code is the Torfresma reading without its weight.
    (void)productCode;
    return box.reading.left(box.reading.indexOf('%') + 1);
}

BoxAnswer SerialLine::play(int, const PlannedBox& box, std::chrono::milliseconds timeout) {
    // Checked before the box is on the scale: a weight the frame cannot hold is the plan's fault.
    scaleFrame(box.grams);
    {
        // The code is read once the scale has sent the box's weight twice, so
        // no frame of the previous box is still on its way when the box's
        // weighing starts (the station reads from the box's start on).
        std::unique_lock lock(scaleLock_);
        if (grams_ != box.grams) {
            grams_ = box.grams;
            framesOfWeight_ = 0;
        }
        if (!scaleSent_.wait_for(lock, timeout, [this] {
                return framesOfWeight_ >= 2 && framesSinceLastBox_ >= 5;
            })) {
            error_ = QStringLiteral("the scale sent no frame of %1 g").arg(box.grams);
            return BoxAnswer{BoxAnswer::Closed, {}, false, 0};
        }
    }
    const auto handed = std::chrono::steady_clock::now();
    if (!writeAll(reader_.master, box.reading + '\r')) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return BoxAnswer{BoxAnswer::Closed, {}, false, 0};
    }
    BoxAnswer answer = awaitRowAndLabel(context_, handed, timeout);
    std::lock_guard lock(scaleLock_);
    framesSinceLastBox_ = 0;
    return answer;
}

}  // namespace linesim
