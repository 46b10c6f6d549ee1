#include "dialogs/Report.h"

#include "dialogs/ReportFileName.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <stdexcept>

namespace {
std::runtime_error renderError(const Report& report, const QString& what) {
    return std::runtime_error(
        QStringLiteral("relatório \"%1\": %2").arg(report.title(), what).toStdString());
}
}  // namespace

void renderReport(Report& report, QPrinter& printer) {
    printer.setPageLayout(report.pageLayout());
    if (printer.docName().isEmpty()) printer.setDocName(reportFileName(report.title()));
    report.beforePrint();
    const int pages = std::max(1, report.pageCount(printer));
    int first = 1;
    int last = pages;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(pages, printer.toPage() > 0 ? printer.toPage() : pages);
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        const QString device =
            printer.outputFileName().isEmpty()
                ? QStringLiteral("a impressora \"%1\"").arg(printer.printerName())
                : QStringLiteral("o arquivo \"%1\"").arg(printer.outputFileName());
        throw renderError(report, QStringLiteral("não foi possível abrir %1").arg(device));
    }
    for (int page = first; page <= last; ++page) {
        if (page > first) printer.newPage();
        painter.save();
        report.paintPage(painter, printer, page);
        painter.restore();
    }
    painter.end();
}

void exportReportToPdf(Report& report, const QString& path) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setDocName(reportFileName(report.title()));
    printer.setCreator(QStringLiteral("Produção Automática"));
    renderReport(report, printer);
    if (!QFileInfo(path).isFile()) {
        throw renderError(report, QStringLiteral("o arquivo PDF \"%1\" não foi gravado").arg(path));
    }
}
