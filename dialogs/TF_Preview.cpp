/*
 * Hosts a report in a print-preview window. QPrintPreviewWidget asks for pages through
 * paintRequested, which draws the attached Report onto the preview printer, while the toolbar, the
 * zoom list and the page field steer the viewer. The page position lives in two places: the
 * viewer's current page and shownPage_, the value last written to the page field; syncPageField
 * brings the status line and the field back in step after each move. Scrolling within a page
 * reaches into the viewer's inner QGraphicsView and its scene of page items. Printing and export
 * do nothing until a report is attached through setReport or Execute.
 */
#include "dialogs/TF_Preview.h"

#include "dialogs/Report.h"
#include "dialogs/ReportFileName.h"
#include "dialogs/TNumEdit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTimer>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Zoom list entries in their order; a factor of 0 marks the two fit modes.
struct ZoomChoice {
    const char* text;
    double factor;
};
// Index order matters: applyZoom treats entries 0 and 1 as the fit modes by index and reads factor
// only from entry 2 on, so "Tamanho Normal" and "100%" give the same scale.
const ZoomChoice kZoomChoices[] = {
    {"Largura da Página", 0},
    {"Página Inteira", 0},
    {"Tamanho Normal", 1.0},
    {"10%", 0.10},
    {"25%", 0.25},
    {"50%", 0.50},
    {"75%", 0.75},
    {"100%", 1.0},
    {"150%", 1.5},
};
constexpr int kFitWidth = 0;
constexpr int kFitPage = 1;
// Used by pageFieldKey: ten times the vertical scroll bar's single step, for example 200 pixels
// when the step is 20.
constexpr int kPageStepLines = 10;  // Page Up / Page Down scroll this many steps
// Keeps a small margin visible above a page's top after goToPage, Home or Page Up land on it.
constexpr int kPageTopGap = 10;     // pixels above a page top when it is scrolled to

// Builds one auto-raised paging button whose icon comes from the parent's style; the parent owns
// the button.
QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text,
                        const QString& hint, QStyle::StandardPixmap icon) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    return button;
}

}  // namespace

// The preview printer uses screen resolution and starts with A4 portrait and 10 mm margins, so the
// viewer can be built before any report sets its own layout.
TF_Preview::TF_Preview(QWidget* parent)
    : QDialog(parent), previewPrinter_(std::make_unique<QPrinter>(QPrinter::ScreenResolution)) {
    setWindowTitle(QStringLiteral("Visualização"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    auto* sair = bar->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                QStringLiteral("&Sair"), this, &QDialog::reject);
    sair->setToolTip(QStringLiteral("Fechar a janela"));
    auto* imprime = bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton),
                                   QStringLiteral("&Imprime"), this, &TF_Preview::print);
    imprime->setToolTip(QStringLiteral("Imprimir o relatório"));
    auto* pdf = bar->addAction(style()->standardIcon(QStyle::SP_FileIcon),
                               QStringLiteral("Exportar PDF"), this, &TF_Preview::askExportPdf);
    pdf->setToolTip(QStringLiteral("Exportar o relatório para um arquivo PDF"));
    bar->addSeparator();

    auto* paging = new QGroupBox(QStringLiteral("Paginação"), bar);
    auto* pagingLayout = new QHBoxLayout(paging);
    pagingLayout->setContentsMargins(4, 2, 4, 2);
    auto* first =
        toolButton(paging, QStringLiteral("btnPrimeiraPagina"), QStringLiteral("Primeira página"),
                   QStringLiteral("Primeira página"), QStyle::SP_MediaSkipBackward);
    auto* previous =
        toolButton(paging, QStringLiteral("btnPaginaAnterior"), QStringLiteral("Página anterior"),
                   QStringLiteral("Página anterior"), QStyle::SP_MediaSeekBackward);
    numEdit1_ = new TNumEdit(paging);
    numEdit1_->setObjectName(QStringLiteral("NumEdit1"));
    numEdit1_->setDecimals(0);
    numEdit1_->setAlignment(Qt::AlignHCenter);
    numEdit1_->setToolTip(QStringLiteral("Ir para a página ..."));
    numEdit1_->setFixedWidth(60);
    auto* next =
        toolButton(paging, QStringLiteral("btnProximaPagina"), QStringLiteral("Próxima página"),
                   QStringLiteral("Próxima página"), QStyle::SP_MediaSeekForward);
    auto* last =
        toolButton(paging, QStringLiteral("btnUltimaPagina"), QStringLiteral("Última página"),
                   QStringLiteral("Última página"), QStyle::SP_MediaSkipForward);
    for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(previous),
                       static_cast<QWidget*>(numEdit1_), static_cast<QWidget*>(next),
                       static_cast<QWidget*>(last)}) {
        pagingLayout->addWidget(w);
    }
    bar->addWidget(paging);

    auto* zoomGroup = new QGroupBox(QStringLiteral("Zoom"), bar);
    auto* zoomLayout = new QHBoxLayout(zoomGroup);
    zoomLayout->setContentsMargins(4, 2, 4, 2);
    zoom_ = new QComboBox(zoomGroup);
    zoom_->setObjectName(QStringLiteral("cbZoom"));
    for (const ZoomChoice& choice : kZoomChoices) zoom_->addItem(QString::fromUtf8(choice.text));
    zoomLayout->addWidget(zoom_);
    bar->addWidget(zoomGroup);

    previewPrinter_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                               QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    // The viewer draws through previewPrinter_, which is why that printer is created first and
    // must outlive the viewer.
    viewer_ = new QPrintPreviewWidget(previewPrinter_.get(), this);
    viewer_->setViewMode(QPrintPreviewWidget::SinglePageView);
    viewer_->fitToWidth();

    status_ = new QLabel(QStringLiteral("..."), this);
    status_->setObjectName(QStringLiteral("L_Status"));
    QFont bold = status_->font();
    bold.setBold(true);
    status_->setFont(bold);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(viewer_, 1);
    layout->addWidget(status_);

    // Window menu keys.
    auto addKey = [this](const QString& text, const QKeySequence& key, auto slot) {
        auto* action = new QAction(text, this);
        action->setShortcut(key);
        // WindowShortcut lets each key fire wherever focus is inside this window, including the
        // page field and the zoom list.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    addKey(QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] { print(); });
    addKey(QStringLiteral("Ir para página ..."), QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
        numEdit1_->setFocus(Qt::ShortcutFocusReason);
        numEdit1_->selectAll();
    });
    addKey(QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z),
           [this] { zoom_->setFocus(Qt::ShortcutFocusReason); });
    addKey(QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape), [this] { reject(); });

    // paintRequested fills every page the viewer asks for; previewChanged fires after
    // regenerations and moves and keeps the status line and the field current.
    connect(viewer_, &QPrintPreviewWidget::paintRequested, this, &TF_Preview::paintRequested);
    connect(viewer_, &QPrintPreviewWidget::previewChanged, this, &TF_Preview::syncPageField);
    connect(first, &QToolButton::clicked, this, [this] { goToPage(1); });
    // Previous and next rely on goToPage's clamping, so pressing them on the first or last page
    // only scrolls back to that page's top.
    connect(previous, &QToolButton::clicked, this, [this] { goToPage(currentPage() - 1); });
    connect(next, &QToolButton::clicked, this, [this] { goToPage(currentPage() + 1); });
    connect(last, &QToolButton::clicked, this, [this] { goToPage(pageCount()); });
    connect(zoom_, &QComboBox::activated, this, &TF_Preview::applyZoom);
    // Enter in the page field jumps to the typed page; the event filter also handles leaving the
    // field and its navigation keys.
    connect(numEdit1_, &QLineEdit::returnPressed, this, &TF_Preview::goToTypedPage);
    numEdit1_->installEventFilter(this);
}

TF_Preview::~TF_Preview() = default;

int TF_Preview::Execute(Report& report) {
    setReport(report);
    // Maximised; the screen's available area first, for displays without a
    // window manager to maximise it.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // Setting the available geometry before maximising still gives the full work area where
    // nothing maximises the window.
    if (screen) setGeometry(screen->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

void TF_Preview::setReport(Report& report) {
    report_ = &report;
    previewPrinter_->setPageLayout(report.pageLayout());
    previewPrinter_->setDocName(reportFileName(report.title()));
    // Zero forces the next syncPageField to rewrite the page field for the new report.
    shownPage_ = 0;
    // Only a visible window is regenerated here.
    if (isVisible()) viewer_->updatePreview();
}

int TF_Preview::currentPage() const {
    return viewer_->currentPage();
}
int TF_Preview::pageCount() const {
    return viewer_->pageCount();
}

void TF_Preview::goToPage(int page) {
    // Does nothing while the viewer has no pages; otherwise the request is clamped, so page 0
    // becomes 1 and page 9 of 7 becomes 7.
    if (pageCount() < 1) return;
    page = std::clamp(page, 1, pageCount());
    if (page == currentPage()) {
        // The viewer moves only on a change of page; show this one from its top.
        const QRect shown = currentPageInViewport();
        if (!shown.isEmpty()) scrollWithinPage(shown.top() - kPageTopGap);
    } else {
        viewer_->setCurrentPage(page);
    }
    syncPageField();
}

void TF_Preview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows, such as restoring a minimised window, keep the zoom, the page and
    // executed_; only a show from the program resets them.
    if (event->spontaneous()) return;
    executed_ = false;
    zoom_->setCurrentIndex(kFitWidth);
    applyZoom(kFitWidth);
    syncPageField();
    // The window takes its final size after it shows: page width again,
    // then the top of page 1.
    QTimer::singleShot(0, this, [this] {
        // Refits only when the user has not picked another zoom in the meantime.
        if (zoom_->currentIndex() == kFitWidth) viewer_->fitToWidth();
        showFirstPageTop();
    });
}

// Moves to page 1 if needed, then scrolls so its top sits kPageTopGap pixels below the viewport
// top.
void TF_Preview::showFirstPageTop() {
    if (pageCount() < 1) return;
    if (currentPage() != 1) viewer_->setCurrentPage(1);
    const QRect shown = currentPageInViewport();
    if (!shown.isEmpty()) scrollWithinPage(shown.top() - kPageTopGap);
    syncPageField();
}

void TF_Preview::paintRequested(QPrinter* printer) {
    if (!report_) return;  // nothing attached yet: an empty preview
    try {
        renderReport(*report_, *printer);
    } catch (const std::exception& e) {
        // Rendering errors go to the status line rather than to a message box, because the viewer
        // may ask for pages repeatedly.
        status_->setText(QString::fromStdString(e.what()));
    }
}

// Status line and page field follow the viewer's current page.
void TF_Preview::syncPageField() {
    const int page = currentPage();
    const int pages = pageCount();
    // With no pages the status line keeps its previous text and the field is left alone.
    if (pages < 1) return;
    status_->setText(QStringLiteral("Página %1 de %2").arg(page).arg(pages));
    // The field is written only when the page changed, so a number the user is typing is not
    // overwritten by repeated previewChanged signals.
    if (page != shownPage_) {
        shownPage_ = page;
        numEdit1_->setValue(page);
    }
}

void TF_Preview::applyZoom(int index) {
    if (index == kFitWidth) {
        viewer_->fitToWidth();
    } else if (index == kFitPage) {
        viewer_->fitInView();
    } else if (index > 0 && index < static_cast<int>(std::size(kZoomChoices))) {
        viewer_->setZoomMode(QPrintPreviewWidget::CustomZoom);
        viewer_->setZoomFactor(kZoomChoices[index].factor);
    }
    // Focus returns to the page field so the navigation keys work at once; while the window is
    // hidden there is nothing to focus.
    if (isVisible()) numEdit1_->setFocus(Qt::OtherFocusReason);
}

void TF_Preview::goToTypedPage() {
    // The field's value is truncated, so 3.9 goes to page 3; 0 or a number above the page count is
    // refused.
    const int page = static_cast<int>(std::trunc(numEdit1_->Value()));
    if (page >= 1 && page <= pageCount()) {
        goToPage(page);
    } else {
        // Out of the report: show the current page again.
        shownPage_ = 0;
        syncPageField();
    }
}

void TF_Preview::print() {
    if (!report_) return;
    // Printing uses its own high-resolution printer, separate from the screen-resolution preview
    // printer, with the report's page layout.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report_->pageLayout());
    // Also the name "print to file" offers: one valid file name.
    printer.setDocName(reportFileName(report_->title()));
    QPrintDialog dialog(&printer, this);
    // The range offered runs from 1 to the preview's page count, at least 1 so that an empty
    // preview still gives a valid range.
    dialog.setMinMax(1, std::max(1, pageCount()));
    if (dialog.exec() != QDialog::Accepted) return;
    try {
        renderReport(*report_, printer);
    } catch (const std::exception& e) {
        warn(QString::fromStdString(e.what()));
    }
}

void TF_Preview::exportPdf(const QString& path) {
    // The path goes into the message so the caller's handler can tell which export failed.
    if (!report_) throw std::runtime_error("preview: no report to export to " + path.toStdString());
    exportReportToPdf(*report_, path);
}

void TF_Preview::askExportPdf() {
    if (!report_) return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the system reports no existing documents folder.
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar PDF"),
                                                      reportPdfPath(folder, report_->title()),
                                                      QStringLiteral("PDF (*.pdf)"));
    // An empty path means the user cancelled the file dialog.
    if (path.isEmpty()) return;
    try {
        exportPdf(path);
        status_->setText(QStringLiteral("Exportado para %1").arg(path));
    } catch (const std::exception& e) {
        warn(QString::fromStdString(e.what()));
    }
}

void TF_Preview::warn(const QString& text) {
    QMessageBox::warning(this, QStringLiteral(".:: Advertência ::."), text);
}

bool TF_Preview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == numEdit1_) {
        switch (event->type()) {
            case QEvent::FocusIn:
                // executed_ is cleared in showEvent, so each show from the program regenerates the
                // report once, on the first visit of the field.
                if (!executed_) {
                    // The first visit of the page field generates the whole report
                    // once more, so that the page count is final.
                    executed_ = true;
                    viewer_->updatePreview();
                    // goToPage on the current page scrolls it back to its top and refreshes the
                    // field with the final page count.
                    goToPage(currentPage());
                }
                break;
            case QEvent::FocusOut:
                // Leaving the field acts like Enter: a valid number moves there, and an invalid
                // one is replaced by the current page.
                goToTypedPage();
                break;
            case QEvent::KeyPress:
                // Handled navigation keys are consumed so the field does not also move its cursor;
                // all other keys reach the field as typing.
                if (pageFieldKey(static_cast<QKeyEvent*>(event))) return true;
                break;
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The current page's rectangle in viewport coordinates (empty when none).
QRect TF_Preview::currentPageInViewport() const {
    // Reaches the viewer's inner graphics view; without it, or before a scene exists, there is no
    // rectangle and callers fall back to changing page.
    auto* view = viewer_->findChild<QGraphicsView*>();
    if (!view || !view->scene()) return {};
    // The viewer's scene holds one top-level item per page, stacked from the top.
    QList<QGraphicsItem*> pages;
    for (QGraphicsItem* item : view->scene()->items()) {
        if (!item->parentItem()) pages.append(item);
    }
    // Ordering by y, then x, makes a page's position in the list match its page number in the
    // single-page view.
    std::sort(pages.begin(), pages.end(), [](QGraphicsItem* a, QGraphicsItem* b) {
        return a->pos().y() < b->pos().y() ||
               (a->pos().y() == b->pos().y() && a->pos().x() < b->pos().x());
    });
    const int page = currentPage();
    // Empty when the scene has fewer page items than the current page number.
    if (page < 1 || page > pages.size()) return {};
    // Maps the page's scene rectangle into viewport pixels, so a negative top means the page
    // starts above the visible area.
    return view->mapFromScene(pages.at(page - 1)->sceneBoundingRect()).boundingRect();
}

void TF_Preview::scrollWithinPage(int pixels) {
    auto* view = viewer_->findChild<QGraphicsView*>();
    if (!view) return;
    QScrollBar* bar = view->verticalScrollBar();
    // Positive pixels scroll down; the scroll bar clamps the value to its range.
    bar->setValue(bar->value() + pixels);
}

bool TF_Preview::pageFieldKey(QKeyEvent* event) {
    auto* view = viewer_->findChild<QGraphicsView*>();
    if (!view) return false;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const QRect page = currentPageInViewport();
    const int viewHeight = view->viewport()->height();
    const int step = view->verticalScrollBar()->singleStep();
    switch (event->key()) {
        case Qt::Key_PageUp:
            // Page Up changes page when the top is visible; otherwise it scrolls up at most ten
            // steps and stops kPageTopGap above the top. Example with step 20: top -300 gives
            // min(200, 310), a scroll of 200; top -100 then gives min(200, 110), a scroll of 110,
            // leaving the top at 10; the next press goes to the previous page.
            if (page.isEmpty() || page.top() >= 0) {
                goToPage(currentPage() - 1);
            } else {
                // Up to ten steps, never past the page's top.
                scrollWithinPage(-std::min(kPageStepLines * step, kPageTopGap - page.top()));
            }
            return true;
        case Qt::Key_PageDown:
            // Page Down mirrors this at the bottom: with bottom 1500 in a viewport 800 high and
            // step 20, min(200, 710) scrolls 200; once the bottom fits, the next press goes to the
            // next page.
            if (page.isEmpty() || page.bottom() <= viewHeight) {
                goToPage(currentPage() + 1);
            } else {
                scrollWithinPage(
                    std::min(kPageStepLines * step, page.bottom() - viewHeight + kPageTopGap));
            }
            return true;
        case Qt::Key_Home:
            // Ctrl goes to the first page; plain Home scrolls so the current page's top sits
            // kPageTopGap below the viewport top.
            if (ctrl) {
                goToPage(1);
            } else if (!page.isEmpty()) {
                scrollWithinPage(page.top() - kPageTopGap);
            }
            return true;
        case Qt::Key_End:
            if (ctrl) {
                goToPage(pageCount());
            } else if (!page.isEmpty()) {
                // Brings the page bottom to kPageTopGap pixels above the viewport's lower edge.
                scrollWithinPage(page.bottom() - viewHeight + kPageTopGap);
            }
            return true;
        case Qt::Key_Up:
            scrollWithinPage(-step);
            return true;
        case Qt::Key_Down:
            scrollWithinPage(step);
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            QScrollBar* bar = view->horizontalScrollBar();
            // Left and right move the horizontal scroll bar by one single step, which matters at
            // zoom levels wider than the window.
            bar->setValue(bar->value() +
                          (event->key() == Qt::Key_Left ? -1 : 1) * bar->singleStep());
            return true;
        }
        default:
            // Unhandled keys return false so the event filter passes them on.
            return false;
    }
}
