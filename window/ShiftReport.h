// The shift report: a line's production day on one A4 page, its figures in
// words ("Caixas aceitas: N", "Caixas recusadas: N", "Peso líquido total:
// X kg", the order item, the refusals by code, the give-away) and the line
// panel's charts. Printed through the report preview or written as a PDF.
//
// User-interface thread only (it draws the panel's charts).
#pragma once

#include "dialogs/Report.h"
#include "window/LineFigures.h"

#include <QStringList>

class ShiftReport : public Report {
public:
    // `line`: the line's name as the operator knows it.
    ShiftReport(QString line, QDate productionDay, LineFigures figures);

    // The report's lines of text, first to last.
    QStringList textLines() const;

    QString title() const override;
    QPageLayout pageLayout() const override;
    int pageCount(QPrinter& printer) override;
    void paintPage(QPainter& painter, QPrinter& printer, int page) override;

private:
    QString line_;
    QDate day_;
    LineFigures figures_;
};
