// The demo plant's case label: a GS1-128 box label as meat plants print it,
// its data statement, and the GTIN-13s the demo products carry. Plain values;
// the demo plant writes them into the layout and product rows.
#pragma once

#include <QString>

namespace plant::demo_labels {

// GTIN-13 of a demo product code: 789 (Brazil), 0, the six-digit code, 00 and
// the check digit.
QString demoGtin13(const char* productCode);

// The case label's ZPL at 203 (scale 2), 300 (3) and 600 dpi (6).
QString gs1CaseLabel(int scale);

// The label's data statement, bound to :ID_LOTE_ENTRADA.
extern const char* const kCaseLabelSql;

}  // namespace plant::demo_labels
