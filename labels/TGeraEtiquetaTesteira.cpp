/*
 * Runs a label job on a thread of its own. CriarEtq copies the record into run_, registers the job
 * in a process-wide registry and starts a thread that calls Execute. Execute takes the printer
 * port lock unless the job spools, then runs runLabels, which calls runLabel once per label of the
 * batch. Each label's view updates and messages are handed to the window thread through onWindow.
 * When the run ends, Execute raises FprocessoTerminado under mutex_ and wakes the waiters, and the
 * thread lowers the registry's running count, which waitForAll waits on.
 */
#include "labels/TGeraEtiquetaTesteira.h"

#include "labels/BoxNumber.h"
#include "labels/CancelarLoteEntrada.h"
#include "labels/ImprimirLayout.h"
#include "labels/LastPrintedLabels.h"
#include "labels/LoteEntrada.h"
#include "labels/MarcarImpressaoAbate.h"
#include "labels/PortLock.h"
#include "labels/SegundaVia.h"
#include "labels/ValidarEtiqueta.h"
#include "labels/WindowThreadCall.h"

#include "database/Session.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

namespace labels {

namespace {

// Every job of the process, for cancelAll and waitForAll.
struct Registry {
    std::mutex mutex;
    std::condition_variable_any idle;
    // Weak pointers, so the registry never keeps a job alive; expired entries are pruned on each
    // CriarEtq.
    std::vector<std::weak_ptr<TGeraEtiquetaTesteira>> jobs;  // guarded by mutex
    // Counts started threads that have not finished, not live objects: a job whose handles were
    // all dropped still counts until its thread decrements this.
    int running = 0;                                         // guarded by mutex
};

// A function-local static, built on first use with thread-safe initialisation.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

TGeraEtiquetaTesteira::TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna,
                                             LabelThreadLink link)
    : link_(std::move(link)), janela_(link_.janela) {
    run_.etiqueta = etq;
    TEtiqueta& e = run_.etiqueta;
    // For an internal label the requested count moves into quantidadeEtiquetasInternas and one
    // label is printed: qtdEtiquetas 5 gives one run printing one label that states 5. Otherwise
    // the internal-only fields are cleared, so a reused record cannot carry them in.
    if (etqInterna) {
        e.etiquetaInterna = true;
        run_.quantidadeEtiquetasInternas = e.qtdEtiquetas;
        e.qtdEtiquetas = 1;
    } else {
        e.parametrosAdicionais.clear();
        e.atualizarQuantidadeEtiquetasInternasImpressas = false;
        e.etiquetaInterna = false;
    }
    const QString alias = e.dataBaseName.trimmed();
    // The alias is trimmed first, so a name of only spaces also falls back to "data_base".
    run_.dataBaseNameThread = alias.isEmpty() ? QStringLiteral("data_base") : alias;
    run_.session = link_.session;
    run_.writeMonitoringLine = link_.writeMonitoringLine;
    run_.beforeSend = link_.beforeSend;
    // Layout printing undoes the entry of a label that could not be printed
    // and marks the badge's slaughter records once the label is out.
    run_.cancelarLoteEntrada = [this](const QString& motivo) { CancelarLoteEntrada(run_, motivo); };
    run_.marcarImpressaoAbate = [this] { MarcarImpressaoAbate(run_, run_.etiqueta); };
    // The message callback is routed through onWindow, so it runs on the window thread and a
    // cancel releases the job from waiting on the operator.
    if (link_.showMessageWindow) {
        run_.showMessageWindow = [this](const QString& texto, int tamanhoFonte) {
            onWindow([show = link_.showMessageWindow, texto, tamanhoFonte] {
                show(texto, tamanhoFonte);
            });
        };
    }
}

std::shared_ptr<TGeraEtiquetaTesteira> TGeraEtiquetaTesteira::CriarEtq(const TEtiqueta& etq,
                                                                       bool etqInterna,
                                                                       LabelThreadLink link) {
    if (!link.session) throw std::invalid_argument("TGeraEtiquetaTesteira::CriarEtq: no session");
    // Built with new because the constructor is private and std::make_shared cannot reach it.
    std::shared_ptr<TGeraEtiquetaTesteira> job(
        new TGeraEtiquetaTesteira(etq, etqInterna, std::move(link)));
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        std::erase_if(r.jobs, [](const auto& w) { return w.expired(); });
        r.jobs.push_back(job);
        // Counted before the thread starts, so waitForAll cannot see zero between registration and
        // the thread's first step.
        ++r.running;
    }
    try {
        // The lambda holds a strong handle, so the job lives through Execute even after its
        // creator drops the returned pointer.
        job->thread_ = std::thread([self = job]() mutable {
            self->Execute();
            // Dropping the handle here may run the destructor on this very thread. After this line
            // only the registry is touched, never the job.
            self.reset();  // the job may end here, on its own thread
            Registry& reg = registry();
            {
                std::lock_guard lock(reg.mutex);
                --reg.running;
            }
            reg.idle.notify_all();
        });
    } catch (...) {
        {
            std::lock_guard lock(r.mutex);
            --r.running;
        }
        r.idle.notify_all();
        throw;
    }
    return job;
}

TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira() {
    // A job whose last handle was dropped on its own thread cannot join itself, so it detaches.
    // Anywhere else the thread has already released its handle and only the registry steps remain
    // to be joined.
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();  // the job released itself at the end of its run
    else
        thread_.join();  // the run has ended: only its last instructions remain
}

bool TGeraEtiquetaTesteira::processoTerminado() const {
    std::lock_guard lock(mutex_);
    return FprocessoTerminado;
}

void TGeraEtiquetaTesteira::waitUntilFinished() const {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return FprocessoTerminado; });
}

bool TGeraEtiquetaTesteira::waitUntilFinished(std::stop_token stop) const {
    std::unique_lock lock(mutex_);
    // Returns the predicate's value, so false means `stop` was requested before the run ended.
    return finished_.wait(lock, stop, [this] { return FprocessoTerminado; });
}

bool TGeraEtiquetaTesteira::waitUntilFinished(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return finished_.wait_for(lock, timeout, [this] { return FprocessoTerminado; });
}

void TGeraEtiquetaTesteira::cancel() {
    // Wakes every wait that uses this source's token: the port lock, the window hand-overs and the
    // pause.
    stop_.request_stop();
}

void TGeraEtiquetaTesteira::cancelAll() {
    Registry& r = registry();
    std::vector<std::shared_ptr<TGeraEtiquetaTesteira>> jobs;
    {
        std::lock_guard lock(r.mutex);
        // Strong pointers are gathered under the lock, and cancel is called after it is released.
        for (const auto& w : r.jobs)
            if (auto j = w.lock()) jobs.push_back(std::move(j));
    }
    for (const auto& j : jobs) j->cancel();
}

bool TGeraEtiquetaTesteira::waitForAll(std::chrono::milliseconds timeout) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    // Waits on the thread count, not on the list of jobs.
    return r.idle.wait_for(lock, timeout, [&] { return r.running == 0; });
}

void TGeraEtiquetaTesteira::onWindow(std::function<void()> work) {
    QObject* janela = janela_.data();
    // A window that was given but has been destroyed drops the work. With no window at all, janela
    // is null and the work runs on the job's thread.
    if (link_.janela && !janela) return;  // the window is gone
    runOnWindowThread(janela, std::move(work), stop_.get_token());
}

void TGeraEtiquetaTesteira::pause(std::chrono::milliseconds d) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // The condition variable is never notified and the predicate is always false, so this returns
    // after `d` or as soon as a stop is requested.
    cv.wait_for(lock, stop_.get_token(), d, [] { return false; });
}

void TGeraEtiquetaTesteira::Execute() {
    const bool usesPort = !run_.etiqueta.usaSpoolImpressora;
    bool holdsPort = false;
    // Cleared first, so a run that throws or never gets the port reports failure.
    run_.etiqueta.retornoValidacaoTesteira = false;
    try {
        // acquire returns false when the job was cancelled while waiting; then no label runs.
        if (usesPort) holdsPort = portLock().acquire(stop_.get_token());
        if (!usesPort || holdsPort) runLabels();
    } catch (const std::exception& ex) {
        run_.logMonitoring(QStringLiteral("Geração de etiqueta interrompida (caixa %1): %2")
                               .arg(run_.etiqueta.numeroCaixa, QString::fromStdString(ex.what())));
    } catch (...) {
        run_.logMonitoring(QStringLiteral("Geração de etiqueta interrompida (caixa %1)")
                               .arg(run_.etiqueta.numeroCaixa));
    }
    {
        std::lock_guard lock(mutex_);
        // Raised on every path, including after an exception. The port is released only after the
        // waiters have been woken.
        FprocessoTerminado = true;
    }
    finished_.notify_all();
    if (holdsPort) portLock().release();
}

void TGeraEtiquetaTesteira::runLabels() {
    TEtiqueta& e = run_.etiqueta;
    e.iteracaoEtiquetas = 0;
    // A count of zero or less is taken as 1.
    if (e.qtdEtiquetas <= 0) e.qtdEtiquetas = 1;
    const std::shared_ptr<LabelCallerViews> views = e.views;
    const int total = e.qtdEtiquetas;
    if (views) {
        onWindow([views, total] { views->iniciarStatus(total); });
        onWindow([views, total] { views->iniciarBarraProgresso(total); });
    }
    for (int n = 1; n <= total; ++n) {
        // Cancellation is checked only between labels, so a label in progress always completes.
        if (stop_.stop_requested()) break;
        if (!runLabel(n)) break;
    }
}

bool TGeraEtiquetaTesteira::runLabel(int numero) {
    TEtiqueta& e = run_.etiqueta;
    ++e.iteracaoEtiquetas;
    run_.etiquetaImpressa = false;
    // Every step below can clear validouEtq; it starts true for each label.
    run_.validouEtq = true;
    e.retornoValidacaoTesteira = true;

    // A new box number is drawn when none was given, and for every label after the first: with
    // "123" in a batch of 3, label 1 prints 123 and labels 2 and 3 draw their own. "ISENTO" in any
    // case is never replaced.
    if (e.numeroCaixa.toUpper() != QStringLiteral("ISENTO") &&
        (e.numeroCaixa.isEmpty() || numero > 1)) {
        // A label of an entry registered elsewhere shows that entry's box
        // number: drawing a new one would print a number the entry does not hold.
        const bool entryNamed = !e.geraLoteEntrada && !e.idLoteEntrada.isNull();
        const QString numeroCaixa =
            entryNamed && e.numeroCaixa.isEmpty() ? QString() : ObterNumeroCaixa(run_);
        if (numeroCaixa.isEmpty()) {
            run_.validouEtq = false;
            run_.showMessage(
                entryNamed && e.numeroCaixa.isEmpty()
                    ? QStringLiteral("Etiqueta sem número de caixa! A entrada %1 não informou o "
                                     "número da caixa.")
                          .arg(e.idLoteEntrada.toText())
                    : QStringLiteral("Não foi possível gerar o número da caixa! Etiqueta não "
                                     "gerada."),
                20);
        } else {
            e.numeroCaixa = numeroCaixa;
        }
    }

    if (run_.validouEtq && e.validaTesteira) {
        ValidarEtiqueta(run_);
        // For a raw-material return label, the remaining weight and count shrink whether or not
        // validation passed. A failed validation then ends the whole batch, while other failed
        // validations let the batch go on to the next label.
        if (e.etiquetaRetornoMateriaPrima) {
            e.pesoRetornoMateriaPrima -= static_cast<double>(e.pesoLiquido);
            e.qtdeEtiquetaRetorno -= 1;
            if (!run_.validouEtq) {
                e.retornoValidacaoTesteira = false;
                return false;
            }
        }
    }
    if (run_.validouEtq && e.geraLoteEntrada) {
        e.producao = 1;
        // A failure to register the entry ends the batch.
        if (!GerarLoteEntrada(run_)) {
            e.retornoValidacaoTesteira = false;
            return false;
        }
    }
    if (e.atualizaLoteAbate == 1 && !GravarLotesAbate(run_)) {
        e.retornoValidacaoTesteira = false;
        return false;
    }
    if (run_.validouEtq && e.atualizaPrateleira) EnderecarPrateleira(run_);

    if (run_.validouEtq && e.imprimeTesteira) {
        if (e.seta2ViaImpressa) markSecondCopy(run_);
        // The second-copy flag is set before printing. `&&` skips the secondary layout when the
        // primary fails, and the flag is cleared when either layout fails. reportSentLabels still
        // records whatever did go out.
        const bool printed = ImprimirLayout(run_, false) && ImprimirLayout(run_, true);
        if (!printed && e.seta2ViaImpressa) unmarkSecondCopy(run_);
        reportSentLabels();
    }
    e.retornoValidacaoTesteira = run_.validouEtq;

    refreshViews();

    if (run_.validouEtq) {
        // A validated label with nothing to print also gets the confirmation pause. A validated
        // label whose printing failed is reported as not done.
        if (run_.etiquetaImpressa || !e.imprimeTesteira) {
            if (const auto views = e.views) {
                onWindow([views] { views->mostrarConfirmacaoPesagem(); });
                pause(std::chrono::milliseconds(800));
                onWindow([views] { views->ocultarConfirmacaoPesagem(); });
            }
        } else {
            e.retornoValidacaoTesteira = run_.etiquetaImpressa;
        }
    } else {
        // A label that failed is never reported as done, whatever an earlier
        // label of the batch printed.
        e.retornoValidacaoTesteira = false;
    }
    // True even when this label failed validation or printing, so the batch continues with the
    // next label.
    return true;
}

// What went to the printer is the line's last label, also when a later
// layout of the label failed.
void TGeraEtiquetaTesteira::reportSentLabels() {
    const TEtiqueta& e = run_.etiqueta;
    for (const LabelRun::SentLabel& sent : run_.labelsSent)
        LastPrintedLabels::process().record(static_cast<std::int64_t>(e.idLinhaProducao),
                                            e.numeroCaixa, sent.zpl, sent.dpi);
    run_.labelsSent.clear();
}

void TGeraEtiquetaTesteira::refreshViews() {
    const auto views = run_.etiqueta.views;
    if (!views) return;
    const int iteracao = run_.etiqueta.iteracaoEtiquetas;
    const int total = run_.etiqueta.qtdEtiquetas;
    // Each hand-over waits for the window thread in turn, in this order.
    onWindow([views] { views->avancarBarraProgresso(); });
    onWindow([views, iteracao, total] { views->atualizarStatusImpressas(iteracao, total); });
    onWindow([views] { views->atualizarRastreabilidade(); });
    onWindow([views] { views->atualizarResumo(); });
    // Shared: an abandoned call may still run after this label has moved on.
    auto palletOk = std::make_shared<std::atomic<bool>>(true);
    onWindow([views, palletOk] { palletOk->store(views->atualizarBuscaPallet()); });
    // A call that was abandoned before it ran leaves true, so no message is shown.
    if (!palletOk->load())
        run_.showMessage(QStringLiteral("Problemas com a impressão da Etiqueta Pallet!"), 20);
    onWindow([views] { views->atualizarSaldoProducao(); });
}

}  // namespace labels
