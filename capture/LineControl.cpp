#include "capture/LineControl.h"

#include "capture/EventLog.h"
#include "equipment/PeripheralSetup.h"

#include <QDebug>

namespace capture {

LineControl::LineControl(ReadingThreads& threads, StationFlags& flags, LineControlView& view)
    : threads_(threads), flags_(flags), view_(view) {}

QString LineControl::currentSupplier() const {
    if (auto* t = threads_.current()) return t->vEsteira();
    return view_.fornecedorDaLinha();
}

bool LineControl::previousThreadEnding() const {
    const TThreadLeitura* t = threads_.current();
    return t && t->Started();
}

void LineControl::btnInicioClick() {
    if (!running_) {
        if (restartPending_) {
            // The operator does not wait for the restart.
            restartPending_ = false;
            view_.cancelRestart();
        }
        if (startPending_) return;  // already asked for
        if (previousThreadEnding()) {
            // Its end handler starts the new thread.
            startPending_ = true;
            startPendingIsRestart_ = restartPress_;
            return;
        }
        startThread(restartPress_);
    } else {
        flags_.setReiniciaThread(false);
        ControlaProcesso(0);
    }
}

void LineControl::startThread(bool restart) {
    startPending_ = false;
    startPendingIsRestart_ = false;
    // The operator's start begins a new count of restarts.
    if (!restart) restarts_.recovered(Backoff::Clock::now());
    view_.clearMonitoringLog();
    try {
        threads_.create(ThreadStart{.restart = restart, .retry = restart && restarts_.active()});
    } catch (const equipment::SetupAbandoned&) {
        // The set-up has shown its warning; the start is abandoned
        // without further message.
        return;
    } catch (const std::exception& e) {
        if (!restart) throw;
        // The station's own restart found the line's set-up failing (the
        // database out of reach, ...): it is tried again later.
        const QString text =
            QStringLiteral("Reinício da linha falhou: %1").arg(QString::fromUtf8(e.what()));
        qWarning().noquote() << text;
        view_.Monitoragem(text.simplified());
        restartLater();
        return;
    }
    ControlaProcesso(1);
}

void LineControl::ControlaProcesso(int Iniciar) {
    const bool asuan = supplierOf(currentSupplier()) == Supplier::Asuan;
    if (restartPending_) {
        restartPending_ = false;
        view_.cancelRestart();
    }
    if (Iniciar == 1) {
        running_ = true;
        startedAt_ = Backoff::Clock::now();
        flags_.setErroThread(false);
        // A thread that ends by itself is started again; the operator's stop
        // and a set-up that cannot be mended by trying again clear this.
        flags_.setReiniciaThread(true);
        view_.setProgressText(QStringLiteral("Aguardando a pesagem..."));
        view_.showRunning(true);
        if (asuan) view_.startRestartTimer();
        if (auto* t = threads_.current()) {
            t->LimparLeitura();
            t->utiliza_rendimento = view_.utilizaRendimento();
            t->idioma = 0;
            if (!t->Started()) t->Start();
        }
        return;
    }
    running_ = false;
    startPending_ = false;
    view_.setProgressText(QStringLiteral("Parado"));
    view_.showRunning(false);
    // The Aplipack and Torfresma sockets belong to the thread's device set-up:
    // its DesconectarThread closes them (and its final clean-up closes every
    // device), so stopping the timer is the only supplier step of the window.
    if (asuan) view_.stopRestartTimer();
    if (auto* t = threads_.current()) {
        // The thread is told first: from now on a failed read of its PLC is
        // the stop's doing, not an outage, and it announces itself ready no more.
        const bool ending = t->Terminated();
        if (!ending) t->Terminate();
        if (asuan) t->EscreveItemOPC(98, QStringLiteral("0"));
        if (!ending) t->DesconectarThread();
        view_.Monitoragem(monitor::finalizandoProcesso());
    }
}

void LineControl::ExecutarDepoisThread(TThreadLeitura& ended) {
    // A thread replaced by the periodic restart (or forgotten at close) ends
    // without touching the window: the new current thread owns the status.
    if (threads_.current() != &ended) return;
    view_.setProgressText(QStringLiteral("Parado"));
    if (startPending_) {
        // The stopped thread has ended: the start asked for meanwhile.
        startThread(startPendingIsRestart_);
        return;
    }
    // Stopped by the operator (or the window): it stays stopped.
    if (!running_) return;
    // It ended by itself while the line ran.
    if (flags_.vReiniciaThread()) {
        const auto now = Backoff::Clock::now();
        if (now - startedAt_ >= kSteadyRun) restarts_.recovered(now);
        ControlaProcesso(0);
        restartLater();
    } else {
        ControlaProcesso(0);
    }
}

void LineControl::restartLater() {
    restarts_.failed(Backoff::Clock::now());
    const std::chrono::milliseconds wait = restarts_.nextWait();
    restartPending_ = true;
    const QString seconds = QString::number(wait.count() / 1000.0, 'f', 0);
    view_.setProgressText(QStringLiteral("Parado - reiniciando em %1 s").arg(seconds));
    view_.Monitoragem(QStringLiteral("Reinício automático da linha em %1 s (tentativa %2)")
                          .arg(seconds)
                          .arg(restarts_.failures()));
    view_.scheduleRestart(wait);
}

void LineControl::restartDue() {
    if (!restartPending_ || running_) return;
    restartPending_ = false;
    if (previousThreadEnding()) {
        startPending_ = true;
        startPendingIsRestart_ = true;
        return;
    }
    startThread(true);
}

void LineControl::TimerThreadTimer() {
    btnInicioClick();
    restartPress_ = true;
    btnInicioClick();
    restartPress_ = false;
}

}  // namespace capture
