/*
 * Paints event grid cells so that a selected row keeps its own colour, only darker and with a navy
 * line above and below, instead of the style's selection highlight. The delegate also shows a
 * cell's whole text as a tool tip, but only when the text is wider than the cell. paint() gets the
 * fill from background(), then clears the selection and focus state so the style draws the item
 * plain, and draws the frame itself. helpEvent() answers tool tip events itself and passes every
 * other help event to the base class.
 */
#include "window/EventGridDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBrush>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

const QColor kSelectedPlain(204, 224, 255);  // a white row, selected
const QColor kSelectionFrame(0, 0, 128);

}  // namespace

// The row colour may arrive as a QColor or as a QBrush. Any other type leaves the colour invalid,
// which counts as plain. For example, a transparent colour is plain, so a selected row gets
// kSelectedPlain and an unselected one gets white.
QColor EventGridDelegate::background(const QVariant& rowColour, bool selected) {
    QColor colour;
    if (rowColour.typeId() == QMetaType::QColor)
        colour = rowColour.value<QColor>();
    else if (rowColour.typeId() == QMetaType::QBrush)
        colour = rowColour.value<QBrush>().color();
    const bool plain = !colour.isValid() || colour.alpha() == 0 || colour == QColor(Qt::white);
    if (plain) return selected ? kSelectedPlain : QColor(Qt::white);
    // darker(125) divides the colour's value by 1.25. The swatch red (255,117,117) therefore
    // becomes about (204,94,94) when selected and keeps its hue.
    return selected ? colour.darker(125) : colour;
}

void EventGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    const bool selected = o.state & QStyle::State_Selected;
    o.backgroundBrush = background(index.data(Qt::BackgroundRole), selected);
    // With the selected and focus flags cleared, the style paints no highlight or focus rectangle
    // over the row colour. The text is kept black so it stays readable on every swatch.
    o.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    o.palette.setColor(QPalette::Text, Qt::black);
    painter->fillRect(o.rect, o.backgroundBrush);
    const QWidget* widget = o.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
    if (selected) {
        painter->save();
        painter->setPen(QPen(kSelectionFrame, 2));
        // Only a top and a bottom line are drawn, with no side borders, so the selected row's
        // cells join into one framed band. The top line is moved down one pixel so that the
        // 2-pixel pen stays inside the cell.
        painter->drawLine(o.rect.topLeft() + QPoint(0, 1), o.rect.topRight() + QPoint(0, 1));
        painter->drawLine(o.rect.bottomLeft(), o.rect.bottomRight());
        painter->restore();
    }
}

bool EventGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const QString text = index.data(Qt::DisplayRole).toString();
        // The 8 pixels allow for the cell's padding. For example, text 300 px wide in a 250 px
        // cell needs 308, which is more than 250, so the tip is shown.
        const int needed = option.fontMetrics.horizontalAdvance(text) + 8;
        if (!text.isEmpty() && needed > option.rect.width()) {
            // As a paragraph, so that the tool tip wraps a long message.
            QToolTip::showText(event->globalPos(),
                               QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()), view,
                               option.rect);
            return true;
        }
        // When the text fits, any tip left over from another cell is hidden. Returning true stops
        // the base class from showing its own tip.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
