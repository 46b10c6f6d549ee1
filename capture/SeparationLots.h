// SeparationLots: for destinations that group a product's boxes into
// separation lots of limited weight, assigns the box to the open lot of its
// product and production day or opens the next one, decides whether the box
// is pulled off as a sample, and writes the box's weight, tare, pieces, lot,
// position and sample marks onto its pre-label.
//
// Across stations: the caller runs run() inside the box's db::Transaction
// after lockLots(), which takes the lots' write lock (a table lock on
// PostgreSQL, the database's write lock on SQLite) before anything is read,
// so two stations cannot both fill a lot past its limit or open two lots with
// the same number. A closed lot ("F") takes no more boxes; a pre-label that is
// already in a lot keeps its place and weight. The random sample positions of
// a lot are drawn from the lot itself, so every station (and a restarted one)
// takes the same samples from it.
//
// Plain class; caller's thread. Throws db::DatabaseError.
#pragma once

#include "capture/BoxState.h"
#include "capture/LineContext.h"

#include <vector>

namespace db {
class Database;
}

namespace capture {

class SeparationLots {
public:
    SeparationLots(db::Database& database, const LineContext& line);

    // REQUIRES: a db::Transaction open on the database's session on this
    // thread, with nothing read in it yet.
    static void lockLots(db::Database& database);

    // The step; sets vERRO to ERROR_0018, 0020, 0021 or 0022, or leaves the
    // box good. Nothing is written for a destination without lots.
    void run(BoxState& box);

    // The sample positions of a lot: `expectedBoxes` boxes, `samples` random
    // samples, the first one after position 1 when the first box is collected.
    static std::vector<int> drawPositions(double idLoteSeparacao, int expectedBoxes, int samples,
                                          bool firstBoxCollected);

private:
    db::Database& database_;
    const LineContext line_;
};

}  // namespace capture
