/*
 * Turns ZPL bytes into one 8-bit gray picture per label, plus warnings that name the label and
 * byte offset. render() splits the bytes into commands and feeds each to a fresh LabelRenderer, so
 * nothing carries over between calls. Within one call, PrinterState keeps ^LH, ^CF, ^BY, ^CI and
 * the rest from label to label, while Field gathers one field's commands. ^FS, a new ^FO/^FT or
 * ^XZ ends the field; finishField() builds its marks through buildText, buildBarcode or boxField
 * and places them on the label. ^XZ, a second ^XA or the end of input calls finishLabel(), which
 * paints the collected items on white, flips the picture for ^PO/^PM and stores it.
 */
#include "labels/preview/ZplRenderer.h"

#include "labels/preview/LabelItems.h"
#include "labels/preview/ZplCommands.h"
#include "labels/preview/ZplFields.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace labels::preview {

namespace {

// Limits that keep a picture of hostile or broken ZPL within memory: the
// printer's own range for positions and sizes, and at most 9 by 12 inches.
constexpr double kMaxDots = 32000;
// Multiplied by the resolution, these cap the picture size: at 203 dpi, 1827 by 2436 dots.
constexpr int kMaxWidthInches = 9;
constexpr int kMaxLengthInches = 12;

// Printer settings that change nothing on the picture.
bool noEffectOnPicture(char prefix, const QByteArray& name) {
    // Known commands that are skipped silently rather than reported as unknown.
    static const QList<QByteArray> format = {"PQ", "PR", "MD", "MN", "MT", "MM", "JU", "FX"};
    static const QList<QByteArray> control = {"SD", "TA"};
    return (prefix == '^' ? format : control).contains(name);
}

// A missing, non-numeric, infinite or NaN parameter gives `fallback`; any other value is clamped,
// so "99999" becomes 32000.
double number(const QList<QByteArray>& p, int i, double fallback) {
    if (i >= p.size()) return fallback;
    bool ok = false;
    const double v = p[i].trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? std::clamp(v, -kMaxDots, kMaxDots) : fallback;
}
char letter(const QList<QByteArray>& p, int i, char fallback) {
    const QByteArray v = i < p.size() ? p[i].trimmed().toUpper() : QByteArray();
    return v.isEmpty() ? fallback : v[0];
}

// ^CI 28 and above read the bytes as UTF-8. 27 reads them as Latin-1 with the 0x80-0x9F range
// remapped through the table. Every other value reads plain Latin-1.
QString decodeText(const QByteArray& bytes, int charset) {
    if (charset >= 28) return QString::fromUtf8(bytes);
    QString s = QString::fromLatin1(bytes);
    if (charset == 27) {
        // Windows-1252's letters and signs at 0x80-0x9F.
        static const char16_t kHigh[32] = {
            0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
        for (QChar& c : s)
            if (c.unicode() >= 0x80 && c.unicode() <= 0x9F) c = QChar(kHigh[c.unicode() - 0x80]);
    }
    return s;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Returns -1 for a byte that is not a hex digit, which applyHex uses to leave the indicator as
// text.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// An indicator followed by two hex digits becomes one byte: with '_', "_41" gives 'A'. An
// indicator without two hex digits after it is copied as it stands.
QByteArray applyHex(const QByteArray& data, char indicator) {
    QByteArray out;
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == indicator && i + 2 < data.size() + 0 && hexValue(data[i + 1]) >= 0 &&
            hexValue(data[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(data[i + 1]) * 16 + hexValue(data[i + 2]));
            i += 2;
        } else {
            out += data[i];
        }
    }
    return out;
}

// The picture in 8-bit gray. Qt's own conversion goes through colour
// management and takes most of a label's time; the dots are black or white.
QImage toGray(const QImage& rgb) {
    // Only the green channel is read. Black, white and any gray have equal channels, so green
    // equals the gray level.
    QImage gray(rgb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = gray.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) out[x] = static_cast<uchar>(qGreen(in[x]));
    }
    return gray;
}

// What carries over from label to label, as in the printer.
struct PrinterState {
    double width = 0, length = 0;  // ^PW, ^LL (0: not given)
    QPointF home;                  // ^LH
    double shift = 0;              // ^LS
    FontSpec font;                 // ^CF
    BarDefaults bar;               // ^BY
    char orientation = 'N';        // ^FW
    int charset = 0;               // ^CI
    bool reverseAll = false;       // ^LR
    bool inverted = false;         // ^PO I
    bool mirrored = false;         // ^PM Y
};

// One field gathered between ^FS commands. hasData, box and barcode decide what finishField()
// draws.
struct Field {
    QPointF origin;
    bool typeset = false;
    bool hasFont = false;
    FontSpec font;
    // Zero when ^A gave no orientation, so the ^FW value stays in force.
    char fontOrientation = 0;
    TextBlock block;
    bool hex = false;
    char hexIndicator = '_';
    bool reverse = false;
    QByteArray barcode;  // "BC", ... or empty
    QList<QByteArray> barcodeParams;
    bool box = false;
    QList<QByteArray> boxParams;
    QByteArray data;
    bool hasData = false;
    // Set by ^FO/^FT, data, ^A, ^GB and barcode commands. ^XZ draws a field only when this is set.
    bool touched = false;  // anything set since the last ^FS
};

class LabelRenderer {
public:
    // `out` is held by reference and receives every picture and warning, so it must outlive run().
    LabelRenderer(int dpi, ZplPictures& out) : dpi_(dpi), out_(out) {}

    // A label still open after the last command is drawn anyway, with a warning.
    void run(const QList<ZplCommand>& commands) {
        for (const ZplCommand& c : commands) command(c);
        if (open_) {
            warn(QStringLiteral("the last label has no ^XZ: drawn as it stands"), -1);
            finishLabel();
        }
    }

private:
    // While a label is open, its own number is used. Between labels, the next number is used, so a
    // stray ^XZ after label 2 is reported under "label 3". Before any label, "label 1" is used.
    void warn(const QString& text, qsizetype offset) {
        const QString where = open_ || labelNumber_ > 0
                                  ? QStringLiteral("label %1").arg(labelNumber_ + (open_ ? 0 : 1))
                                  : QStringLiteral("label 1");
        out_.warnings << (offset >= 0
                              ? QStringLiteral("%1 (byte %2): %3").arg(where).arg(offset).arg(text)
                              : QStringLiteral("%1: %2").arg(where, text));
    }

    // Only the items and the pending field are reset; state_ carries the printer settings over
    // into the new label.
    void startLabel() {
        open_ = true;
        ++labelNumber_;
        items_.clear();
        field_ = Field{};
    }

    void command(const ZplCommand& c) {
        const QByteArray& n = c.name;
        const QList<QByteArray> p = zplParameters(c.argument);
        const QString shown = QLatin1Char(c.prefix) + QString::fromLatin1(n);
        // No tilde command draws anything. Only ~SD and ~TA pass without a warning.
        if (c.prefix == '~') {
            if (!noEffectOnPicture('~', n))
                warn(QStringLiteral("%1 not drawn (unknown command)").arg(shown), c.offset);
            return;
        }
        if (n == "XA") {
            if (open_) {
                warn(QStringLiteral("^XA inside a label: the label before it ends there"),
                     c.offset);
                finishLabel();
            }
            startLabel();
            return;
        }
        // Any command other than ^XZ that comes before ^XA opens a label implicitly, so its output
        // is not lost.
        if (!open_) {
            if (n == "XZ") {
                warn(QStringLiteral("^XZ without ^XA"), c.offset);
                return;
            }
            warn(QStringLiteral("%1 before ^XA: a label starts here").arg(shown), c.offset);
            startLabel();
        }
        if (n == "XZ") {
            if (field_.touched) {
                warn(QStringLiteral("field not ended by ^FS before ^XZ: drawn"), c.offset);
                finishField(c.offset);
            }
            finishLabel();
        } else if (n == "FO" || n == "FT") {
            // A field that already has data, a box or a barcode is drawn before the new position
            // applies. A field holding only a font or a position just takes the new origin.
            if (field_.hasData || field_.box || !field_.barcode.isEmpty()) {
                warn(QStringLiteral("field not ended by ^FS: drawn"), c.offset);
                finishField(c.offset);
            }
            // The origin is the field position plus ^LH, shifted left by ^LS. Example: ^LH10,20,
            // ^LS5 and ^FO100,50 give (105,70).
            field_.origin =
                QPointF(number(p, 0, 0), number(p, 1, 0)) + state_.home - QPointF(state_.shift, 0);
            field_.typeset = n == "FT";
            field_.touched = true;
        } else if (n == "FD" || n == "FV") {
            field_.data += c.argument;
            field_.hasData = true;
            field_.touched = true;
        } else if (n == "FS") {
            finishField(c.offset);
        } else if (n == "A") {
            // ^Afo,h,w (the font name is the argument's first byte) and ^A@o,h,w,d.
            const char name = c.argument.isEmpty() ? '0' : upper(c.argument[0]);
            // The parameters after the name byte are orientation, height and width; "^A0N,30,20"
            // gives name '0' and q = "N", "30", "20".
            const QList<QByteArray> q = zplParameters(c.argument.mid(1));
            field_.font = fontOf(name == '@' ? '@' : name, number(q, 1, 0), number(q, 2, 0));
            field_.fontOrientation = letter(q, 0, 0);
            field_.hasFont = true;
            field_.touched = true;
        } else if (n == "CF") {
            // A blank name keeps the current ^CF font and only its size changes.
            const char name = letter(p, 0, state_.font.name);
            state_.font = fontOf(name, number(p, 1, 0), number(p, 2, 0));
        } else if (n == "FB") {
            // ^FB parameters: width, line count clamped to 1-9999, line spacing, justification and
            // hanging indent. Negative widths and indents become 0.
            field_.block = TextBlock{true,
                                     std::max(0.0, number(p, 0, 0)),
                                     static_cast<int>(std::clamp(number(p, 1, 1), 1.0, 9999.0)),
                                     number(p, 2, 0),
                                     letter(p, 3, 'L'),
                                     std::max(0.0, number(p, 4, 0))};
        } else if (n == "FH") {
            field_.hex = true;
            // The hex indicator defaults to '_'; it is applied to the data only when the field
            // ends.
            field_.hexIndicator = c.argument.isEmpty() ? '_' : c.argument[0];
        } else if (n == "FR") {
            field_.reverse = true;
        } else if (n == "FW") {
            state_.orientation = letter(p, 0, state_.orientation);
        } else if (n == "GB") {
            field_.box = true;
            field_.boxParams = p;
            field_.touched = true;
        } else if (n == "BY") {
            // A parameter left out keeps its current value. Module width is kept to 1-10, ratio to
            // 2.0-3.0 and height to 1-32000.
            state_.bar.moduleWidth =
                static_cast<int>(std::clamp(number(p, 0, state_.bar.moduleWidth), 1.0, 10.0));
            state_.bar.ratio = std::clamp(number(p, 1, state_.bar.ratio), 2.0, 3.0);
            state_.bar.height =
                static_cast<int>(std::clamp(number(p, 2, state_.bar.height), 1.0, kMaxDots));
        } else if (n == "BC" || n == "B2" || n == "BE" || n == "BX" || n == "BQ") {
            field_.barcode = n;
            field_.barcodeParams = p;
            field_.touched = true;
        } else if (n == "CI") {
            // The charset is read in finishField(), so it applies to fields ended after this
            // command.
            state_.charset = static_cast<int>(number(p, 0, 0));
            if (state_.charset == 29 || state_.charset == 30)
                warn(QStringLiteral("^CI%1 (UTF-16) read as UTF-8").arg(state_.charset), c.offset);
        } else if (n == "LH") {
            state_.home = QPointF(number(p, 0, 0), number(p, 1, 0));
        } else if (n == "LS") {
            state_.shift = number(p, 0, 0);
        } else if (n == "LR") {
            state_.reverseAll = letter(p, 0, 'N') == 'Y';
        } else if (n == "PW") {
            state_.width = std::max(0.0, number(p, 0, 0));
        } else if (n == "LL") {
            state_.length = std::max(0.0, number(p, 0, 0));
        } else if (n == "PO") {
            state_.inverted = letter(p, 0, 'N') == 'I';
        } else if (n == "PM") {
            state_.mirrored = letter(p, 0, 'N') == 'Y';
        } else if (!noEffectOnPicture('^', n)) {
            warn(QStringLiteral("%1 not drawn (unknown command)").arg(shown), c.offset);
        }
    }

    // A font of the given name and size; a size left out follows the other
    // (scalable fonts) or the bitmap font's own proportions.
    FontSpec fontOf(char name, double height, double width) const {
        static const struct {
            char name;
            double h, w;
        } kBitmap[] = {{'A', 9, 5},   {'B', 11, 7},  {'C', 18, 10}, {'D', 18, 10},
                       {'E', 28, 15}, {'F', 26, 13}, {'G', 60, 40}, {'H', 21, 13}};
        double h0 = 0, w0 = 0;
        for (const auto& b : kBitmap)
            if (b.name == name) h0 = b.h, w0 = b.w;
        if (name == '0' || name == '@' || h0 == 0) {
            if (height <= 0 && width <= 0)
                height = width = name == state_.font.name ? state_.font.height : 9;
            if (height <= 0) height = width;
            if (width <= 0) width = height;
        } else {
            if (height <= 0 && width <= 0) height = h0, width = w0;
            if (height <= 0) height = width * h0 / w0;
            if (width <= 0) width = height * w0 / h0;
        }
        return {name, std::clamp(height, 1.0, kMaxDots), std::clamp(width, 1.0, kMaxDots)};
    }

    void finishField(qsizetype offset) {
        // The field is moved out and reset first, so the next field starts clean even when this
        // one returns early.
        Field f = std::move(field_);
        field_ = Field{};
        // Hex decoding happens here, so ^FH works whether it comes before or after ^FD within the
        // field.
        QByteArray data = f.hex ? applyHex(f.data, f.hexIndicator) : f.data;
        BuiltField built;
        // Starts from ^FW. A barcode's own orientation parameter or an ^A orientation replaces it
        // for this field only.
        char orientation = state_.orientation;
        // A box wins over a barcode, and a barcode over text. A field with none of them draws
        // nothing and gives no warning.
        if (f.box) {
            built = boxField(f.boxParams, f.typeset);
        } else if (!f.barcode.isEmpty()) {
            BarcodeField b{f.barcode,  f.barcodeParams,
                           data,       decodeText(data, state_.charset),
                           state_.bar, dpi_};
            built = buildBarcode(b, f.typeset, orientation);
        } else if (f.hasData) {
            const FontSpec font = f.hasFont ? f.font : state_.font;
            if (f.hasFont && f.fontOrientation) orientation = f.fontOrientation;
            built = buildText(decodeText(data, state_.charset), font, f.block, f.typeset);
        } else {
            return;
        }
        for (const QString& w : built.warnings) warn(w, offset);
        // A field that built nothing, such as a barcode libzint refused, leaves only its warnings.
        if (built.item.empty()) return;
        // Moves the marks from the field's frame to the field origin, turned by the orientation.
        placeItem(built.item, built.cell, orientation, f.typeset, f.origin);
        built.item.reverse = f.reverse || state_.reverseAll;
        items_.push_back(std::move(built.item));
    }

    // ^GBw,h,t,c,r: a box of line thickness t (filled when the lines meet),
    // black or white, corners rounded by r (0-8).
    BuiltField boxField(const QList<QByteArray>& p, bool typeset) {
        BuiltField out;
        // Line thickness is at least 1, and width and height are at least the thickness. Width and
        // height default to the thickness. Example: ^GB200,100,3 gives a 200x3 top and bottom and
        // a 3x94 left and right.
        const double t = std::clamp(number(p, 2, 1), 1.0, kMaxDots);
        const double w = std::clamp(number(p, 0, t), t, kMaxDots);
        const double h = std::clamp(number(p, 1, t), t, kMaxDots);
        const int rounding = static_cast<int>(std::clamp(number(p, 4, 0), 0.0, 8.0));
        out.item.white = letter(p, 3, 'B') == 'W';
        const double top = typeset ? -h : 0;
        const QRectF outer(0, top, w, h);
        if (rounding == 0) {
            // When two lines fill the shorter side, one solid rectangle is drawn instead:
            // ^GB100,100,50 is a filled square.
            if (2 * t >= std::min(w, h)) {
                out.item.rects.push_back(outer);
            } else {
                out.item.rects = {QRectF(0, top, w, t), QRectF(0, top + h - t, w, t),
                                  QRectF(0, top + t, t, h - 2 * t),
                                  QRectF(w - t, top + t, t, h - 2 * t)};
            }
        } else {
            // Rounding 8 gives half the shorter side: r = 8 and min 100 give a radius of 50. The
            // inner outline uses the radius less the thickness, and the odd-even fill leaves only
            // the ring.
            const double radius = rounding * std::min(w, h) / 16.0;
            out.item.path.setFillRule(Qt::OddEvenFill);
            out.item.path.addRoundedRect(outer, radius, radius);
            if (2 * t < std::min(w, h)) {
                const double inner = std::max(0.0, radius - t);
                out.item.path.addRoundedRect(outer.adjusted(t, t, -t, -t), inner, inner);
            }
        }
        out.cell = outer;
        return out;
    }

    // Draws the open label; it stays open until drawn, so that a warning
    // about it names it.
    void finishLabel() {
        // The width defaults to 4 inches. Without ^LL, the length reaches the lowest item plus 1/8
        // inch: at 203 dpi a bottom of 400.3 gives 401 + 25.375, cut to 426 dots.
        double width = state_.width > 0 ? state_.width : 4.0 * dpi_;
        double length = state_.length;
        if (length <= 0) {
            double bottom = 0;
            for (const LabelItem& i : items_) bottom = std::max(bottom, i.bounds().bottom());
            length = std::ceil(bottom) + dpi_ / 8.0;
        }
        const double maxWidth = kMaxWidthInches * dpi_, maxLength = kMaxLengthInches * dpi_;
        // The inches in the warning are whole inches plus one, capped at the limit.
        if (width > maxWidth || length > maxLength)
            warn(QStringLiteral("label of %1 x %2 dots cut to %3 x %4 inches")
                     .arg(width)
                     .arg(length)
                     .arg(std::min<int>(kMaxWidthInches, static_cast<int>(width / dpi_) + 1))
                     .arg(std::min<int>(kMaxLengthInches, static_cast<int>(length / dpi_) + 1)),
                 -1);
        const int w = static_cast<int>(std::clamp(width, 1.0, maxWidth));
        const int h = static_cast<int>(std::clamp(length, 1.0, maxLength));
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(Qt::white);
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(Qt::NoPen);
            const QRectF page(0, 0, w, h);
            for (const LabelItem& item : items_) {
                // Items entirely outside the page are skipped, and rectangles are clipped to the
                // page before filling.
                if (!item.bounds().intersects(page)) continue;
                // Reversed items paint white with XOR, which flips every pixel beneath them: black
                // becomes white and white becomes black.
                painter.setCompositionMode(item.reverse ? QPainter::RasterOp_SourceXorDestination
                                                        : QPainter::CompositionMode_SourceOver);
                const QColor ink = item.reverse || item.white ? Qt::white : Qt::black;
                if (!item.path.isEmpty()) painter.fillPath(item.path, ink);
                for (const QRectF& r : item.rects)
                    if (r.intersects(page)) painter.fillRect(r.intersected(page), ink);
                if (item.text.empty()) continue;
                // The pen is set only for text, since fills use NoPen. It is reset after the runs
                // so the next item's fills stay penless.
                painter.setPen(ink);
                for (const TextRun& run : item.text) {
                    // Each run's transform carries its whole position, so the text is drawn at the
                    // frame's origin.
                    painter.setTransform(run.transform);
                    painter.setFont(run.font);
                    painter.drawText(QPointF(0, 0), run.text);
                }
                painter.resetTransform();
                painter.setPen(Qt::NoPen);
            }
        }
        if (state_.inverted) picture = picture.mirrored(true, true);
        if (state_.mirrored) picture = picture.mirrored(true, false);
        out_.labels.push_back(toGray(picture));
        items_.clear();
        // The label closes only after drawing, so the size warning above still names it.
        open_ = false;
    }

    const int dpi_;
    ZplPictures& out_;
    PrinterState state_;
    Field field_;
    std::vector<LabelItem> items_;
    bool open_ = false;
    int labelNumber_ = 0;
};

}  // namespace

// Only the three printer resolutions are accepted; any other value throws.
ZplRenderer::ZplRenderer(int dpi) : dpi_(dpi) {
    if (dpi != 203 && dpi != 300 && dpi != 600)
        throw std::invalid_argument("label printer resolution must be 203, 300 or 600 dpi, not " +
                                    std::to_string(dpi));
}

// Text before the first command is reported once, by its offset. Input without any command yields
// no labels and a single warning.
ZplPictures ZplRenderer::render(const QByteArray& zpl) const {
    ZplPictures out;
    qsizetype stray = -1;
    const QList<ZplCommand> commands = splitZpl(zpl, &stray);
    if (stray >= 0)
        out.warnings
            << QStringLiteral("label 1 (byte %1): text outside any command left out").arg(stray);
    if (commands.isEmpty()) {
        out.warnings << QStringLiteral("no ZPL command: no label");
        return out;
    }
    // A new LabelRenderer for each call keeps printer state from leaking between render() calls.
    LabelRenderer(dpi_, out).run(commands);
    if (out.labels.empty()) out.warnings << QStringLiteral("no label format (^XA ... ^XZ)");
    return out;
}

}  // namespace labels::preview
