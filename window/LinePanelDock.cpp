/*
 * Builds the line panel's dock: a touch-sized toggle beside a body holding a no-line notice, the
 * LinePanel inside a vertical scroll area, and the shift-report print button. The toggle calls
 * setFolded, which hides or shows the body, swaps the arrow, changes the dock's horizontal size
 * policy and emits foldedChanged. The print button is passed on as printRequested. showFigures and
 * showNoLine switch between the panel and the notice, and the print button is enabled only while
 * figures are shown.
 */
#include "window/LinePanelDock.h"

#include "window/LinePanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Large enough for a finger on the line's touch screen.
constexpr int kTouchSize = 48;

}  // namespace

LinePanelDock::LinePanelDock(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnPainelLinha"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    toggle_ = new QToolButton(this);
    toggle_->setObjectName(QStringLiteral("btnPainelLinha"));
    toggle_->setToolTip(QStringLiteral("Painel da linha"));
    toggle_->setMinimumSize(kTouchSize, kTouchSize);
    toggle_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    QFont big = toggle_->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    toggle_->setFont(big);
    layout->addWidget(toggle_);

    // The charts scroll on a short screen; the print button stays in sight.
    body_ = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    noLine_ = new QLabel(QStringLiteral("Escolha uma linha para ver a produção do dia."), body_);
    noLine_->setWordWrap(true);
    noLine_->setAlignment(Qt::AlignCenter);
    // Made without a parent: setWidget below hands it to the scroll area, which then owns it.
    panel_ = new LinePanel;
    auto* scroll = new QScrollArea(body_);
    scroll->setWidget(panel_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the horizontal bar off and the widget resizable, the panel always takes the view's
    // width and scrolls only up and down.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    print_ = new QPushButton(QStringLiteral("Imprimir relatório do turno"), body_);
    print_->setObjectName(QStringLiteral("btnRelatorioTurno"));
    print_->setMinimumHeight(kTouchSize);
    bodyLayout->addWidget(noLine_);
    bodyLayout->addWidget(scroll, 1);
    bodyLayout->addWidget(print_);
    body_->setMinimumWidth(360);
    layout->addWidget(body_, 1);
    scroll_ = scroll;

    connect(toggle_, &QToolButton::clicked, this, [this] { setFolded(!folded_); });
    connect(print_, &QPushButton::clicked, this, &LinePanelDock::printRequested);
    // Starts on the notice until a line's figures are given.
    showNoLine();
    folded_ = true;  // so that the call below lays the panel out open
    setFolded(false);
}

void LinePanelDock::setFolded(bool folded) {
    // A call with the current state does nothing, not even the signal, which is why the
    // constructor first sets folded_ to the opposite state.
    if (folded == folded_) return;
    folded_ = folded;
    body_->setVisible(!folded);
    // Open: an arrow pointing where the panel folds away; folded: the arrow
    // back, on a strip beside the grid.
    toggle_->setText(folded ? QStringLiteral("◀") : QStringLiteral("▶"));
    // Fixed horizontally when folded, so the dock shrinks to the toggle's strip; Preferred when
    // open, so the body can take its width.
    setSizePolicy(folded ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Expanding);
    emit foldedChanged(folded);
}

void LinePanelDock::showFigures(const LineFigures& figures,
                                const std::optional<OrderItemPlan>& plan) {
    noLine_->hide();
    panel_->show(figures, plan);
    scroll_->setVisible(true);
    print_->setEnabled(true);
}

void LinePanelDock::showNoLine() {
    noLine_->show();
    scroll_->setVisible(false);
    print_->setEnabled(false);
}
