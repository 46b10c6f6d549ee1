// The plant database a line-sim run works on. A run changes the plant: it
// points the played line at its own vendor port, the station's label printer
// at its printer-peer, sets the weighing window, adds pre-labels, entries and
// event rows. So by default it works on a copy of the SQLite file it was
// given (made with VACUUM INTO, consistent while other programs use the file;
// a missing file is first created with the demo plant), and the file itself
// stays as it was.
//
// In place (--in-place, and always on PostgreSQL, whose database line-sim
// cannot copy without rights to create databases) the run works on the
// database itself; the rows of the played line (ZENIR_PCP.LINHA_PRODUCAO)
// and station (ZENIR_PCP.PARAMETRO_BALANCA) are saved first and every
// column the run changed in them is set back when the RunDatabase ends,
// also after a failed run. The run's production stays.
//
// Main thread only; no session of the run may be open when it ends.
#pragma once

#include "database/ConnectionParams.h"
#include "database/Value.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace linesim {

class RunDatabase {
public:
    // `target` as given to line-sim; the copy goes to `workDir` (a temporary
    // folder when empty, removed at the end unless keep() was called).
    // In place with `saveSettings`, the rows of `line` and `station` are saved. Throws
    // std::runtime_error (and db::DatabaseError) when the copy cannot be made
    // or the rows cannot be read.
    RunDatabase(const QString& target, bool inPlace, const QString& workDir, bool saveSettings,
                double line, const QString& station);
    ~RunDatabase();
    RunDatabase(const RunDatabase&) = delete;
    RunDatabase& operator=(const RunDatabase&) = delete;

    // The target the run and its stations use: the copy, or the one given.
    QString target() const { return target_; }
    bool inPlace() const { return inPlace_; }
    // Keeps the copy after the run (a failed run, to be looked at).
    void keep();

    // Sets the saved rows back now (the destructor does it otherwise); the
    // columns set back, as "TABLE.COLUMN" lines. Throws db::DatabaseError.
    QStringList restore();

private:
    struct SavedRow {
        QString table, key;
        db::Value keyValue;
        QStringList columns;
        std::vector<db::Value> values;
    };

    QString target_;
    bool inPlace_;
    std::unique_ptr<QTemporaryDir> temporary_;
    QString copy_;  // the copy's file, empty in place
    db::ConnectionParams params_;
    std::vector<SavedRow> saved_;
};

}  // namespace linesim
