#include "window/ScreenScale.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace ScreenScale {
namespace {

constexpr double kReferenceHeight = 768;
constexpr double kReferenceFont = 15, kRowPerFont = 2.4;
constexpr int kMinFont = 12, kMinTouch = 48, kMinProgress = 32;

}  // namespace

Sizes forHeight(int windowHeightPx, double zoom) {
    const double height = windowHeightPx > 0 ? windowHeightPx : kReferenceHeight;
    const double factor = height / kReferenceHeight * zoom;
    Sizes s;
    s.fontPx = std::max(kMinFont, static_cast<int>(std::lround(kReferenceFont * factor)));
    s.rowPx = static_cast<int>(std::lround(s.fontPx * kRowPerFont));
    s.touchPx = std::max(kMinTouch, static_cast<int>(std::lround(kMinTouch * factor)));
    s.iconPx = s.touchPx / 2;
    s.progressPx = std::max(kMinProgress, static_cast<int>(std::lround(kMinProgress * factor)));
    return s;
}

std::optional<double> parseZoom(const QString& text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double zoom = t.toDouble(&ok);
    if (!ok || !std::isfinite(zoom) || zoom < kMinZoom || zoom > kMaxZoom) return std::nullopt;
    return zoom;
}

double zoomFromEnvironment() {
    if (!qEnvironmentVariableIsSet(kZoomVariable)) return 1.0;
    return parseZoom(qEnvironmentVariable(kZoomVariable)).value_or(1.0);
}

}  // namespace ScreenScale
