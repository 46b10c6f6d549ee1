// Second copies the operator asks for: the motives to choose from
// (ZENIR_PCP.MOTIVO_SEGUNDA_VIA), the registered box a copy is for (found by
// its box number or its entry), and the label record that prints the copy
// through the label thread's second-copy path: no new entry, no checks, the
// entry's own box number and values, SEGUNDA_VIA marked with the motive and
// the station.
//
// Any thread; the lookups run one statement each on the database given and
// throw db::DatabaseError.
#pragma once

#include "labels/TEtiqueta.h"

#include "database/Value.h"

#include <QString>

#include <optional>
#include <vector>

namespace db {
class Database;
}

namespace labels {

struct SecondCopyMotive {
    db::Value id;  // ID_MOTIVO_SEGUNDA_VIA
    QString descricao;
};

// The active motives, by id.
std::vector<SecondCopyMotive> secondCopyMotives(db::Database& database);

// A registered box as a second copy needs it: the entry's label values, the
// layout its label prints with (the order item's, its reprocessing layout for
// a reprocessed entry when the company asks for it, else the product
// material's active layout; 0 when none), and what decides whether a copy
// may be printed.
struct SecondCopyBox {
    db::Value idLoteEntrada;
    QString numeroCaixa;
    double idLinhaProducao = 0;
    double codigoEmpresa = 0;  // the line's company
    QString codigoProduto, descricaoProduto;
    double sequencialProduto = 0;
    double peso = 0;  // net, kg
    std::int32_t quantidade = 0;
    double taraTotal = 0, taraEmbalagem = 0, taraCaixa = 0;
    QDateTime dataProducao, dataImpressa, dataValidade;
    db::Value dataAbate, sexo, idIdioma, idTabelaPcp, idItemTabelaPcp, idOrdemVenda, idPallet;
    QString codigoSif;
    double idParametroLote = 0;
    double tipoMovimento = 0;
    QString especieMovimento;
    double idLayout = 0;
    int copias = 0;          // SEGUNDA_VIA rows of the entry (every copy asked for)
    bool cancelada = false;  // CANCELADO: the entry was undone (reprocessed)
    bool pendente = false;   // its label has not been taken by the printer yet
};

// The boxes with that box number, oldest entry first (normally one).
std::vector<SecondCopyBox> boxesNumbered(db::Database& database, const QString& numeroCaixa);
// The box of that entry; none when the entry does not exist.
std::optional<SecondCopyBox> boxOfEntry(db::Database& database, const db::Value& idLoteEntrada);

// The printer port of the station for the company (PORTA_IMPRESSORA_1,
// trimmed); empty when the station has no parameters or no port.
QString stationPrinterPort(db::Database& database, const QString& nomeEstacao,
                           double codigoEmpresa);

// The label record of one second copy of `box`, printed by station
// `nomeTerminal` to `portaImpressora` for motive `idMotivo`.
TEtiqueta secondCopyLabel(const SecondCopyBox& box, const db::Value& idMotivo,
                          const QString& nomeTerminal, const QString& portaImpressora);

}  // namespace labels
