// CancelarLoteEntrada: undoes the run's production entry when a later step of
// its label failed: frees its shelf slot, deletes the entry as a print
// cancellation with the motive ("01-" to "06-", kept in
// ZENIR_PCP.LOTE_ENTRADA_CANCELADO by the table's trigger), and, for a
// reprocessing, gives the reprocessed entry back its state and removes the
// stock-account row this run wrote for it. One transaction.
//
// Label thread only. Does nothing for an entry the run did not register.
// Throws db::DatabaseError (nothing is undone then).
#pragma once

#include "labels/LabelRun.h"

#include <QString>

namespace labels {

void CancelarLoteEntrada(LabelRun& run, const QString& motivo);

}  // namespace labels
