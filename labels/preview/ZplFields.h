// The marks of one ZPL field, built in the field's own frame (see
// placeItem): scalable text with its ^FB block, and the barcodes ^BC, ^B2,
// ^BE, ^BX and ^BQ through libzint. Internal to labels/preview.
//
// Text needs Qt's font database (a QGuiApplication, the offscreen platform
// will do). Safe from any thread once the application exists.
#pragma once

#include "labels/preview/LabelItems.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace labels::preview {

// A ZPL font: its name (0 and @ scalable, A-Z bitmap fonts drawn scalable at
// their size) and character height and width in dots.
struct FontSpec {
    char name = 'A';
    double height = 9;
    double width = 5;
};

struct TextBlock {
    bool on = false;
    double width = 0;
    int maxLines = 1;
    double lineSpacing = 0;
    char justify = 'L';  // L, C, R, J (drawn as L)
    double hangingIndent = 0;
};

struct BuiltField {
    LabelItem item;
    QRectF cell;  // the field's unrotated box in its frame
    QStringList warnings;
};

// Text: with `typeset` (^FT) the frame's origin is the first character's
// baseline (the last line's, in a block); otherwise the cell's top-left.
BuiltField buildText(const QString& text, const FontSpec& font, const TextBlock& block,
                     bool typeset);

// ^BY: module width in dots, wide-to-narrow ratio, default bar height.
struct BarDefaults {
    int moduleWidth = 2;
    double ratio = 3.0;
    int height = 10;
};

struct BarcodeField {
    QByteArray command;        // "BC", "B2", "BE", "BX", "BQ"
    QList<QByteArray> params;  // the command's parameters
    QByteArray data;           // field data bytes (^FH applied)
    QString text;              // the same decoded by the ^CI in force
    BarDefaults bar;
    int dpi = 203;
};

// A barcode: with `typeset` the frame's origin is the bottom-left corner of
// the bars (of the symbol, for 2D codes); otherwise the field's top-left.
// `orientation` receives the barcode's own orientation parameter, or keeps
// its value (the ^FW default) when the command gives none.
BuiltField buildBarcode(const BarcodeField& field, bool typeset, char& orientation);

}  // namespace labels::preview
