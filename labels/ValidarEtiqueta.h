// The label validations run before a label is registered and printed
// (ValidarEtiqueta), and the balances they read: pieces remaining under
// raw-material traceability, the traceability balance of a received item
// (BuscarSaldoRastreio) and the raw-material return balance.
//
// Label thread only (or a test driving a LabelRun). A failed check clears
// run.validouEtq and shows its message. A check whose own statement fails
// never passes silently: the failure goes to the monitoring log and, where
// passing could let a wrong box through, the check fails with the error text.
#pragma once

#include "labels/LabelRun.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace labels {

// The traceability balance of one received item.
struct TRastreioOrigem {
    double idOrdemRecebimento = 0;
    QDateTime dataRecebimento;
    double idRastreioOrigem = 0;
    double pesoRecepcionado = 0;
    double pesoProduzido = 0;
    double saldoProduzir = 0;
    QString unidadeMedida;
};

void ValidarEtiqueta(LabelRun& run);

// Throws db::DatabaseError. Without an entry traced to the item the fields
// stay zero and empty.
TRastreioOrigem BuscarSaldoRastreio(LabelRun& run, double idRastreioOrigem);

// Pieces still allowed for the order item's product under raw-material
// traceability (QUANTIDADE_PC_RESTANTE). Throws db::DatabaseError.
double remainingTraceablePieces(LabelRun& run, const QString& codigoProduto,
                                const db::Value& idItemTabelaPcp);

// The largest return balance (SALDO_RETORNO) of the order's production orders
// for the returned product; nothing when the order has none. Throws db::DatabaseError.
std::optional<double> largestReturnBalance(LabelRun& run, const db::Value& idTabelaPcp,
                                           double sequencialProduto);

}  // namespace labels
