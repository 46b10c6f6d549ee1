// The station window's line panel: beside the event grid, the chosen line's
// figures for the production day shown, read with the grid's refresh (so
// never more often than the grid) and only while the panel is open, and the
// day's shift report in the report preview.
#include "window/TF_ProducaoAutomatizada.h"

#include "dialogs/TF_Preview.h"
#include "plant/DataModule.h"
#include "support/ExceptionHandler.h"
#include "window/LinePanelDock.h"
#include "window/LinePanelPlan.h"
#include "window/ShiftReport.h"

#include <QDateEdit>
#include <QHBoxLayout>

QWidget* TF_ProducaoAutomatizada::buildLinePanel(QWidget* grid) {
    auto* area = new QWidget(this);
    auto* layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    linePanel_ = new LinePanelDock(area);
    layout->addWidget(grid, 3);
    layout->addWidget(linePanel_, 2);
    // Opening the panel asks for the grid's refresh, which reads the figures.
    connect(linePanel_, &LinePanelDock::foldedChanged, this, module::guarded([this](bool folded) {
                if (!folded && shown_) btnatualizarClick();
            }));
    connect(linePanel_, &LinePanelDock::printRequested, this,
            module::guarded([this] { printShiftReport(); }));
    return area;
}

QDateTime TF_ProducaoAutomatizada::serverNow() const {
    return QDateTime::currentDateTime().addMSecs(serverClockOffsetMs_);
}

QString TF_ProducaoAutomatizada::shownDayStart() {
    const qint64 company =
        queries_.hasLine() ? queries_.lineValue(QStringLiteral("codigo_empresa")).toInteger() : 0;
    auto it = dayStarts_.find(company);
    if (it == dayStarts_.end())
        it = dayStarts_.emplace(company, companyDayStart(dataModule_.Database1.session(), company))
                 .first;
    return it->second;
}

ProductionDay TF_ProducaoAutomatizada::shownDay() {
    return productionDayOf(cxDateEdit1->date(), shownDayStart());
}

LineFigures TF_ProducaoAutomatizada::readShownLineFigures() {
    const std::shared_ptr<db::Session> session = dataModule_.Database1.session();
    // A new connection (the database came back, or another host took over):
    // a reader of its own, whose first read is the whole day.
    if (session != figuresSession_ || !figuresReader_) {
        figuresReader_ = std::make_unique<LineFiguresReader>(session);
        figuresSession_ = session;
    }
    const ProductionDay day = shownDay();
    return figuresReader_->read({db::Value::integer(gridLine()), day.date, day.start, serverNow()});
}

void TF_ProducaoAutomatizada::refreshLinePanel() {
    if (linePanel_->folded()) return;
    if (gridLine() == 0 || cxDateEdit1->date() == cxDateEdit1->minimumDate()) {
        linePanel_->showNoLine();
        return;
    }
    const LineFigures figures = readShownLineFigures();
    // The target line of the order item in progress.
    std::optional<OrderItemPlan> plan;
    if (figures.current)
        plan = readOrderItemPlan(dataModule_.Database1.session(), figures.current->idItemTabelaPcp);
    linePanel_->showFigures(figures, plan);
}

void TF_ProducaoAutomatizada::printShiftReport() {
    if (gridLine() == 0) return;
    ShiftReport report(queries_.lineValue(QStringLiteral("descricao")).toText(),
                       cxDateEdit1->date(), readShownLineFigures());
    auto preview = std::make_unique<TF_Preview>(this);
    preview->Execute(report);
}
