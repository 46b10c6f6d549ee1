#include "capture/BoxLabelJobs.h"

#include "capture/EtiquetaCaixa.h"
#include "capture/EventLog.h"
#include "capture/StationWindowLink.h"
#include "database/QueryHelpers.h"
#include "database/Database.h"
#include "labels/TGeraEtiquetaTesteira.h"

#include <QCoreApplication>

namespace capture {

using db::num;

BoxLabelJobs::BoxLabelJobs(const StationServices& station, std::stop_token stop)
    : station_(station), janela_(station.deviceOwner), stop_(std::move(stop)) {}

std::shared_ptr<labels::TGeraEtiquetaTesteira> BoxLabelJobs::run(const labels::TEtiqueta& etq) {
    labels::LabelThreadLink link;
    link.session = station_.database.session();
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

bool BoxLabelJobs::printBoxLabel(const LineContext& line, const BoxState& box) {
    auto& database = station_.database;
    const LabelContext labelContext = readLabelContext(database, line, box);
    const labels::TEtiqueta etq =
        acceptedBoxLabel(box, line, labelContext, DefinirLayout(database, box, labelContext));
    const auto job = run(etq);
    bool printed = false;
    if (job) {
        const labels::LabelRun& r = job->result();
        printed = r.validouEtq && r.etiquetaImpressa;
        for (const QString& m : r.messages) station_.log.Monitoragem(m);
    }
    if (!printed) {
        station_.log.Monitoragem(
            QStringLiteral("Etiqueta da caixa %1 (entrada %2) não impressa")
                .arg(box.numeroCaixa, QString::number(box.vIdLoteEntrada, 'f', 0)));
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
