/*
 * Computes the window's pixel sizes from its height and zoom, widens the grid's columns for larger
 * text, and reads the zoom from text or from the environment variable.
 */
#include "window/ScreenScale.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace ScreenScale {
namespace {

constexpr double kReferenceHeight = 768;
constexpr double kReferenceFont = 15, kRowPerFont = 2.4;
constexpr int kMinFont = 12, kMinTouch = 48, kMinProgress = 32, kMinNotice = 16, kMinStatus = 18;

}  // namespace

Sizes forHeight(int windowHeightPx, double zoom) {
    const double height = windowHeightPx > 0 ? windowHeightPx : kReferenceHeight;
    // Example: a 1080-pixel window at zoom 1 gives factor 1.40625, so text is lround(21.09)=21 px
    // and targets are lround(67.5)=68 px.
    const double factor = height / kReferenceHeight * zoom;
    Sizes s;
    s.fontPx = std::max(kMinFont, static_cast<int>(std::lround(kReferenceFont * factor)));
    // Rows follow the clamped font, not the factor, so a small window still gets 29 px rows for
    // its 12 px text (12 × 2.4 = 28.8).
    s.rowPx = static_cast<int>(std::lround(s.fontPx * kRowPerFont));
    s.touchPx = std::max(kMinTouch, static_cast<int>(std::lround(kMinTouch * factor)));
    s.iconPx = s.touchPx / 2;
    s.progressPx = std::max(kMinProgress, static_cast<int>(std::lround(kMinProgress * factor)));
    s.noticePx = std::max(kMinNotice, static_cast<int>(std::lround(kMinNotice * factor)));
    s.statusPx = std::max(kMinStatus, static_cast<int>(std::lround(kMinStatus * factor)));
    return s;
}

std::vector<int> gridColumnWidths(const std::vector<int>& widths, int fontPx, int availablePx,
                                  size_t messageColumn, size_t shrinkable) {
    // The given widths are for 13 px text, and 24 characters' room is approximated as 24 font
    // pixels.
    const double factor = fontPx / 13.0;
    std::vector<int> out;
    out.reserve(widths.size());
    int others = 0;
    for (size_t c = 0; c < widths.size(); ++c) {
        out.push_back(static_cast<int>(std::lround(widths[c] * factor)));
        if (c != messageColumn) others += out.back();
    }
    // The message column is left out of the sum; excess is how far the other columns plus 24 font
    // widths overrun the grid.
    const int excess = others + 24 * fontPx - availablePx;
    if (excess > 0 && shrinkable < out.size() && shrinkable != messageColumn) {
        // A column already narrower than 8 font widths keeps its width instead of being shrunk.
        const int floor = std::min(out[shrinkable], 8 * fontPx);
        out[shrinkable] = std::max(floor, out[shrinkable] - excess);
    }
    return out;
}

std::optional<double> parseZoom(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double zoom = t.toDouble(&ok);
    // A comma counts as the decimal point; NaN, infinities and values outside 0.5 to 3 give
    // nullopt.
    if (!ok || !std::isfinite(zoom) || zoom < kMinZoom || zoom > kMaxZoom) return std::nullopt;
    return zoom;
}

double zoomFromEnvironment() {
    if (!qEnvironmentVariableIsSet(kZoomVariable)) return 1.0;
    return parseZoom(qEnvironmentVariable(kZoomVariable)).value_or(1.0);
}

}  // namespace ScreenScale
