#include "capture/DatabaseOutage.h"

#include "capture/ErrorCatalogue.h"
#include "database/QueryHelpers.h"
#include "database/DatabaseError.h"

namespace capture {

namespace {

const db::DatabaseError* databaseError(const std::exception& error) {
    return dynamic_cast<const db::DatabaseError*>(&error);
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
        case Kind::Connect:
            return QStringLiteral("Banco de dados inacessível");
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

bool DatabaseOutage::failed(Clock::time_point now, const QString& cause, const QString& reason) {
    const bool opens = !active();
    backoff_.failed(now);
    cause_ = cause.simplified();
    reason_ = reason.simplified();
    return opens;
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
        failed(now, causeOf(e), reasonOf(e));
        return result;
    }
    result.recovered = backoff_.recovered(now).value_or(Clock::duration::zero());
    cause_.clear();
    reason_.clear();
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
