// TParametrizacaoPeriferico: the station's peripheral parameter record
// (scale, barcode readers, pH meter, classification equipment, printers, IP
// scale), loaded by CarregaParametrosPeriferico from the station row
// (ZENIR_PCP.PARAMETRO_BALANCA), its scale item (PARAMETRO_BALANCA_ITEM) and
// the item's scale model (BALANCA), with item values over station values and
// model values over station values; GravaPortaSerialBalanca, which stores the
// port a scale was found on for its item. Also the text statements of the
// station window and the reading thread that read the station's scale items.
//
// The record is a plain value, copied freely between threads.
// CarregaParametrosPeriferico and GravaPortaSerialBalanca may be called from
// any thread (each runs one query of its own on the shared session).
#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>

namespace db {
class Database;
}

namespace equipment {

enum TParidadePeriferico { ppNenhum = 0, ppPar = 1, ppImpar = 2, ppMarca = 3, ppEspaco = 4 };
enum TControleFluxo { cfNenhum = 0, cfHardware = 1, cfSoftware = 2 };

struct TParametrizacaoPeriferico {
    bool Parametrizado = false;
    bool ArmazenaBuffer = false;
    QString Balanca;
    QString TipoRotinaBalanca;
    QString PortaComunicacao;
    std::int32_t TempoEspera = 0;
    QString CaracterEstab;
    QString CaracterOsc;
    QString MascaraStringPeso;
    std::int32_t UtilizaEstabilizacaoBalanca = 1;
    std::int32_t UtilizaEstabilizacaoBalancao = 1;
    std::int32_t TamanhoBuffer = 0;
    std::int32_t TamanhoString = 0;
    std::int32_t NumeroDecimais = 0;
    std::int32_t CaracterInicio = 0;
    std::int32_t CaracterFim = 0;
    std::int32_t PosicoesInicioPeso = 0;
    std::int32_t PosicoesInicioEstab = 0;
    std::int32_t QuantidadeVerificacaoPeso = 0;
    double VariacaoVerificacaoPeso = 0;
    std::int32_t BitsSegundos = 0;
    std::int32_t BitsDados = 0;
    double BitsParada = 0;
    TParidadePeriferico Paridade = ppNenhum;
    TControleFluxo ControleFluxo = cfNenhum;
    std::int32_t IntervaloPeso = 0;
    QString PortaComunicacaoLeitor;
    QString TipoLeitor;
    QString StringInicioLeitor;
    QString StringFimLeitor;
    std::int32_t BitsSegundosLeitor = 0;
    std::int32_t BitsDadosLeitor = 0;
    double BitsParadaLeitor = 0;
    TParidadePeriferico ParidadeLeitor = ppNenhum;
    TControleFluxo ControleFluxoLeitor = cfNenhum;
    std::int32_t EnviarFeedBackLeitorSerial = 0;
    std::int32_t FormaEnvioPeso = 0;
    std::int32_t PosicaoInicioIndicadorPesagem = 0;
    std::int32_t TamanhoIndicadorPesagem = 0;
    // Second reader (loaded only).
    std::int32_t AtivaLeitor2 = 0;
    QString PortaComunicacaoLeitor2;
    QString TipoLeitor2;
    QString StringInicioLeitor2;
    QString StringFimLeitor2;
    std::int32_t BitsSegundosLeitor2 = 0;
    std::int32_t BitsDadosLeitor2 = 0;
    double BitsParadaLeitor2 = 0;
    TParidadePeriferico ParidadeLeitor2 = ppNenhum;
    TControleFluxo ControleFluxoLeitor2 = cfNenhum;
    std::int32_t EnviarFeedBackLeitorSerial2 = 0;
    // pH meter reader (loaded only).
    QString PortaComunicacaoLeitorPH;
    QString TipoLeitorPH;
    std::int32_t BitsSegundosLeitorPH = 0;
    std::int32_t BitsDadosLeitorPH = 0;
    double BitsParadaLeitorPH = 0;
    TParidadePeriferico ParidadeLeitorPH = ppNenhum;
    TControleFluxo ControleFluxoLeitorPH = cfNenhum;
    std::int32_t TerminalPossuiLeitorPH = 0;
    QString StringInicioLeitorPH;
    QString StringFimLeitorPH;
    std::int32_t TamanhoMedicaoPH = 0;
    std::int32_t PosicaoInicioMedicaoPH = 0;
    std::int32_t NumeroDecimaisMedicaoPH = 0;
    bool UsaSpoolImpressaoEtiqueta = false;
    std::int32_t TerminalSemPortaSerial = 0;
    std::int32_t utilizaRFID = 0;
    // Carcass classification equipment (loaded only).
    bool EquipClasConfirmacaoAuto = false;
    QString EquipClasCarcIniStr;
    QString EquipClasCarcFimStr;
    QString EquipClasPortaComunicacao;
    std::int32_t EquipClasBitsSegundos = 0;
    std::int32_t EquipClasBitsDados = 0;
    double EquipClasBitsParada = 0;
    TParidadePeriferico EquipClasParidade = ppNenhum;
    TControleFluxo EquipClasControleFluxo = cfNenhum;
    std::int16_t PosicaoInicialToucinho = 0;
    std::int16_t TamanhoToucinho = 0;
    std::int16_t PosicaoInicialLombo = 0;
    std::int16_t TamanhoLombo = 0;
    std::int16_t PosicaoCarneMagra = 0;
    std::int16_t TamanhoCarneMagra = 0;
    std::int16_t ComandoLeituraPrix = 0;
    std::int16_t protocoloBalancaPrix = 0;
    std::int16_t trocarProdBalancaZerada = 0;
    std::int16_t protocoloCapturaPeso = 0;
    QString portaImpressora1;
    QString portaImpressora2;
    QString balancaComunicacao;  // "S" serial scale, "I" IP scale
    QString balancaIP;
    std::int16_t balancaIpPorta = 0;
    std::int16_t terminalDIF = 0;
    std::int16_t detectar_porta_serial = 0;
    QVariant id_parametro_balanca_item = 0;
    QVariant id_parametro_balanca = 0;
};

// Upper case as the station's locale writes it ("ímpar" -> "ÍMPAR").
QString upperText(QStringView text);
// "NENHUM", "PAR", "ÍMPAR", "MARCA" (any case); anything else is space parity.
TParidadePeriferico textToParity(QStringView text);
// "NENHUM", "HARDWARE", "SOFTWARE" (any case); anything else leaves `current`.
TControleFluxo textToFlow(QStringView text, TControleFluxo current = cfNenhum);

// The load statement; `withItem` chooses the item condition over the default-item one.
QString loadStatement(bool withItem);
// Window query Q_ParametrosProducao (default item; parameters NOME_ESTACAO, CODIGO_EMPRESA).
extern const char* const kQ_ParametrosProducao;
// Q_Balanca: the station's default scale item and the index of its port key.
extern const char* const kQ_Balanca;
// Q_ListaBalanca: one row per distinct item port of the station.
extern const char* const kQ_ListaBalanca;

// Loads the station's record for company and station; item 0 = the default
// item. A station or item without a row gives the initial record
// (Parametrizado false). Throws db::DatabaseError.
TParametrizacaoPeriferico CarregaParametrosPeriferico(db::Database& database, std::int32_t company,
                                                      const QString& station, std::int32_t item);

// Stores `port` as the serial port of the record's scale item (the item
// package's procedure); a blank name stores nothing. Throws db::DatabaseError.
void GravaPortaSerialBalanca(db::Database& database, const TParametrizacaoPeriferico& r,
                             const QString& port);

}  // namespace equipment
