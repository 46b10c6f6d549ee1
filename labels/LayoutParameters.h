// The values a layout's data statement may ask for by name (ID_LOTE_ENTRADA,
// NUMERO_CAIXA, PESO, ...), taken from the label run: its record, the
// station's parameter row, the line's company and the connected company.
//
// Template and record layouts know slightly different sets (DATA,
// RASTREABILIDADE and the order ids only on templates; the internal-label
// names only on internal templates) and bind the company and the expiry date
// a little differently; `kind` says which.
//
// Runs on the label thread; the lookups run on the database given.
#pragma once

#include "database/Value.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <vector>

namespace db {
class Database;
}

namespace labels {

struct LabelRun;

struct LayoutParameter {
    QString nome;
    std::uint8_t tipoDados;  // kTipoTexto, kTipoInteiro, kTipoReal, kTipoDataHora
    db::Value valor;
};

enum class LayoutKind { Template, Record };

// The known parameters whose names (upper case) are in `present`, in the
// fixed order of the table, each with its type and value; for templates the
// run's extra parameters follow, as text.
std::vector<LayoutParameter> layoutParameters(db::Database& dataBase, const LabelRun& run,
                                              const QSet<QString>& present, LayoutKind kind);

}  // namespace labels
