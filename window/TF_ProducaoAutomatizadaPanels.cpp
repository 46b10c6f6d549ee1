// The station window's panels: the progress text and its colour, the
// monitoring memo, the notice under the progress text, the event grid with its
// refreshes, and the printable error table.
#include "window/TF_ProducaoAutomatizada.h"

#include "capture/DatabaseOutage.h"
#include "database/DatabaseError.h"
#include "dialogs/TF_Preview.h"
#include "plant/DataModule.h"
#include "support/ExceptionHandler.h"
#include "window/EventDetailStrip.h"
#include "window/EventFactsDialog.h"
#include "window/EventFactsReader.h"
#include "window/EventGridModel.h"
#include "window/PendingLabelsPanel.h"
#include "window/WindowLook.h"
#include "window/WindowSizing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

using namespace window_look;

void TF_ProducaoAutomatizada::setProgressText(const QString& text) {
    edtprogresso->setText(text);
}

void TF_ProducaoAutomatizada::edtprogressoChange(const QString& text) {
    QPalette p = edtprogresso->palette();
    p.setColor(QPalette::Text, text == kParado ? QColor(Qt::red) : QColor(Qt::black));
    edtprogresso->setPalette(p);
}

void TF_ProducaoAutomatizada::cbMonitorarClick() {
    log_.setEnabled(cbMonitorar->isChecked());
    clearMonitoringLog();
}

void TF_ProducaoAutomatizada::Monitoragem(const QString& FMsg) {
    log_.Monitoragem(FMsg);
}

void TF_ProducaoAutomatizada::clearMonitoringLog() {
    log_.clear();
    mmMonitorar->clear();
}

void TF_ProducaoAutomatizada::syncMemo() {
    memoSyncPending_ = false;
    // Only the lines not shown yet are appended; the memo drops its oldest itself.
    const QStringList added = log_.linesSince(memoCursor_);
    if (added.isEmpty()) return;
    mmMonitorar->appendPlainText(added.join(QLatin1Char('\n')));
    mmMonitorar->verticalScrollBar()->setValue(mmMonitorar->verticalScrollBar()->maximum());
}

void TF_ProducaoAutomatizada::btnatualizarClick() {
    // Runs now unless a refresh is under way (its error box may be showing):
    // that one then runs again once it has succeeded.
    if (refreshGate_.request()) runGridRefresh();
}

void TF_ProducaoAutomatizada::runGridRefresh() {
    if (!refreshGate_.begin()) return;
    bool succeeded = true;
    // The row the operator is looking at stays selected when the refresh
    // still holds it (a running line refreshes after every box).
    const QModelIndex current = cxGrid1->currentIndex();
    const qint64 selectedId =
        current.isValid() ? mainTable_->value(current.row(), "id_producao_automatica").toLongLong()
                          : 0;
    try {
        // Bind the date and the line, reopen (the rows shown stay until the
        // new ones are read).
        if (cxDateEdit1->date() != cxDateEdit1->minimumDate()) {
            mainTable_->refresh(shownDay().from(), gridLine());
            for (int r = 0; selectedId != 0 && r < mainTable_->rowCount(); ++r)
                if (mainTable_->value(r, "id_producao_automatica").toLongLong() == selectedId) {
                    cxGrid1->setCurrentIndex(mainTable_->index(r, current.column()));
                    break;
                }
            gridRefreshed();
        } else {
            mainTable_->clear();
        }
        refreshLinePanel();
        pendingLabels_->refresh(static_cast<double>(gridLine()));
    } catch (const db::DatabaseError& e) {
        succeeded = false;
        if (capture::DatabaseOutage::isOutage(e))
            gridFoundDatabaseOut(e);
        else
            module::handleApplicationException(std::current_exception());
    } catch (...) {
        succeeded = false;
        module::handleApplicationException(std::current_exception());
    }
    if (refreshGate_.end(succeeded))
        QTimer::singleShot(0, this, module::guarded([this] { runGridRefresh(); }));
}

qint64 TF_ProducaoAutomatizada::gridLine() const {
    if (DBLookupComboBox1->currentIndex() < 0) return 0;
    return queries_.lineValue(QStringLiteral("id_linha_producao")).toInteger();
}

void TF_ProducaoAutomatizada::showEventMessage(int row) {
    if (row < 0 || row >= mainTable_->rowCount()) return;
    const qint64 id = mainTable_->value(row, "id_producao_automatica").toLongLong();
    const std::vector<EventFact> facts =
        EventFacts::of(EventFactsReader(dataModule_.Database1).read(id));
    showEventFactsDialog(this, facts, sizing_->sizes().fontPx, sizing_->sizes().touchPx);
}

void TF_ProducaoAutomatizada::showSelectedEventFacts() {
    const QModelIndex current = cxGrid1->currentIndex();
    if (!current.isValid()) {
        pnDetalheEvento->clear();
        return;
    }
    const qint64 id = mainTable_->value(current.row(), "id_producao_automatica").toLongLong();
    try {
        pnDetalheEvento->showFacts(
            EventFacts::of(EventFactsReader(dataModule_.Database1).read(id)));
    } catch (const db::DatabaseError& e) {
        // Moving through the grid must not open an error window per row: the
        // strip says the facts could not be read, with the message whole.
        pnDetalheEvento->showText(
            QStringLiteral("Não foi possível ler os detalhes do evento (%1).\nMensagem: %2")
                .arg(QString::fromUtf8(e.what()),
                     mainTable_->value(current.row(), "mensagem").toString()));
    }
}

void TF_ProducaoAutomatizada::showNotice() {
    const QString text = notice_.text();
    if (text.isEmpty()) {
        lblAvisoLinha->clear();
        lblAvisoLinha->hide();
        return;
    }
    const bool stopped = notice_.level() == LineNotice::Level::Stopped;
    QString html = QStringLiteral("<span style=\"color:%1; font-weight:bold\">%2</span>")
                       .arg(stopped ? QStringLiteral("#cc0000") : QStringLiteral("#b35900"),
                            text.toHtmlEscaped());
    QString detail = notice_.detail();
    if (!detail.isEmpty()) {
        lblAvisoLinha->setToolTip(detail);
        if (detail.size() > 400) detail = detail.left(400) + QStringLiteral("…");
        html += QStringLiteral("<br><span style=\"color:#404040\">%1</span>")
                    .arg(detail.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
    } else {
        lblAvisoLinha->setToolTip({});
    }
    lblAvisoLinha->setText(html);
    lblAvisoLinha->show();
}

void TF_ProducaoAutomatizada::showStationStatus() {
    if (status_.empty()) {
        lblEstadoEstacao->clear();
        lblEstadoEstacao->hide();
        return;
    }
    lblEstadoEstacao->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-weight: bold; }")
            .arg(status_.stopColour() ? QStringLiteral("#cc0000") : QStringLiteral("#b35900")));
    lblEstadoEstacao->setText(status_.text());
    lblEstadoEstacao->show();
}

QColor TF_ProducaoAutomatizada::swatchColour(GridColours::RowColour colour) const {
    const QFrame* s =
        colour == GridColours::RowColour::BoxAlreadyUsed ? pnERROR_0005 : pnERROR_9999;
    return s->palette().color(QPalette::Window);
}

void TF_ProducaoAutomatizada::btnTabelaErrosClick() {
    errorReport_->setRows(queries_.errorTable());
    // The preview is released when it closes, also when showing it failed.
    auto preview = std::make_unique<TF_Preview>(this);
    preview->Execute(*errorReport_);
}

// --- the notice ---------------------------------------------------------------------

void TF_ProducaoAutomatizada::deviceChanged(const capture::DeviceEvent& event) {
    notice_.deviceChanged(event);
    showNotice();
}

void TF_ProducaoAutomatizada::boxesMissing(const QStringList& texts) {
    // Their event rows are written: the grid shows them; the operator must
    // see them at once, so the plant registers those boxes again.
    gridAfterBox_->request();
    boxes_.labelMessage(texts.join(QLatin1Char('\n')), 12);
}
