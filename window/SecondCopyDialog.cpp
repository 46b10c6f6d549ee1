/*
 * Builds the touch-sized Segunda via dialog over a SecondCopyForm. Typed numbers are looked up
 * through the form, and each motive button sets the form's motive. After every change, showState
 * repaints the box summary, the problem text and the Imprimir button from the form. Accepting only
 * closes the dialog; the caller then takes the label from the form.
 */
#include "window/SecondCopyDialog.h"

#include "support/ExceptionHandler.h"
#include "window/SecondCopyForm.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The smallest touch target.
constexpr int kTouch = 48;

// Copies the widget's current font and overrides both pixel size and boldness, so bold is switched
// off unless asked for.
QFont largerFont(const QWidget* w, int pixelSize, bool bold = false) {
    QFont f = w->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

}  // namespace

SecondCopyDialog::SecondCopyDialog(SecondCopyForm& form, QWidget* parent)
    : QDialog(parent), form_(form) {
    setObjectName(QStringLiteral("F_SegundaVia"));
    setWindowTitle(QStringLiteral("Segunda via"));
    setFont(largerFont(this, 18));
    auto* root = new QVBoxLayout(this);
    root->setSpacing(12);

    auto* boxRow = new QHBoxLayout;
    auto* lblNumero = new QLabel(QStringLiteral("Número da caixa"), this);
    edtNumeroCaixa_ = new QLineEdit(this);
    edtNumeroCaixa_->setObjectName(QStringLiteral("edtNumeroCaixa"));
    edtNumeroCaixa_->setMinimumHeight(kTouch);
    edtNumeroCaixa_->setFont(largerFont(this, 22));
    lblNumero->setBuddy(edtNumeroCaixa_);
    auto* btnBuscar = new QPushButton(QStringLiteral("Buscar"), this);
    btnBuscar->setObjectName(QStringLiteral("btnBuscar"));
    btnBuscar->setMinimumSize(120, kTouch);
    // Auto-default is off on every button, so Enter in the number field only runs the look-up and
    // never presses a button that would accept or reject the dialog.
    btnBuscar->setAutoDefault(false);
    boxRow->addWidget(lblNumero);
    boxRow->addWidget(edtNumeroCaixa_, 1);
    boxRow->addWidget(btnBuscar);
    root->addLayout(boxRow);

    lblCaixa_ = new QLabel(this);
    lblCaixa_->setObjectName(QStringLiteral("lblCaixa"));
    lblCaixa_->setFont(largerFont(this, 18, true));
    lblCaixa_->setWordWrap(true);
    root->addWidget(lblCaixa_);

    root->addWidget(new QLabel(QStringLiteral("Motivo"), this));
    auto* motiveGrid = new QGridLayout;
    motives_ = new QButtonGroup(this);
    motives_->setExclusive(true);
    const auto& motives = form_.motives();
    // A button's id is the motive's index in form_.motives(), which chooseMotive receives. Buttons
    // fill a two-column grid, so index 3 lands in row 1, column 1.
    for (int i = 0; i < static_cast<int>(motives.size()); ++i) {
        auto* b = new QPushButton(motives[static_cast<size_t>(i)].descricao, this);
        b->setObjectName(QStringLiteral("btnMotivo%1").arg(i));
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setMinimumHeight(kTouch + 8);
        b->setMinimumWidth(260);
        b->setStyleSheet(
            QStringLiteral("QPushButton:checked { background: #1f5fa8; color: white;"
                           " font-weight: bold; }"));
        motives_->addButton(b, i);
        motiveGrid->addWidget(b, i / 2, i % 2);
    }
    root->addLayout(motiveGrid);

    lblProblema_ = new QLabel(this);
    lblProblema_->setObjectName(QStringLiteral("lblProblema"));
    lblProblema_->setWordWrap(true);
    lblProblema_->setStyleSheet(QStringLiteral("color: #cc0000; font-weight: bold;"));
    root->addWidget(lblProblema_);
    root->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setMinimumSize(160, kTouch);
    btnCancelar->setAutoDefault(false);
    btnImprimir_ = new QPushButton(QStringLiteral("Imprimir"), this);
    btnImprimir_->setObjectName(QStringLiteral("btnImprimir"));
    btnImprimir_->setMinimumSize(160, kTouch);
    btnImprimir_->setAutoDefault(false);
    btnImprimir_->setFont(largerFont(this, 18, true));
    buttons->addWidget(btnCancelar);
    buttons->addWidget(btnImprimir_);
    root->addLayout(buttons);

    connect(btnBuscar, &QPushButton::clicked, this,
            module::guarded([this](auto&&...) { lookUp(); }));
    connect(edtNumeroCaixa_, &QLineEdit::returnPressed, this,
            module::guarded([this] { lookUp(); }));
    // A number changed after its look-up is not the box found: no print until it is looked up.
    connect(edtNumeroCaixa_, &QLineEdit::textChanged, this, [this] { showState(); });
    // The form checks the index range itself, and an index outside it clears the motive.
    connect(motives_, &QButtonGroup::idClicked, this, [this](int id) {
        form_.chooseMotive(id);
        showState();
    });
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnImprimir_, &QPushButton::clicked, this, [this] {
        // Checked again at click time as well as through the enabled state, so accept never runs
        // while the form reports a problem.
        if (btnImprimir_->isEnabled() && form_.canPrint()) accept();
    });

    // Fills in the number of a box already found, as after setEntry, where typedBoxNumber holds
    // that same number.
    if (form_.box()) edtNumeroCaixa_->setText(form_.box()->numeroCaixa);
    showState();
    // The width is fixed at 720 px, and the height comes from the layout's hint after the motive
    // grid is filled.
    resize(720, sizeHint().height());
}

void SecondCopyDialog::lookUp() {
    form_.setBoxNumber(edtNumeroCaixa_->text());
    showState();
}

void SecondCopyDialog::showState() {
    lblCaixa_->setText(form_.boxSummary());
    // Hidden when no single box was found, so the empty label takes no space.
    lblCaixa_->setVisible(!lblCaixa_->text().isEmpty());
    // Compares the field with the number the form last looked up. For example, typing 1234 after
    // looking up 123 shows the Buscar hint and disables Imprimir until a new look-up runs.
    const bool lookedUp = edtNumeroCaixa_->text().trimmed() == form_.typedBoxNumber();
    const QString problem =
        lookedUp ? form_.problem()
                 : QStringLiteral("Toque em \"Buscar\" para localizar a caixa informada.");
    lblProblema_->setText(problem);
    btnImprimir_->setEnabled(problem.isEmpty());
}
