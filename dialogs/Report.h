// Report: a printable document drawn page by page with QPainter, the common
// ground of the report preview window (TF_Preview), direct printing and the
// PDF export. A report lays itself out for the printer it is given (page
// size, resolution), tells how many pages it has, and paints any one of them.
//
// User-interface thread only (QPainter on a QPrinter). The report object is
// owned by its caller; renderReport() and TF_Preview only borrow it.
//
// Rendering order, every time the report goes to a device (preview, printer,
// PDF): pageLayout() is applied to the printer, beforePrint(), then
// pageCount(printer), then paintPage() for each page wanted. The painter's
// origin is the top-left corner of the page's printable area (inside the
// margins), in device pixels: printer.resolution() pixels per inch.
#pragma once

#include <QPageLayout>
#include <QString>

class QPainter;
class QPrinter;

class Report {
public:
    virtual ~Report() = default;

    // Name of the print job and of the exported file's title.
    virtual QString title() const = 0;
    // Paper, orientation and margins.
    virtual QPageLayout pageLayout() const = 0;
    // Runs before each rendering: the place to fill values that the pages
    // show (company, period, logo). Default: nothing.
    virtual void beforePrint() {}
    // Lays the report out for printer's page and resolution; returns the
    // number of pages (at least 1).
    virtual int pageCount(QPrinter& printer) = 0;
    // Paints page `page` (1-based, up to the last pageCount()) with painter
    // active on printer.
    virtual void paintPage(QPainter& painter, QPrinter& printer, int page) = 0;
};

// Renders report onto printer: every page, or the printer's chosen range
// (fromPage()..toPage()) when one is set. Throws std::runtime_error naming the
// report and the printer when the printer cannot be opened.
void renderReport(Report& report, QPrinter& printer);

// Writes report as a PDF file at path (overwritten). Throws std::runtime_error
// naming the report and the path when the file cannot be written.
void exportReportToPdf(Report& report, const QString& path);
