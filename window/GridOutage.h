// GridOutage: what the station window does while the plant database is out
// of reach, told by the two places that find it: the reading thread
// (StationWindowLink::databaseChanged, while a line runs) and the grid's own
// refresh (also while the line is stopped). It keeps the station's status
// line (StationStatus) in step with both, and tells the window what to do
// with the grid and its one message box:
//   - a refresh failed for the outage: the grid keeps its last good page,
//     marked stale ("dados de HH:MM:SS"); the box shows the first time only
//     (once the operator closed it, not again in the same outage); the
//     refresh is tried again after retryWait(), 2 s doubling up to 16 s;
//   - a refresh succeeded: the grid is fresh, the box closes by itself.
// The database is out while either source says so, since the earliest time
// either found it out, until both find it back.
//
// A plain value of the window's thread; the clock is passed in.
#pragma once

#include "capture/StationWindowLink.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstddef>

class StationStatus;

class GridOutage {
public:
    static constexpr std::chrono::milliseconds kFirstRetry{2000};
    static constexpr std::chrono::milliseconds kLongestRetry{16000};

    // Borrows `status`, which must outlive this.
    explicit GridOutage(StationStatus& status) : status_(status) {}

    // The reading thread's view of the database.
    void threadReported(const capture::DatabaseState& state);
    // The line's thread ended: its view of the database lapses, the rows it
    // left waiting still wait. True when the status line showed the database
    // out (the window then asks the grid whether it still is).
    bool threadEnded();

    struct AfterRefresh {
        bool showBox = false;   // show the message box (not shown in this outage yet)
        bool closeBox = false;  // close the message box, if open
        bool retry = false;     // refresh again after retryWait()
    };
    // A refresh of the grid read the database at `now`.
    AfterRefresh refreshSucceeded(const QDateTime& now);
    // A refresh found the database out of reach at `now`.
    AfterRefresh refreshFailed(const QDateTime& now);
    // The operator closed the message box.
    void boxClosed() { boxOpen_ = false; }

    // True while the grid shows a page older than the last refresh asked for.
    bool stale() const { return stale_; }
    // "dados de HH:MM:SS" (the last good refresh) while stale; empty otherwise.
    QString staleText() const;
    // How long to wait before the next refresh while stale.
    std::chrono::milliseconds retryWait() const { return retryWait_; }

private:
    void show();

    StationStatus& status_;
    QDateTime threadSince_;  // invalid: the thread finds the database reachable
    int refused_ = 0;
    std::size_t rowsWaiting_ = 0;
    QDateTime gridSince_;  // invalid: the last refresh succeeded
    QDateTime lastGood_;   // the last refresh that read the database
    QDateTime told_;       // the outage's time the status line shows; invalid: none
    bool stale_ = false;
    bool boxShown_ = false;  // in this outage
    bool boxOpen_ = false;
    std::chrono::milliseconds retryWait_ = kFirstRetry;
};
