// LineContext: the line a reading thread runs, as the station window chose it
// when the thread was built, so that the thread and its box steps never read
// the window again: the chosen line row (the "TODAS" row included) with its
// supplier and, for "TODAS", the first active vendor lines; the station name;
// and the line's manual-exit process, which the thread reads itself.
//
// Filled by the window on its thread; handed to the thread at construction
// and a constant value afterwards, any thread may read it.
#pragma once

#include "capture/Supplier.h"
#include "equipment/PeripheralSetup.h"  // equipment::StationLine

#include <QString>

#include <optional>

namespace db {
class Database;
}

namespace capture {

struct LineContext {
    // The chosen row of the line list (Q_Empresa).
    Supplier supplier = Supplier::SerialReaderScale;
    QString vEsteira;              // FORNECEDOR_ESTEIRA_AUTOMAT as stored
    double windowLine = 0;         // id_linha_producao (0 = "TODAS")
    double codigoEmpresa = 0;      // codigo_empresa
    int vImprimiEtiquetaErro = 0;  // imprime_etiqueta_erro
    QString descricao;
    int timeoutPesagem = 0;  // timeout_pesagem
    QString hostAutomatizacao;
    int portAutomatizacao = 0;
    // For the "TODAS" row: the first active Aplipack and Torfresma lines
    // (Q_ValidaTodasLinhasAplipack, Q_ValidaTodasLinhasTorfresma), whose
    // vendor endpoint the device set-up opens; none when there is none.
    std::optional<equipment::StationLine> todasAplipack, todasTorfresma;
    QString nomeEstacao;  // the station name of the window's header

    // The first manual-exit process of the line (readProcess); 0 when none.
    double idProcesso = 0;
    double codigoAlmoxarifadoProcesso = 0;
    QString agruparProcesso;               // AGRUPAR of that process
    bool utilizaProcessoProducao = false;  // the process has siblings (POSSUI_PROCESSO_IRMAO > 1)

    // The line of `row`, its supplier read from its fornecedor; the other
    // fields as a default LineContext has them.
    static LineContext forLine(const equipment::StationLine& row);
    // The chosen row as the device set-up takes it.
    equipment::StationLine stationLine() const;
    // Reads the line's first manual-exit process (Q_Processo) into the
    // process fields. Throws db::DatabaseError.
    void readProcess(db::Database& database);
};

}  // namespace capture
