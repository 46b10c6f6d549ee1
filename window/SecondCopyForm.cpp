/*
 * Keeps the Segunda via state: the active motives, the typed number, how many boxes matched it,
 * the single box and the station's printer port for its company. Every look-up goes through found,
 * which first clears the previous box. problem checks the rules in a fixed order, and label builds
 * the record only when problem is empty.
 */
#include "window/SecondCopyForm.h"

#include <stdexcept>

SecondCopyForm::SecondCopyForm(db::Database& database, QString nomeEstacao)
    : database_(database), nomeEstacao_(std::move(nomeEstacao)) {}

void SecondCopyForm::load() {
    motives_ = labels::secondCopyMotives(database_);
    // Reloading may change the list, so an old index could point at another motive.
    motive_ = -1;
}

void SecondCopyForm::setBoxNumber(const QString& numeroCaixa) {
    typed_ = numeroCaixa.trimmed();
    if (typed_.isEmpty()) {
        // An empty number clears the previous box without querying the database.
        found({});
        return;
    }
    found(labels::boxesNumbered(database_, typed_));
}

void SecondCopyForm::setEntry(const db::Value& idLoteEntrada) {
    std::optional<labels::SecondCopyBox> box = labels::boxOfEntry(database_, idLoteEntrada);
    // When the entry has no box, the entry id's text stands as the typed number, so problem
    // reports it as not found.
    typed_ = box ? box->numeroCaixa : idLoteEntrada.toText();
    std::vector<labels::SecondCopyBox> boxes;
    if (box) boxes.push_back(std::move(*box));
    found(std::move(boxes));
}

void SecondCopyForm::found(std::vector<labels::SecondCopyBox> boxes) {
    matches_ = static_cast<int>(boxes.size());
    box_.reset();
    printerPort_.clear();
    // Zero or several matches leave the box and port empty; only a unique box queries the printer
    // port.
    if (boxes.size() != 1) return;
    box_ = std::move(boxes.front());
    printerPort_ = labels::stationPrinterPort(database_, nomeEstacao_, box_->codigoEmpresa);
}

void SecondCopyForm::chooseMotive(int index) {
    motive_ = index >= 0 && index < static_cast<int>(motives_.size()) ? index : -1;
}

// The first failing check wins, so the operator sees one reason. For example, a cancelled box with
// no motive chosen reports the cancellation, not the missing motive.
QString SecondCopyForm::problem() const {
    if (motives_.empty()) return QStringLiteral("Nenhum motivo de segunda via ativo cadastrado.");
    if (typed_.isEmpty()) return QStringLiteral("Informe o número da caixa.");
    if (matches_ == 0) return QStringLiteral("Caixa \"%1\" não encontrada.").arg(typed_);
    if (matches_ > 1)
        return QStringLiteral("Há %1 caixas com o número \"%2\"; escolha a caixa na grade.")
            .arg(matches_)
            .arg(typed_);
    const labels::SecondCopyBox& b = *box_;
    if (b.cancelada)
        return QStringLiteral("A caixa %1 foi cancelada; não há segunda via.").arg(b.numeroCaixa);
    if (b.pendente)
        return QStringLiteral(
                   "A etiqueta da caixa %1 ainda não foi impressa; não é uma segunda via.")
            .arg(b.numeroCaixa);
    if (b.idLayout < 1)
        return QStringLiteral("A caixa %1 não tem layout de etiqueta ativo.").arg(b.numeroCaixa);
    if (printerPort_.isEmpty())
        return QStringLiteral(
                   "A estação \"%1\" não tem impressora parametrizada para a empresa %2.")
            .arg(nomeEstacao_)
            .arg(b.codigoEmpresa, 0, 'f', 0);
    if (motive_ < 0) return QStringLiteral("Escolha o motivo da segunda via.");
    return {};
}

QString SecondCopyForm::boxSummary() const {
    if (!box_) return {};
    const labels::SecondCopyBox& b = *box_;
    const QString copies = b.copias == 0   ? QStringLiteral("nenhuma segunda via")
                           : b.copias == 1 ? QStringLiteral("1 segunda via")
                                           : QStringLiteral("%1 segundas vias").arg(b.copias);
    // The weight is shown with three decimals and a comma, so 12.5 shows as "12,500".
    return QStringLiteral("Caixa %1 · %2 %3 · %4 kg · %5")
        .arg(b.numeroCaixa, b.codigoProduto, b.descricaoProduto,
             QString::number(b.peso, 'f', 3).replace(QLatin1Char('.'), QLatin1Char(',')), copies);
}

labels::TEtiqueta SecondCopyForm::label() const {
    const QString why = problem();
    // Runs problem again, so a caller that skipped canPrint gets a logic_error instead of
    // dereferencing an empty box or a -1 motive index.
    if (!why.isEmpty())
        throw std::logic_error("SecondCopyForm::label: the copy cannot print: " +
                               why.toStdString());
    return labels::secondCopyLabel(*box_, motives_[static_cast<size_t>(motive_)].id, nomeEstacao_,
                                   printerPort_);
}
