// A barcode's modules through libzint: the dark and light modules of each
// row, which the label picture then draws at the printer's dots per module.
//
// Pure functions (each call has its own zint symbol); safe from any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace labels::preview {

struct BarcodeModules {
    int columns = 0;
    int rows = 0;
    std::vector<bool> dark;  // rows * columns, row by row
    QString readable;        // the library's human-readable text (linear symbols)
    QString warning;         // what the library warned about, empty when nothing
    QString error;           // why nothing was encoded; the symbol is empty then

    bool at(int row, int column) const {
        return dark[static_cast<size_t>(row) * static_cast<size_t>(columns) +
                    static_cast<size_t>(column)];
    }
    bool empty() const { return columns == 0 || rows == 0; }
};

struct SymbolRequest {
    int symbology = 0;  // a zint BARCODE_ constant
    QByteArray data;    // as the library takes it for input_mode
    int inputMode = 0;  // zint's DATA_MODE, UNICODE_MODE or GS1_MODE
    int option1 = -1;   // zint's option_1..3 (-1: the library's default)
    int option2 = 0;
    int option3 = 0;
};

// Encodes one symbol. A warning of the library (a GS1 check digit that does
// not match, say) still gives the symbol, with `warning` set.
BarcodeModules encodeSymbol(const SymbolRequest& request);

}  // namespace labels::preview
