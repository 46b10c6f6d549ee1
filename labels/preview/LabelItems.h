// What a ZPL label is drawn from: the marks of its fields in printer dots,
// each a filled outline (text, rounded boxes) and/or plain rectangles (bars,
// modules, straight boxes). ZplRenderer builds them from the commands; the
// picture is painted from them. Internal to labels/preview.
#pragma once

#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <vector>

namespace labels::preview {

// A line of text: drawn at the origin of `transform` (its baseline start),
// `local` its box in that frame.
struct TextRun {
    QFont font;
    QString text;
    QRectF local;
    QTransform transform;
};

struct LabelItem {
    QPainterPath path;          // filled, odd-even
    std::vector<QRectF> rects;  // filled
    std::vector<TextRun> text;  // drawn with the font's glyphs
    bool white = false;         // drawn in white (^GB with colour W)
    bool reverse = false;       // inverts what lies beneath (^FR, ^LR)

    QRectF bounds() const {
        QRectF r = path.isEmpty() ? QRectF() : path.boundingRect();
        for (const QRectF& b : rects) r = r.isNull() ? b : r.united(b);
        for (const TextRun& t : text) {
            const QRectF b = t.transform.mapRect(t.local);
            r = r.isNull() ? b : r.united(b);
        }
        return r;
    }
    void transform(const QTransform& t) {
        path = t.map(path);
        for (QRectF& r : rects) r = t.mapRect(r);
        for (TextRun& run : text) run.transform *= t;
    }
    bool empty() const { return path.isEmpty() && rects.empty() && text.empty(); }
};

// Field orientation: N normal, R 90 degrees clockwise, I 180, B 270.
inline int orientationDegrees(char o) {
    switch (o) {
        case 'R':
            return 90;
        case 'I':
            return 180;
        case 'B':
            return 270;
        default:
            return 0;
    }
}

// Places an item built in its own frame: rotated by the field's orientation,
// then moved so that the field origin lands on `at`. `cell` is the field's
// unrotated box in that frame. With ^FO (typeset false) the rotated cell's
// top-left corner goes to `at`; with ^FT the frame's origin (the baseline or
// bar bottom the builder put at 0,0) does.
inline void placeItem(LabelItem& item, const QRectF& cell, char orientation, bool typeset,
                      QPointF at) {
    QTransform rotate;
    rotate.rotate(orientationDegrees(orientation));
    QPointF shift = at;
    if (!typeset) shift -= rotate.mapRect(cell).topLeft();
    item.transform(rotate * QTransform::fromTranslate(shift.x(), shift.y()));
}

}  // namespace labels::preview
