// CaptureCycle: runs one box's reading string through the capture steps on the
// plant database and returns the box with its outcome: ReadingChecks
// (decoding, pre-label, line, weight), OrderResolution (order, product,
// limits, dates, tare), the piece and weight checks, SeparationLots, then the
// registration step.
//
// Every box starts from a clean BoxState. The steps that write (lots,
// pre-label, and the registration that follows) run in one db::Transaction,
// committed once the box is decided: an accepted box is committed only after
// its registration succeeded, a sample or refused lot box keeps its pre-label
// update; an exception rolls the box's writes back. A box whose accepted row
// the unique index refuses (another station registered the same pre-label
// after this box's check) is rolled back and refused with ERROR_0005.
//
// No thread, timer or widget: tests drive boxes through it directly. Caller's
// thread; throws db::DatabaseError (and RegistrationNotAvailable when it has
// no registration step for an accepted box).
#pragma once

#include "capture/BoxRegistration.h"
#include "capture/BoxState.h"
#include "capture/LineContext.h"

#include <functional>

namespace db {
class Database;
}

namespace capture {

class CaptureCycle {
public:
    // `registration` may be null (see BoxRegistration.h); it is borrowed.
    CaptureCycle(db::Database& database, const LineContext& line,
                 BoxRegistration* registration = nullptr);

    // One box: `reading` is the normalised reading string; `captured` is what
    // the reading source already knew (its vERRO, the pre-label and line of
    // a weighed box) and is the starting state when given.
    BoxState run(const QString& reading);
    BoxState run(BoxState captured);
    // The same on the caller's state, which keeps what the steps found when
    // one throws (the thread's failure row names the box's line and pre-label).
    void process(BoxState& box);

    // Runs once a box has passed every check, before its transaction opens
    // (nothing of the box is written yet); it refuses the box by setting its
    // vERRO. The station asks its label printer here (PrinterReadiness.h).
    void beforeRegistration(std::function<void(BoxState&)> gate) { gate_ = std::move(gate); }

private:
    db::Database& database_;
    const LineContext line_;
    BoxRegistration* registration_;
    std::function<void(BoxState&)> gate_;  // none: every good box goes on
};

}  // namespace capture
