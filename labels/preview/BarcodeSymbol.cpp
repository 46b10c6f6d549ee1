/*
 * Encodes one barcode through libzint and unpacks it into a row-major grid of dark modules. A zint
 * symbol is created per call and freed by ZBarcode_Delete through the unique_ptr on every return
 * path. The request's options are copied in, the data is encoded, and fatal errors return an empty
 * result carrying the library's text.
 */
#include "labels/preview/BarcodeSymbol.h"

#include <zint.h>

#include <memory>

namespace labels::preview {

BarcodeModules encodeSymbol(const SymbolRequest& request) {
    BarcodeModules out;
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(),
                                                                      ZBarcode_Delete);
    if (!symbol) {
        out.error = QStringLiteral("the barcode library could not allocate a symbol");
        return out;
    }
    symbol->symbology = request.symbology;
    symbol->input_mode = request.inputMode;
    symbol->option_1 = request.option1;
    symbol->option_2 = request.option2;
    symbol->option_3 = request.option3;
    // Empty data is rejected before encoding, with `error` set.
    if (request.data.isEmpty()) {
        out.error = QStringLiteral("no data");
        return out;
    }
    const int rc = ZBarcode_Encode(symbol.get(),
                                   reinterpret_cast<const unsigned char*>(request.data.constData()),
                                   static_cast<int>(request.data.size()));
    // Codes at or above ZINT_ERROR are fatal. Smaller nonzero codes are warnings, and the symbol
    // is still used.
    if (rc >= ZINT_ERROR) {
        out.error = QString::fromLatin1(symbol->errtxt);
        return out;
    }
    if (rc != 0) out.warning = QString::fromLatin1(symbol->errtxt);
    out.columns = symbol->width;
    out.rows = symbol->rows;
    out.dark.resize(static_cast<size_t>(out.columns) * static_cast<size_t>(out.rows));
    for (int r = 0; r < out.rows; ++r)
        for (int c = 0; c < out.columns; ++c)
            out.dark[static_cast<size_t>(r) * static_cast<size_t>(out.columns) +
                     static_cast<size_t>(c)] = (symbol->encoded_data[r][c >> 3] >> (c & 7)) & 1;
    out.readable = QString::fromUtf8(reinterpret_cast<const char*>(symbol->text));
    return out;
}

}  // namespace labels::preview
