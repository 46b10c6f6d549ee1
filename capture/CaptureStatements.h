// The statements the reading thread runs: those of its construction (the
// line's process, the PLC parameters, the event row) and those of a box's
// capture steps, in the plant's Oracle dialect (the data-access layer adapts
// them per backend). Named as the reading thread's queries are; the ad-hoc
// statements of Q_Aux have descriptive names.
//
// Constant texts; any thread.
#pragma once

#include <QString>

namespace capture::statements {

// --- the thread's construction
QString Q_InsereProducao_Automatica();  // one event row (EventLogWriter)
QString Q_ParametrosPLC();              // codigo_empresa, estacao -> the PLC tag names
QString Q_Processo();                   // ID_LINHA_PRODUCAO -> the line's manual-exit processes
// Q_InsereProducao_Automatica with its own data_criacao: a row kept while
// the database was out of reach carries the time its box was handled.
QString insertDatedEvent();

// --- reading checks
QString preLabelById();       // id_pre_etiqueta -> the pre-label and its line's company
QString preLabelByAlphaId();  // vIdAlfanumerico -> the pre-label (Aplipack)
QString Q_LinhaProducao();    // id_linha_producao -> the line, when usable by this user
QString preLabelUsed();       // id_pre_etiqueta -> accepted rows of that pre-label
QString companySif();         // codigo_empresa -> sif
QString serverTime();         // the server's date and time, once per box

// --- order and product
QString Q_Parametros();  // codigo_empresa -> hora_inicio_dia, producao, tares
QString Q_OrdemProducaoDefault();
QString Q_Prioridade_OP();
QString Q_OrdemProducao();
QString Q_DetalhesProduto();
QString itemState();  // id_item_tabela_pcp -> situacao, quantidade_produzida, id_processo
QString Q_Tara();
QString destinationBySalesOrder();  // ID_ORDEM_VENDA -> the destination's piece control
QString homeMarketDestination();    // the first home-market destination
QString Q_ValidarEtiqueta();

// --- separation lots
QString Q_DestinoOP();
QString Q_LoteSeparacao();
QString Q_PreEtiquetaQtdAmostra();
QString Q_PreEtiqueta();
QString Q_BuscaOPAtiva();
QString nextLotPosition();  // data_lote -> highest sequencia_lote of the day + 1
QString Q_InsereLoteSeparacao();
QString updateLot();  // peso produced and situation of a lot
QString closeLot();   // situacao 'F'
QString Q_AlteraPreEtiqueta();

}  // namespace capture::statements
