// LineControl: the station window's start and stop of its line, as a plain
// class the window and the tests share: the start button (btnInicioClick),
// ControlaProcesso, the reading thread's end handler (ExecutarDepoisThread)
// and the periodic restart of "Asuan" lines (TimerThreadTimer).
//
// It drives the window's ReadingThreads and the shared StationFlags, and
// shows its state through a LineControlView (captions, colours, selectors,
// timer, progress text, log). Window's thread only.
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
    // device set-up has shown its message: nothing more happens); "Parar":
    // no restart, ControlaProcesso(0). Throws what the thread's construction
    // throws otherwise (db::DatabaseError, ...).
    void btnInicioClick();
    // 1: to Running, starting the current thread if it was never started; 0: to Stopped,
    // disconnecting and stopping the current thread.
    void ControlaProcesso(int Iniciar);
    // The end handler of `ended` (queued after its work ended).
    void ExecutarDepoisThread(TThreadLeitura& ended);
    // Stop, then start a new thread.
    void TimerThreadTimer();

    bool running() const { return running_; }

private:
    QString fornecedorAtual() const;

    ReadingThreads& threads_;
    StationFlags& flags_;
    LineControlView& view_;
    bool running_ = false;
};

}  // namespace capture
