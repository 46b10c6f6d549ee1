// Scalable text for ZPL fields. The printer's font 0 (and fonts loaded for
// ^A@) is drawn with DejaVu Sans Condensed Bold, the bitmap fonts with DejaVu
// Sans Mono, scaled so that a character cell is `height` dots high and, for
// the bitmap fonts, `width` dots wide; font 0 is widened by width / height.
// Glyphs are drawn without anti-aliasing, so the picture has the printer's
// hard edges.
#include "labels/preview/ZplFields.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <functional>

namespace labels::preview {

namespace {

struct FontFace {
    QFont font;
    double cellPerPixel;     // (ascent + descent) / pixel size
    double ascentPerPixel;   // ascent / pixel size
    double advancePerPixel;  // a monospaced character's advance / pixel size
};

FontFace makeFace(const char* family, bool bold) {
    QFont f(QString::fromLatin1(family));
    f.setBold(bold);
    f.setStyleStrategy(QFont::NoAntialias);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    f.setPixelSize(1000);
    const QFontMetricsF m(f);
    return {f, (m.ascent() + m.descent()) / 1000.0, m.ascent() / 1000.0,
            m.horizontalAdvance(QLatin1Char('0')) / 1000.0};
}

const FontFace& faceFor(char name) {
    static const FontFace scalable = makeFace("DejaVu Sans Condensed", true);
    static const FontFace fixed = makeFace("DejaVu Sans Mono", false);
    return name == '0' || name == '@' ? scalable : fixed;
}

struct Line {
    QString text;
    double indent = 0;
};

// Breaks a block's text into lines: at "\&" and, when the block has a
// width, between words. Lines past the block's count are drawn over its last
// line, as the printer does.
std::vector<Line> blockLines(const QString& text, const TextBlock& block,
                             const std::function<double(const QString&)>& measure) {
    std::vector<Line> lines;
    const QStringList paragraphs = text.split(QStringLiteral("\\&"));
    for (const QString& paragraph : paragraphs) {
        const QStringList words = paragraph.split(QLatin1Char(' '));
        QString current;
        for (const QString& word : words) {
            const double indent = lines.empty() ? 0 : block.hangingIndent;
            const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            if (block.width > 0 && !current.isEmpty() &&
                measure(candidate) + indent > block.width) {
                lines.push_back({current, indent});
                current = word;
            } else {
                current = candidate;
            }
        }
        lines.push_back({current, lines.empty() ? 0 : block.hangingIndent});
    }
    return lines;
}

}  // namespace

BuiltField buildText(const QString& text, const FontSpec& spec, const TextBlock& block,
                     bool typeset) {
    BuiltField out;
    const FontFace& face = faceFor(spec.name);
    const double height = std::max(1.0, spec.height);
    const double width = std::max(1.0, spec.width);
    const double pixel = height / face.cellPerPixel;
    QFont font = face.font;
    font.setPixelSize(std::max(1, qRound(pixel)));
    const double scaleX = spec.name == '0' || spec.name == '@'
                              ? width / height
                              : width / (face.advancePerPixel * pixel);
    const QFontMetricsF metrics(font);
    const auto measure = [&](const QString& s) { return metrics.horizontalAdvance(s) * scaleX; };
    const double ascent = face.ascentPerPixel * pixel;

    std::vector<Line> lines;
    if (block.on)
        lines = blockLines(text, block, measure);
    else
        lines.push_back({text, 0});
    const int shown = block.on ? std::max(1, block.maxLines) : 1;
    const double step = height + (block.on ? block.lineSpacing : 0);
    const int used = std::min(shown, static_cast<int>(lines.size()));
    double widest = 0;
    for (const Line& l : lines) widest = std::max(widest, measure(l.text) + l.indent);
    const double boxWidth = block.on && block.width > 0 ? block.width : widest;

    // The first line's baseline; with ^FT the last line's baseline is at 0.
    const double firstBaseline = typeset ? -(used - 1) * step : ascent;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int row = std::min(static_cast<int>(i), used - 1);
        const Line& l = lines[i];
        double x = l.indent;
        if (block.on && block.width > 0) {
            const double free = block.width - measure(l.text) - l.indent;
            if (block.justify == 'C') x += free / 2;
            if (block.justify == 'R') x += free;
        }
        TextRun run{font, l.text,
                    QRectF(0, -metrics.ascent(), metrics.horizontalAdvance(l.text),
                           metrics.ascent() + metrics.descent()),
                    QTransform::fromScale(scaleX, 1) *
                        QTransform::fromTranslate(x, firstBaseline + row * step)};
        out.item.text.push_back(std::move(run));
    }
    const double top = typeset ? firstBaseline - ascent : 0;
    out.cell =
        QRectF(0, top, std::max(1.0, boxWidth), used * step - (block.on ? block.lineSpacing : 0));
    return out;
}

}  // namespace labels::preview
