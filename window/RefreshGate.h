// RefreshGate: one grid refresh at a time. The reading thread asks for a
// refresh after every box; when the database fails, each refresh raises an
// error whose box runs a nested event loop, in which the next queued refresh
// would run and raise the next box. The gate lets one refresh be scheduled
// and run at a time:
//
//   - request(): true when the caller should schedule a refresh now; false
//     while one is scheduled (the scheduled one covers this request) or
//     running (one more run is remembered for when it ends);
//   - the scheduled refresh calls begin() (false: nothing to do), runs, and
//     calls end(succeeded): end() returns true when a request came in while it
//     ran and the run succeeded, so the caller schedules one more. A failed
//     run drops what came in meanwhile: its error box was the one error shown,
//     and the next box of the line asks again.
//
// A plain value of the window's thread.
#pragma once

class RefreshGate {
public:
    bool request() {
        if (running_) {
            again_ = true;
            return false;
        }
        if (scheduled_) return false;
        scheduled_ = true;
        return true;
    }
    bool begin() {
        if (!scheduled_ || running_) return false;
        scheduled_ = false;
        running_ = true;
        again_ = false;
        return true;
    }
    bool end(bool succeeded) {
        running_ = false;
        const bool again = again_ && succeeded;
        again_ = false;
        if (again) scheduled_ = true;
        return again;
    }
    bool busy() const { return scheduled_ || running_; }

private:
    bool scheduled_ = false;
    bool running_ = false;
    bool again_ = false;
};
