/*
 * Reprints a pending box's label from its kept record and settles the pending row by the outcome.
 * print holds the entry's claim, checks the row is still pending, rebuilds the label record from
 * its text, points it at the station's current printer port and runs a label job, waiting for it
 * to end. The job's messages go to the monitor, and the row is marked taken or failed with a
 * reason. labelFailureReason turns a run that did not print into that reason.
 */
#include "capture/PendingLabelPrinter.h"

#include "capture/PendingLabels.h"
#include "database/Database.h"
#include "database/QueryHelpers.h"
#include "equipment/PeripheralParameters.h"
#include "labels/LabelRecordText.h"
#include "labels/TGeraEtiquetaTesteira.h"

#include <system_error>

namespace capture {

using db::col;
using db::num;
using db::txt;

QString labelFailureReason(const labels::LabelRun& run) {
    if (!run.printFailure.isEmpty()) return run.printFailure;
    // Walks the messages from the last one back and skips those that are blank once whitespace is
    // collapsed, so a trailing empty line does not hide the real message.
    for (auto m = run.messages.rbegin(); m != run.messages.rend(); ++m) {
        const QString text = m->simplified();
        if (!text.isEmpty()) return text;
    }
    return QStringLiteral("etiqueta não impressa");
}

PendingLabelPrinter::PendingLabelPrinter(db::Database& database,
                                         std::function<void(const QString&)> monitor)
    : database_(database), monitor_(std::move(monitor)) {}

void PendingLabelPrinter::monitor(const QString& text) const {
    if (monitor_) monitor_(text);
}

QString PendingLabelPrinter::stationPrinterPort(const QString& estacao, double codigoEmpresa) {
    const db::RowValues station =
        db::firstRow(database_, QString::fromUtf8(equipment::kQ_ParametrosProducao),
                     {{"NOME_ESTACAO", txt(estacao)}, {"CODIGO_EMPRESA", num(codigoEmpresa)}});
    return col(station, "PORTA_IMPRESSORA_1").toText().trimmed();
}

PendingPrint PendingLabelPrinter::print(double idLoteEntrada, std::stop_token stop) {
    const QString entry = QString::number(idLoteEntrada, 'f', 0);
    // The claim is held for the whole call, so a second print of the same entry in the process
    // returns Busy instead of sending the label twice.
    PendingLabelClaim claim(idLoteEntrada);
    if (!claim.held()) return {PendingPrint::Outcome::Busy, {}};
    PendingLabels store(database_);
    // Each early return here leaves the row untouched.
    if (store.takenEarlier(idLoteEntrada)) return {PendingPrint::Outcome::NotPending, {}};
    const std::optional<PendingLabel> pending = store.find(idLoteEntrada);
    if (!pending) return {PendingPrint::Outcome::NotPending, {}};

    labels::TEtiqueta record;
    try {
        record = labels::labelRecordFromText(pending->etiqueta);
    } catch (const labels::LabelRecordTextError& e) {
        const QString reason =
            QStringLiteral("registro da etiqueta ilegível: %1").arg(QString::fromUtf8(e.what()));
        store.failed(idLoteEntrada, reason);
        return {PendingPrint::Outcome::Failed, reason};
    }
    // A record with no layout and no box number counts as absent, even when the text parsed.
    if (record.idLayoutImpressao == 0 && record.numeroCaixa.isEmpty()) {
        const QString reason = QStringLiteral("registro da etiqueta ausente");
        store.failed(idLoteEntrada, reason);
        return {PendingPrint::Outcome::Failed, reason};
    }
    // A null company code becomes 0 for the lookup of the station's parameters.
    const double company = record.codigoEmpresa.isNull() ? 0 : record.codigoEmpresa.toFloat();
    const QString port = stationPrinterPort(pending->estacao, company);
    // An empty port keeps the port stored in the record.
    if (!port.isEmpty()) record.portaImpressora = port;

    labels::LabelThreadLink link;
    link.session = database_.session();
    link.writeMonitoringLine = monitor_;
    // The row is marked as sending just before the job sends, on a fresh PendingLabels over the
    // same database.
    link.beforeSend = [this, idLoteEntrada] { PendingLabels(database_).sending(idLoteEntrada); };
    monitor(QStringLiteral("Etiqueta pendente da caixa %1 (entrada %2): imprimindo")
                .arg(pending->numeroCaixa, entry));
    std::shared_ptr<labels::TGeraEtiquetaTesteira> job;
    try {
        job = labels::TGeraEtiquetaTesteira::CriarEtq(record, false, std::move(link));
    } catch (const std::system_error& e) {
        const QString reason =
            QStringLiteral("a impressão não pôde começar: %1").arg(QString::fromUtf8(e.what()));
        store.failed(idLoteEntrada, reason);
        return {PendingPrint::Outcome::Failed, reason};
    }
    // On a stop request the job is cancelled, then awaited with no stop token, so the result read
    // below is final.
    if (!job->waitUntilFinished(stop)) {
        job->cancel();
        job->waitUntilFinished();
    }
    const labels::LabelRun& r = job->result();
    for (const QString& m : r.messages) monitor(m);
    // Both flags must be set. A validated label that did not print still counts as failed.
    if (r.validouEtq && r.etiquetaImpressa) {
        store.taken(idLoteEntrada);
        monitor(QStringLiteral("Etiqueta pendente da caixa %1 (entrada %2): impressa")
                    .arg(pending->numeroCaixa, entry));
        return {PendingPrint::Outcome::Printed, {}};
    }
    const QString reason = labelFailureReason(r);
    store.failed(idLoteEntrada, reason);
    monitor(QStringLiteral("Etiqueta pendente da caixa %1 (entrada %2) não impressa: %3")
                .arg(pending->numeroCaixa, entry, reason));
    return {PendingPrint::Outcome::Failed, reason};
}

}  // namespace capture
