#include "capture/BoxLabelJobs.h"

#include "capture/EtiquetaCaixa.h"
#include "capture/EventLog.h"
#include "capture/PendingLabelPrinter.h"
#include "capture/PendingLabels.h"
#include "capture/StationWindowLink.h"
#include "database/QueryHelpers.h"
#include "database/Database.h"
#include "database/DatabaseError.h"
#include "labels/TGeraEtiquetaTesteira.h"

#include <QCoreApplication>

namespace capture {

using db::num;

BoxLabelJobs::BoxLabelJobs(const StationServices& station, std::stop_token stop)
    : station_(station), janela_(station.deviceOwner), stop_(std::move(stop)) {}

std::shared_ptr<labels::TGeraEtiquetaTesteira> BoxLabelJobs::run(const labels::TEtiqueta& etq,
                                                                 double pendingEntry) {
    labels::LabelThreadLink link;
    link.session = station_.database.session();
    if (pendingEntry > 0)
        link.beforeSend = [&database = station_.database, pendingEntry] {
            PendingLabels(database).sending(pendingEntry);
        };
    link.janela = janela_;
    auto& log = station_.log;
    link.writeMonitoringLine = [&log](const QString& texto) { log.Monitoragem(texto); };
    // The operator sees the label's message, but the line does not wait for
    // the click: the job runs this on the window's thread, where it only
    // queues the message window, so the box is answered at once (a label that
    // could not print is ERROR_9992). While one message of the line is open the
    // next ones go to the monitoring log only, so a printer that stays down
    // does not pile windows up.
    QObject* context = janela_ ? janela_ : QCoreApplication::instance();
    link.showMessageWindow = [&window = station_.window, context, open = labelMessageOpen_](
                              const QString& texto, int tamanhoFonte) {
        if (open->exchange(true)) return;
        QMetaObject::invokeMethod(
            context,
            [&window, open, texto, tamanhoFonte] {
                window.ExibirMensagemSincronizada(texto, tamanhoFonte);
                *open = false;
            },
            Qt::QueuedConnection);
    };
    std::shared_ptr<labels::TGeraEtiquetaTesteira> job;
    station_.log.Monitoragem(monitor::inicioCriarEtq());
    try {
        job = labels::TGeraEtiquetaTesteira::CriarEtq(etq, false, std::move(link));
    } catch (const std::exception& e) {
        station_.log.Monitoragem(QStringLiteral("Etiqueta da caixa %1 não entregue: %2")
                                     .arg(etq.numeroCaixa, QString::fromUtf8(e.what())));
    }
    station_.log.Monitoragem(monitor::fimCriarEtq());
    if (!job) return job;
    // Woken by the job's end, or by the line's stop: the job is then asked
    // to end after its current label, which does not wait for the window.
    if (!job->waitUntilFinished(stop_)) {
        job->cancel();
        job->waitUntilFinished();
    }
    return job;
}

bool BoxLabelJobs::printBoxLabel(const LineContext& line, BoxState& box) {
    auto& database = station_.database;
    labels::TEtiqueta etq;
    if (box.etiqueta) {
        etq = *box.etiqueta;  // the record kept with the box's pending label
    } else {
        const LabelContext labelContext = readLabelContext(database, line, box);
        etq = acceptedBoxLabel(box, line, labelContext, DefinirLayout(database, box, labelContext));
    }
    const auto job = run(etq, box.etiqueta ? box.vIdLoteEntrada : 0);
    bool printed = false;
    if (job) {
        const labels::LabelRun& r = job->result();
        printed = r.validouEtq && r.etiquetaImpressa;
        for (const QString& m : r.messages) station_.log.Monitoragem(m);
        if (!printed) box.motivoEtiqueta = labelFailureReason(r);
    } else {
        box.motivoEtiqueta = QStringLiteral("a impressão não pôde começar");
    }
    const QString entry = QString::number(box.vIdLoteEntrada, 'f', 0);
    if (!printed) {
        station_.log.Monitoragem(
            QStringLiteral("Etiqueta da caixa %1 (entrada %2) não impressa: %3")
                .arg(box.numeroCaixa, entry, box.motivoEtiqueta));
    }
    if (!box.etiqueta) return printed;  // no pending row was written for it
    PendingLabels pending(database);
    if (printed) {
        try {
            pending.taken(box.vIdLoteEntrada);
        } catch (const db::DatabaseError& e) {
            // The label is out: the box is done. Its row goes once the
            // database takes writes again (this process never prints it again).
            station_.log.Monitoragem(
                QStringLiteral("Etiqueta da caixa %1 (entrada %2) impressa; registro pendente "
                               "não apagado: %3")
                    .arg(box.numeroCaixa, entry, QString::fromUtf8(e.what())));
        }
    } else {
        pending.failed(box.vIdLoteEntrada, box.motivoEtiqueta);
    }
    return printed;
}

bool BoxLabelJobs::printErrorLabel(const LineContext& line, const BoxState& box, int quantidade,
                                   const QString& numeroCaixa, double idioma) {
    try {
        auto& database = station_.database;
        const double lineId = box.vLinhaProducao != 0 ? box.vLinhaProducao : line.windowLine;
        const RowValues l = firstRow(database,
                                     QStringLiteral("SELECT id_layout_pre_etq_erro FROM"
                                                    " zenir_pcp.linha_producao"
                                                    " WHERE id_linha_producao = :linha"),
                                     {{"linha", num(lineId)}});
        const LabelContext labelContext = readLabelContext(database, line, box);
        const auto job =
            run(errorLabel(line, labelContext, col(l, "id_layout_pre_etq_erro").toFloat(),
                           quantidade, numeroCaixa, idioma));
        if (!job) return false;
        const labels::LabelRun& r = job->result();
        for (const QString& m : r.messages) station_.log.Monitoragem(m);
        if (!r.etiquetaImpressa)
            station_.log.Monitoragem(
                QStringLiteral("Etiqueta de erro %1 não impressa").arg(numeroCaixa));
        return r.etiquetaImpressa;
    } catch (const std::exception& e) {
        station_.log.Monitoragem(QStringLiteral("Etiqueta de erro %1 não impressa: %2")
                                     .arg(numeroCaixa, QString::fromUtf8(e.what())));
        return false;
    }
}

}  // namespace capture
