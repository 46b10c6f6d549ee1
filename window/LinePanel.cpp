#include "window/LinePanel.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHorizontalBarSeries>
#include <QFontMetrics>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace window_panel {

QString kilograms(double value) {
    return QLocale().toString(value, 'f', 3);
}

QString hourChartTitle(std::optional<double> targetPerHour) {
    if (!targetPerHour) return QStringLiteral("Caixas por hora");
    // Whole boxes once there are ten or more an hour.
    const int decimals = *targetPerHour < 10 ? 1 : 0;
    return QStringLiteral("Caixas por hora - meta: %1 por hora")
        .arg(QLocale().toString(*targetPerHour, 'f', decimals));
}

LinePanelTexts linePanelTexts(const LineFigures& f) {
    const QLocale pt;
    LinePanelTexts t;
    t.accepted = pt.toString(f.accepted);
    t.refused = pt.toString(f.refused);
    t.boxesPerMinute = pt.toString(f.boxesPerMinute, 'f', 1);
    t.netKg = kilograms(f.netKg);
    if (f.current) {
        const CurrentOrderItem& c = *f.current;
        t.item = QStringLiteral("Item em produção: %1 %2 - %3 de %4 (faltam %5)")
                     .arg(c.codigoProduto, c.descricao, pt.toString(c.made, 'f', 0),
                          pt.toString(c.planned, 'f', 0), pt.toString(c.left(), 'f', 0));
    } else {
        t.item = QStringLiteral("Nenhuma caixa aceita no dia");
    }
    if (f.weights) {
        const ProductWeights& w = *f.weights;
        t.weights =
            w.minimum > 0 || w.maximum > 0
                ? QStringLiteral("Peso de %1: limites %2 a %3 kg")
                      .arg(w.codigoProduto, kilograms(w.minimum), kilograms(w.maximum))
                : QStringLiteral("Peso de %1: sem limites cadastrados").arg(w.codigoProduto);
        if (w.standardWeight)
            t.giveAway = QStringLiteral("Sobrepeso: %1 kg (%2%)")
                             .arg(kilograms(w.giveAwayKg), pt.toString(w.giveAwayPercent, 'f', 1));
    }
    return t;
}

}  // namespace window_panel

namespace {

// A figure: its caption over its value in large type, in a cell of its own.
QWidget* figureCell(const QString& caption, const char* objectName, QLabel** value) {
    auto* cell = new QWidget;
    auto* layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    *value = new QLabel(QStringLiteral("-"));
    (*value)->setObjectName(QLatin1String(objectName));
    layout->addWidget(new QLabel(caption));
    layout->addWidget(*value);
    return cell;
}

// The panel's texts against its font: the figures' values, the charts'
// titles and their axes' labels.
constexpr double kValueFont = 2, kTitleFont = 0.9, kAxisFont = 0.8;
constexpr int kCountChartLines = 14;

// A chart's smallest height, and what its title, axis and margins take of it.
constexpr int kChartHeight = 150, kChartFrame = 80;

QChartView* chartView() {
    auto* view = new QChartView(new QChart);
    view->setRenderHint(QPainter::Antialiasing);
    view->chart()->legend()->setVisible(false);
    view->chart()->setMargins(QMargins(2, 2, 2, 2));
    view->setMinimumHeight(kChartHeight);
    return view;
}

// A category axis of many short labels.
QBarCategoryAxis* categories(const QStringList& labels) {
    auto* axis = new QBarCategoryAxis;
    axis->append(labels);
    return axis;
}

// `font` grown by `factor`, in the unit it is given in.
QFont scaled(QFont font, double factor) {
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
    else
        font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

// A count axis from 0 whose ticks fall on whole numbers (at most five).
QValueAxis* countAxis(int highest) {
    auto* axis = new QValueAxis;
    const int steps = std::clamp(highest, 1, 4);
    const int step = (highest + steps - 1) / steps;
    axis->setRange(0, step * steps);
    axis->setTickCount(steps + 1);
    axis->setLabelFormat(QStringLiteral("%d"));
    return axis;
}

// Replaces the chart's series and axes.
void reset(QChart* chart, const QString& title) {
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    chart->setTitle(title);
}

}  // namespace

LinePanel::LinePanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    figuresBox_ = new QWidget;
    figures_ = new QGridLayout(figuresBox_);
    figures_->setContentsMargins(0, 0, 0, 0);
    figures_->setHorizontalSpacing(12);
    cells_ = {figureCell(QStringLiteral("Aceitas"), "lblAceitas", &accepted_),
              figureCell(QStringLiteral("Recusadas"), "lblRecusadas", &refused_),
              figureCell(QStringLiteral("Caixas/min"), "lblCaixasMinuto", &boxesPerMinute_),
              figureCell(QStringLiteral("Peso líquido (kg)"), "lblPesoLiquido", &netKg_)};
    layout->addWidget(figuresBox_);
    arrangeFigures();
    item_ = new QLabel;
    item_->setWordWrap(true);
    layout->addWidget(item_);
    hours_ = chartView();
    refusals_ = chartView();
    weights_ = new QLabel;
    weights_->setWordWrap(true);
    weightChart_ = chartView();
    layout->addWidget(hours_, 2);
    layout->addWidget(refusals_, 1);
    layout->addWidget(weights_);
    layout->addWidget(weightChart_, 1);
    applyFonts();
}

void LinePanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) applyFonts();
}

void LinePanel::applyFonts() {
    // Everything follows the panel's font, which follows the window's size.
    QFont big = scaled(font(), kValueFont);
    big.setBold(true);
    for (QLabel* value : {accepted_, refused_, boxesPerMinute_, netKg_}) value->setFont(big);
    for (QChartView* view : {hours_, refusals_, weightChart_}) {
        view->chart()->setTitleFont(scaled(font(), kTitleFont));
        for (QAbstractAxis* axis : view->chart()->axes())
            axis->setLabelsFont(scaled(font(), kAxisFont));
    }
    // A count axis's five labels need about two lines each, with the title
    // and the labels under the bars on top (a label without room is not drawn).
    const int line = QFontMetrics(scaled(font(), kAxisFont)).height();
    for (QChartView* view : {hours_, weightChart_})
        view->setMinimumHeight(std::max(kChartHeight, kCountChartLines * line));
    arrangeFigures();
}

void LinePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrangeFigures();
}

void LinePanel::arrangeFigures() {
    // Side by side when the four fit the panel's width, else two by two;
    // the panel may narrow down to the two by two.
    std::vector<int> widths;
    for (QWidget* cell : cells_) widths.push_back(cell->sizeHint().width());
    const int spacing = figures_->horizontalSpacing();
    const int inRow = widths[0] + widths[1] + widths[2] + widths[3] + 3 * spacing;
    const int twoByTwo = std::max(widths[0], widths[2]) + std::max(widths[1], widths[3]) + spacing;
    figuresBox_->setMinimumWidth(twoByTwo);
    const QMargins m = layout()->contentsMargins();
    const int columns = width() - m.left() - m.right() >= inRow ? 4 : 2;
    if (columns == figureColumns_) return;
    figureColumns_ = columns;
    for (QWidget* cell : cells_) figures_->removeWidget(cell);
    for (int c = 0; c < 4; ++c) figures_->setColumnStretch(c, 0);
    for (size_t i = 0; i < cells_.size(); ++i) {
        const int at = static_cast<int>(i);
        figures_->addWidget(cells_[i], at / columns, at % columns);
    }
    for (int c = 0; c < columns; ++c) figures_->setColumnStretch(c, 1);
}

void LinePanel::show(const LineFigures& f, const std::optional<OrderItemPlan>& plan) {
    const window_panel::LinePanelTexts t = window_panel::linePanelTexts(f);
    accepted_->setText(t.accepted);
    refused_->setText(t.refused);
    boxesPerMinute_->setText(t.boxesPerMinute);
    netKg_->setText(t.netKg);
    item_->setText(t.item);
    weights_->setText(t.giveAway.isEmpty() ? t.weights
                                           : t.weights + QStringLiteral("\n") + t.giveAway);
    arrangeFigures();

    // Hour by hour: accepted and refused stacked.
    {
        QChart* chart = hours_->chart();
        const std::optional<double> rate = plan ? targetBoxesPerHour(*plan) : std::nullopt;
        reset(chart, window_panel::hourChartTitle(rate));
        auto* accepted = new QBarSet(QStringLiteral("Aceitas"));
        auto* refused = new QBarSet(QStringLiteral("Recusadas"));
        accepted->setColor(QColor(0x2e, 0x7d, 0x32));
        refused->setColor(QColor(0xc6, 0x28, 0x28));
        // The hours named every third hour, each name under its bar: 24
        // names side by side would not fit a panel beside the grid.
        auto* x = new QCategoryAxis;
        x->setRange(-0.5, std::max<double>(f.hours.size(), 1) - 0.5);
        x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        x->setGridLineVisible(false);
        // The order's target, a line across the hours of its shift.
        const std::vector<std::vector<QPointF>> targets =
            plan ? targetLines(f.hours, *plan) : std::vector<std::vector<QPointF>>{};
        int highest = 1;
        for (const auto& line : targets)
            for (const QPointF& p : line)
                highest = std::max(highest, static_cast<int>(std::ceil(p.y())));
        for (size_t i = 0; i < f.hours.size(); ++i) {
            const LineHour& h = f.hours[i];
            *accepted << h.accepted;
            *refused << h.refused;
            highest = std::max(highest, h.accepted + h.refused);
            const int hour = h.start.time().hour();
            if (hour % 3 == 0) x->append(QStringLiteral("%1h").arg(hour), static_cast<double>(i));
        }
        auto* series = new QStackedBarSeries;
        series->append(accepted);
        series->append(refused);
        chart->addSeries(series);
        auto* y = countAxis(highest);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(x);
        series->attachAxis(y);
        for (const auto& points : targets) {
            auto* target = new QLineSeries;
            target->setName(QStringLiteral("Meta"));
            target->setPen(QPen(QColor(0x21, 0x21, 0x21), 2, Qt::DashLine));
            target->append(QList<QPointF>(points.begin(), points.end()));
            chart->addSeries(target);
            target->attachAxis(x);
            target->attachAxis(y);
        }
    }
    // Refusals by code, most frequent on top.
    {
        QChart* chart = refusals_->chart();
        reset(chart, QStringLiteral("Recusas por código"));
        auto* set = new QBarSet(QStringLiteral("Recusas"));
        set->setColor(QColor(0xc6, 0x28, 0x28));
        QStringList codes;
        int highest = 1;
        for (auto it = f.refusals.rbegin(); it != f.refusals.rend(); ++it) {
            *set << it->count;
            codes << it->code;
            highest = std::max(highest, it->count);
        }
        auto* series = new QHorizontalBarSeries;
        series->append(set);
        chart->addSeries(series);
        auto* y = categories(codes);
        y->setLabelsFont(scaled(font(), kAxisFont));
        // Every code's name in sight: a row of twice its text height per code
        // (a name taller than its row is not drawn; the panel scrolls when
        // they are many).
        const int row = QFontMetrics(y->labelsFont()).height() * 2;
        refusals_->setMinimumHeight(
            std::max(kChartHeight, kChartFrame + static_cast<int>(codes.size()) * row));
        auto* x = countAxis(highest);
        chart->addAxis(y, Qt::AlignLeft);
        chart->addAxis(x, Qt::AlignBottom);
        series->attachAxis(y);
        series->attachAxis(x);
    }
    // Weights of the packed product, bins outside the limits in red.
    {
        QChart* chart = weightChart_->chart();
        reset(chart, QStringLiteral("Distribuição de peso (kg)"));
        if (f.weights && !f.weights->bins.empty()) {
            const ProductWeights& w = *f.weights;
            auto* inside = new QBarSet(QStringLiteral("Dentro dos limites"));
            auto* outside = new QBarSet(QStringLiteral("Fora dos limites"));
            inside->setColor(QColor(0x15, 0x65, 0xc0));
            outside->setColor(QColor(0xc6, 0x28, 0x28));
            QStringList bins;
            int highest = 1;
            for (const WeightBin& b : w.bins) {
                const bool out = (w.minimum > 0 && b.to <= w.minimum + 1e-9) ||
                                 (w.maximum > 0 && b.from >= w.maximum - 1e-9);
                *inside << (out ? 0 : b.count);
                *outside << (out ? b.count : 0);
                bins << QLocale().toString(b.from, 'f', 3);
                highest = std::max(highest, b.count);
            }
            auto* series = new QStackedBarSeries;
            series->append(inside);
            series->append(outside);
            chart->addSeries(series);
            // Twenty bins: the range in the title rather than a label under each.
            chart->setTitle(QStringLiteral("Distribuição de peso: %1 a %2 kg")
                                .arg(window_panel::kilograms(w.bins.front().from),
                                     window_panel::kilograms(w.bins.back().to)));
            auto* x = categories(bins);
            x->setLabelsVisible(false);
            auto* y = countAxis(highest);
            chart->addAxis(x, Qt::AlignBottom);
            chart->addAxis(y, Qt::AlignLeft);
            series->attachAxis(x);
            series->attachAxis(y);
        }
    }
    applyFonts();
}
