// TF_Preview: the report preview window. Shows a Report (Report.h) in a
// QPrintPreviewWidget with page navigation, a page field, zoom choices,
// printing through the platform's print dialog and export to PDF.
//
// User-interface thread only. The window borrows the report given to
// Execute() or setReport(); the caller keeps it alive while the window is
// open and releases the window itself afterwards.
//
// Keys in the page field NumEdit1: Enter or leaving it goes to the page typed;
// Page Up / Page Down scroll ten steps or change page at the page's edge;
// Ctrl+Home / Ctrl+End first and last page; Home / End top and bottom of the
// page; arrows one step. Window keys: Ctrl+P print, Ctrl+G page field, Ctrl+Z
// zoom list, Esc close.
#pragma once

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QToolButton;
class Report;
class TNumEdit;

class TF_Preview : public QDialog {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* parent = nullptr);
    ~TF_Preview() override;

    // Attaches report to the viewer and shows the window modally, maximised.
    int Execute(Report& report);
    // Attaches report without showing the window (Execute() calls it).
    void setReport(Report& report);

    // Set when the page field has made the viewer generate the whole report.
    bool Executed() const { return executed_; }

    int currentPage() const;
    int pageCount() const;
    void goToPage(int page);

    // Writes the attached report to path as PDF. Throws std::runtime_error
    // when no report is attached or the file cannot be written.
    void exportPdf(const QString& path);

    QPrintPreviewWidget* viewer() const { return viewer_; }
    TNumEdit* NumEdit1() const { return numEdit1_; }
    QComboBox* zoomList() const { return zoom_; }
    QLabel* L_Status() const { return status_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintRequested(QPrinter* printer);
    void print();
    void askExportPdf();
    void applyZoom(int index);
    void goToTypedPage();
    void showFirstPageTop();
    void syncPageField();
    bool pageFieldKey(QKeyEvent* event);
    void scrollWithinPage(int pixels);
    QRect currentPageInViewport() const;
    void warn(const QString& text);

    Report* report_ = nullptr;
    bool executed_ = false;
    int shownPage_ = 0;
    QPrintPreviewWidget* viewer_;
    std::unique_ptr<QPrinter> previewPrinter_;  // the viewer draws on it; outlives viewer_
    TNumEdit* numEdit1_;
    QComboBox* zoom_;
    QLabel* status_;
};
