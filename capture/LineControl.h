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
#pragma once

#include "capture/ReadingThreads.h"

#include <QString>
#include <QVariant>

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
    virtual void Monitoragem(const QString& message) = 0;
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
    // Stop, then start a new thread once the stopped one has ended.
    void TimerThreadTimer();

    bool running() const { return running_; }
    // A start waits for the previous thread's end.
    bool startPending() const { return startPending_; }

private:
    QString fornecedorAtual() const;
    // The previous thread has not ended yet (its end handler has not run).
    bool previousThreadEnding() const;
    void iniciar();

    ReadingThreads& threads_;
    StationFlags& flags_;
    LineControlView& view_;
    bool running_ = false;
    bool startPending_ = false;
};

}  // namespace capture
