// Registering a label's box as a production entry (ZENIR_PCP.LOTE_ENTRADA)
// with its companion rows: the reprocessed entry's stock account, the
// internal labels, the label run's event row, the slaughter-lot links and the
// shelf slot.
//
// Label thread only (or a test driving a LabelRun); the statements run on
// the run's session. Each step is one db::Transaction: on the thread's own it
// commits alone; inside a transaction the caller holds on the same thread
// (the station registering a box) it becomes part of that transaction.
#pragma once

#include "labels/LabelRun.h"

#include "database/Session.h"
#include "database/Value.h"

namespace labels {

// What registerProductionEntry wrote.
struct RegisteredEntry {
    db::Value idLoteEntrada;
    // The stock-account row written for the reprocessed entry; Null when none.
    db::Value idContaCorrenteReprocessamento;
};

// Writes the entry of the record `e` and its companion rows (reprocessed
// entry, internal labels, event row when geraProducaoAutomatica) in one
// transaction. Throws db::DatabaseError (zenir::RoutineError for a missing
// sequence); nothing is left written then.
RegisteredEntry registerProductionEntry(db::Session& session, const TEtiqueta& e);

// The run's step (only while validouEtq): registers the entry and keeps its
// id in etiqueta.idLoteEntradaGerado. On failure shows "Problemas ao gerar
// Etiqueta Testeira! " with the error and returns false: the run must stop
// (nothing of the entry remains).
bool GerarLoteEntrada(LabelRun& run);

// Links the entry to the box's slaughter lots (only while validouEtq) and
// empties etiqueta.listaLoteAbate. On failure shows the message, cancels the
// entry (motive "06-") and returns false: the run must stop.
bool GravarLotesAbate(LabelRun& run);

// Puts the entry in a free slot of its shelves (tipoPrateleira "P" the
// product's, "A" the loose ones; any other kind assigns nothing). A slot is
// taken only if it is still free when written, so two stations never share
// one. True when assigned or when there was nothing to assign. On failure the
// entry is cancelled (motive "01-"), validouEtq cleared so its label is not
// printed, the operator told, and false returned.
bool EnderecarPrateleira(LabelRun& run);

}  // namespace labels
