/*
 * Puts a newly registered production entry in a free shelf slot when the label's shelf type is "P"
 * (shelves of the label's product) or "A" (shelves with no product), and leaves other types alone.
 * The entry is found by the label's box number, so it must already exist. Slots are read in aisle,
 * shelf and position order and one is chosen by chooseSlot. It is claimed with an update that
 * succeeds only while the slot is still empty, reading and choosing again when another station got
 * there first. Any failure rejects the label, cancels the entry with motive "01-" and keeps the
 * label from printing.
 */
#include "labels/CancelarLoteEntrada.h"
#include "labels/LabelDatabase.h"
#include "labels/LoteEntrada.h"

#include "database/DatabaseError.h"
#include "database/Query.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace labels {

namespace {

// One ITEM_PRATELEIRA row with its shelf. idItem keeps the database value for binding back;
// idItemNumber holds the same id as a number, for finding a shelf's last slot.
struct Slot {
    db::Value idItem;
    double idItemNumber = 0;
    double numeroPrateleira = 0;
    double corredor = 0;
    double ordem = 0;
    bool occupied = false;
};

// productShelves selects the shelves tied to the label's product, otherwise only shelves with no
// product. The WHERE text is one of two fixed literals, and the product parameter is bound only
// for the first.
std::vector<Slot> readSlots(LabelRun& run, bool productShelves) {
    db::Query q = labelQuery(
        run, QStringLiteral("SELECT I.ID_ITEM_PRATELEIRA, I.ORDEM, I.ID_LOTE_ENTRADA,"
                            " P.NUMERO_PRATELEIRA, P.CORREDOR"
                            " FROM ZENIR_PCP.ITEM_PRATELEIRA I"
                            " JOIN ZENIR_PCP.PRATELEIRA P ON P.ID_PRATELEIRA = I.ID_PRATELEIRA"
                            " WHERE %1"
                            " ORDER BY P.CORREDOR, P.NUMERO_PRATELEIRA, I.ORDEM,"
                            " I.ID_ITEM_PRATELEIRA")
                 .arg(productShelves ? QStringLiteral("P.SEQUENCIAL_PRODUTO = :sequencial_produto")
                                     : QStringLiteral("P.SEQUENCIAL_PRODUTO IS NULL")));
    if (productShelves)
        q.ParamByName(QStringLiteral("sequencial_produto"))
            .setFloat(run.etiqueta.sequencialProduto);
    q.Open();
    std::vector<Slot> shelfSlots;
    for (; !q.Eof(); q.Next()) {
        Slot s;
        s.idItem = q.FieldByName(QStringLiteral("ID_ITEM_PRATELEIRA")).value();
        s.idItemNumber = s.idItem.toFloat();
        s.ordem = q.FieldByName(QStringLiteral("ORDEM")).AsFloat();
        s.occupied = !q.FieldByName(QStringLiteral("ID_LOTE_ENTRADA")).IsNull();
        s.numeroPrateleira = q.FieldByName(QStringLiteral("NUMERO_PRATELEIRA")).AsFloat();
        s.corredor = q.FieldByName(QStringLiteral("CORREDOR")).AsFloat();
        shelfSlots.push_back(s);
    }
    return shelfSlots;
}

// The slot rule: while some shelf is full (its last slot, by id, holds an
// entry), each shelf's lowest free slot; otherwise the free shelfSlots one above
// the highest occupied position (1 when none is). Candidates by aisle, then
// shelf number. Slots arrive ordered by aisle, shelf number and position.
std::optional<Slot> chooseSlot(const std::vector<Slot>& shelfSlots) {
    // Keyed by shelf number alone, keeping per shelf the slot with the highest id. Example: slots
    // 10, 11 and 12 on shelf 3, with 12 holding an entry, make anyFull true, so the first free
    // slot overall is taken.
    std::map<double, const Slot*> lastOfShelf;
    for (const Slot& s : shelfSlots) {
        const Slot*& last = lastOfShelf[s.numeroPrateleira];
        if (!last || s.idItemNumber > last->idItemNumber) last = &s;
    }
    const bool anyFull = std::any_of(lastOfShelf.begin(), lastOfShelf.end(),
                                     [](const auto& kv) { return kv.second->occupied; });
    if (anyFull) {
        // Slots are ordered by aisle, shelf and position: the first free one
        // is the lowest free slot of the first shelf that has one.
        for (const Slot& s : shelfSlots)
            if (!s.occupied) return s;
        return std::nullopt;
    }
    // Otherwise slots fill position by position across shelves: with occupied positions 1 and 2
    // anywhere, the first free slot at position 3 is taken; with none occupied, the first free one
    // at position 1. No free slot at that position gives no candidate.
    double highest = 0;
    for (const Slot& s : shelfSlots)
        if (s.occupied) highest = std::max(highest, s.ordem);
    for (const Slot& s : shelfSlots)
        if (!s.occupied && s.ordem == highest + 1) return s;
    return std::nullopt;
}

// The entry's id by its box number (one entry must hold it).
db::Value entryOfBox(LabelRun& run) {
    // Zero entries or several with the box number both throw, which makes EnderecarPrateleira
    // cancel the entry.
    db::Query q =
        labelQuery(run, QStringLiteral("SELECT ID_LOTE_ENTRADA FROM ZENIR_PCP.LOTE_ENTRADA"
                                       " WHERE NUMERO_CAIXA = :numero_caixa"));
    q.ParamByName(QStringLiteral("numero_caixa")).setText(run.etiqueta.numeroCaixa);
    q.Open();
    if (q.RecordCount() != 1)
        throw db::DatabaseError(db::DatabaseError::Kind::Statement,
                                QStringLiteral("%1 entradas com a caixa \"%2\" (esperada uma)")
                                    .arg(q.RecordCount())
                                    .arg(run.etiqueta.numeroCaixa));
    return q.Fields(0).value();
}

void assignSlot(LabelRun& run, bool productShelves) {
    db::Transaction t(*run.session);
    const db::Value entrada = entryOfBox(run);
    // A slot is claimed only while still free: when another station took the
    // chosen one first, choose again from what is left.
    constexpr int kAttempts = 50;
    // Each attempt reads the slots again, so a slot another station has just filled is seen as
    // occupied.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::optional<Slot> slot = chooseSlot(readSlots(run, productShelves));
        if (!slot) break;
        db::Query u = labelQuery(run, QStringLiteral("UPDATE ZENIR_PCP.ITEM_PRATELEIRA"
                                                     " SET ID_LOTE_ENTRADA = :id_lote_entrada"
                                                     " WHERE ID_ITEM_PRATELEIRA = :id_item"
                                                     " AND ID_LOTE_ENTRADA IS NULL"));
        u.ParamByName(QStringLiteral("id_lote_entrada")).setValue(entrada);
        u.ParamByName(QStringLiteral("id_item")).setValue(slot->idItem);
        // One changed row means the slot was still free and now holds this entry; zero means
        // another station filled it between the read and the update.
        if (u.ExecSQL() == 1) {
            t.commit();
            return;
        }
        // After the fiftieth lost race the step fails instead of looping on.
        if (attempt + 1 == kAttempts)
            throw db::DatabaseError(db::DatabaseError::Kind::Statement,
                                    QStringLiteral("nenhuma posição de prateleira livre pôde ser "
                                                   "ocupada após %1 tentativas")
                                        .arg(kAttempts));
    }
    // Having no candidate is not a failure: the entry stays without a slot and the label goes on.
    t.commit();  // no candidate: nothing changes
}

}  // namespace

bool EnderecarPrateleira(LabelRun& run) {
    const QString tipo = run.etiqueta.tipoPrateleira;
    // Any other shelf type needs no slot, and the step passes.
    if (tipo != QStringLiteral("P") && tipo != QStringLiteral("A")) return true;
    try {
        assignSlot(run, tipo == QStringLiteral("P"));
        return true;
    } catch (const std::exception& ex) {
        const QString motivo = QStringLiteral("01-") + failureMessage(ex);
        // Cleared before cancelling, so the following steps treat the label as rejected even if
        // the cancellation itself throws.
        run.validouEtq = false;
        try {
            CancelarLoteEntrada(run, motivo);
        } catch (const std::exception& cancel) {
            // A failed cancellation is only logged: the caller still gets false, and the operator
            // sees the original error.
            run.logMonitoring(
                QStringLiteral("Cancelamento da entrada %1 falhou: %2")
                    .arg(run.etiqueta.idLoteEntradaGerado.toText(), failureMessage(cancel)));
        }
        run.showMessage(QStringLiteral("Problemas ao endereçar a caixa na prateleira! Etiqueta não "
                                       "impressa.\r") +
                            failureMessage(ex),
                        12);
        return false;
    }
}

}  // namespace labels
