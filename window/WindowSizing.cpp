#include "window/WindowSizing.h"

#include "window/EventGridModel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace {

// List entries at least one touch target high.
class TouchRowDelegate : public QStyledItemDelegate {
public:
    TouchRowDelegate(int minHeight, QObject* parent)
        : QStyledItemDelegate(parent), minHeight_(minHeight) {}
    void setMinHeight(int h) { minHeight_ = h; }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(std::max(s.height(), minHeight_));
        return s;
    }

private:
    int minHeight_;
};

template <class T>
T* named(QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
}

QFont withPixelSize(QFont f, int px) {
    f.setPixelSize(px);
    return f;
}

// A layout and those nested in it forget the sizes they worked out.
void invalidateAll(QLayout* layout) {
    layout->invalidate();
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* nested = layout->itemAt(i)->layout()) invalidateAll(nested);
}

}  // namespace

WindowSizing::WindowSizing(QWidget* window, double zoom)
    : QObject(window), window_(window), zoom_(zoom) {
    window_->installEventFilter(this);
}

bool WindowSizing::eventFilter(QObject* watched, QEvent* event) {
    const bool sized = event->type() == QEvent::Resize || event->type() == QEvent::Show;
    if (watched == window_ && sized && window_->height() != appliedHeight_) apply();
    if (watched == grid_ && event->type() == QEvent::Resize) fitColumns();
    return QObject::eventFilter(watched, event);
}

void WindowSizing::fitColumns() {
    auto* grid = qobject_cast<QTableView*>(grid_);
    if (!grid) return;
    const auto& cols = EventGridModel::columns();
    std::vector<int> given;
    size_t message = cols.size() - 1, description = cols.size();
    for (size_t c = 0; c < cols.size(); ++c) {
        given.push_back(cols[c].width);
        if (qstrcmp(cols[c].field, "descproduto") == 0) description = c;
    }
    const std::vector<int> widths = ScreenScale::gridColumnWidths(
        given, sizes_.fontPx, grid->viewport()->width(), message, description);
    for (size_t c = 0; c < widths.size(); ++c) {
        const int section = static_cast<int>(c);
        // Every caption stays whole, whatever the rule gives.
        grid->setColumnWidth(
            section, std::max(widths[c], grid->horizontalHeader()->sectionSizeHint(section)));
    }
}

void WindowSizing::apply() {
    appliedHeight_ = window_->height();
    sizes_ = ScreenScale::forHeight(appliedHeight_, zoom_);
    const ScreenScale::Sizes& s = sizes_;
    // Every control without a font of its own takes the window's.
    window_->setFont(withPixelSize(window_->font(), s.fontPx));

    if (auto* grid = named<QTableView>(window_, "cxGrid1")) {
        grid->setFont(withPixelSize(grid->font(), s.fontPx));
        grid->horizontalHeader()->setFont(
            withPixelSize(grid->horizontalHeader()->font(), s.fontPx));
        // The grid's style sheet draws the captions in its own text size
        // unless the header names one.
        grid->horizontalHeader()->setStyleSheet(
            QStringLiteral("QHeaderView { font-size: %1px; }").arg(s.fontPx));
        grid->verticalHeader()->setMinimumSectionSize(std::min(s.rowPx, 20));
        grid->verticalHeader()->setDefaultSectionSize(s.rowPx);
        if (grid_ != grid) {
            grid_ = grid;
            grid_->installEventFilter(this);
        }
        fitColumns();
    }
    // The header's fields as narrow as their contents need, so that the
    // header with its buttons fits a 1024-pixel screen; the layout widens
    // them on a wider one. The line list keeps room for fifteen characters'
    // height of width (a name such as "LINHA 03 - TORFRESMA") and opens as
    // wide as its longest entry.
    if (auto* list = named<QComboBox>(window_, "DBLookupComboBox1")) {
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(1);
        list->setMinimumWidth(15 * s.fontPx);
        list->setMinimumHeight(s.touchPx);
        list->setFont(withPixelSize(list->font(), s.fontPx));
        if (auto* d = dynamic_cast<TouchRowDelegate*>(list->itemDelegate()))
            d->setMinHeight(s.touchPx);
        else
            list->setItemDelegate(new TouchRowDelegate(s.touchPx, list));
        list->view()->setFont(withPixelSize(list->view()->font(), s.fontPx));
        list->view()->setMinimumWidth(list->view()->sizeHintForColumn(0) + s.fontPx * 2);
    }
    for (const char* name : {"cxDateEdit1", "edtestacao"})
        if (auto* field = named<QWidget>(window_, name)) field->setMinimumWidth(0);
    for (const char* name : {"cxDateEdit1", "edtestacao"})
        if (auto* field = named<QWidget>(window_, name)) field->setMinimumHeight(s.touchPx);
    for (const char* name : {"btnatualizar", "btnTabelaErros"}) {
        if (auto* button = named<QToolButton>(window_, name)) {
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            button->setIconSize(QSize(s.iconPx, s.iconPx));
            button->setMinimumHeight(s.touchPx);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
    }
    if (auto* panel = named<QFrame>(window_, "pnInicio"))
        panel->setMinimumSize(s.touchPx * 130 / 48, s.touchPx);
    if (auto* start = named<QPushButton>(window_, "btnInicio")) {
        // Its style sheet names its text size: that one number follows the rule.
        QString sheet = start->styleSheet();
        sheet.replace(QRegularExpression(QStringLiteral("font-size: *\\d+px")),
                      QStringLiteral("font-size: %1px").arg(std::max(16, s.fontPx + 4)));
        start->setStyleSheet(sheet);
    }
    if (auto* progress = named<QLineEdit>(window_, "edtprogresso")) {
        progress->setFont(withPixelSize(progress->font(), s.progressPx));
        progress->setMinimumHeight(s.progressPx * 3 / 2);
    }
    // The notice and the status line: their texts carry colour and weight only.
    if (auto* notice = named<QLabel>(window_, "lblAvisoLinha"))
        notice->setFont(withPixelSize(notice->font(), s.noticePx));
    if (auto* status = named<QLabel>(window_, "lblEstadoEstacao"))
        status->setFont(withPixelSize(status->font(), s.statusPx));
    if (auto* strip = named<QFrame>(window_, "pnDetalheEvento"))
        strip->setFont(withPixelSize(strip->font(), s.fontPx));
    // The window's smallest size follows now: the window takes the screen's
    // area right after it shows, and a smallest size still of the widths
    // before would keep it wider than the screen.
    for (QWidget* child : window_->findChildren<QWidget*>())
        if (child->layout()) invalidateAll(child->layout());
    if (QLayout* layout = window_->layout()) {
        invalidateAll(layout);
        layout->activate();
    }
}
