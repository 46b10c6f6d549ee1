// TGeraEtiquetaTesteira: one label job. CriarEtq copies the label record and
// starts a thread that, for each label of the batch, draws the box number,
// validates the label, registers the production entry and its companion rows,
// prints the primary and secondary layouts, records a second copy and updates
// the caller's views; then raises processoTerminado.
//
// Threads: the job runs on a thread of its own. The caller's views and the
// operator's messages are handed to the window's thread (LabelThreadLink::
// janela) and waited for; every such wait, the wait for the port lock and the
// pause after a good label end early when the job is cancelled, so cancelling
// never waits for the operator. A cancelled job finishes the label it is on
// (a label's database work is never cut in half) and produces no more.
//
// Ownership: CriarEtq returns a shared handle. The job keeps itself alive
// until its run has ended, so a creator may drop the handle at any time; the
// outputs stay readable through the handle after processoTerminado. The
// window context (janela) must outlive the job or the job must be cancelled
// and waited for before the context is destroyed (cancelAll and
// waitForAll do this for every job of the process).
#pragma once

#include "labels/LabelRun.h"
#include "labels/TEtiqueta.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace db {
class Session;
}

namespace labels {

// What a label job reaches of its creator.
struct LabelThreadLink {
    // The session every statement of the job runs on (required).
    std::shared_ptr<db::Session> session;
    // An object living on the window's thread: the views and the messages run
    // there. Null: they run on the job's own thread (no window).
    QObject* janela = nullptr;
    // Shows the standard message window with the error sound and returns when
    // the operator closed it; runs on the window's thread. Null: messages are
    // only kept in the run.
    std::function<void(const QString& texto, int tamanhoFonte)> showMessageWindow;
    // A line in the station's monitoring log; any thread. Null: none.
    std::function<void(const QString& texto)> writeMonitoringLine;
    // Runs on the job's thread just before a label goes to its printer
    // (LabelRun::beforeSend). Null: nothing.
    std::function<void()> beforeSend;
};

class TGeraEtiquetaTesteira : public std::enable_shared_from_this<TGeraEtiquetaTesteira> {
public:
    // Copies `etq` and starts the job at once. etqInterna: one run prints one
    // internal label stating the count (qtdEtiquetas). Throws
    // std::invalid_argument without a session and std::system_error when no
    // thread can be started (the hand-over failed; nothing ran).
    static std::shared_ptr<TGeraEtiquetaTesteira> CriarEtq(const TEtiqueta& etq, bool etqInterna,
                                                           LabelThreadLink link);

    ~TGeraEtiquetaTesteira();
    TGeraEtiquetaTesteira(const TGeraEtiquetaTesteira&) = delete;
    TGeraEtiquetaTesteira& operator=(const TGeraEtiquetaTesteira&) = delete;

    // True once the run has ended, whichever way.
    bool processoTerminado() const;
    // Waits for the end of the run. The stop-token form returns false when
    // `stop` came first (the job goes on; cancel it to end it); the timed form
    // false when the time ran out.
    void waitUntilFinished() const;
    bool waitUntilFinished(std::stop_token stop) const;
    bool waitUntilFinished(std::chrono::milliseconds timeout) const;
    // Asks the job to end after its current label and releases its waits on
    // the window, the port lock and the operator. Any thread.
    void cancel();

    // The run's outputs (validouEtq, etiquetaImpressa, etiqueta.retornoValidacaoTesteira,
    // etiqueta.idLoteEntradaGerado, etiqueta.numeroCaixa, the messages shown).
    // REQUIRES: processoTerminado().
    const LabelRun& result() const { return run_; }
    // The internal-label count the job was created with; any time (the run
    // never changes it).
    std::int32_t quantidadeEtiquetasInternas() const { return run_.quantidadeEtiquetasInternas; }

    // Every job of the process: cancel them, and wait until none runs
    // (false when the time ran out).
    static void cancelAll();
    static bool waitForAll(std::chrono::milliseconds timeout);

private:
    TGeraEtiquetaTesteira(const TEtiqueta& etq, bool etqInterna, LabelThreadLink link);

    void Execute();
    void runLabels();
    // One label of the batch; false when the run must stop.
    bool runLabel(int numero);
    void onWindow(std::function<void()> work);
    void refreshViews();
    void reportSentLabels();
    void pause(std::chrono::milliseconds d);

    LabelRun run_;  // written only by the job's thread until processoTerminado
    const LabelThreadLink link_;
    const QPointer<QObject> janela_;
    std::stop_source stop_;

    mutable std::mutex mutex_;
    mutable std::condition_variable_any finished_;
    bool FprocessoTerminado = false;  // guarded by mutex_

    std::thread thread_;
};

}  // namespace labels
