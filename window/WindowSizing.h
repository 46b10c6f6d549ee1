// Sizes the station window's grid and controls to the window's height and the
// station's zoom (ScreenScale): text, grid rows and column widths, the line
// list's entries, buttons and fields at least one touch target high, the
// progress text. It watches the window and sizes again whenever its height
// changes. It finds the controls by their object names (cxGrid1,
// DBLookupComboBox1, btnatualizar, ...) and leaves any it does not find.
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
    const ScreenScale::Sizes& sizes() const { return sizes_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    const double zoom_;
    int appliedHeight_ = -1;
    ScreenScale::Sizes sizes_{};
};
