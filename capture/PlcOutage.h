// PlcOutage: the state of a PLC link that stopped answering, so that a PLC
// which is down costs one event row and a few polls, not a row per poll.
//
// The first failed read or write opens the outage (the caller writes its one
// event row); each further failure only lengthens the wait before the next
// attempt: 250 ms, doubling up to 4 s. The first attempt that goes through
// ends the outage and tells how long it lasted.
//
// A plain value; belongs to the reading thread.
#pragma once

#include "capture/Backoff.h"

namespace capture {

class PlcOutage : public Backoff {
public:
    static constexpr std::chrono::milliseconds kFirstWait{250};
    static constexpr std::chrono::milliseconds kLongestWait{4000};

    PlcOutage() : Backoff(kFirstWait, kLongestWait) {}
};

}  // namespace capture
