/*
 * Converts the line's stored supplier text to a Supplier and back, using exact, case-sensitive
 * matches; any other text, empty included, becomes SerialReaderScale.
 */
#include "capture/Supplier.h"

namespace capture {

Supplier supplierOf(const QString& fornecedor) {
    if (fornecedor == u"Asuan") return Supplier::Asuan;
    if (fornecedor == u"Aplipack") return Supplier::Aplipack;
    if (fornecedor == u"Torfresma") return Supplier::Torfresma;
    return Supplier::SerialReaderScale;
}

QString supplierName(Supplier supplier) {
    switch (supplier) {
        case Supplier::Asuan:
            return QStringLiteral("Asuan");
        case Supplier::Aplipack:
            return QStringLiteral("Aplipack");
        case Supplier::Torfresma:
            return QStringLiteral("Torfresma");
        case Supplier::SerialReaderScale:
            break;
    }
    // SerialReaderScale falls through to here and gets an empty string, so "Asuan" round-trips but
    // "asuan" comes back empty.
    return {};
}

}  // namespace capture
