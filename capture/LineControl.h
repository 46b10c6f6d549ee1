// LineControl: the station window's start and stop of its line, as a plain
// class the window and the tests share: the start button (btnInicioClick),
// ControlaProcesso, the reading thread's end handler (ExecutarDepoisThread)
// and the periodic restart of "Asuan" lines (TimerThreadTimer).
//
// It drives the window's ReadingThreads and the shared StationFlags, and
// shows its state through a LineControlView (captions, colours, selectors,
// timer, progress text, log). Window's thread only.
//
// One reading thread per line at a time: a new thread is built and started
// only once the window's previous one has ended (its end handler has run),
// so a restart or a quick stop-and-start never has two threads reading the
// same PLC data or writing its tags. A start asked for meanwhile waits for
// that end.
//
// A reading thread that ends by itself (a failure of its loop, or a PLC out
// of reach when the station's own restart builds the next one) is started
// again after its end handler ran, with a growing wait between restarts
// (Backoff: 1 s, doubling up to 60 s; a thread that ran a minute starts the
// count afresh). Meanwhile the window shows the line stopped, with the time
// of the restart; the start button starts it at once. Only the operator's
// stop, and a set-up that trying again cannot mend (PLC parameters or tags
// missing, the OPC library absent), leave the line stopped.
#pragma once

#include "capture/Backoff.h"
#include "capture/ReadingThreads.h"

#include <QString>
#include <QVariant>

#include <chrono>

namespace capture {

// What the window shows of the line's state. Window's thread.
class LineControlView {
public:
    virtual ~LineControlView() = default;
    // FORNECEDOR_ESTEIRA_AUTOMAT of the chosen line row (no thread yet).
    virtual QString fornecedorDaLinha() const = 0;
    // The configuration value "utiliza_rendimento" (0 when null).
    virtual QVariant utilizaRendimento() = 0;
    // Running: "Parar", red, selectors disabled, the window cannot close;
    // stopped: "Iniciar", green, selectors enabled, closes allowed.
    virtual void showRunning(bool running) = 0;
    virtual void setProgressText(const QString& text) = 0;
    // The 25-minute restart timer of "Asuan" lines.
    virtual void startRestartTimer() = 0;
    virtual void stopRestartTimer() = 0;
    // Calls LineControl::restartDue() once, `wait` from now (replacing a call
    // scheduled before), on the window's thread; cancelRestart() drops it.
    virtual void scheduleRestart(std::chrono::milliseconds wait) = 0;
    virtual void cancelRestart() = 0;
    virtual void Monitoragem(const QString& message) = 0;
    // Empties the monitoring log and its view: each new reading thread starts a fresh log.
    virtual void clearMonitoringLog() = 0;
};

class LineControl {
public:
    LineControl(ReadingThreads& threads, StationFlags& flags, LineControlView& view);

    // "Iniciar": a new reading thread, then ControlaProcesso(1) (an abandoned
    // device set-up has shown its message: nothing more happens); while the
    // previous thread is still ending, this happens when it has ended.
    // "Parar": no restart, ControlaProcesso(0) (also cancels a waiting
    // start). Throws what the thread's construction throws otherwise
    // (db::DatabaseError, ...).
    void btnInicioClick();
    // 1: to Running, starting the current thread if it was never started; 0: to Stopped,
    // disconnecting and stopping the current thread.
    void ControlaProcesso(int Iniciar);
    // The end handler of `ended` (queued after its work ended).
    void ExecutarDepoisThread(TThreadLeitura& ended);
    // Stop, then start a new thread once the stopped one has ended (a
    // restart: a PLC out of reach then is tried again, not reported).
    void TimerThreadTimer();
    // The wait before a restart has passed (scheduleRestart).
    void restartDue();

    bool running() const { return running_; }
    // A start waits for the previous thread's end.
    bool startPending() const { return startPending_; }
    // A thread that ended by itself is to be started again (restartDue).
    bool restartPending() const { return restartPending_; }
    // Restarts tried since the line last ran steadily.
    int restartAttempts() const { return restarts_.failures(); }

    static constexpr std::chrono::milliseconds kFirstRestartWait{1000};
    static constexpr std::chrono::milliseconds kLongestRestartWait{60000};
    // A thread that ran this long before it ended starts the wait afresh.
    static constexpr std::chrono::milliseconds kSteadyRun{60000};

private:
    QString currentSupplier() const;
    // The previous thread has not ended yet (its end handler has not run).
    bool previousThreadEnding() const;
    // Builds and starts a new thread; `restart`: the station's own restart
    // (periodic or after a thread ended by itself), not the operator's start.
    void startThread(bool restart = false);
    // The current thread ended by itself: start again after the back-off.
    void restartLater();

    ReadingThreads& threads_;
    StationFlags& flags_;
    LineControlView& view_;
    bool running_ = false;
    bool startPending_ = false;
    bool startPendingIsRestart_ = false;  // the pending start is a restart of the station's
    bool restartPress_ = false;           // the periodic restart is pressing the start button
    bool restartPending_ = false;
    Backoff restarts_{kFirstRestartWait, kLongestRestartWait};
    Backoff::Clock::time_point startedAt_{};
};

}  // namespace capture
