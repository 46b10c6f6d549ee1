// The event grid's row colours: which legend swatch colours a row, from the
// code its message carries, and the swatches' default colours.
//
// Pure functions over constant data; Qt Core only (built under the
// sanitizers too).
#pragma once

#include "capture/ErrorCatalogue.h"

#include <QString>

namespace GridColours {

enum class RowColour {
    Normal,          // draw as usual (white)
    GeneralError,    // the colour of the legend swatch pnERROR_9999 ("Erros gerais")
    BoxAlreadyUsed,  // the colour of the legend swatch pnERROR_0005 ("Caixa já utilizada")
};
// Codes 1-4 and 6-9999: GeneralError; 5: BoxAlreadyUsed; anything else: Normal.
RowColour rowColour(int code);
inline RowColour rowColourOf(const QString& message) {
    return rowColour(ErrorCatalogue::messageCode(message));
}

// Default colours of the two legend swatches, as 0xRRGGBB (the grid takes
// the colour from the swatch itself, so changing a swatch recolours rows).
inline constexpr unsigned kSwatchERROR_9999 = 0xFF7575;  // red 255, green 117, blue 117
inline constexpr unsigned kSwatchERROR_0005 = 0xFFFF80;  // red 255, green 255, blue 128

}  // namespace GridColours
