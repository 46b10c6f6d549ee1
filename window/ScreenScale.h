// The station window's sizes, from the height of the window and the
// station's zoom: the grid's and the controls' font, the grid's rows, the
// smallest touch target (buttons, line list entries) and the progress text.
// A 768-pixel window is the reference (15 px text, 36 px rows, 48 px
// targets, the 32 px progress text, the notice in 16 px and the status line
// in 18 px); sizes grow in proportion to the height and to the zoom, and
// never fall below the reference's touch target, progress text, notice and
// status line, nor below 12 px text.
//
// Pure functions; any thread; Qt Core only.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace ScreenScale {

struct Sizes {
    int fontPx;      // the grid's and the controls' text
    int rowPx;       // a grid row
    int touchPx;     // the smallest button, list entry or control height
    int iconPx;      // a button's icon
    int progressPx;  // the progress text (edtprogresso)
    int noticePx;    // the notice under it (lblAvisoLinha)
    int statusPx;    // the station's status line (lblEstadoEstacao)
    bool operator==(const Sizes&) const = default;
};

// The grid's column widths for `fontPx` text in a grid `availablePx` wide,
// from `widths` given for 13 px text: each grows with the text; when the
// message column would then get less than 24 characters' room, the column
// `shrinkable` (the product's description) gives up width, down to 8
// characters', so that the message starts in view. The message column's own
// width is that of its text (the grid stretches it over what is left).
std::vector<int> gridColumnWidths(const std::vector<int>& widths, int fontPx, int availablePx,
                                  size_t messageColumn, size_t shrinkable);

// The zoom's accepted range: 0.5 to 3.
inline constexpr double kMinZoom = 0.5, kMaxZoom = 3.0;

// REQUIRES: zoom within [kMinZoom, kMaxZoom]; a height of 0 or less counts as 768.
Sizes forHeight(int windowHeightPx, double zoom = 1.0);

// The zoom written as a decimal number ("1.25" or "1,25") within the range;
// nullopt otherwise.
std::optional<double> parseZoom(const QString& text);

// The variable through which station-host hands the zoom (--zoom, the
// configuration's "zoom") to the window.
inline constexpr char kZoomVariable[] = "STATION_ZOOM";
// The zoom that variable gives; 1 when it is not set. An invalid value is 1
// too: station-host refuses one before the window is made.
double zoomFromEnvironment();

}  // namespace ScreenScale
