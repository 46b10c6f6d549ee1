// Sizes the station window's grid and controls to the window's height and the
// station's zoom (ScreenScale): text, grid rows and column widths, the line
// list's entries, buttons and fields at least one touch target high, the
// progress text, the notice and the status line; the header's fields only as
// wide as their contents need, so that the header fits a 1024-pixel screen.
// It watches the window and sizes again whenever its height
// changes, and fits the grid's columns whenever the grid's width changes
// (the message column keeps room to start in view). It finds the controls by their object names
// (cxGrid1, DBLookupComboBox1, btnatualizar, ...) and leaves any it does not find.
//
// Window's thread only; a child of the window it sizes.
#pragma once

#include "window/ScreenScale.h"

#include <QObject>

class QWidget;

class WindowSizing : public QObject {
    Q_OBJECT
public:
    WindowSizing(QWidget* window, double zoom);

    // Sizes the controls for the window's current height.
    void apply();
    // The grid's column widths for its current width and text size.
    void fitColumns();
    const ScreenScale::Sizes& sizes() const { return sizes_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    QWidget* grid_ = nullptr;  // the event grid, once found
    const double zoom_;
    int appliedHeight_ = -1;
    ScreenScale::Sizes sizes_{};
};
