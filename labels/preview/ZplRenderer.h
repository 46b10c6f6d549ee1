// ZplRenderer: the pictures a label printer would print from ZPL, one per
// label format (^XA ... ^XZ), at the printer's resolution, black on white.
//
// Drawn: ^XA ^XZ ^LH ^LS ^LR ^PW ^LL ^PO ^PM ^FO ^FT ^FB ^FD ^FV ^FS ^FH ^FR
// ^FW ^FX ^CI ^CF ^A (font 0 and ^A@ scalable, the bitmap fonts at their
// size) ^GB ^BY ^BC (GS1-128 by a start code with FNC1, or UCC/EAN mode D)
// ^B2 ^BE ^BX ^BQ. Printer settings that change nothing on a label (^PQ,
// ^PR, ^MD, ^MN, ^MT, ^MM, ^JU, ~SD, ~TA) are read and left. Any other command
// is left out with a warning naming it, and so is what cannot be drawn as
// given (an FNC1 libzint cannot place, a bad barcode datum); malformed or cut
// off ZPL still gives a picture of what could be read. Settings made with
// ^CI ^CF ^BY ^FW ^LH ^PW ^LL carry over to the following labels of the
// same text, as they do in a printer.
//
// The picture is ^PW dots wide (4 inches without it) and ^LL dots long;
// without ^LL it ends an eighth of an inch below the lowest mark.
//
// Requires a QGuiApplication (Qt's font database); the offscreen platform
// will do. A renderer is a plain value; render() is const and may run on any
// thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>

#include <vector>

namespace labels::preview {

struct ZplPictures {
    std::vector<QImage> labels;  // one per label format, in order
    QStringList warnings;        // "label 2: ^XY (byte 40): not drawn", in order
};

class ZplRenderer {
public:
    // `dpi`: 203, 300 or 600; anything else throws std::invalid_argument.
    explicit ZplRenderer(int dpi = 203);
    int dpi() const { return dpi_; }

    // Renders every label of `zpl`. Never throws for bad ZPL: what cannot be
    // drawn is a warning. Input without any command gives no picture and a
    // warning.
    ZplPictures render(const QByteArray& zpl) const;

private:
    int dpi_;
};

}  // namespace labels::preview
