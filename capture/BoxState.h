// BoxState: every per-box value of the reading thread, from the reading
// string to the separation lot, in one value. Each box starts from a
// default-constructed BoxState, so nothing of the previous box (limits, lot,
// dates, order, warehouse) can leak into the next one.
//
// Filled, in order, by the reading source (FRetorno and, for some suppliers,
// the pre-label and line), ReadingChecks, OrderResolution and SeparationLots;
// read by the event row builders and the registration step. A plain value:
// it belongs to whoever holds it.
#pragma once

#include "database/Value.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

namespace labels {
struct TEtiqueta;
}

namespace capture {

class PendingLabelClaim;

// One result row kept whole (column names upper case), for the values later
// steps read from the order search and the product details.
using RowValues = QHash<QString, db::Value>;

struct BoxState {
    // The reading string and its decoded parts.
    QString FRetorno;            // as received
    QString FCodigoProduto;      // positions 1-9 as a number's text
    QString FNumeroCaixa;        // positions 10-19 as read
    QString FTemperatura;        // position 20, carried
    QString FTipoLinha;          // position 21, carried
    QString FPecas;              // positions 23-24
    QString FPeso;               // grams, "g" removed
    QString FPesoUN;             // not used by the capture steps
    QString FSequencialProduto;  // the product's sequencial_produto
    // The vendor connection the reading came from (Torfresma); 0 = not known.
    std::uint64_t conexao = 0;
    // Not a box read but readings a full queue could not keep (FRetorno is
    // the first of them): how many.
    int leiturasPerdidas = 0;
    // Not a box read but readings the vendor link refused (a connection
    // beyond its readings per second): how many. An event row only, no
    // label and no reply.
    int leiturasRecusadas = 0;

    // The station's clock when the reading was taken: the time a row kept
    // while the database is out of reach carries. Invalid = not taken.
    QDateTime handledAt;

    // The box's error text; empty while the box is good.
    QString vERRO;

    // The pre-label and its line.
    bool preEtiquetaExiste = false;  // the pre-label row was found (its id may be bound)
    double idPreEtiqueta = 0;        // numeric id of the pre-label
    double vLinhaProducao = 0;       // line of the pre-label; 0 = not known
    double vEmpresa = 0;             // company of that line
    int vLimite = 0;                 // weighing window (ms) of that line
    int vImprimiEtiquetaErro = 0;    // 1 = print an error label for rejected boxes
    QString amostra;                 // the pre-label's AMOSTRA
    QDateTime data_coleta_amostra;   // invalid = not collected
    int codigoSIF = 0;

    // Weights, kilograms.
    double Peso_Gravar = 0;      // gross from the reading, then net
    double vPesoPadraoReal = 0;  // real net weight of a standard-weight product

    // Context of the order search.
    QDateTime agora;  // the server's time, read once for the box
    QString Operacao, v_origem, Origem;
    double codigo_almoxarifado = 0;
    double tipo_movimento = 0;
    bool producao = false, reprocessa = false, reimpressao = false;
    QVariant utiliza_rendimento;

    // The order and product.
    QString numero_op;  // the order's id as text; empty = none
    double ordemProducao = 0;
    double idItemTabelaPcp = 0;
    double vIdProcesso = 0;
    double idioma_padrao = 0;
    double generica = 0;
    double parametro_lote = 0;
    QString numero_lote, operacao_lote, sexo;
    double peso_minimo = 0, peso_maximo = 0;
    double peca_minima = 0, peca_maxima = 0;
    bool utilizaControlePC = false;
    RowValues ordem;     // the chosen row of Q_OrdemProducao
    RowValues detalhes;  // the row of Q_DetalhesProduto; empty = no product row
    RowValues tara;      // the row of Q_Tara

    // Dates.
    QDateTime data_producao, data_abate, data_impressa, data_Validade, p_data;

    // Tare.
    double p_tara = 0, tara_embalagem = 0, peso_embalagem_externa = 0;
    double peso_embalagem_agregado = 0, taraAgregada = 0, vUtilizaEmbalagemPlastica = 0;
    double p_pesoCarretilha = 0, p_pesoGancheira = 0;

    // Separation lot.
    double idLoteSeparacao = 0;
    int sequenciaEtiqueta = 0;

    // Registration.
    double vIdLoteEntrada = 0;   // production entry made for the box; 0 = none
    QString numeroCaixa;         // the box number written on the entry
    QString codigoFabrica;       // the line's factory code as read for the box number
    QString v_especieMovimento;  // species of the company's production movement
    double idIdiomaEntrada = 0;  // the entry's language (the window's, else the item's)
    bool layout_padrao = true;
    // The label record of the registered box, kept with its pending label
    // row; null when the box gets no label.
    std::shared_ptr<const labels::TEtiqueta> etiqueta;
    // Held from the box's registration until the box is done, so that no
    // other print of its pending label starts meanwhile.
    std::shared_ptr<PendingLabelClaim> labelClaim;
    // Why the box's label did not print (the printer, naming it); the event
    // row carries it after the error text.
    QString motivoEtiqueta;

    bool ok() const { return vERRO.isEmpty(); }
};

}  // namespace capture
