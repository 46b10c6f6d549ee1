/*
 * Shows PendingLabelsModel in a touch-sized table with a message line and two buttons, reprint and
 * cancel, plus a separate toggle button that the window places elsewhere and that shows and hides
 * the panel. refresh(line) rereads the model, and fill rebuilds the table, keeps the chosen box by
 * its entry id, updates the toggle's caption and shows the toggle only while labels are pending. A
 * reprint runs on a jthread and comes back to the window's thread through a queued call; both
 * buttons stay disabled while it runs. Cancel asks for a motive through chooseMotive, which by
 * default opens a modal list.
 */
#include "window/PendingLabelsPanel.h"

#include "database/DatabaseError.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kTouch = 48;  // the least height of anything a finger presses

QPushButton* touchButton(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setMinimumHeight(kTouch);
    b->setMinimumWidth(180);
    QFont f = b->font();
    f.setPixelSize(18);
    b->setFont(f);
    return b;
}

}  // namespace

PendingLabelsPanel::PendingLabelsPanel(db::Database& database, const QString& estacao,
                                       QWidget* parent)
    : QFrame(parent), model_(database, estacao) {
    setObjectName(QStringLiteral("pnEtiquetasPendentes"));
    setFrameShape(QFrame::StyledPanel);
    // No parent: the window puts this button in its own layout, and the destructor deletes it only
    // if that never happened.
    toggle_ = touchButton(model_.caption(), nullptr);
    toggle_->setObjectName(QStringLiteral("btnEtiquetasPendentes"));
    toggle_->setCheckable(true);
    toggle_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #c0392b; color: white; font-weight: bold; border-radius: 4px;"
        " padding: 0 12px; } QPushButton:checked { background: #922b21; }"));
    toggle_->hide();
    // Checking the toggle shows the panel and unchecking it hides the panel, so the panel's
    // visibility follows the button.
    connect(toggle_.data(), &QPushButton::toggled, this, &QWidget::setVisible);

    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Caixas sem etiqueta"), this);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    layout->addWidget(title);
    table_ = new QTableWidget(0, PendingLabelsModel::headers().size(), this);
    table_->setObjectName(QStringLiteral("gridEtiquetasPendentes"));
    table_->setHorizontalHeaderLabels(PendingLabelsModel::headers());
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->setDefaultSectionSize(kTouch);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    QFont gf = table_->font();
    gf.setPixelSize(16);
    table_->setFont(gf);
    layout->addWidget(table_, 1);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("lblEtiquetasPendentes"));
    message_->setWordWrap(true);
    layout->addWidget(message_);
    auto* buttons = new QHBoxLayout;
    reprint_ = touchButton(QStringLiteral("Imprimir novamente"), this);
    reprint_->setObjectName(QStringLiteral("btnImprimirNovamente"));
    cancel_ = touchButton(QStringLiteral("Cancelar caixa"), this);
    cancel_->setObjectName(QStringLiteral("btnCancelarCaixa"));
    buttons->addWidget(reprint_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(reprint_, &QPushButton::clicked, this, [this] { reprintSelected(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelSelected(); });
    // Assigned here as a replaceable member, so another chooser can take the dialog's place.
    chooseMotive = [this](const QStringList& motives) { return askMotive(motives); };
    hide();
}

PendingLabelsPanel::~PendingLabelsPanel() {
    // Made without a parent for the window to place; gone with the window when placed.
    if (toggle_ && !toggle_->parent()) delete toggle_;
}

void PendingLabelsPanel::say(const QString& message) {
    message_->setText(message);
}

void PendingLabelsPanel::refresh(double line) {
    line_ = line;
    // The table still shows the rows read before: keep the box chosen among them.
    const int selected = selectedRow();
    // The entry id is kept rather than the row, since the rows may move after the new read.
    const double keep =
        selected >= 0 ? model_.rows()[static_cast<size_t>(selected)].label.idLoteEntrada : 0;
    model_.setLine(line);
    try {
        model_.refresh();
    } catch (const db::DatabaseError& e) {
        say(QStringLiteral("Não foi possível ler as etiquetas pendentes: %1")
                .arg(QString::fromUtf8(e.what())));
    }
    fill(keep);
}

void PendingLabelsPanel::fill(double selectedEntry) {
    // Cleared first, so that the selectedRows check below sees only a reselection made in this
    // pass.
    table_->clearSelection();
    table_->setRowCount(model_.count());
    for (int r = 0; r < model_.count(); ++r) {
        const QStringList cells = model_.cells(r);
        for (int c = 0; c < cells.size(); ++c)
            table_->setItem(r, c, new QTableWidgetItem(cells[c]));
        if (model_.rows()[static_cast<size_t>(r)].label.idLoteEntrada == selectedEntry)
            table_->selectRow(r);
    }
    // When the kept box is gone, or no box was kept, the first row is chosen.
    if (model_.count() > 0 && table_->selectionModel()->selectedRows().isEmpty())
        table_->selectRow(0);
    toggle_->setText(model_.caption());
    toggle_->setVisible(model_.count() > 0);
    const bool any = model_.count() > 0;
    // Both buttons stay off while a reprint thread has not been joined.
    reprint_->setEnabled(any && !reprinting_.joinable());
    cancel_->setEnabled(any && !reprinting_.joinable());
    // Unchecking emits toggled, which hides the panel along with its toggle, already hidden above.
    if (!any) toggle_->setChecked(false);
}

int PendingLabelsPanel::selectedRow() const {
    const auto rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    const int r = rows.first().row();
    // A selected row that the model no longer has counts as no selection.
    return r < model_.count() ? r : -1;
}

void PendingLabelsPanel::reprintSelected() {
    const int row = selectedRow();
    // Only one reprint runs at a time.
    if (row < 0 || reprinting_.joinable()) return;
    // Copied for the thread, since refresh can replace the model's rows while the label prints.
    const capture::PendingLabel label = model_.rows()[static_cast<size_t>(row)].label;
    reprint_->setEnabled(false);
    cancel_->setEnabled(false);
    say(QStringLiteral("Imprimindo a etiqueta da caixa %1...").arg(label.numeroCaixa));
    db::Database& database = model_.database();
    // The thread gets the database by reference and the label by value, and it touches no row of
    // the model.
    reprinting_ = std::jthread([this, &database, label] {
        QString message;
        try {
            message = PendingLabelsModel::reprint(database, label);
        } catch (const db::DatabaseError& e) {
            message = QStringLiteral("Etiqueta da caixa %1 não impressa: %2")
                          .arg(label.numeroCaixa, QString::fromUtf8(e.what()));
        }
        // The result goes back to the window's thread as a queued call on this panel, where the
        // widgets may be touched.
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                // Joined before refresh, so that fill sees no joinable thread and enables the
                // buttons again; by now the worker only has to return after posting this call.
                reprinting_.join();
                say(message);
                refresh(line_);
                emit reprinted(message);
            },
            Qt::QueuedConnection);
    });
}

void PendingLabelsPanel::cancelSelected() {
    const int row = selectedRow();
    if (row < 0) return;
    const QString motivo = chooseMotive(model_.cancellationMotives(row));
    // An empty answer means the operator backed out, and nothing is cancelled.
    if (motivo.isEmpty()) return;
    // Read before cancel, because its refresh replaces the rows.
    const QString caixa = model_.rows()[static_cast<size_t>(row)].label.numeroCaixa;
    try {
        if (model_.cancel(row, motivo))
            say(QStringLiteral("Caixa %1 cancelada: %2. Ela pode ser lida novamente.")
                    .arg(caixa, motivo));
        else
            say(QStringLiteral("A etiqueta da caixa %1 está sendo impressa agora: tente de novo "
                               "em seguida.")
                    .arg(caixa));
    } catch (const db::DatabaseError& e) {
        say(QStringLiteral("Caixa %1 não cancelada: %2").arg(caixa, QString::fromUtf8(e.what())));
    }
    // Redraws from the model in every case; 0 asks for no box in particular, so the first row is
    // chosen.
    fill(0);
}

QString PendingLabelsPanel::askMotive(const QStringList& motives) {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Cancelar caixa"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Motivo do cancelamento:"), &dialog));
    auto* list = new QListWidget(&dialog);
    QFont f = list->font();
    f.setPixelSize(18);
    list->setFont(f);
    for (const QString& m : motives) {
        auto* item = new QListWidgetItem(m, list);
        item->setSizeHint(QSize(0, kTouch));
    }
    // The first motive offered, the print failure, is chosen by default.
    list->setCurrentRow(0);
    layout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    QPushButton* ok = touchButton(QStringLiteral("Cancelar caixa"), &dialog);
    QPushButton* back = touchButton(QStringLiteral("Voltar"), &dialog);
    buttons->addWidget(ok);
    buttons->addWidget(back);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(back, &QPushButton::clicked, &dialog, &QDialog::reject);
    dialog.resize(640, 360);
    // Pressing Voltar, closing the dialog or having no current item gives an empty string, which
    // cancelSelected takes as no answer.
    if (dialog.exec() != QDialog::Accepted || !list->currentItem()) return {};
    return list->currentItem()->text();
}
