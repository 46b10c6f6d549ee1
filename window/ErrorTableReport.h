// The printable "Tabela de Erros do PLC / ERP" (ppRListError): the 30 rows of
// the error table (Q_ListError) with the code, its description and an
// example of what the scale or PLC sends, on A4 paper with the company's
// logo, a header and a footer with pages, print time and the maker's caption.
//
// Window's thread only (it paints with QPainter). The station window owns one
// report for its whole life, so the logo is loaded once per window: the first
// rendering fills it (beforePrint, the logo's "tag"), later ones reuse it.
#pragma once

#include "capture/ErrorTable.h"
#include "dialogs/Report.h"

#include <QDateTime>
#include <QImage>

#include <functional>
#include <optional>
#include <vector>

class ErrorTableReport : public Report {
public:
    using LogoSource = std::function<std::optional<QImage>()>;
    // logoSource: the current company's logo (LogotipoEmpresa); nothing when
    // there is none. It is asked at most once per report.
    explicit ErrorTableReport(LogoSource logoSource);

    // The rows to print (the window reopens Q_ListError and hands them over).
    void setRows(std::vector<ErrorTable::Row> rows) { rows_ = std::move(rows); }
    const std::vector<ErrorTable::Row>& rows() const { return rows_; }

    QString title() const override;
    QPageLayout pageLayout() const override;
    // ppRListErrorBeforePrint: loads the logo when it is visible and not yet filled.
    void beforePrint() override;
    int pageCount(QPrinter& printer) override;
    void paintPage(QPainter& painter, QPrinter& printer, int page) override;

    bool logoVisible = true;
    // 0 until the logo has been filled (the report's logo image tag).
    int logoTag() const { return logoTag_; }
    const std::optional<QImage>& logo() const { return logo_; }
    void setLogoSource(LogoSource source) { logoSource_ = std::move(source); }

    static QString makerCaption();

private:
    struct Layout;
    LogoSource logoSource_;
    std::optional<QImage> logo_;
    int logoTag_ = 0;
    std::vector<ErrorTable::Row> rows_;
    std::vector<int> firstRowOfPage_;  // computed by pageCount
    std::vector<double> rowHeights_;   // device pixels
    QDateTime printedAt_;
};
