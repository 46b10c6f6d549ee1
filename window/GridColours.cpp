/*
 * Maps the numeric code in a message to the legend colour class of its row.
 */
#include "window/GridColours.h"

namespace GridColours {

RowColour rowColour(int code) {
    if (code == 5) return RowColour::BoxAlreadyUsed;
    if ((code >= 1 && code <= 4) || (code >= 6 && code <= 9999)) return RowColour::GeneralError;
    return RowColour::Normal;
}

}  // namespace GridColours
