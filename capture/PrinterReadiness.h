// PrinterReadiness: whether the station's label printer can take a label,
// asked before a box is registered, so that a box whose label could not be
// printed is refused before anything of it is written (the vendor sends it
// again later) instead of being registered without a label.
//
// Only a network ZPL printer ("host:port", "socket://host") is asked, with
// its host status (labels::askPrinterStatus, one short round trip bounded by
// `answerLimit`; no answer in time counts as not ready). Any other port (a
// CUPS queue, a device or file path, a serial port) is never asked and always
// counts as ready: its label reports its own failure, as before.
//
// While the line waits for boxes, watchWhileIdle() asks the printer at the
// start and then whenever it was not asked for `idleEvery` and no box is in
// hand (from checkBeforeBox() to boxDone(): a label printer's raw port may
// take one connection at a time, so the watch never asks beside a label), so
// the operator sees a printer that ran out of labels before the next box,
// and sees it ready again once it is mended. Every change of readiness (not ready, a new
// reason, ready again) goes to `changed`, in the order the answers came;
// stopping the watch with the printer not ready reports it ready (nobody asks
// any longer, so nothing is claimed).
//
// Threads: checkBeforeBox() on the reading thread; the idle watch on a thread
// of its own; one question at a time (a box that comes while the watch asks
// uses that answer). `changed` runs on the asking thread, under the gate's
// lock: it must not call back into the gate (queue the news, do not wait).
#pragma once

#include "labels/PrinterStatus.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace capture {

class PrinterReadiness {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        // The whole question (connect, ask, read the three strings).
        std::chrono::milliseconds answerLimit{2000};
        // A "ready" answer younger than this is used for a box without
        // asking again (0: every box asks). Not-ready answers are never
        // reused: the box after the printer was mended asks it.
        std::chrono::milliseconds reuseReady{0};
        // While idle, the printer is asked when neither an answer nor the
        // end of a box came for this long.
        std::chrono::milliseconds idleEvery{3000};
    };

    // `reason` is empty when the printer is ready again.
    using Changed = std::function<void(const QString& reason)>;

    // `portName` is the station's label printer port as configured.
    PrinterReadiness(const QString& portName, Settings settings, Changed changed);
    ~PrinterReadiness();
    PrinterReadiness(const PrinterReadiness&) = delete;
    PrinterReadiness& operator=(const PrinterReadiness&) = delete;

    // True for a network printer, the only kind asked.
    bool asksPrinter() const { return network_; }

    // Before a box is registered: empty when the printer can take its label
    // (or is not asked); else why not, as the operator reads it ("sem
    // etiqueta", "cabeça aberta", "sem resposta", ...).
    QString checkBeforeBox();
    // The box in hand is done (its label printed or not): the idle watch may
    // ask again, `idleEvery` from now. Any box path that ends calls it.
    void boxDone();

    // Starts the idle watch (nothing for a printer that is not asked; a
    // second call does nothing). stopWatching() ends it and waits for a
    // question under way (at most answerLimit).
    void watchWhileIdle();
    void stopWatching();

    // The reason given for a refused box ("ERROR_9992: ...-Impressora: sem etiqueta").
    static QString boxError(const QString& reason);

private:
    // REQUIRES: mutex_ held. Asks the printer, records the answer and reports a change.
    void askLocked();
    void record(const QString& reason);  // REQUIRES: mutex_ held
    void idleLoop(std::stop_token stop);

    const QString portName_;
    const Settings settings_;
    const Changed changed_;
    const bool network_;

    // Held for a whole question, so there is one at a time.
    std::mutex mutex_;
    std::condition_variable_any idleWake_;       // with mutex_: the stop and boxDone() wake it
    std::optional<Clock::time_point> asked_;     // guarded by mutex_: when the last answer came
    QString reason_;                             // guarded by mutex_: its reason; empty = ready
    bool boxInHand_ = false;                     // guarded by mutex_
    std::optional<Clock::time_point> boxEnded_;  // guarded by mutex_: the last boxDone()
    std::jthread idle_;
};

}  // namespace capture
