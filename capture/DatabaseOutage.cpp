#include "capture/DatabaseOutage.h"

#include "capture/ErrorCatalogue.h"
#include "capture/StepQuery.h"
#include "database/DatabaseError.h"

#include <algorithm>

namespace capture {

bool DatabaseOutage::isOutage(const std::exception& error) {
    const auto* e = dynamic_cast<const db::DatabaseError*>(&error);
    if (!e) return false;
    return e->kind() == db::DatabaseError::Kind::ConnectionLost ||
           e->kind() == db::DatabaseError::Kind::Connect;
}

QString DatabaseOutage::causeOf(const std::exception& error) {
    if (const auto* e = dynamic_cast<const db::DatabaseError*>(&error)) return e->message();
    return QString::fromUtf8(error.what());
}

QString DatabaseOutage::boxError(const QString& cause) {
    // The reply goes to the line as one text: the server's message may span lines.
    return ErrorCatalogue::text(ErrorCatalogue::ERROR_9999) + QLatin1Char('-') + cause.simplified();
}

bool DatabaseOutage::failed(Clock::time_point now, const QString& cause) {
    const bool opens = !active();
    if (opens) began_ = now;
    ++failures_;
    lastFailure_ = now;
    cause_ = cause.simplified();
    return opens;
}

std::chrono::milliseconds DatabaseOutage::nextWait() const {
    if (failures_ == 0) return std::chrono::milliseconds(0);
    std::chrono::milliseconds wait = kFirstWait;
    for (int i = 1; i < failures_ && wait < kLongestWait; ++i) wait *= 2;
    return std::min(wait, kLongestWait);
}

bool DatabaseOutage::mayTry(Clock::time_point now) const {
    return failures_ == 0 || now - lastFailure_ >= nextWait();
}

DatabaseOutage::Clock::duration DatabaseOutage::untilNextTry(Clock::time_point now) const {
    if (mayTry(now)) return Clock::duration::zero();
    return lastFailure_ + nextWait() - now;
}

void DatabaseOutage::keep(const EventRow& row) {
    kept_.push_back(Kept{row, 0, {}});
}

void DatabaseOutage::keepUnresolved(double idLoteEntrada, const EventRow& ifRegistered,
                                    const EventRow& ifNotRegistered) {
    kept_.push_back(Kept{ifNotRegistered, idLoteEntrada, ifRegistered});
}

DatabaseOutage::FlushResult DatabaseOutage::flush(const Store& store, Clock::time_point now) {
    FlushResult result;
    if (!active()) return result;
    try {
        while (!kept_.empty()) {
            const Kept& k = kept_.front();
            bool registered = false;
            if (k.entry > 0) registered = store.entryExists(k.entry);
            store.write(registered ? k.ifRegistered : k.row);
            kept_.pop_front();
            ++result.written;
            if (registered) ++result.registered;
        }
    } catch (const std::exception& e) {
        if (!isOutage(e)) throw;
        failed(now, causeOf(e));
        return result;
    }
    result.recovered = now - began_;
    failures_ = 0;
    cause_.clear();
    return result;
}

bool entryRegistered(db::Database& database, double idLoteEntrada) {
    const RowValues r = firstRow(database,
                                 QStringLiteral("SELECT COUNT(*) n FROM zenir_pcp.lote_entrada"
                                                " WHERE id_lote_entrada = :id_lote_entrada"),
                                 {{"id_lote_entrada", db::Value::real(idLoteEntrada)}});
    return col(r, "n").toFloat() > 0;
}

}  // namespace capture
