/*
 * Merges two outage reports, one from the reading thread and one from the grid refresh, into one
 * status line and the window's decisions for the grid and its message box. Each report sets its
 * own since-time, and then show() passes the earlier valid time to StationStatus, or reports the
 * database back when neither time is valid.
 */
#include "window/GridOutage.h"

#include "window/StationStatus.h"

#include <algorithm>

void GridOutage::threadReported(const capture::DatabaseState& state) {
    threadSince_ = state.outSince;
    refused_ = state.refusedBoxes;
    rowsWaiting_ = state.rowsWaiting;
    status_.rowsWaiting(static_cast<int>(state.rowsWaiting));
    show();
}

bool GridOutage::threadEnded() {
    const bool wasOut = told_.isValid();
    // The thread's view lapses: there is no outage time and no refused boxes, but the rows it left
    // still wait.
    threadReported({.outSince = {}, .refusedBoxes = 0, .rowsWaiting = rowsWaiting_});
    return wasOut;
}

GridOutage::AfterRefresh GridOutage::refreshSucceeded(const QDateTime& now) {
    AfterRefresh after;
    after.closeBox = boxOpen_;
    boxOpen_ = false;
    boxShown_ = false;
    stale_ = false;
    lastGood_ = now;
    gridSince_ = QDateTime();
    retryWait_ = kFirstRetry;
    show();
    return after;
}

GridOutage::AfterRefresh GridOutage::refreshFailed(const QDateTime& now) {
    AfterRefresh after;
    if (!gridSince_.isValid()) {
        gridSince_ = now;
    } else {
        // Only the second and later failures double the wait: 2 s, 4 s, 8 s, 16 s, then 16 s
        // again.
        retryWait_ = std::min(retryWait_ * 2, kLongestRetry);
    }
    stale_ = true;
    after.showBox = !boxShown_;
    boxShown_ = true;
    // The box counts as open from the time it is shown until boxClosed() or a successful refresh.
    boxOpen_ = boxOpen_ || after.showBox;
    after.retry = true;
    show();
    return after;
}

QString GridOutage::staleText() const {
    if (!stale_) return {};
    if (!lastGood_.isValid()) return QStringLiteral("sem dados do banco de dados");
    return QStringLiteral("dados de %1").arg(lastGood_.toString(QStringLiteral("HH:mm:ss")));
}

void GridOutage::show() {
    QDateTime since;
    if (threadSince_.isValid() && gridSince_.isValid())
        since = std::min(threadSince_, gridSince_);
    else
        since = threadSince_.isValid() ? threadSince_ : gridSince_;
    if (since.isValid()) {
        // StationStatus keeps the time it was first told; a source that
        // found the outage earlier than the one told first moves it back.
        if (told_.isValid() && since < told_) status_.databaseBack();
        status_.databaseOut(since, refused_);
        // told_ only ever moves earlier, so a later report never delays the time shown.
        if (!told_.isValid() || since < told_) told_ = since;
    } else {
        status_.databaseBack();
        told_ = QDateTime();
    }
}
