// KeptRowsSpool: the event rows a station keeps while the plant database
// takes no writes, in a small SQLite file of the station, so that a station
// stopped or killed during the outage loses none of them: each row is on disk
// (written and fsynced) before the line is answered, and leaves the spool
// only once it is in the plant database.
//
// The file also holds the boxes the line was told were registered shortly
// before the connection to the plant was lost (AnsweredBoxes): once the
// database is back each is checked and then dropped (keepAnswered ...
// dropAnswered); they are not rows waiting, and size() does not count them.
//
// A row waits in the order it was kept. Before its write to the plant, the
// writer draws the row's event id and records it here (setEventId): a row
// found again with an id (the station stopped, or the connection broke, after
// the insert) is written only when the plant has no event of that id, so each
// row reaches the plant once.
//
// One file per station and plant (forStation): folder() holds it, named by
// the station and the plant's database, made with the first row kept and
// removed once the last one is written and no answered box waits for its
// check. A plant in memory keeps its rows in
// memory too (they could not outlive it). The file is locked for its process
// while open: a second station program on the same file cannot take it.
//
// Threads: every method may be called from any thread; one instance per file
// in a process (forStation and open share it). writing() is the lock of
// whoever writes the rows to the plant, so no two writers take the same row.
#pragma once

#include "capture/EventLog.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;

namespace db {
class ConnectionParams;
}

namespace capture {

// The spool file cannot be opened, read or written: the path and SQLite's
// text.
struct SpoolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class KeptRowsSpool {
public:
    struct Entry {
        long long seq = 0;      // the order of keeping (set by append)
        EventRow row;           // written when the box is known not registered (entry 0: always)
        double entry = 0;       // a box of unknown outcome: its production entry; 0 = known
        EventRow ifRegistered;  // written when that entry exists
        double eventId = 0;     // the event id drawn for its write; 0 = none yet
    };
    // A box answered as registered shortly before a lost connection.
    struct AnsweredBox {
        double idLoteEntrada = 0;  // its production entry
        QString numeroCaixa;       // the box number on its label
        EventRow missingRow;       // written when the entry is gone once the database is back
        double eventId = 0;        // the event id drawn for that write; 0 = none yet
    };

    // Rows in memory only.
    KeptRowsSpool();
    ~KeptRowsSpool();
    KeptRowsSpool(const KeptRowsSpool&) = delete;
    KeptRowsSpool& operator=(const KeptRowsSpool&) = delete;

    // The spool in file `path` (made with its first row), shared by every
    // user of that path in the process. Throws SpoolError when an existing
    // file cannot be read or is held by another program.
    static std::shared_ptr<KeptRowsSpool> open(const QString& path);
    // The spool of station `station` on the plant `plant`: in folder() for a
    // plant on a server or in a file, in memory for a plant in memory.
    static std::shared_ptr<KeptRowsSpool> forStation(const QString& station,
                                                     const db::ConnectionParams& plant);
    // The folder of the stations' spools: STATION_SPOOL_DIR when set, else
    // ~/.local/share/station/spool (the station's data folder).
    static QString folder();
    // The spool file of `station` on `plant` in folder(); empty for a plant in memory.
    static QString pathFor(const QString& station, const db::ConnectionParams& plant);
    // "N registros aguardando o banco de dados" (empty for none): the
    // window's line while rows wait.
    static QString waitingText(std::size_t rows);

    // Empty for a spool in memory.
    const QString& path() const { return path_; }

    // Keeps `entry` behind the others; on disk when this returns. Sets its seq.
    void append(Entry& entry);
    // The row kept first, if any.
    std::optional<Entry> front();
    // Records the event id drawn for row `seq`, on disk when this returns.
    void setEventId(long long seq, double eventId);
    // Row `seq` is in the plant: it leaves the spool.
    void remove(long long seq);
    // Rows waiting.
    std::size_t size() const;
    // Called (on the thread that changed it) with the new count whenever it
    // changes; replaces the one set before.
    void onCountChanged(std::function<void(std::size_t)> observer);
    // Keeps `boxes` to be checked (a box kept already stays as it was); on
    // disk when this returns.
    void keepAnswered(const std::vector<AnsweredBox>& boxes);
    // The boxes waiting for their check, in the order they were answered.
    std::vector<AnsweredBox> answered();
    // Records the event id drawn for the missing row of box `idLoteEntrada`.
    void setAnsweredEventId(double idLoteEntrada, double eventId);
    // Box `idLoteEntrada` was checked: it leaves the spool.
    void dropAnswered(double idLoteEntrada);
    // Boxes waiting for their check.
    std::size_t answeredCount() const;

    // Held by whoever writes the rows to the plant, from front() to remove().
    std::mutex& writing() { return writing_; }

private:
    explicit KeptRowsSpool(const QString& path);
    void openFile(bool create);  // REQUIRES: mutex_ held
    void closeFile();            // REQUIRES: mutex_ held
    void exec(const char* sql);  // REQUIRES: mutex_ held
    void closeWhenEmpty();       // REQUIRES: mutex_ held
    [[noreturn]] void fail(const QString& what) const;
    void changed(std::unique_lock<std::mutex>& lock);

    const QString path_;
    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;  // guarded by mutex_; null while a file spool has no file
    std::size_t count_ = 0;  // guarded by mutex_
    std::size_t answeredCount_ = 0;              // guarded by mutex_
    std::function<void(std::size_t)> observer_;  // guarded by mutex_
    std::mutex writing_;
};

}  // namespace capture
