// EventGridDelegate: how the event grid (cxGrid1) draws its cells. A row
// keeps its code colour when selected (a darker shade of it, framed), so a
// selected rejected box never looks like an accepted one; and a cell whose
// text does not fit shows the whole text as its tool tip (the "Mensagem"
// column is often longer than the grid is wide).
//
// Window's thread only; owned by the grid it is set on.
#pragma once

#include <QStyledItemDelegate>

class EventGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The background of a cell: its row colour (white when none), darker when selected.
    static QColor background(const QVariant& rowColour, bool selected);
};
