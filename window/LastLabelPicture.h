// LastLabelPicture: a small picture of the last label printed on the line the
// station window shows (any line for "TODAS"), drawn from the ZPL the printer
// received at the printer's resolution; a click opens it full size.
//
// It hears LastPrintedLabels::process(): a label job's report is handed to
// the window's thread and the picture is redrawn there, at most twice a
// second (the newest label then). refresh() redraws it
// for the line the window shows now (after the operator chose another line).
//
// Threads: window's thread only (the subscription hands over by itself).
// Ownership: a child widget of the window; `line` is called on the window's
// thread and must not throw.
#pragma once

#include "window/UpdatePacer.h"

#include <QImage>
#include <QLabel>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class LastLabelPicture : public QLabel {
    Q_OBJECT
public:
    LastLabelPicture(std::function<std::int64_t()> line, QWidget* parent);
    ~LastLabelPicture() override;

    void refresh();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    const std::function<std::int64_t()> line_;
    int subscription_ = 0;
    std::uint64_t shown_ = 0;  // sequence of the label shown; 0: none
    QImage picture_;
    QString numeroCaixa_;
    std::unique_ptr<PacedCall> paced_;  // redraws at most twice a second
    std::atomic<bool> pending_{false};  // a report is on its way to the window's thread
};
