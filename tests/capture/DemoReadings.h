// Readings and line contexts of the demo plant, as the capture tests drive
// boxes through the cycle: line 3 is the Torfresma line, the others read
// from a serial reader and scale.
#pragma once

#include "capture/LineContext.h"
#include "capture/Supplier.h"
#include "schema/DemoPlant.h"

#include <QString>

namespace capturetests {

// Product code (9 digits) + pre-label + "R1" + "0" + pieces + "%" + grams + "g".
inline QString reading(const char* product, int preLabel, const char* pieces, qint64 grams) {
    return QStringLiteral("%1%2R10%3%%4g")
        .arg(QLatin1String(product))
        .arg(preLabel, 10, 10, QLatin1Char('0'))
        .arg(QLatin1String(pieces))
        .arg(grams);
}

inline capture::LineContext lineContext(double line) {
    capture::LineContext c;
    c.windowLine = line;
    c.codigoEmpresa = 1;
    c.supplier = line == 3 ? capture::Supplier::Torfresma : capture::Supplier::SerialReaderScale;
    c.vEsteira = capture::supplierName(c.supplier);
    c.nomeEstacao = QString::fromLatin1(plant::kDemoStation);
    return c;
}

}  // namespace capturetests
