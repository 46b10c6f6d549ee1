// ReadingChecks: the decoding of a box's reading string and the checks that
// need no production order (pre-label, box already used, line, sample not
// collected, company SIF, weight) and, after the order was bound, the piece,
// weight and remaining-piece checks. Each check runs only while the box has
// no error; a failed check sets BoxState::vERRO to its catalogue text.
//
// Malformed outside input (a product code, pre-label id or piece count that
// is not a number) rejects the box with ERROR_0001 instead of stopping the
// line. Plain class: no thread, timer or widget; it runs on the caller's
// thread on the given database. Database failures throw db::DatabaseError.
#pragma once

#include "capture/BoxState.h"
#include "capture/LineContext.h"

namespace db {
class Database;
}

namespace capture {

class ReadingChecks {
public:
    ReadingChecks(db::Database& database, const LineContext& line);

    // Steps 1 to 7: decoding, box used, pre-label and line, sample, SIF, weight, pieces.
    void beforeOrder(BoxState& box);
    // Steps 9 to 11: pieces and net weight against the order, remaining pieces.
    void afterOrder(BoxState& box);

    // A text read as a whole non-negative number ("0000004711" -> 4711); false
    // for anything else (blanks, signs, letters, decimals).
    static bool wholeNumber(const QString& text, double& out);

private:
    void preLabelAndLine(BoxState& box);

    db::Database& database_;
    const LineContext line_;
};

}  // namespace capture
