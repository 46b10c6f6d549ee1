// LinePanelDock: the line panel beside the event grid, folded away behind a
// touch-sized toggle ("Painel da linha") or open with the day's figures and
// the button that prints the day's shift report. It shows what it is given;
// the window reads the figures with the grid's refresh and only while the
// panel is open (foldedChanged tells it when the operator opens it again).
//
// Threads: window's thread only. Ownership: a child widget of the window.
#pragma once

#include "window/LineFigures.h"
#include "window/LinePanelTarget.h"

#include <QWidget>

class LinePanel;
class QLabel;
class QPushButton;
class QToolButton;

class LinePanelDock : public QWidget {
    Q_OBJECT
public:
    explicit LinePanelDock(QWidget* parent = nullptr);

    bool folded() const { return folded_; }
    void setFolded(bool folded);

    // The chosen line's figures for the day shown, and the plan of its order
    // item in progress when known (the hour chart's target line).
    void showFigures(const LineFigures& figures, const std::optional<OrderItemPlan>& plan = {});
    // No single line chosen ("TODAS" or none): the panel says so.
    void showNoLine();

signals:
    void foldedChanged(bool folded);
    void printRequested();

private:
    bool folded_ = false;
    QToolButton* toggle_;
    QWidget* body_;
    QLabel* noLine_;
    LinePanel* panel_;
    QWidget* scroll_;  // the panel's scroll area
    QPushButton* print_;
};
