// The station window while the plant database is out of reach: the status
// line from the reading thread's reports and the grid's refreshes
// (GridOutage), the grid's last good page greyed under "dados de HH:MM:SS",
// its next try, and one message box that closes by itself once the grid reads
// the database again.
#include "window/TF_ProducaoAutomatizada.h"

#include "capture/DatabaseOutage.h"
#include "support/ExceptionHandler.h"
#include "window/EventGridModel.h"

#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

void TF_ProducaoAutomatizada::buildOutageWidgets() {
    lblDadosGrade = new QLabel(this);
    lblDadosGrade->setObjectName(QStringLiteral("lblDadosGrade"));
    lblDadosGrade->setStyleSheet(QStringLiteral(
        "QLabel { background: #808080; color: white; font-weight: bold; padding: 2px 6px; }"));
    lblDadosGrade->hide();
    // Over the grid (which sits beside the line panel, in an area of its own).
    if (auto* root = qobject_cast<QVBoxLayout*>(layout()))
        root->insertWidget(root->indexOf(cxGrid1->parentWidget()), lblDadosGrade);
    gridRetry_ = new QTimer(this);
    gridRetry_->setSingleShot(true);
    connect(gridRetry_, &QTimer::timeout, this,
            module::guarded([this](auto&&...) { btnatualizarClick(); }));
}

void TF_ProducaoAutomatizada::databaseChanged(const capture::DatabaseState& state) {
    gridOutage_.threadReported(state);
    // The thread reaches the database again: the grid need not wait for its retry.
    if (!state.outSince.isValid() && gridOutage_.stale()) btnatualizarClick();
}

void TF_ProducaoAutomatizada::gridRefreshed() {
    const GridOutage::AfterRefresh after =
        gridOutage_.refreshSucceeded(QDateTime::currentDateTime());
    showGridOutage(after, {});
}

void TF_ProducaoAutomatizada::gridFoundDatabaseOut(const std::exception& error) {
    const QString reason = capture::DatabaseOutage::reasonOf(error);
    // The server's own text is for the monitoring log; the operator reads the reason.
    Monitoragem(QStringLiteral("Grade não atualizada: %1 (%2)")
                    .arg(reason, capture::DatabaseOutage::causeOf(error)));
    showGridOutage(gridOutage_.refreshFailed(QDateTime::currentDateTime()), reason);
}

void TF_ProducaoAutomatizada::showGridOutage(const GridOutage::AfterRefresh& after,
                                             const QString& reason) {
    mainTable_->setStale(gridOutage_.stale());
    lblDadosGrade->setText(gridOutage_.staleText());
    lblDadosGrade->setVisible(gridOutage_.stale());
    if (after.retry)
        gridRetry_->start(gridOutage_.retryWait());
    else
        gridRetry_->stop();
    if (after.closeBox && outageBox_) outageBox_->close();
    if (after.showBox && !outageBox_) {
        // Not modal: the operator can still stop the line while it shows.
        auto* box = new QMessageBox(
            QMessageBox::Warning, QStringLiteral(".:: Advertência ::."),
            QStringLiteral("%1.\n\nA grade volta a se atualizar sozinha quando o banco de "
                           "dados voltar (%2).")
                .arg(reason, gridOutage_.staleText()),
            QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("mensagemBancoForaDoAr"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        connect(box, &QMessageBox::finished, this, [this] { gridOutage_.boxClosed(); });
        outageBox_ = box;
        box->show();
    }
}
