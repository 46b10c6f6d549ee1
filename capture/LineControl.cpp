#include "capture/LineControl.h"

#include "capture/EventLog.h"
#include "equipment/PeripheralSetup.h"

namespace capture {

LineControl::LineControl(ReadingThreads& threads, StationFlags& flags, LineControlView& view)
    : threads_(threads), flags_(flags), view_(view) {}

QString LineControl::fornecedorAtual() const {
    if (auto* t = threads_.current()) return t->vEsteira();
    return view_.fornecedorDaLinha();
}

bool LineControl::previousThreadEnding() const {
    const TThreadLeitura* t = threads_.current();
    return t && t->Started();
}

void LineControl::btnInicioClick() {
    if (!running_) {
        if (startPending_) return;  // already asked for
        if (previousThreadEnding()) {
            // Its end handler starts the new thread.
            startPending_ = true;
            return;
        }
        iniciar();
    } else {
        flags_.setReiniciaThread(false);
        ControlaProcesso(0);
    }
}

void LineControl::iniciar() {
    startPending_ = false;
    try {
        threads_.create();
    } catch (const equipment::SetupAbandoned&) {
        // The set-up has shown its warning; the start is abandoned
        // without further message.
        return;
    }
    ControlaProcesso(1);
}

void LineControl::ControlaProcesso(int Iniciar) {
    const bool asuan = supplierOf(fornecedorAtual()) == Supplier::Asuan;
    if (Iniciar == 1) {
        running_ = true;
        flags_.setErroThread(false);
        flags_.setReiniciaThread(flags_.cbReiniciaThreadChecked());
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
    if (startPending_ && !flags_.vErroThread()) {
        // The stopped thread has ended: the start asked for meanwhile.
        iniciar();
        return;
    }
    startPending_ = false;
    if (flags_.vErroThread()) ControlaProcesso(0);
    if (flags_.vReiniciaThread() && ended.Terminated()) ControlaProcesso(1);
}

void LineControl::TimerThreadTimer() {
    btnInicioClick();
    btnInicioClick();
}

}  // namespace capture
