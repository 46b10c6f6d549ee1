// The pieces an order item may still pack under raw-material traceability:
// one statement, run by the label validation and by the reading thread's
// remaining-pieces check alike.
#pragma once

#include <QString>

namespace labels {

// Parameters CODIGO_PRODUTO (text: the product) and ID_ITEM_TABELA_PCP
// (number: the order item); one row, column QUANTIDADE_PC_RESTANTE, null when
// the item has no traceability factor; no row for an unknown item or product.
QString remainingPiecesSql();

}  // namespace labels
