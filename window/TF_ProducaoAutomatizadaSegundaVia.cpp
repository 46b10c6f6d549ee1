// The station window's second copy of a box ("Segunda via"): the dialog, then
// the copy as a label job of its own, apart from the line's reading thread.
#include "window/TF_ProducaoAutomatizada.h"

#include "plant/DataModule.h"
#include "window/EventGridModel.h"
#include "window/SecondCopyDialog.h"
#include "window/SecondCopyForm.h"
#include "window/SecondCopyPrinting.h"

#include <QLineEdit>
#include <QPointer>

void TF_ProducaoAutomatizada::segundaViaClick(int row) {
    SecondCopyForm form(dataModule_.Database1, edtestacao->text());
    form.load();
    if (row >= 0) {
        const QVariant entry = mainTable_->value(row, "id_lote_entrada");
        if (!entry.isNull()) form.setEntry(db::Value::real(entry.toDouble()));
    }
    SecondCopyDialog dialog(form, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const labels::TEtiqueta etq = form.label();

    labels::LabelThreadLink link;
    link.session = dataModule_.Database1.session();
    link.janela = this;
    link.showMessageWindow = [this](const QString& texto, int tamanhoFonte) {
        boxes_.labelMessage(texto, tamanhoFonte);
    };
    link.writeMonitoringLine = [this](const QString& texto) { Monitoragem(texto); };
    if (!secondCopies_) secondCopies_ = std::make_unique<SecondCopyPrinting>();
    Monitoragem(QStringLiteral("Segunda via da caixa %1 (motivo %2)")
                    .arg(etq.numeroCaixa,
                         form.motives()[static_cast<size_t>(form.chosenMotive())].descricao));
    secondCopies_->print(etq, std::move(link), [this] { btnatualizarClick(); });
}
