/*
 * Counts job files moved into the printer peer's folder and hands them out one at a time. drain
 * reads every queued inotify event and raises arrived_ for each job, and takeJob consumes one
 * arrival per call by raising taken_, so a job that arrived before the call is taken at once.
 */
#include "tools/linesim/PrinterWatch.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>

namespace linesim {

PrinterWatch::PrinterWatch(const QString& folder) {
    // Non-blocking, so drain's read loop stops once the queued events are read instead of waiting
    // for more.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0 || ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MOVED_TO) < 0)
        throw std::runtime_error(QStringLiteral("cannot watch the printer's folder %1: %2")
                                     .arg(folder, QString::fromLocal8Bit(std::strerror(errno)))
                                     .toStdString());
}

PrinterWatch::~PrinterWatch() {
    if (fd_ >= 0) ::close(fd_);
}

void PrinterWatch::drain(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    // When nothing arrives within timeoutMs, or poll fails, the counts stay as they are.
    if (::poll(&p, 1, timeoutMs) <= 0) return;
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // Job files are job-NNNNNN.prn; the peer's pictures (.png) are no jobs.
            if (e->len > 0 && std::strncmp(e->name, "job-", 4) == 0 &&
                std::strstr(e->name, ".prn") != nullptr)
                ++arrived_;
            // Each event is its fixed header followed by len bytes of name, so the next event
            // starts right after them.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

bool PrinterWatch::takeJob(std::chrono::steady_clock::time_point deadline) {
    drain(0);
    // With arrived_ at 3 and taken_ at 2, a job is already waiting and the call returns without a
    // wait.
    while (arrived_ <= taken_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return false;
        drain(static_cast<int>(left));
    }
    ++taken_;
    return true;
}

}  // namespace linesim
