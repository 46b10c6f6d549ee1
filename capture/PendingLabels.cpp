/*
 * Keeps the station's pending-label rows in ZENIR_PCP.ETIQUETA_PENDENTE. Rows are inserted with
 * the box, marked while being sent, counted when a print fails, deleted once the printer takes
 * them, and read back oldest first for retries. Two process-wide sets, each under its own mutex,
 * hold what the table cannot. One holds entries whose label was taken but whose delete failed, so
 * they are not printed again. The other holds claims, so one holder at a time prints or cancels an
 * entry.
 */
#include "capture/PendingLabels.h"

#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/QueryHelpers.h"

#include <mutex>
#include <set>
#include <stdexcept>

namespace capture {

using db::col;
using db::num;
using db::txt;

// The variable is read on every call, so a changed value applies to the next pass. A blank value
// gives 10 minutes and "0" gives zero. "abc" or "-5" throws.
std::chrono::minutes pendingLabelMaxAge() {
    const QByteArray text = qgetenv("STATION_PENDING_LABEL_MAX_AGE_MIN").trimmed();
    if (text.isEmpty()) return std::chrono::minutes(10);
    bool ok = false;
    const int minutes = text.toInt(&ok);
    if (!ok || minutes < 0)
        throw std::invalid_argument(
            "STATION_PENDING_LABEL_MAX_AGE_MIN is not a whole number of "
            "minutes >= 0: \"" +
            text.toStdString() + "\"");
    return std::chrono::minutes(minutes);
}

namespace {

// Shared by find() and ofStation(). labelOf() reads each of these columns by name, so the list and
// labelOf() must change together.
constexpr char kColumns[] =
    "SELECT id_lote_entrada, id_producao_automatica, id_linha_producao, numero_caixa, estacao,"
    " data_criacao, motivo, tentativas, etiqueta FROM zenir_pcp.etiqueta_pendente";

// Maps the query's current row to a PendingLabel. A NULL event row or line id becomes 0, the same
// "none" value that idOrNull() turns away from a number on insert.
PendingLabel labelOf(const db::Query& q) {
    const db::RowValues r = db::currentRow(q);
    PendingLabel p;
    p.idLoteEntrada = col(r, "id_lote_entrada").toFloat();
    p.idProducaoAutomatica =
        col(r, "id_producao_automatica").isNull() ? 0 : col(r, "id_producao_automatica").toFloat();
    p.idLinhaProducao =
        col(r, "id_linha_producao").isNull() ? 0 : col(r, "id_linha_producao").toFloat();
    p.numeroCaixa = col(r, "numero_caixa").toText();
    p.estacao = col(r, "estacao").toText();
    p.dataCriacao = col(r, "data_criacao").toDateTime();
    p.motivo = col(r, "motivo").toText();
    p.tentativas = static_cast<int>(col(r, "tentativas").toInteger());
    p.etiqueta = col(r, "etiqueta").toText().toUtf8();
    return p;
}

// A zero or negative id is passed as a default db::Value instead of a number. This keeps 0 in
// PendingLabel meaning "none".
db::Value idOrNull(double v) {
    return v > 0 ? num(v) : db::Value();
}

}  // namespace

// SYSDATE stamps data_criacao with the server clock, the clock serverTime() reads, so the age cut
// in ofStation() compares times from one clock. motivo starts NULL and tentativas starts at 0.
void PendingLabels::add(const PendingLabel& l) {
    db::execute(database_,
                QStringLiteral("INSERT INTO zenir_pcp.etiqueta_pendente (id_lote_entrada,"
                               " id_producao_automatica, id_linha_producao, numero_caixa, estacao,"
                               " data_criacao, motivo, tentativas, etiqueta) VALUES"
                               " (:id_lote_entrada, :id_producao_automatica, :id_linha_producao,"
                               " :numero_caixa, :estacao, SYSDATE, NULL, 0, :etiqueta)"),
                {{"id_lote_entrada", num(l.idLoteEntrada)},
                 {"id_producao_automatica", idOrNull(l.idProducaoAutomatica)},
                 {"id_linha_producao", idOrNull(l.idLinhaProducao)},
                 {"numero_caixa", txt(l.numeroCaixa)},
                 {"estacao", txt(l.estacao)},
                 {"etiqueta", txt(QString::fromUtf8(l.etiqueta))}});
}

namespace {
// Labels the printer took whose row could not be deleted then.
std::mutex takenMutex;
// Process-wide, so an entry taken through one PendingLabels instance is known to every other
// instance.
std::set<double> takenNotDeleted;  // guarded by takenMutex
}  // namespace

// On success the id leaves takenNotDeleted even when no row matched, since nothing is left to
// delete. On a DatabaseError the id is recorded before the rethrow, so takenEarlier() can repeat
// the delete.
bool PendingLabels::taken(double idLoteEntrada) {
    try {
        const bool was = db::execute(database_,
                                     QStringLiteral("DELETE FROM zenir_pcp.etiqueta_pendente"
                                                    " WHERE id_lote_entrada = :id_lote_entrada"),
                                     {{"id_lote_entrada", num(idLoteEntrada)}}) > 0;
        std::lock_guard lock(takenMutex);
        takenNotDeleted.erase(idLoteEntrada);
        return was;
    } catch (const db::DatabaseError&) {
        std::lock_guard lock(takenMutex);
        takenNotDeleted.insert(idLoteEntrada);
        throw;
    }
}

// Only the in-memory set is looked at first, so an entry never taken costs no database call. When
// the id is in the set, taken() runs again and either clears it or throws with the id kept. The
// result is true even when the repeated delete found no row.
bool PendingLabels::takenEarlier(double idLoteEntrada) {
    {
        std::lock_guard lock(takenMutex);
        if (!takenNotDeleted.contains(idLoteEntrada)) return false;
    }
    taken(idLoteEntrada);
    return true;
}

// tentativas is raised inside the UPDATE itself, so two failures reported for one entry both
// count. An id with no row changes nothing.
void PendingLabels::failed(double idLoteEntrada, const QString& motivo) {
    db::execute(database_,
                QStringLiteral("UPDATE zenir_pcp.etiqueta_pendente SET motivo = :motivo,"
                               " tentativas = tentativas + 1"
                               " WHERE id_lote_entrada = :id_lote_entrada"),
                {{"motivo", txt(motivo)}, {"id_lote_entrada", num(idLoteEntrada)}});
}

// Only motivo is overwritten and tentativas is left alone. ofStation() with withInterrupted false
// then leaves the row out until taken() deletes it or failed() replaces the motivo.
void PendingLabels::sending(double idLoteEntrada) {
    db::execute(database_,
                QStringLiteral("UPDATE zenir_pcp.etiqueta_pendente SET motivo = :motivo"
                               " WHERE id_lote_entrada = :id_lote_entrada"),
                {{"motivo", txt(QString::fromUtf8(kImpressaoInterrompida))},
                 {"id_lote_entrada", num(idLoteEntrada)}});
}

// nullopt when no row matches. Otherwise labelOf() reads the first row while the query is still
// open.
std::optional<PendingLabel> PendingLabels::find(double idLoteEntrada) {
    db::Query q = db::prepare(
        database_,
        QString::fromLatin1(kColumns) + QStringLiteral(" WHERE id_lote_entrada = :id_lote_entrada"),
        {{"id_lote_entrada", num(idLoteEntrada)}});
    q.Open();
    if (q.Eof()) return std::nullopt;
    return labelOf(q);
}

// Each optional clause and its parameter are added under the same condition, so they always come
// together. Example: line unset, since valid and withInterrupted false give the estacao,
// data_criacao >= :desde and motivo tests, with three parameters bound. The motivo IS NULL branch
// keeps rows that never failed, because NULL <> text is not true in SQL.
std::vector<PendingLabel> PendingLabels::ofStation(const QString& estacao,
                                                   std::optional<double> line,
                                                   const QDateTime& since, bool withInterrupted) {
    QString sql = QString::fromLatin1(kColumns) + QStringLiteral(" WHERE estacao = :estacao");
    if (line) sql += QStringLiteral(" AND id_linha_producao = :linha");
    if (since.isValid()) sql += QStringLiteral(" AND data_criacao >= :desde");
    if (!withInterrupted) sql += QStringLiteral(" AND (motivo IS NULL OR motivo <> :interrompida)");
    // id_lote_entrada orders rows with the same data_criacao, so repeated calls list them in the
    // same order.
    sql += QStringLiteral(" ORDER BY data_criacao, id_lote_entrada");
    db::Query q = db::prepare(database_, sql, {{"estacao", txt(estacao)}});
    if (line) q.ParamByName(QStringLiteral("linha")).setValue(num(*line));
    if (since.isValid()) q.ParamByName(QStringLiteral("desde")).setValue(db::when(since));
    if (!withInterrupted)
        q.ParamByName(QStringLiteral("interrompida"))
            .setValue(txt(QString::fromUtf8(kImpressaoInterrompida)));
    std::vector<PendingLabel> labels;
    for (q.Open(); !q.Eof(); q.Next()) labels.push_back(labelOf(q));
    return labels;
}

// The database clock is used instead of the local one, so a `since` taken from it matches
// data_criacao written by SYSDATE.
QDateTime PendingLabels::serverTime() {
    return col(db::firstRow(database_, QStringLiteral("SELECT SYSDATE agora FROM DUAL")), "agora")
        .toDateTime();
}

// The motive is checked first, so a blank one claims and opens nothing. The claim comes before the
// transaction, so an entry being printed returns false with no statement run. The cancellation
// procedure, the release of the event row and the pending row's delete are committed together by
// t.commit().
bool PendingLabels::cancelBox(const PendingLabel& l, const QString& motivo) {
    if (motivo.trimmed().isEmpty())
        throw std::invalid_argument("cancelling box " + l.numeroCaixa.toStdString() + " (entry " +
                                    std::to_string(l.idLoteEntrada) + ") needs a motive");
    PendingLabelClaim claim(l.idLoteEntrada);
    if (!claim.held()) return false;
    db::Transaction t(*database_.session());
    db::execute(database_,
                QStringLiteral("BEGIN ZENIR_PCP.PKG_LOTE_ENTRADA.CANCELAR_IMPRESSAO("
                               ":id_lote_entrada, :motivo); END;"),
                {{"id_lote_entrada", num(l.idLoteEntrada)}, {"motivo", txt(motivo)}});
    db::execute(database_,
                QStringLiteral("UPDATE zenir_pcp.producao_automatica SET id_lote_entrada = NULL"
                               " WHERE id_lote_entrada = :id_lote_entrada"),
                {{"id_lote_entrada", num(l.idLoteEntrada)}});
    db::execute(database_,
                QStringLiteral("DELETE FROM zenir_pcp.etiqueta_pendente"
                               " WHERE id_lote_entrada = :id_lote_entrada"),
                {{"id_lote_entrada", num(l.idLoteEntrada)}});
    t.commit();
    return true;
}

namespace {
std::mutex claimsMutex;
std::set<double> claims;  // guarded by claimsMutex
}  // namespace

// insert().second is false when the id is already claimed, so only the first claimant holds it.
// Any later claimant holds nothing.
PendingLabelClaim::PendingLabelClaim(double idLoteEntrada) : id_(idLoteEntrada) {
    std::lock_guard lock(claimsMutex);
    held_ = claims.insert(id_).second;
}

// Only the holder erases the id, so a failed second claim never releases the first holder's entry.
PendingLabelClaim::~PendingLabelClaim() {
    if (!held_) return;
    std::lock_guard lock(claimsMutex);
    claims.erase(id_);
}

}  // namespace capture
