// OutagePolicy: how a reading thread rides out a plant database that takes no
// writes (DatabaseOutage): the attempts and their back-off, the event rows
// kept meanwhile and written once it is back, and the monitoring lines.
#pragma once

#include "capture/AnsweredBoxes.h"
#include "capture/BoxState.h"
#include "capture/DatabaseOutage.h"
#include "capture/EventLog.h"

#include <QString>

#include <QDateTime>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace capture {

struct StationServices;

class OutagePolicy {
public:
    // `writeRow` writes one event row and returns its id (throws
    // db::DatabaseError); `writer` is the thread's event row writer, which
    // writes the kept rows.
    using WriteRow = std::function<double(const EventRow&)>;
    OutagePolicy(const StationServices& station, WriteRow writeRow,
                 std::function<EventLogWriter&()> writer);

    // The kept rows go to the station's spool file (KeptRowsSpool), so a stop
    // or a kill of the station loses none; rows an earlier run left there are
    // written first. A spool file that cannot be made leaves them in memory
    // (one monitoring line).
    void useStationSpool(const QString& nomeEstacao);
    // While the line waits for a box, the kept rows are written as soon as
    // the database takes them, at the back-off, on a writer of its own;
    // `recovered` runs (on that writer's thread) when it ended the outage.
    void writeWhileIdle(std::function<void()> recovered);
    void stopWritingWhileIdle() { outage_.stopWritingWhileIdle(); }

    // True from the first failure until every kept row is written.
    bool active() const { return outage_.active(); }
    // The error of a box turned away while the database takes no writes.
    QString boxError() const { return DatabaseOutage::boxError(outage_.reason()); }

    // Holds the caller until the next attempt's turn (one attempt per
    // back-off), or until `stop` is requested.
    void waitForTurn(const std::stop_token& stop) const;
    // One attempt: writes the rows kept so far. True when it ended the outage
    // (told in the monitoring log); else the attempt's monitoring line.
    bool writeKept();

    // One failed attempt to reach the database: counted, and one monitoring line.
    void attemptFailed(const std::exception& error);
    // The box's statements failed (`error`): the entry of a rolled-back box
    // is forgotten.
    static void boxFailedInDatabase(const std::exception& error, BoxState& box);
    // The box's statements found the database taking no writes: the box is
    // turned away, and an entry whose transaction's outcome is unknown is
    // remembered for its reject row.
    void boxLostToOutage(const std::exception& error, BoxState& box);
    // The rejected box's event row: written now, or kept while the database
    // is out of reach, with the box's time (BoxState::handledAt, else now)
    // and the pre-label its reading names. Its id, or 0 when kept.
    double recordRejectRow(const EventRow& row, const BoxState& box);
    // Tells the window the database's state (StationWindowLink::databaseChanged).
    void tellWindow();
    // At the line's stop: the rows still kept, in the monitoring and program logs.
    void reportUnwritten();
    // A box's statements begin: when the session has connected again since
    // the last box answered, the boxes answered before are checked on the
    // server it came back to (the loss may have been met by another thread).
    void boxStarting();
    // Box `box` was registered and the line told so: after a lost connection
    // it is checked on the server the station comes back to (AnsweredBoxes).
    void boxAnswered(const BoxState& box);

private:
    // What the window is told, shared with the spool's count observer (which
    // may outlive this policy while another thread of the window uses the spool).
    struct WindowState {
        std::mutex mutex;
        QDateTime outSince;    // guarded by mutex
        int refusedBoxes = 0;  // guarded by mutex
    };

    void attemptLogged();                                  // the attempt's monitoring line
    void recovered(const DatabaseOutage::FlushResult& r);  // its monitoring line
    void stillOut();                                       // an attempt failed
    void boxRefused();
    static void tellWindow(const StationServices& station, WindowState& state,
                           std::size_t rowsWaiting);
    // Answered boxes the database no longer holds: the monitoring log, the
    // program's log and the operator.
    void reportMissing(const DatabaseOutage::FlushResult& r);
    // The boxes answered so far go to the check after a reconnect.
    void checkAnsweredBoxes();
    // db::Session::connectionsOpened of the station's session.
    std::uint64_t connectionsOpened() const;

    const StationServices& station_;
    WriteRow writeRow_;
    std::function<EventLogWriter&()> writer_;
    DatabaseOutage outage_;
    AnsweredBoxes answered_{AnsweredBoxes::windowFromEnvironment()};
    // The session's connection the box in hand began on (reading thread).
    std::uint64_t boxConnection_ = 0;
    // The production entry of the box in hand whose transaction's outcome is
    // unknown (0 = none).
    double uncertainEntry_ = 0;
    const std::shared_ptr<WindowState> windowState_ = std::make_shared<WindowState>();
};

}  // namespace capture
