// The line's conveyor supplier (FORNECEDOR_ESTEIRA_AUTOMAT of the line row),
// which decides where a box's reading comes from and how the line is
// answered. Pure; any thread.
#pragma once

#include <QString>

namespace capture {

enum class Supplier {
    SerialReaderScale,  // empty or any other text: barcode reader and scale
    Asuan,              // PLC tags through the OPC client library
    Aplipack,           // the vendor's server, on a client socket
    Torfresma,          // the vendor's client, on a server socket; answered per box
};

// "Asuan", "Aplipack", "Torfresma" (exact, as stored); anything else is the
// reader and scale.
Supplier supplierOf(const QString& fornecedor);
// The stored text of the supplier (empty for the reader and scale).
QString supplierName(Supplier supplier);

// Lines whose last consumed reading is kept, so the same string is not taken twice.
inline bool keepsLastReading(Supplier s) {
    return s == Supplier::Asuan || s == Supplier::Torfresma;
}

}  // namespace capture
