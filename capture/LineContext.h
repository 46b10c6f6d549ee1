// LineContext: what a reading thread takes from its station window when it is
// built, so that the box steps never read the window again: the chosen line
// row, its supplier, the line's manual-exit process and the station name.
//
// Made on the window's thread (inside the thread's construction); afterwards
// a constant value any thread may read.
#pragma once

#include "capture/Supplier.h"

#include <QString>
#include <QVariant>

namespace capture {

class StationWindowLink;

struct LineContext {
    Supplier supplier = Supplier::SerialReaderScale;
    QString vEsteira;              // FORNECEDOR_ESTEIRA_AUTOMAT as stored
    double windowLine = 0;         // id_linha_producao of the chosen row (0 = "TODAS")
    double codigoEmpresa = 0;      // codigo_empresa of the chosen row
    int vImprimiEtiquetaErro = 0;  // imprime_etiqueta_erro of the chosen row
    QString nomeEstacao;
    // The first manual-exit process of the chosen line (Q_Processo); 0 when none.
    double idProcesso = 0;
    double codigoAlmoxarifadoProcesso = 0;
    QString agruparProcesso;               // AGRUPAR of that process
    bool utilizaProcessoProducao = false;  // the process has siblings (POSSUI_PROCESSO_IRMAO > 1)

    // Reads the window's chosen row and its process. Throws db::DatabaseError.
    static LineContext fromWindow(StationWindowLink& link);
};

}  // namespace capture
