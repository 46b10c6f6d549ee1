/*
 * Keeps EventRow values as compact JSON blobs in a SQLite database, which is a file or, for an
 * empty path, memory. The kept_row table holds the rows waiting, in seq order, and the
 * answered_box table holds the boxes still to be checked, one per entry. Each method that touches
 * the database or the counts takes mutex_. openFile opens or creates the file only when it is
 * first needed and loads count_ and answeredCount_ from it. closeWhenEmpty deletes the file once
 * both counts are zero. open() hands out one instance per absolute path through a weak_ptr
 * registry.
 */
#include "capture/KeptRowsSpool.h"

#include "database/ConnectionParams.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sqlite3.h>

#include <map>

namespace capture {

namespace {

// A nullopt becomes JSON null so that rowOf gives nullopt back; a present value is stored as a
// JSON double.
QJsonValue number(const std::optional<double>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// A key missing from the object reads as nullopt too, the same as an explicit null.
std::optional<double> numberOf(const QJsonValue& v) {
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    return v.toDouble();
}

// Every field is written, but data_criacao only when it is valid, so an invalid time is still
// invalid after a reload. The dates carry no zone offset, so QDateTime::fromString reads them back
// as local time.
QByteArray rowText(const EventRow& row) {
    QJsonObject o;
    o[QStringLiteral("linha")] = row.id_linha_producao;
    o[QStringLiteral("pre_etiqueta")] = number(row.id_pre_etiqueta);
    o[QStringLiteral("lote_entrada")] = number(row.id_lote_entrada);
    o[QStringLiteral("data_producao")] =
        row.data_producao.isValid()
            ? QJsonValue(row.data_producao.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")))
            : QJsonValue(QJsonValue::Null);
    // An empty text stays "" here, while nullopt is stored as null.
    o[QStringLiteral("string_plc")] =
        row.string_plc ? QJsonValue(*row.string_plc) : QJsonValue(QJsonValue::Null);
    o[QStringLiteral("mensagem_erro")] = row.mensagem_erro;
    o[QStringLiteral("tabela_pcp")] = number(row.id_tabela_pcp);
    o[QStringLiteral("pre_etiqueta_lida")] = number(row.pre_etiqueta_lida);
    if (row.data_criacao.isValid())
        o[QStringLiteral("data_criacao")] =
            row.data_criacao.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

EventRow rowOf(const QByteArray& text) {
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    EventRow row;
    row.id_linha_producao = o.value(QStringLiteral("linha")).toDouble();
    row.id_pre_etiqueta = numberOf(o.value(QStringLiteral("pre_etiqueta")));
    row.id_lote_entrada = numberOf(o.value(QStringLiteral("lote_entrada")));
    const QJsonValue date = o.value(QStringLiteral("data_producao"));
    if (date.isString())
        row.data_producao =
            QDateTime::fromString(date.toString(), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    const QJsonValue plc = o.value(QStringLiteral("string_plc"));
    if (plc.isString()) row.string_plc = plc.toString();
    row.mensagem_erro = o.value(QStringLiteral("mensagem_erro")).toString();
    row.id_tabela_pcp = numberOf(o.value(QStringLiteral("tabela_pcp")));
    row.pre_etiqueta_lida = numberOf(o.value(QStringLiteral("pre_etiqueta_lida")));
    const QJsonValue created = o.value(QStringLiteral("data_criacao"));
    if (created.isString())
        row.data_criacao =
            QDateTime::fromString(created.toString(), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    return row;
}

// Owns a prepared statement and finalizes it on every exit, including when fail() throws between
// prepare and step.
struct Statement {
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* s = nullptr;
};

// Copies the column's bytes; a NULL column gives an empty array.
QByteArray columnBytes(sqlite3_stmt* s, int i) {
    return QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(s, i)),
                      sqlite3_column_bytes(s, i));
}

// Keyed by absolute path. The weak_ptr lets a spool nobody holds be destroyed, which closes its
// file, and a later open() then makes a new instance.
std::mutex registryMutex;
std::map<QString, std::weak_ptr<KeptRowsSpool>> registry;  // guarded by registryMutex

}  // namespace

// path_ is empty, so openFile opens ":memory:" at once with both counts 0.
KeptRowsSpool::KeptRowsSpool() {
    std::lock_guard lock(mutex_);
    openFile(true);
}

// Opens only a file that exists, without create, so rows left from an earlier run are counted at
// once and a file held by another program fails here. A missing file waits for the first append or
// keepAnswered.
KeptRowsSpool::KeptRowsSpool(const QString& path) : path_(path) {
    std::lock_guard lock(mutex_);
    if (QFileInfo::exists(path_)) openFile(false);
}

KeptRowsSpool::~KeptRowsSpool() {
    std::lock_guard lock(mutex_);
    closeFile();
}

// Building the spool under registryMutex stops two threads from making two instances for one path.
// An expired entry is overwritten, not erased.
std::shared_ptr<KeptRowsSpool> KeptRowsSpool::open(const QString& path) {
    const QString key = QFileInfo(path).absoluteFilePath();
    std::lock_guard lock(registryMutex);
    if (auto existing = registry[key].lock()) return existing;
    std::shared_ptr<KeptRowsSpool> spool(new KeptRowsSpool(key));
    registry[key] = spool;
    return spool;
}

std::shared_ptr<KeptRowsSpool> KeptRowsSpool::forStation(const QString& station,
                                                         const db::ConnectionParams& plant) {
    const QString path = pathFor(station, plant);
    // A plant in memory gets a fresh spool each call, shared with nobody.
    if (path.isEmpty()) return std::make_shared<KeptRowsSpool>();
    return open(path);
}

QString KeptRowsSpool::folder() {
    const QString set = qEnvironmentVariable("STATION_SPOOL_DIR");
    if (!set.isEmpty()) return set;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/station/spool");
}

QString KeptRowsSpool::pathFor(const QString& station, const db::ConnectionParams& plant) {
    // The plant is told by its database: the SQLite file, or the server's
    // database name (the same whichever of a primary and its standbys
    // serves it).
    QString database = plant.value(QStringLiteral("DATABASE")).trimmed();
    // For SQLite, a memory database gets no file. A relative file name is made absolute so that
    // one plant file always gives the same hash.
    if (!plant.isPostgres()) {
        if (database.isEmpty() || database == u":memory:" || database.startsWith(u"file::memory:"))
            return {};
        database = QFileInfo(database).absoluteFilePath();
    }
    // For example, "sqlite:" plus the absolute file path is hashed with SHA-256, and its first 12
    // hex characters end the file name.
    const QString plantKey =
        (plant.isPostgres() ? QStringLiteral("postgresql:") : QStringLiteral("sqlite:")) + database;
    const QByteArray hash =
        QCryptographicHash::hash(plantKey.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    // Every character other than a letter, digit, "_" or "-" becomes "_". For example, "Linha 2/A"
    // gives kept-rows-Linha_2_A-<hash>.sqlite.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    QString name = station.trimmed();
    name.replace(unsafe, QStringLiteral("_"));
    if (name.isEmpty()) name = QStringLiteral("station");
    return QDir(folder()).filePath(
        QStringLiteral("kept-rows-%1-%2.sqlite").arg(name, QString::fromLatin1(hash)));
}

QString KeptRowsSpool::waitingText(std::size_t rows) {
    // For example, 3 gives "3 registros aguardando o banco de dados".
    if (rows == 0) return {};
    return QStringLiteral("%1 registros aguardando o banco de dados").arg(rows);
}

// Always throws. It adds SQLite's last error text when a connection is open.
void KeptRowsSpool::fail(const QString& what) const {
    const QString where = path_.isEmpty() ? QStringLiteral("(memória)") : path_;
    const QString why = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
    throw SpoolError(QStringLiteral("kept rows spool %1: %2%3")
                         .arg(where, what, why.isEmpty() ? QString() : QStringLiteral(": ") + why)
                         .toStdString());
}

void KeptRowsSpool::exec(const char* sql) {
    char* error = nullptr;
    // SQLite allocates the error text, which is freed before fail() throws.
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error ? error : "unknown error");
        sqlite3_free(error);
        fail(QStringLiteral("%1 failed (%2)").arg(QLatin1String(sql), text));
    }
}

void KeptRowsSpool::openFile(bool create) {
    // Opening twice is a no-op, so each writer may call this before it works.
    if (db_) return;
    const QByteArray name = path_.isEmpty() ? QByteArray(":memory:") : QFile::encodeName(path_);
    if (!path_.isEmpty() && create && !QDir().mkpath(QFileInfo(path_).absolutePath()))
        fail(QStringLiteral("cannot create the folder"));
    // SQLITE_OPEN_FULLMUTEX puts the connection in serialized mode. Without create, a missing file
    // fails instead of being made.
    const int flags =
        SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(name.constData(), &db_, flags, nullptr) != SQLITE_OK) {
        // SQLite may return a handle even when the open fails, and that handle must be closed.
        const QString why = QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : "out of memory");
        sqlite3_close(db_);
        db_ = nullptr;
        fail(QStringLiteral("cannot open (%1)").arg(why));
    }
    try {
        if (!path_.isEmpty()) {
            // Held by this process while open; every change on disk (fsynced)
            // before it returns.
            sqlite3_busy_timeout(db_, 0);
            exec("PRAGMA locking_mode = EXCLUSIVE");
            exec("PRAGMA journal_mode = WAL");
            exec("PRAGMA synchronous = FULL");
        }
        // An entry of 0 means the box's outcome is known, and if_registered is then NULL. An
        // event_id of 0 means none has been drawn yet.
        exec(
            "CREATE TABLE IF NOT EXISTS kept_row ("
            " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
            " row BLOB NOT NULL,"
            " entry REAL NOT NULL DEFAULT 0,"
            " if_registered BLOB,"
            " event_id REAL NOT NULL DEFAULT 0)");
        // The UNIQUE entry column makes keepAnswered's INSERT OR IGNORE keep the first copy of a
        // box.
        exec(
            "CREATE TABLE IF NOT EXISTS answered_box ("
            " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
            " entry REAL NOT NULL UNIQUE,"
            " box_number TEXT NOT NULL,"
            " missing_row BLOB NOT NULL,"
            " event_id REAL NOT NULL DEFAULT 0)");
        // The counts are read from disk only here; after that the methods keep them in memory.
        Statement count(db_,
                        "SELECT (SELECT COUNT(*) FROM kept_row),"
                        " (SELECT COUNT(*) FROM answered_box)");
        if (sqlite3_step(count.s) != SQLITE_ROW) fail(QStringLiteral("cannot count the rows"));
        count_ = static_cast<std::size_t>(sqlite3_column_int64(count.s, 0));
        answeredCount_ = static_cast<std::size_t>(sqlite3_column_int64(count.s, 1));
    } catch (const SpoolError&) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

void KeptRowsSpool::closeFile() {
    if (!db_) return;
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void KeptRowsSpool::changed(std::unique_lock<std::mutex>& lock) {
    // The observer and count are copied under the lock and called after it is released, so the
    // observer can call size() without deadlock. The count it gets may already be stale.
    const auto observer = observer_;
    const std::size_t count = count_;
    lock.unlock();
    if (observer) observer(count);
}

void KeptRowsSpool::append(Entry& entry) {
    std::unique_lock lock(mutex_);
    // The file is created on the first kept row. With synchronous FULL, each autocommitted insert
    // is on disk once its step returns.
    openFile(true);
    Statement insert(db_,
                     "INSERT INTO kept_row (row, entry, if_registered, event_id)"
                     " VALUES (?, ?, ?, ?)");
    const QByteArray row = rowText(entry.row);
    // The if_registered column is written only for a box of unknown outcome. front() reads it back
    // under the same entry > 0 test.
    const QByteArray ifRegistered = entry.entry > 0 ? rowText(entry.ifRegistered) : QByteArray();
    sqlite3_bind_blob(insert.s, 1, row.constData(), static_cast<int>(row.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(insert.s, 2, entry.entry);
    if (entry.entry > 0)
        sqlite3_bind_blob(insert.s, 3, ifRegistered.constData(),
                          static_cast<int>(ifRegistered.size()), SQLITE_TRANSIENT);
    sqlite3_bind_double(insert.s, 4, entry.eventId);
    if (sqlite3_step(insert.s) != SQLITE_DONE) fail(QStringLiteral("cannot keep a row"));
    // The seq comes from AUTOINCREMENT, so it is unique only while the file lives: once
    // closeWhenEmpty deletes it, the next file starts again at 1.
    entry.seq = sqlite3_last_insert_rowid(db_);
    ++count_;
    changed(lock);
}

std::optional<KeptRowsSpool::Entry> KeptRowsSpool::front() {
    std::lock_guard lock(mutex_);
    // This does not open the file. With no rows it answers without touching SQLite.
    if (!db_ || count_ == 0) return std::nullopt;
    Statement first(db_,
                    "SELECT seq, row, entry, if_registered, event_id FROM kept_row"
                    " ORDER BY seq LIMIT 1");
    const int rc = sqlite3_step(first.s);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) fail(QStringLiteral("cannot read the rows"));
    Entry e;
    e.seq = sqlite3_column_int64(first.s, 0);
    e.row = rowOf(columnBytes(first.s, 1));
    e.entry = sqlite3_column_double(first.s, 2);
    if (e.entry > 0) e.ifRegistered = rowOf(columnBytes(first.s, 3));
    e.eventId = sqlite3_column_double(first.s, 4);
    return e;
}

// A seq with no row changes nothing and raises no error.
void KeptRowsSpool::setEventId(long long seq, double eventId) {
    std::lock_guard lock(mutex_);
    if (!db_) fail(QStringLiteral("no row %1").arg(seq));
    Statement update(db_, "UPDATE kept_row SET event_id = ? WHERE seq = ?");
    sqlite3_bind_double(update.s, 1, eventId);
    sqlite3_bind_int64(update.s, 2, seq);
    if (sqlite3_step(update.s) != SQLITE_DONE)
        fail(QStringLiteral("cannot record the event id of row %1").arg(seq));
}

void KeptRowsSpool::remove(long long seq) {
    std::unique_lock lock(mutex_);
    if (!db_) return;
    {
        Statement del(db_, "DELETE FROM kept_row WHERE seq = ?");
        sqlite3_bind_int64(del.s, 1, seq);
        if (sqlite3_step(del.s) != SQLITE_DONE) fail(QStringLiteral("cannot drop row %1").arg(seq));
        // The count drops only when a row was really deleted, so removing the same seq twice
        // leaves count_ right.
        if (sqlite3_changes(db_) > 0 && count_ > 0) --count_;
    }
    // This runs before changed(), because changed() releases the lock.
    closeWhenEmpty();
    changed(lock);
}

void KeptRowsSpool::closeWhenEmpty() {
    // A spool in memory is never closed this way; its rows die with it.
    if (count_ > 0 || answeredCount_ > 0 || path_.isEmpty()) return;
    // Nothing waits: the file goes, and the lock with it.
    closeFile();
    // The WAL, shared-memory and rollback-journal files are removed with the database.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path_ + QLatin1String(suffix));
}

void KeptRowsSpool::keepAnswered(const std::vector<AnsweredBox>& boxes) {
    if (boxes.empty()) return;
    std::lock_guard lock(mutex_);
    openFile(true);
    // One transaction: either every box in the batch is kept or none is.
    exec("BEGIN");
    try {
        for (const AnsweredBox& box : boxes) {
            Statement insert(db_,
                             "INSERT OR IGNORE INTO answered_box"
                             " (entry, box_number, missing_row, event_id) VALUES (?, ?, ?, ?)");
            const QByteArray number = box.numeroCaixa.toUtf8();
            const QByteArray row = rowText(box.missingRow);
            sqlite3_bind_double(insert.s, 1, box.idLoteEntrada);
            sqlite3_bind_text(insert.s, 2, number.constData(), static_cast<int>(number.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert.s, 3, row.constData(), static_cast<int>(row.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_double(insert.s, 4, box.eventId);
            if (sqlite3_step(insert.s) != SQLITE_DONE)
                fail(QStringLiteral("cannot keep answered box %1 (entry %2)")
                         .arg(box.numeroCaixa)
                         .arg(box.idLoteEntrada, 0, 'f', 0));
            // For a duplicate the insert is ignored and changes() is 0. For example, boxes for
            // entries 5, 5 and 7 in an empty table add 2.
            answeredCount_ += static_cast<std::size_t>(sqlite3_changes(db_));
        }
        exec("COMMIT");
    } catch (const SpoolError&) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // After the rollback the count is read again from the table, because answeredCount_ was
        // raised for inserts that are now undone.
        Statement count(db_, "SELECT COUNT(*) FROM answered_box");
        if (sqlite3_step(count.s) == SQLITE_ROW)
            answeredCount_ = static_cast<std::size_t>(sqlite3_column_int64(count.s, 0));
        throw;
    }
}

std::vector<KeptRowsSpool::AnsweredBox> KeptRowsSpool::answered() {
    std::lock_guard lock(mutex_);
    std::vector<AnsweredBox> boxes;
    if (!db_ || answeredCount_ == 0) return boxes;
    Statement all(db_,
                  "SELECT entry, box_number, missing_row, event_id FROM answered_box"
                  " ORDER BY seq");
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(all.s)) == SQLITE_ROW) {
        AnsweredBox box;
        box.idLoteEntrada = sqlite3_column_double(all.s, 0);
        box.numeroCaixa = QString::fromUtf8(columnBytes(all.s, 1));
        box.missingRow = rowOf(columnBytes(all.s, 2));
        box.eventId = sqlite3_column_double(all.s, 3);
        boxes.push_back(std::move(box));
    }
    if (rc != SQLITE_DONE) fail(QStringLiteral("cannot read the answered boxes"));
    return boxes;
}

void KeptRowsSpool::setAnsweredEventId(double idLoteEntrada, double eventId) {
    std::lock_guard lock(mutex_);
    if (!db_) fail(QStringLiteral("no answered box of entry %1").arg(idLoteEntrada, 0, 'f', 0));
    // An entry with no box changes nothing and raises no error.
    Statement update(db_, "UPDATE answered_box SET event_id = ? WHERE entry = ?");
    sqlite3_bind_double(update.s, 1, eventId);
    sqlite3_bind_double(update.s, 2, idLoteEntrada);
    if (sqlite3_step(update.s) != SQLITE_DONE)
        fail(QStringLiteral("cannot record the event id of answered box of entry %1")
                 .arg(idLoteEntrada, 0, 'f', 0));
}

void KeptRowsSpool::dropAnswered(double idLoteEntrada) {
    std::lock_guard lock(mutex_);
    if (!db_) return;
    {
        Statement del(db_, "DELETE FROM answered_box WHERE entry = ?");
        sqlite3_bind_double(del.s, 1, idLoteEntrada);
        if (sqlite3_step(del.s) != SQLITE_DONE)
            fail(QStringLiteral("cannot drop answered box of entry %1")
                     .arg(idLoteEntrada, 0, 'f', 0));
        // The onCountChanged observer is not called here: it reports only the rows waiting.
        if (sqlite3_changes(db_) > 0 && answeredCount_ > 0) --answeredCount_;
    }
    closeWhenEmpty();
}

std::size_t KeptRowsSpool::answeredCount() const {
    std::lock_guard lock(mutex_);
    return answeredCount_;
}

std::size_t KeptRowsSpool::size() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void KeptRowsSpool::onCountChanged(std::function<void(std::size_t)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

}  // namespace capture
