// AnsweredBoxes: the boxes a reading thread told the line were registered
// during the last seconds, kept in memory so that a lost connection to the
// plant database can name them. A server that fails over to a standby
// replicating asynchronously may take the last commits with it: a box the
// line was told was registered can then be missing on the server the station
// comes back to. On a lost connection the boxes answered within the window
// before the last answer (the loss is only seen at the next statement, which
// may come long after it) move to the station's spool (KeptRowsSpool) to be
// checked once the database is back (DatabaseOutage::flush): each missing
// one gets an event row and is shown to the operator, so the plant can
// register it again.
//
// Threads: every method may be called from any thread.
#pragma once

#include "capture/BoxState.h"
#include "capture/KeptRowsSpool.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace capture {

class AnsweredBoxes {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kDefaultWindow{30};

    // `window`: how far back from the last answer a box is checked after a
    // lost connection; zero checks none.
    explicit AnsweredBoxes(std::chrono::milliseconds window = kDefaultWindow);

    // The window from STATION_FAILOVER_CHECK_SECONDS (whole seconds, 0 = off),
    // kDefaultWindow when unset. An unreadable value is told in the program's
    // log and the default used.
    static std::chrono::milliseconds windowFromEnvironment();

    // Box `box` (registered, its entry committed) was answered as registered
    // at `now`; its statements began on the session's connection number
    // `connection` (db::Session::connectionsOpened). Boxes older than the
    // window before it are forgotten.
    void answered(const BoxState& box, Clock::time_point now, std::uint64_t connection = 0);
    // True when boxes are remembered and the last of them began on another
    // connection than `connection`: the session has connected again since,
    // maybe to another server, without the reading thread seeing the loss
    // (another thread's statement met it first).
    bool answeredOnAnotherConnection(std::uint64_t connection) const;
    // The connection was lost: the boxes answered within the window before
    // the last answer, oldest first; they are forgotten here.
    std::vector<KeptRowsSpool::AnsweredBox> takeAtLoss();
    // Boxes remembered now.
    std::size_t size() const;

    // The event row's and the operator's text for a box missing after the
    // database came back on another server.
    static QString missingText(const QString& numeroCaixa, double idPreEtiqueta);

private:
    struct Answer {
        Clock::time_point at;
        std::uint64_t connection = 0;
        KeptRowsSpool::AnsweredBox box;
    };
    void forgetBefore(Clock::time_point at);  // REQUIRES: mutex_ held

    const std::chrono::milliseconds window_;
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;  // guarded by mutex_; oldest first
};

}  // namespace capture
