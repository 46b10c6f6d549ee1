// The demo plant's case label: a GS1-128 box label as meat plants print it,
// its data statement, and the GTIN-13s the demo products carry. Plain values;
// the demo plant writes them into the layout and product rows.
#pragma once

#include <QString>

namespace plant::demo_labels {

// GTIN-13 of a demo product code: 789 (Brazil), 0, the six-digit code, 00 and
// the check digit.
QString demoGtin13(const char* productCode);

// The mark a second copy prints ("2ª VIA", from the data statement's
// SEGUNDA_VIA column, empty on the original): one text field at (x, y) in
// 203-dpi dots, scaled like the layout.
QString secondCopyMark(int scale, int x, int y);

// The case label's ZPL at 203 (scale 2), 300 (3) and 600 dpi (6).
QString gs1CaseLabel(int scale);

// The label's data statement, bound to :ID_LOTE_ENTRADA; SEGUNDA_VIA is
// "2ª VIA" while the entry is marked as a second copy, else null.
extern const char* const kCaseLabelSql;

}  // namespace plant::demo_labels
