/*
 * Sets up the database a run works on and puts its settings back afterwards. The constructor
 * either copies a SQLite file into the work folder with VACUUM INTO, creating the demo plant first
 * when the file is missing, or, in place, reads the played line's and station's rows into saved_.
 * restore compares each saved column with the row as it is now and updates only those that differ,
 * in one transaction. The destructor calls restore, so a run that threw still has its settings set
 * back; keep stops the temporary folder from being removed.
 */
#include "tools/linesim/RunDatabase.h"

#include "tools/linesim/PlantSql.h"
#include "tools/linesim/SimPlant.h"

#include "database/DatabaseError.h"
#include "database/Query.h"
#include "database/Session.h"
#include "schema/PlantSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

namespace linesim {
namespace {

// The copy's path is written into the VACUUM INTO statement as text, so each quote is doubled:
// /tmp/a'b becomes '/tmp/a''b'.
QString sqlLiteral(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

}  // namespace

RunDatabase::RunDatabase(const QString& target, bool inPlace, const QString& workDir,
                         bool saveSettings, double line, const QString& station)
    : target_(target), inPlace_(inPlace) {
    params_ = db::ConnectionParams::fromTarget(target);
    if (params_.isPostgres() && !inPlace)
        throw std::logic_error("line-sim copies SQLite files only; PostgreSQL runs in place");
    if (!inPlace) {
        const QString source = params_.value(QStringLiteral("DATABASE"));
        if (!QFileInfo::exists(source)) {
            // CREATE=1 goes only on this copy of the parameters; params_ stays without it for the
            // VACUUM that follows.
            db::ConnectionParams create = params_;
            create.set(QStringLiteral("CREATE"), QStringLiteral("1"));
            SimPlant plant(create);
            if (plant.ensurePlant())
                std::printf("line-sim: created the demo plant in %s\n",
                            qPrintable(create.describe()));
        }
        QString folder = workDir;
        if (folder.isEmpty()) {
            temporary_ = std::make_unique<QTemporaryDir>();
            if (!temporary_->isValid())
                throw std::runtime_error("cannot create a temporary folder for the plant's copy");
            folder = temporary_->path();
        }
        // The --work folder may not exist yet.
        QDir().mkpath(folder);
        copy_ = QDir(folder).absoluteFilePath(QStringLiteral("line-sim-plant.db"));
        // canonicalFilePath resolves links and is empty for a missing file, so this matches only
        // when the copy's name is an existing name of the source itself; the removals below would
        // otherwise delete the source.
        if (QFileInfo(copy_).canonicalFilePath() == QFileInfo(source).canonicalFilePath())
            throw std::runtime_error(
                QStringLiteral("the plant's copy would overwrite %1: choose another --work folder")
                    .arg(source)
                    .toStdString());
        // VACUUM INTO fails when its target file is already there, so a copy left in the folder
        // and its WAL, shared-memory and journal files go first.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(copy_ + QLatin1String(suffix));
        db::Session::open(params_)->executeScript(
            QStringLiteral("VACUUM INTO %1").arg(sqlLiteral(copy_)));
        // From here on everything uses the copy; saved_ stays empty, so restore has nothing to set
        // back.
        target_ = copy_;
        params_ = db::ConnectionParams::fromTarget(copy_);
        return;
    }

    // In place: the played line's and station's rows as they are now.
    if (!saveSettings) return;
    auto session = db::Session::open(params_);
    plant::registerPlantProgramUnits();
    if (!plant::holdsPlantObjects(*session)) return;  // the run creates the demo plant
    const struct {
        const char* table;
        const char* key;
        db::Value value;
    } rows[] = {{"ZENIR_PCP.LINHA_PRODUCAO", "ID_LINHA_PRODUCAO", num(line)},
                {"ZENIR_PCP.PARAMETRO_BALANCA", "ESTACAO", db::Value::text(station)}};
    for (const auto& r : rows) {
        db::Query q(session);
        q.setSql(QStringLiteral("SELECT * FROM %1 WHERE %2 = :k")
                     .arg(QLatin1String(r.table), QLatin1String(r.key)));
        q.ParamByName(QStringLiteral("k")).setValue(r.value);
        q.Open();
        // Every row matching the key is saved; a key that matches none saves nothing, and that
        // table is then left alone at the end.
        for (; !q.Eof(); q.Next()) {
            SavedRow saved{
                QLatin1String(r.table), QLatin1String(r.key), r.value, q.FieldNames(), {}};
            // Values are kept in column order and are paired by index with the field names in
            // restore.
            for (int i = 0; i < q.FieldCount(); ++i) saved.values.push_back(q.Fields(i).value());
            saved_.push_back(std::move(saved));
        }
    }
}

RunDatabase::~RunDatabase() {
    try {
        const QStringList restored = restore();
        if (!restored.isEmpty())
            std::printf("line-sim: set back on %s: %s\n", qPrintable(params_.describe()),
                        qPrintable(restored.join(QStringLiteral(", "))));
    } catch (const db::DatabaseError& e) {
        std::fprintf(stderr,
                     "line-sim: the line's and station's settings could not be set back on %s:"
                     " %s\n",
                     qPrintable(params_.describe()), e.what());
    }
    // A copy in a temporary folder goes with it; one in the caller's --work
    // folder stays there with the run's other files.
}

void RunDatabase::keep() {
    // In place or with a --work folder there is no temporary folder to keep.
    if (!temporary_ || copy_.isEmpty()) return;
    temporary_->setAutoRemove(false);
    std::printf("line-sim: the run's copy of the plant is kept in %s\n", qPrintable(copy_));
}

QStringList RunDatabase::restore() {
    QStringList restored;
    // Without saved rows no session is opened: a copy, or an in-place run without saveSettings,
    // touches nothing here.
    if (saved_.empty()) return restored;
    auto session = db::Session::open(params_);
    db::Transaction transaction(*session);
    for (const SavedRow& row : saved_) {
        db::Query q(session);
        // Table and key are the constants the constructor saved, so they go into the SQL as text
        // while the key's value is bound.
        q.setSql(QStringLiteral("SELECT * FROM %1 WHERE %2 = :k").arg(row.table, row.key));
        q.ParamByName(QStringLiteral("k")).setValue(row.keyValue);
        q.Open();
        if (q.Eof()) continue;  // removed meanwhile: nothing of it to set back
        // Columns are paired by position; only as many as both the saved row and the current row
        // hold are compared.
        for (int i = 0; i < q.FieldCount() && i < static_cast<int>(row.values.size()); ++i) {
            // A column the run changed from 0 to 200 reads 200 here, differs from the saved 0, is
            // updated back to 0 and listed as TABLE.COLUMN.
            if (q.Fields(i).value() == row.values[static_cast<size_t>(i)]) continue;
            const QString column = row.columns[i];
            exec(session,
                 QStringLiteral("UPDATE %1 SET %2 = :v WHERE %3 = :k")
                     .arg(row.table, column, row.key),
                 {{"v", row.values[static_cast<size_t>(i)]}, {"k", row.keyValue}});
            restored << row.table + u'.' + column;
        }
    }
    transaction.commit();
    // Cleared only after the commit, so a second restore, such as the destructor's after an
    // explicit call, finds nothing and returns an empty list.
    saved_.clear();
    return restored;
}

}  // namespace linesim
