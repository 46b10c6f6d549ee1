#include "capture/DatabaseOutage.h"

#include "capture/ErrorCatalogue.h"
#include "capture/PendingLabels.h"
#include "database/QueryHelpers.h"
#include "database/DatabaseError.h"

#include <QDebug>

namespace capture {

namespace {

const db::DatabaseError* databaseError(const std::exception& error) {
    return dynamic_cast<const db::DatabaseError*>(&error);
}

// Why a connection could not be opened, in a few words the operator reads:
// told apart by the client library's (libpq's, SQLite's) own texts, which
// name these causes the same way in every version.
QString connectCause(const QString& message) {
    const struct {
        const char* clientText;
        const char* cause;
    } causes[] = {
        {"Connection refused", "servidor fora do ar"},
        {"timeout expired", "servidor não respondeu"},
        {"could not translate host name", "servidor não encontrado na rede"},
        {"No route to host", "servidor fora da rede"},
        {"Network is unreachable", "servidor fora da rede"},
        {"password authentication failed", "usuário ou senha recusados"},
        {"does not exist", "banco de dados ou usuário não encontrado"},
        {"the database system is starting up", "servidor iniciando"},
        {"the database system is shutting down", "servidor desligando"},
    };
    for (const auto& c : causes)
        if (message.contains(QLatin1String(c.clientText), Qt::CaseInsensitive))
            return QString::fromUtf8(c.cause);
    return QStringLiteral("sem conexão com o servidor");
}

}  // namespace

bool DatabaseOutage::isOutage(const std::exception& error) {
    const auto* e = databaseError(error);
    return e && e->isOutage();
}

QString DatabaseOutage::causeOf(const std::exception& error) {
    if (const auto* e = databaseError(error)) return e->message().simplified();
    return QString::fromUtf8(error.what()).simplified();
}

QString DatabaseOutage::reasonOf(const std::exception& error) {
    using Kind = db::DatabaseError::Kind;
    const auto* e = databaseError(error);
    switch (e ? e->kind() : Kind::Statement) {
        case Kind::LockTimeout:
            return QStringLiteral("Banco de dados bloqueado por outro programa");
        case Kind::Timeout:
            return QStringLiteral("Banco de dados não respondeu a tempo");
        case Kind::ReadOnly:
            return QStringLiteral("Banco de dados não aceita gravações");
        case Kind::Full:
            return QStringLiteral("Disco do banco de dados cheio");
        case Kind::Io:
            return QStringLiteral("Falha de leitura ou gravação no banco de dados");
        case Kind::ConnectionLost:
            return QStringLiteral(
                "Banco de dados inacessível: conexão com o servidor interrompida");
        case Kind::Connect:
            return QStringLiteral("Banco de dados inacessível: ") + connectCause(e->message());
        case Kind::Statement:
        case Kind::Unsupported:
        case Kind::Misuse:
        case Kind::Constraint:
            break;
    }
    return QStringLiteral("Banco de dados recusou a operação");
}

QString DatabaseOutage::boxError(const QString& reason) {
    // The reply goes to the line as one text: one line, whatever it is given.
    return ErrorCatalogue::text(ErrorCatalogue::ERROR_9999) + QLatin1Char('-') +
           reason.simplified();
}

DatabaseOutage::DatabaseOutage() : spool_(std::make_shared<KeptRowsSpool>()) {}

DatabaseOutage::~DatabaseOutage() {
    stopWritingWhileIdle();
}

void DatabaseOutage::useSpool(std::shared_ptr<KeptRowsSpool> spool) {
    std::shared_ptr<KeptRowsSpool> before;
    {
        std::lock_guard lock(mutex_);
        before = spool_;
    }
    if (spool == before) return;
    {
        // No flush may take a row while it moves.
        std::scoped_lock writing(before->writing(), spool->writing());
        while (auto e = before->front()) {
            KeptRowsSpool::Entry moved = *e;
            spool->append(moved);
            before->remove(e->seq);
        }
        spool->keepAnswered(before->answered());
        for (const KeptRowsSpool::AnsweredBox& box : before->answered())
            before->dropAnswered(box.idLoteEntrada);
        std::lock_guard lock(mutex_);
        spool_ = std::move(spool);
    }
    wakeIdleWriter();
}

std::shared_ptr<KeptRowsSpool> DatabaseOutage::spool() const {
    std::lock_guard lock(mutex_);
    return spool_;
}

bool DatabaseOutage::failed(Clock::time_point now, const QString& cause, const QString& reason) {
    bool opens = false;
    {
        std::lock_guard lock(mutex_);
        opens = !backoff_.active() && spool_->size() == 0;
        backoff_.failed(now);
        cause_ = cause.simplified();
        reason_ = reason.simplified();
    }
    wakeIdleWriter();
    return opens;
}

bool DatabaseOutage::active() const {
    std::lock_guard lock(mutex_);
    return backoff_.active() || spool_->size() > 0 || spool_->answeredCount() > 0;
}

bool DatabaseOutage::waiting() const {
    const std::shared_ptr<KeptRowsSpool> spool = this->spool();
    return spool->size() > 0 || spool->answeredCount() > 0;
}

int DatabaseOutage::failures() const {
    std::lock_guard lock(mutex_);
    return backoff_.failures();
}

QString DatabaseOutage::cause() const {
    std::lock_guard lock(mutex_);
    return cause_;
}

QString DatabaseOutage::reason() const {
    std::lock_guard lock(mutex_);
    return reason_;
}

bool DatabaseOutage::mayTry(Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    return backoff_.mayTry(now);
}

DatabaseOutage::Clock::duration DatabaseOutage::untilNextTry(Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    return backoff_.untilNextTry(now);
}

std::chrono::milliseconds DatabaseOutage::nextWait() const {
    std::lock_guard lock(mutex_);
    return backoff_.nextWait();
}

void DatabaseOutage::keep(const EventRow& row) {
    KeptRowsSpool::Entry e;
    e.row = row;
    append(e);
}

void DatabaseOutage::keepUnresolved(double idLoteEntrada, const EventRow& ifRegistered,
                                    const EventRow& ifNotRegistered) {
    KeptRowsSpool::Entry e;
    e.row = ifNotRegistered;
    e.entry = idLoteEntrada;
    e.ifRegistered = ifRegistered;
    append(e);
}

void DatabaseOutage::append(KeptRowsSpool::Entry& e) {
    const std::shared_ptr<KeptRowsSpool> spool = this->spool();
    try {
        spool->append(e);
    } catch (const SpoolError& error) {
        // A spool file that cannot be made (another station program of the
        // same name holds it, the station's disk is full) while it holds no
        // row: the rows are kept in memory from now on. One that holds rows
        // cannot be left behind without losing their order.
        if (spool->size() > 0 || spool->path().isEmpty()) throw;
        qWarning().noquote() << "kept event rows stay in memory:" << error.what();
        auto memory = std::make_shared<KeptRowsSpool>();
        memory->append(e);
        std::lock_guard lock(mutex_);
        spool_ = std::move(memory);
    }
    wakeIdleWriter();
}

std::size_t DatabaseOutage::kept() const {
    return spool()->size();
}

void DatabaseOutage::checkAfterReconnect(const std::vector<KeptRowsSpool::AnsweredBox>& boxes) {
    if (boxes.empty()) return;
    spool()->keepAnswered(boxes);
    wakeIdleWriter();
}

DatabaseOutage::Store DatabaseOutage::plantStore(db::Database& database, EventLogWriter& writer) {
    return {.nextId = [&writer] { return writer.nextId(); },
            .write = [&writer](const EventRow& row, double id) { writer.write(row, id); },
            .written = [&writer](double id) { return writer.written(id); },
            .entryExists = [&database](double entry) { return entryRegistered(database, entry); },
            .labelTaken = [&database](double entry) { PendingLabels(database).taken(entry); }};
}

DatabaseOutage::Store DatabaseOutage::plantStore(db::Database& database,
                                                 std::shared_ptr<EventLogWriter> writer) {
    Store store = plantStore(database, *writer);
    // The lambdas hold the writer as long as the store lives.
    store.nextId = [writer] { return writer->nextId(); };
    store.write = [writer](const EventRow& row, double id) { writer->write(row, id); };
    store.written = [writer](double id) { return writer->written(id); };
    return store;
}

DatabaseOutage::FlushResult DatabaseOutage::flush(const Store& store, Clock::time_point now) {
    const std::shared_ptr<KeptRowsSpool> spool = this->spool();
    std::lock_guard writing(spool->writing());
    return flushLocked(store, now);
}

DatabaseOutage::FlushResult DatabaseOutage::flushLocked(const Store& store, Clock::time_point now) {
    FlushResult result;
    if (!active()) return result;
    const std::shared_ptr<KeptRowsSpool> spool = this->spool();
    try {
        while (const std::optional<KeptRowsSpool::Entry> k = spool->front()) {
            const bool registered = k->entry > 0 && store.entryExists(k->entry);
            // A row with an id may be in the plant already: its insert went
            // through before the station stopped or the connection broke.
            if (k->eventId <= 0 || !store.written(k->eventId)) {
                double id = k->eventId;
                if (id <= 0) {
                    id = store.nextId();
                    spool->setEventId(k->seq, id);
                }
                store.write(registered ? k->ifRegistered : k->row, id);
            }
            spool->remove(k->seq);
            ++result.written;
            if (registered) ++result.registered;
        }
        // The boxes answered just before a lost connection, checked on the
        // server the connection came back to.
        for (const KeptRowsSpool::AnsweredBox& box : spool->answered()) {
            if (!store.entryExists(box.idLoteEntrada)) {
                if (box.eventId <= 0 || !store.written(box.eventId)) {
                    double id = box.eventId;
                    if (id <= 0) {
                        id = store.nextId();
                        spool->setAnsweredEventId(box.idLoteEntrada, id);
                    }
                    store.write(box.missingRow, id);
                }
                result.missing.push_back(box);
            } else if (store.labelTaken) {
                // The box was answered once its label was out. A server
                // replicating asynchronously may have kept its entry but not
                // the later delete of its pending-label row: the label would
                // otherwise be printed a second time.
                store.labelTaken(box.idLoteEntrada);
            }
            spool->dropAnswered(box.idLoteEntrada);
            ++result.checked;
        }
    } catch (const std::exception& e) {
        if (!isOutage(e)) throw;
        failed(now, causeOf(e), reasonOf(e));
        return result;
    }
    std::lock_guard lock(mutex_);
    result.recovered = backoff_.recovered(now).value_or(Clock::duration::zero());
    cause_.clear();
    reason_.clear();
    return result;
}

void DatabaseOutage::writeWhileIdle(std::function<Store()> makeStore,
                                    std::function<void(const FlushResult&)> report) {
    if (idle_.joinable()) return;
    idle_ = std::jthread([this, makeStore = std::move(makeStore), report = std::move(report)](
                             std::stop_token stop) { idleLoop(stop, makeStore, report); });
}

void DatabaseOutage::stopWritingWhileIdle() {
    if (!idle_.joinable()) return;
    idle_.request_stop();
    idle_.join();
}

void DatabaseOutage::wakeIdleWriter() {
    {
        std::lock_guard lock(idleMutex_);
        idleNudged_ = true;
    }
    idleWake_.notify_all();
}

void DatabaseOutage::idleLoop(std::stop_token stop, const std::function<Store()>& makeStore,
                              const std::function<void(const FlushResult&)>& report) {
    std::optional<Store> store;
    auto pause = kLongestWait;  // after a failure that is not an outage
    while (!stop.stop_requested()) {
        Clock::duration wait = kLongestWait;
        // Only kept rows (or boxes to check) make an attempt here: an outage
        // with none ends with the next box's own statements, the real test
        // of the database.
        if (waiting()) {
            const std::shared_ptr<KeptRowsSpool> spool = this->spool();
            std::unique_lock writing(spool->writing());
            // Checked again under the lock: a box's attempt may have just
            // been made, and one attempt per back-off is the rule.
            const auto now = Clock::now();
            if (waiting() && mayTry(now)) {
                bool ok = true;
                FlushResult result;
                try {
                    if (!store) store = makeStore();
                    result = flushLocked(*store, now);
                } catch (const std::exception& e) {
                    ok = false;
                    qWarning().noquote() << "kept event rows not written while idle:" << e.what();
                }
                writing.unlock();
                if (ok && report) report(result);
                wait = ok ? untilNextTry(Clock::now()) : pause;
                if (ok && !active()) wait = kLongestWait;
            } else {
                wait = untilNextTry(now);
            }
        }
        std::unique_lock lock(idleMutex_);
        if (wait <= Clock::duration::zero()) wait = std::chrono::milliseconds(1);
        idleWake_.wait_for(lock, stop, wait, [this] { return idleNudged_; });
        idleNudged_ = false;
    }
}

bool entryRegistered(db::Database& database, double idLoteEntrada) {
    const RowValues r = firstRow(database,
                                 QStringLiteral("SELECT COUNT(*) n FROM zenir_pcp.lote_entrada"
                                                " WHERE id_lote_entrada = :id_lote_entrada"),
                                 {{"id_lote_entrada", db::Value::real(idLoteEntrada)}});
    return col(r, "n").toFloat() > 0;
}

}  // namespace capture
