// LinePanel: how the line is doing, beside the event grid: the day's figures
// in large type, the order item in progress, the day hour by hour (accepted
// and refused stacked, under the order's target line when its plan gives a
// rate), the refusals by code, and the packed product's weights
// against its limits. It draws the LineFigures it is given; the window reads
// them with the grid's paced refresh.
//
// Threads: window's thread only. Ownership: a child widget of the window.
#pragma once

#include "window/LineFigures.h"
#include "window/LinePanelTarget.h"

#include <QWidget>

#include <vector>

class QChartView;
class QGridLayout;
class QLabel;

namespace window_panel {

// The panel's texts, in the operator's Portuguese (numbers with decimal commas).
struct LinePanelTexts {
    QString accepted;        // "1.234"
    QString refused;         // "56"
    QString boxesPerMinute;  // "4,2"
    QString netKg;           // "22.070,500"
    QString item;            // "Item em produção: 100101 Picanha - 20 de 50 (faltam 30)"
    QString weights;         // "Peso de 100101: limites 18,000 a 22,000 kg"
    QString giveAway;        // "Sobrepeso: 0,400 kg (2,0%)"; empty but for standard weight
};
LinePanelTexts linePanelTexts(const LineFigures& figures);
// A weight in kilograms, three decimals: "22.070,500".
QString kilograms(double value);
// The hour chart's title, naming the target when there is one:
// "Caixas por hora - meta: 50 por hora".
QString hourChartTitle(std::optional<double> targetPerHour);

}  // namespace window_panel

class LinePanel : public QWidget {
    Q_OBJECT
public:
    explicit LinePanel(QWidget* parent = nullptr);

    // The day's figures; with the order item's plan, its target line over the hours.
    void show(const LineFigures& figures, const std::optional<OrderItemPlan>& plan = {});

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The values and the charts' texts in proportion to the panel's font.
    void applyFonts();
    // The four figures in a row, or two by two on a narrow panel.
    void arrangeFigures();

    QWidget* figuresBox_;
    QGridLayout* figures_;
    std::vector<QWidget*> cells_;
    int figureColumns_ = 0;
    QLabel* accepted_;
    QLabel* refused_;
    QLabel* boxesPerMinute_;
    QLabel* netKg_;
    QLabel* item_;
    QLabel* weights_;
    QChartView* hours_;
    QChartView* refusals_;
    QChartView* weightChart_;
};
