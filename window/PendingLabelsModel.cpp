/*
 * Loads this station's pending labels from capture::PendingLabels, for one line or for all of
 * them. Each label is flagged as waiting for the operator when it is older than pendingLabelMaxAge
 * by the server's clock or when its print was interrupted. The rows feed the table's cells, the
 * cancellation motives and cancel. reprint goes through PendingLabelPrinter and turns its outcome
 * into the operator's message. Row indexes must be below count(), or at() throws.
 */
#include "window/PendingLabelsModel.h"

#include "capture/PendingLabelPrinter.h"

#include <stdexcept>

PendingLabelsModel::PendingLabelsModel(db::Database& database, QString estacao)
    : database_(database), estacao_(std::move(estacao)) {}

void PendingLabelsModel::refresh() {
    capture::PendingLabels store(database_);
    // The server's clock, so a label's age does not depend on the station's clock.
    const QDateTime now = store.serverTime();
    const qint64 maxAge = std::chrono::seconds(capture::pendingLabelMaxAge()).count();
    std::vector<Row> rows;
    for (capture::PendingLabel& l :
         store.ofStation(estacao_, line_ != 0 ? std::optional<double>(line_) : std::nullopt)) {
        // A label with no valid creation time is never counted as old.
        const bool old = l.dataCriacao.isValid() && l.dataCriacao.secsTo(now) > maxAge;
        const bool waits = old || l.interrupted();
        rows.push_back({std::move(l), waits});
    }
    // Built in a local vector first, so when the read throws, rows_ keeps the rows read before.
    rows_ = std::move(rows);
}

QString PendingLabelsModel::caption() const {
    return QStringLiteral("Etiquetas pendentes (%1)").arg(count());
}

QStringList PendingLabelsModel::headers() {
    return {QStringLiteral("Caixa"), QStringLiteral("Registrada"), QStringLiteral("Tentativas"),
            QStringLiteral("Situação")};
}

const PendingLabelsModel::Row& PendingLabelsModel::at(int row) const {
    if (row < 0 || row >= count())
        throw std::out_of_range("pending label row " + std::to_string(row) + " of " +
                                std::to_string(count()));
    return rows_[static_cast<size_t>(row)];
}

QStringList PendingLabelsModel::cells(int row) const {
    const Row& r = at(row);
    QString situacao;
    if (r.label.motivo.isEmpty())
        situacao = QStringLiteral("Aguardando impressão");
    else
        situacao = r.label.motivo;
    if (r.waitsForOperator) situacao += QStringLiteral(" (aguarda o operador)");
    return {r.label.numeroCaixa,
            r.label.dataCriacao.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")),
            QString::number(r.label.tentativas), situacao};
}

QString PendingLabelsModel::reprint(int row) {
    return reprint(database_, at(row).label);
}

QString PendingLabelsModel::reprint(db::Database& database, const capture::PendingLabel& label) {
    capture::PendingLabelPrinter printer(database, nullptr);
    const capture::PendingPrint result = printer.print(label.idLoteEntrada);
    switch (result.outcome) {
        case capture::PendingPrint::Outcome::Printed:
        // NotPending: the label is no longer waiting, so the operator is told that it was printed.
        case capture::PendingPrint::Outcome::NotPending:
            return QStringLiteral("Etiqueta da caixa %1 impressa.").arg(label.numeroCaixa);
        case capture::PendingPrint::Outcome::Busy:
            return QStringLiteral("Etiqueta da caixa %1 já está sendo impressa.")
                .arg(label.numeroCaixa);
        case capture::PendingPrint::Outcome::Failed:
            break;
    }
    // Reached only for Failed, and carries the printer's reason.
    return QStringLiteral("Etiqueta da caixa %1 não impressa: %2")
        .arg(label.numeroCaixa, result.reason);
}

QStringList PendingLabelsModel::cancellationMotives(int row) const {
    const Row& r = at(row);
    const QString why =
        r.label.motivo.isEmpty() ? QStringLiteral("etiqueta não impressa") : r.label.motivo;
    // The steps of a registered box's label that may fail it: its print (the
    // usual one, first), its layout's data and its rendering. The print's
    // motive is fixed, the other two carry what failed. (01, 05 and 06 name
    // steps of a label that registers its own entry, which a box of the line
    // never does.)
    return {QStringLiteral("04-Falha na impressão"), QStringLiteral("02-") + why,
            QStringLiteral("03-") + why};
}

bool PendingLabelsModel::cancel(int row, const QString& motivo) {
    // A copy, because the refresh below replaces rows_.
    const capture::PendingLabel label = at(row).label;
    // Only a motive offered for this row is accepted, compared as exact text.
    if (!cancellationMotives(row).contains(motivo))
        throw std::invalid_argument(
            "cancelling box " + label.numeroCaixa.toStdString() +
            ": not one of its cancellation motives: " + motivo.toStdString());
    // On false nothing was cancelled and rows_ is left unchanged.
    if (!capture::PendingLabels(database_).cancelBox(label, motivo)) return false;
    refresh();
    return true;
}
