// LabelRun: the state of one label thread's run that its steps share (box
// number, validations, production entry, layout printing) and what a step may
// ask of the run: the plant's database session, a message to the operator, a
// line in the monitoring log, and the cancellation and slaughter-record steps
// layout printing calls. Owned by the label thread (TGeraEtiquetaTesteira);
// the steps are plain functions of it, so tests drive them without a thread.
//
// Threads: a run is used only by its label thread (or a test). showMessage
// keeps the message and, when a message window is set, returns once the
// operator has closed it (the label thread's window hand-off also returns
// when the job is cancelled).
#pragma once

#include "labels/TEtiqueta.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace db {
class Session;
}

namespace labels {

struct LabelRun {
    TEtiqueta etiqueta;             // the thread's own copy of the record
    bool validouEtq = false;        // the current label passed its validations
    bool etiquetaImpressa = false;  // the last layout print succeeded
    // Why the last print did not reach its printer, naming it (PrinterFailure.h);
    // empty when it did, or when the failure was not the printer's.
    QString printFailure;
    bool Impressaodll = false;      // the record layout being rendered has a unicode field
    QString dataBaseNameThread;     // alias of the thread's statements ("data_base")
    std::int32_t quantidadeEtiquetasInternas = 0;  // internal-label count taken by CriarEtq

    // The session every statement of the run uses; never null during a run.
    std::shared_ptr<db::Session> session;

    // Shows a message in the standard message window with the error sound
    // and waits until it is closed (ExibirMensagemSincronizada). Null in
    // tests that only collect messages through `messages`.
    std::function<void(const QString& texto, int tamanhoFonte)> showMessageWindow;

    // Every message shown during the run, in order (also when showMessageWindow is null).
    std::vector<QString> messages;

    // Steps of the run that layout printing calls: CancelarLoteEntrada with
    // its motive (errors reach the caller) and MarcarImpressaoAbate. Set by
    // the label thread; layout printing refuses to go on without them when it
    // needs them.
    std::function<void(const QString& motivo)> cancelarLoteEntrada;
    std::function<void()> marcarImpressaoAbate;
    // Runs just before a label of the run goes to its printer (port or
    // spooler); an error from it stops that print before anything is sent.
    // Null: nothing.
    std::function<void()> beforeSend;
    // Writes a line to the station's monitoring log (failures the operator is
    // not shown, such as a check whose statement failed). Null: nowhere.
    std::function<void(const QString& texto)> writeMonitoringLine;

    // The labels layout printing sent to the printer since the label job last
    // reported them (LastPrintedLabels): the text as sent, and the printer's
    // resolution when known (0 otherwise).
    struct SentLabel {
        QByteArray zpl;
        int dpi = 0;
    };
    std::vector<SentLabel> labelsSent;

    // The stock-account row this run's reprocessing wrote for the reprocessed
    // entry; what a cancellation removes. Null when none was written.
    db::Value idContaCorrenteReprocessamento;

    void showMessage(const QString& texto, int tamanhoFonte) {
        messages.push_back(texto);
        if (showMessageWindow) showMessageWindow(texto, tamanhoFonte);
    }
    void logMonitoring(const QString& texto) {
        if (writeMonitoringLine) writeMonitoringLine(texto);
    }
};

}  // namespace labels
