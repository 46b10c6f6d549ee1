/*
 * Builds and runs the SQL that reads a workstation's peripheral settings, and turns one result row
 * into a TParametrizacaoPeriferico record. The column macros assemble the load statement, whose
 * item condition loadStatement() appends, and the exported window and scale-list statements.
 * CarregaParametrosPeriferico binds station, company and item, and reads only the first row. It
 * fills the five serial devices through the kSerialDevices table and readSerialColumns, then the
 * remaining fields one by one, turning parity and flow texts into enums with textToParity and
 * textToFlow. GravaPortaSerialBalanca writes a found port back for the item id that the record
 * carries.
 */
#include "equipment/PeripheralParameters.h"

#include "database/Database.h"
#include "database/Query.h"

namespace equipment {

// Uses QString::toUpper, a Unicode case mapping, so accented letters are mapped too: "ímpar"
// becomes "ÍMPAR", which textToParity can then compare.
QString upperText(QStringView text) {
    return text.toString().toUpper();
}

// Compares the upper-cased text, so "par", "Par" and "PAR" all give ppPar; the tests can run in
// any order because the four texts are distinct.
TParidadePeriferico textToParity(QStringView text) {
    const QString t = upperText(text);
    if (t == u"NENHUM") return ppNenhum;
    if (t == u"PAR") return ppPar;
    if (t == u"ÍMPAR") return ppImpar;
    if (t == u"MARCA") return ppMarca;
    return ppEspaco;  // also the empty text and "IMPAR" without its accent
}

// Only the three known texts change the result; any other text returns `current`, which lets
// readSerialColumns keep the value already in the record (cfNenhum in a fresh one).
TControleFluxo textToFlow(QStringView text, TControleFluxo current) {
    const QString t = upperText(text);
    if (t == u"NENHUM") return cfNenhum;
    if (t == u"HARDWARE") return cfHardware;
    if (t == u"SOFTWARE") return cfSoftware;
    return current;
}

// The station row with its scale item (item columns over station columns)
// and the item's model, shared by the load statement and Q_ParametrosProducao.
#define PERIPHERAL_COLUMNS                                                              \
    "       NVL(PBI.ARMAZENA_BUFFER, P.ARMAZENA_BUFFER) ARMAZENA_BUFFER,\n"             \
    "       NVL(PBI.BITS_DADOS, P.BITS_DADOS) BITS_DADOS,\n"                            \
    "       NVL(PBI.BITS_PARADA, P.BITS_PARADA) BITS_PARADA,\n"                         \
    "       NVL(PBI.BITS_SEGUNDOS, P.BITS_SEGUNDOS) BITS_SEGUNDOS,\n"                   \
    "       NVL(PBI.CARACTER_ESTAB, P.CARACTER_ESTAB) CARACTER_ESTAB,\n"                \
    "       NVL(PBI.CARACTER_ZERADA, P.CARACTER_ZERADA) CARACTER_ZERADA,\n"             \
    "       NVL(PBI.CASAS_DECIMAIS_ARREDONDA_PESO, P.CASAS_DECIMAIS_ARREDONDA_PESO) "   \
    "CASAS_DECIMAIS_ARREDONDA_PESO,\n"                                                  \
    "       NVL(PBI.CONTROLE_FLUXO, P.CONTROLE_FLUXO) CONTROLE_FLUXO,\n"                \
    "       NVL(PBI.FIM_STRING, P.FIM_STRING) FIM_STRING,\n"                            \
    "       NVL(PBI.INICIO_STRING, P.INICIO_STRING) INICIO_STRING,\n"                   \
    "       NVL(PBI.INTERVALO_PESO, P.INTERVALO_PESO) INTERVALO_PESO,\n"                \
    "       NVL(PBI.MASCARA_STRING_PESO, P.MASCARA_STRING_PESO) MASCARA_STRING_PESO,\n" \
    "       NVL(PBI.NUMERO_DECIMAIS, P.NUMERO_DECIMAIS) NUMERO_DECIMAIS,\n"             \
    "       NVL(PBI.PARIDADE, P.PARIDADE) PARIDADE,\n"                                  \
    "       NVL(PBI.PORTA, P.PORTA) PORTA,\n"                                           \
    "       NVL(PBI.POSICOES_ESTAB, P.POSICOES_ESTAB) POSICOES_ESTAB,\n"                \
    "       NVL(PBI.POSICOES_PESO, P.POSICOES_PESO) POSICOES_PESO,\n"                   \
    "       NVL(PBI.QUANTIDADE_VERIFICACAO_PESO, P.QUANTIDADE_VERIFICACAO_PESO) "       \
    "QUANTIDADE_VERIFICACAO_PESO,\n"                                                    \
    "       NVL(PBI.SLEEP, P.SLEEP) SLEEP,\n"                                           \
    "       NVL(PBI.TAMANHO_STRING, P.TAMANHO_STRING) TAMANHO_STRING,\n"                \
    "       NVL(PBI.UTILIZA_ESTABILIZACAO_BALANCA, P.UTILIZA_ESTABILIZACAO_BALANCA) "   \
    "UTILIZA_ESTABILIZACAO_BALANCA,\n"                                                  \
    "       NVL(PBI.VARIACAO_VERIFICACAO_PESO, P.VARIACAO_VERIFICACAO_PESO) "           \
    "VARIACAO_VERIFICACAO_PESO,\n"                                                      \
    "       NVL(B.NOME_MODELO_BALANCA, P.BALANCA) NOME_MODELO_BALANCA,\n"               \
    "       NVL(B.ROTINA, 'G') ROTINA,\n"
// Columns where the item is over its model: the load statement only.
#define PERIPHERAL_MODEL_COLUMNS                                                \
    "       NVL(PBI.FORMA_ENVIO_PESO, B.FORMA_ENVIO_PESO) FORMA_ENVIO_PESO,\n"  \
    "       NVL(PBI.POSICAO_INICIO_SEQ_PESAGEM, B.POSICAO_INICIO_SEQ_PESAGEM) " \
    "POSICAO_INICIO_SEQ_PESAGEM,\n"                                             \
    "       NVL(PBI.TAMANHO_SEQ_PESAGEM, B.TAMANHO_SEQ_PESAGEM) TAMANHO_SEQ_PESAGEM,\n"
// Ends the select list with columns read straight from the item (PBI) or station (P) row, then
// adds the FROM clause. Both joins are outer, so a station without items still gives one row with
// every PBI and B column null; the NVLs above then fall back to station values, and ROTINA falls
// back to 'G'. The text stops after the station conditions so each user can append its own AND
// lines and ORDER BY.
#define PERIPHERAL_FROM_AND_STATION                                                         \
    "       NVL(PBI.TAMANHO_BUFFER, 0) TAMANHO_BUFFER,\n"                                   \
    "       PBI.COMANDO_LEITURA_BALANCA,\n"                                                 \
    "       PBI.PROTOCOLO_CAPTURA_PESO,\n"                                                  \
    "       PBI.COMUNICACAO,\n"                                                             \
    "       PBI.id_parametro_balanca_item,\n"                                               \
    "       PBI.detectar_porta_serial,\n"                                                   \
    "       PBI.IP,\n"                                                                      \
    "       PBI.IP_PORTA,\n"                                                                \
    "       PBI.ID_PARAMETRO_BALANCA_ITEM,\n"                                               \
    "       P.UTILIZA_ESTABILIZACAO_BALANCAO,\n"                                            \
    "       P.PORTA_LEITOR,\n"                                                              \
    "       P.TIPO_LEITOR,\n"                                                               \
    "       P.STRING_INICIO_LEITOR,\n"                                                      \
    "       P.STRING_FIM_LEITOR,\n"                                                         \
    "       P.BITS_SEGUNDOS_LEITOR,\n"                                                      \
    "       P.BITS_DADOS_LEITOR,\n"                                                         \
    "       P.BITS_PARADA_LEITOR,\n"                                                        \
    "       P.PARIDADE_LEITOR,\n"                                                           \
    "       P.CONTROLE_FLUXO_LEITOR,\n"                                                     \
    "       P.ENVIAR_FEEDBACK_LEITOR_SERIAL,\n"                                             \
    "       P.ATIVA_LEITOR_2,\n"                                                            \
    "       P.PORTA_LEITOR_2,\n"                                                            \
    "       P.TIPO_LEITOR_2,\n"                                                             \
    "       P.STRING_INICIO_LEITOR_2,\n"                                                    \
    "       P.STRING_FIM_LEITOR_2,\n"                                                       \
    "       P.BITS_SEGUNDOS_LEITOR_2,\n"                                                    \
    "       P.BITS_DADOS_LEITOR_2,\n"                                                       \
    "       P.BITS_PARADA_LEITOR_2,\n"                                                      \
    "       P.PARIDADE_LEITOR_2,\n"                                                         \
    "       P.CONTROLE_FLUXO_LEITOR_2,\n"                                                   \
    "       P.ENV_FEEDBACK_LEITOR_SERIAL_2,\n"                                              \
    "       P.TAMANHO_STRING_LEITOR_2,\n"                                                   \
    "       P.PORTA_LEITOR_PH,\n"                                                           \
    "       P.TIPO_LEITOR_PH,\n"                                                            \
    "       P.BITS_SEGUNDOS_LEITOR_PH,\n"                                                   \
    "       P.BITS_DADOS_LEITOR_PH,\n"                                                      \
    "       P.BITS_PARADA_LEITOR_PH,\n"                                                     \
    "       P.PARIDADE_LEITOR_PH,\n"                                                        \
    "       P.CONTROLE_FLUXO_LEITOR_PH,\n"                                                  \
    "       P.UTILIZA_LEITOR_PH,\n"                                                         \
    "       P.STRING_INICIO_LEITOR_PH,\n"                                                   \
    "       P.STRING_FIM_LEITOR_PH,\n"                                                      \
    "       P.TAMANHO_MEDICAO_PH,\n"                                                        \
    "       P.POSICAO_INICIO_MEDICAO_PH,\n"                                                 \
    "       P.NUMERO_DECIMAIS_MEDICAO_PH,\n"                                                \
    "       P.TAMANHO_STRING_LEITOR_PH,\n"                                                  \
    "       P.USA_SPOOL_IMPRESSAO_ETIQUETA,\n"                                              \
    "       P.TERMINAL_SEM_PORTA_SERIAL,\n"                                                 \
    "       P.UTILIZA_RFID,\n"                                                              \
    "       P.EQUIP_CLAS_UTILIZA,\n"                                                        \
    "       P.EQUIP_CLAS_CONFIRMACAO_AUTO,\n"                                               \
    "       P.EQUIP_CLAS_CARC_INI_STR,\n"                                                   \
    "       P.EQUIP_CLAS_CARC_FIM_STR,\n"                                                   \
    "       P.EQUIP_CLAS_PORTA,\n"                                                          \
    "       P.EQUIP_CLAS_BITS_SEGUNDOS,\n"                                                  \
    "       P.EQUIP_CLAS_BITS_DADOS,\n"                                                     \
    "       P.EQUIP_CLAS_BITS_PARADA,\n"                                                    \
    "       P.EQUIP_CLAS_PARIDADE,\n"                                                       \
    "       P.EQUIP_CLAS_CONTROLE_FLUXO,\n"                                                 \
    "       P.EQUIP_CLAS_INICIO_TOUCINHO,\n"                                                \
    "       P.EQUIP_CLAS_TAMANHO_TOUCINHO,\n"                                               \
    "       P.EQUIP_CLAS_INICIO_LOMBO,\n"                                                   \
    "       P.EQUIP_CLAS_TAMANHO_LOMBO,\n"                                                  \
    "       P.EQUIP_CLAS_INICIO_PCM,\n"                                                     \
    "       P.EQUIP_CLAS_TAMANHO_PCM,\n"                                                    \
    "       P.TROCAR_PROD_BALANCA_ZERADA,\n"                                                \
    "       P.PORTA_IMPRESSORA_1,\n"                                                        \
    "       P.PORTA_IMPRESSORA_2,\n"                                                        \
    "       P.TERMINAL_DIF,\n"                                                              \
    "       P.ID_PARAMETRO_BALANCA\n"                                                       \
    "  FROM ZENIR_PCP.PARAMETRO_BALANCA P\n"                                                \
    "  LEFT OUTER JOIN ZENIR_PCP.PARAMETRO_BALANCA_ITEM PBI ON PBI.ID_PARAMETRO_BALANCA = " \
    "P.ID_PARAMETRO_BALANCA\n"                                                              \
    "  LEFT OUTER JOIN ZENIR_PCP.BALANCA B ON B.ID_BALANCA = PBI.ID_BALANCA\n"              \
    " WHERE P.ESTACAO = :NOME_ESTACAO\n"                                                    \
    "   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"

namespace {

// The station row with its scale item (item columns over station columns)
// and the item's model. The item condition is added by loadStatement().
const char* const kLoadBase =
    "SELECT /*ROTINASBALANCA*/\n" PERIPHERAL_COLUMNS PERIPHERAL_MODEL_COLUMNS
        PERIPHERAL_FROM_AND_STATION;

}  // namespace

// Q_ParametrosProducao: the same, for the default item, without the item-over-model columns.
const char* const kQ_ParametrosProducao =
    "SELECT\n" PERIPHERAL_COLUMNS PERIPHERAL_FROM_AND_STATION
    "   AND NVL(PBI.PADRAO, 1) = 1\n"
    " ORDER BY CASE WHEN PBI.PADRAO = 1 THEN 0 ELSE 1 END, PBI.ID_PARAMETRO_BALANCA_ITEM\n";

#undef PERIPHERAL_COLUMNS
#undef PERIPHERAL_MODEL_COLUMNS
#undef PERIPHERAL_FROM_AND_STATION

// Port key of an item: PORTA, or IP followed by ":" and IP_PORTA when it has one.
// Nulls sort last on every backend, as in Oracle.
const char* const kQ_Balanca =
    "SELECT PB.DESCRICAO_BALANCA, B.ID_BALANCA, PB.ID_PARAMETRO_BALANCA_ITEM, PB.PORTA,\n"
    "       PB.ID_PARAMETRO_BALANCA, TMP.INDICE, PB.PADRAO, P.CODIGO_EMPRESA, "
    "B.NOME_MODELO_BALANCA\n"
    "  FROM ZENIR_PCP.PARAMETRO_BALANCA_ITEM PB\n"
    "  JOIN ZENIR_PCP.BALANCA B ON B.ID_BALANCA = PB.ID_BALANCA\n"
    "  JOIN ZENIR_PCP.PARAMETRO_BALANCA P ON P.ID_PARAMETRO_BALANCA = PB.ID_PARAMETRO_BALANCA\n"
    "  JOIN (SELECT N.RN - 1 INDICE, N.PORTA\n"
    "          FROM (SELECT ROW_NUMBER() OVER (ORDER BY K.PORTA NULLS LAST, K.IP_PORTA NULLS LAST, "
    "K.IP NULLS LAST) RN,\n"
    "                       NVL(K.PORTA, K.IP || CASE WHEN K.IP_PORTA IS NOT NULL THEN ':' || "
    "TO_CHAR(K.IP_PORTA) END) PORTA\n"
    "                  FROM (SELECT I.PORTA, I.IP_PORTA, I.IP\n"
    "                          FROM ZENIR_PCP.PARAMETRO_BALANCA_ITEM I\n"
    "                          JOIN ZENIR_PCP.PARAMETRO_BALANCA S ON S.ID_PARAMETRO_BALANCA = "
    "I.ID_PARAMETRO_BALANCA\n"
    "                         WHERE S.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
    "                           AND S.ESTACAO = :NOME_ESTACAO\n"
    "                         GROUP BY I.PORTA, I.IP_PORTA, I.IP) K) N) TMP\n"
    "    ON TMP.PORTA = NVL(PB.PORTA, PB.IP || CASE WHEN PB.IP_PORTA IS NOT NULL THEN ':' || "
    "TO_CHAR(PB.IP_PORTA) END)\n"
    " WHERE PB.PADRAO = 1\n"
    "   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
    "   AND P.ESTACAO = :NOME_ESTACAO\n"
    " ORDER BY PB.PADRAO DESC, PB.ID_PARAMETRO_BALANCA_ITEM\n";

// One row per distinct PORTA among the station's items, numbered from 0 in PORTA order with the
// null group last, each carrying the lowest item id of its group. Example: items 5 and 2 on COM2
// and item 9 with no PORTA give (0, COM2, 2) and (1, null, 9). All items without a PORTA, IP items
// included, fall into that single null group.
const char* const kQ_ListaBalanca =
    "SELECT N.RN - 1 INDICE, N.PORTA, N.ID_PARAMETRO_BALANCA_ITEM\n"
    "  FROM (SELECT ROW_NUMBER() OVER (ORDER BY L.PORTA NULLS LAST) RN, L.PORTA, "
    "L.ID_PARAMETRO_BALANCA_ITEM\n"
    "          FROM (SELECT I.PORTA, MIN(I.ID_PARAMETRO_BALANCA_ITEM) ID_PARAMETRO_BALANCA_ITEM\n"
    "                  FROM ZENIR_PCP.PARAMETRO_BALANCA_ITEM I\n"
    "                  JOIN ZENIR_PCP.PARAMETRO_BALANCA S ON S.ID_PARAMETRO_BALANCA = "
    "I.ID_PARAMETRO_BALANCA\n"
    "                 WHERE S.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
    "                   AND S.ESTACAO = :NOME_ESTACAO\n"
    "                 GROUP BY I.PORTA) L) N\n"
    " ORDER BY N.RN\n";

namespace {

using Record = TParametrizacaoPeriferico;

// The six columns of one serial device (port, rate, data bits, stop bits,
// parity, flow control) and the record fields they load. The columns are
// named prefix + base name + suffix: PORTA_LEITOR, EQUIP_CLAS_PARIDADE, ...
struct SerialColumns {
    // Column-name prefix; it is empty for every device except the classification equipment.
    const char* prefix;
    // Column-name suffix that tells the three readers apart; it is empty for the scale and the
    // classification equipment.
    const char* suffix;
    // Pointers to members let one routine fill any device's fields: readSerialColumns writes
    // through r.*port and the pointers that follow.
    QString Record::*port;
    std::int32_t Record::*bitsSegundos;
    std::int32_t Record::*bitsDados;
    // The stop bits are a double; wholeStopBits decides whether the column is read through
    // AsInteger or AsFloat.
    double Record::*bitsParada;
    TParidadePeriferico Record::*paridade;
    TControleFluxo Record::*controleFluxo;
    bool wholeStopBits;  // the stop bits column is read as a whole number
};

// CarregaParametrosPeriferico reads the devices in this order, but each entry writes only its own
// fields, so the order does not change the result. For the scale, the bare names (PORTA, PARIDADE,
// ...) are the NVL aliases that put item values over station values.
const SerialColumns kSerialDevices[] = {
    // The scale.
    {"", "", &Record::PortaComunicacao, &Record::BitsSegundos, &Record::BitsDados,
     &Record::BitsParada, &Record::Paridade, &Record::ControleFluxo, false},
    // The barcode reader, the second reader and the pH meter's reader.
    {"", "_LEITOR", &Record::PortaComunicacaoLeitor, &Record::BitsSegundosLeitor,
     &Record::BitsDadosLeitor, &Record::BitsParadaLeitor, &Record::ParidadeLeitor,
     &Record::ControleFluxoLeitor, false},
    {"", "_LEITOR_2", &Record::PortaComunicacaoLeitor2, &Record::BitsSegundosLeitor2,
     &Record::BitsDadosLeitor2, &Record::BitsParadaLeitor2, &Record::ParidadeLeitor2,
     &Record::ControleFluxoLeitor2, false},
    {"", "_LEITOR_PH", &Record::PortaComunicacaoLeitorPH, &Record::BitsSegundosLeitorPH,
     &Record::BitsDadosLeitorPH, &Record::BitsParadaLeitorPH, &Record::ParidadeLeitorPH,
     &Record::ControleFluxoLeitorPH, false},
    // The carcass classification equipment.
    {"EQUIP_CLAS_", "", &Record::EquipClasPortaComunicacao, &Record::EquipClasBitsSegundos,
     &Record::EquipClasBitsDados, &Record::EquipClasBitsParada, &Record::EquipClasParidade,
     &Record::EquipClasControleFluxo, true},
};

// Loads one device's serial settings from the row: the port name upper case,
// parity and flow by their texts (an unknown flow keeps the field's value).
void readSerialColumns(db::Query& q, const SerialColumns& c, Record& r) {
    // Builds the full column name: prefix "EQUIP_CLAS_" with "PARIDADE" gives EQUIP_CLAS_PARIDADE,
    // and "BITS_DADOS" with suffix "_LEITOR_2" gives BITS_DADOS_LEITOR_2.
    auto field = [&](const char* base) {
        return q.FieldByName(QLatin1String(c.prefix) + QLatin1String(base) +
                             QLatin1String(c.suffix));
    };
    // The port name is stored in upper case, so "com3" in the table becomes "COM3".
    r.*c.port = upperText(field("PORTA").AsString());
    r.*c.bitsSegundos = static_cast<std::int32_t>(field("BITS_SEGUNDOS").AsInteger());
    r.*c.bitsDados = static_cast<std::int32_t>(field("BITS_DADOS").AsInteger());
    // For the classification equipment the column goes through AsInteger and is then widened to
    // double; the other devices read it with AsFloat.
    r.*c.bitsParada = c.wholeStopBits ? static_cast<double>(field("BITS_PARADA").AsInteger())
                                      : field("BITS_PARADA").AsFloat();
    r.*c.paridade = textToParity(field("PARIDADE").AsString());
    // The field's own value is passed as the fallback, so the field stays untouched when the text
    // is not a known flow mode.
    r.*c.controleFluxo = textToFlow(field("CONTROLE_FLUXO").AsString(), r.*c.controleFluxo);
}

}  // namespace

// Returns kLoadBase plus either the fixed-item condition or the default-item condition, followed
// by the ordering. Example: withItem true adds PBI.ID_PARAMETRO_BALANCA_ITEM = :ITEM_BALANCA, so
// only that item's row can come back.
QString loadStatement(bool withItem) {
    QString sql = QString::fromUtf8(kLoadBase);
    // NVL(PBI.PADRAO, 1) keeps both items marked as default and the single all-null row of a
    // station without items. The self-comparison of :ITEM_BALANCA is true for the 0 that
    // CarregaParametrosPeriferico binds, and it keeps the parameter in the text, so the three
    // parameters are bound the same way for both statements.
    if (withItem)
        sql += QStringLiteral("   AND PBI.ID_PARAMETRO_BALANCA_ITEM = :ITEM_BALANCA\n");
    else
        sql += QStringLiteral(
            "   AND NVL(PBI.PADRAO, 1) = 1\n"
            "   AND :ITEM_BALANCA = :ITEM_BALANCA\n");
    // Several default items: an explicit default first, then the oldest item, on every backend.
    sql += QStringLiteral(
        " ORDER BY CASE WHEN PBI.PADRAO = 1 THEN 0 ELSE 1 END, PBI.ID_PARAMETRO_BALANCA_ITEM");
    // The ORDER BY above puts an item with PADRAO 1 and id 7 (CASE gives 0) before one with null
    // PADRAO and id 3 (CASE gives 1). CarregaParametrosPeriferico reads only the first row, so
    // item 7 is the one loaded.
    return sql;
}

// Opens the statement chosen by item != 0 and binds the three parameters. When a row comes back,
// it copies that first row's columns into a fresh record and ignores any later rows.
TParametrizacaoPeriferico CarregaParametrosPeriferico(db::Database& database, std::int32_t company,
                                                      const QString& station, std::int32_t item) {
    TParametrizacaoPeriferico r;
    db::Query q(database);
    q.setSql(loadStatement(item != 0));
    q.ParamByName(QStringLiteral("NOME_ESTACAO")).setText(station);
    q.ParamByName(QStringLiteral("CODIGO_EMPRESA")).setInteger(company);
    q.ParamByName(QStringLiteral("ITEM_BALANCA")).setInteger(item);
    q.Open();
    // No matching station, or no such item for it: the default-constructed record comes back, with
    // Parametrizado false and every field at its initializer.
    if (q.Eof()) return r;

    // Small readers by column name; each one looks the field up again on every call.
    auto text = [&](const char* c) { return q.FieldByName(QLatin1String(c)).AsString(); };
    auto upper = [&](const char* c) { return upperText(text(c)); };
    auto i32 = [&](const char* c) {
        return static_cast<std::int32_t>(q.FieldByName(QLatin1String(c)).AsInteger());
    };
    // SmallInt fields keep the low 16 bits of the column's value.
    auto i16 = [&](const char* c) {
        // Example: a column value of 70000 becomes 4464 (70000 - 65536).
        return static_cast<std::int16_t>(q.FieldByName(QLatin1String(c)).AsInteger());
    };
    auto real = [&](const char* c) { return q.FieldByName(QLatin1String(c)).AsFloat(); };
    // Only the value 1 counts as set; 0, 2 or any other number gives false.
    auto flag = [&](const char* c) { return i32(c) == 1; };

    // Set as soon as a row exists; it is the only field that tells a loaded record apart from the
    // defaults.
    r.Parametrizado = true;
    // One loop fills the scale, the three readers and the classification equipment.
    for (const SerialColumns& device : kSerialDevices) readSerialColumns(q, device, r);
    r.ArmazenaBuffer = flag("ARMAZENA_BUFFER");
    r.Balanca = upper("NOME_MODELO_BALANCA");
    // The SQL turns a missing model routine into 'G', and PeripheralSetup runs its generic-scale
    // setup only when this field is "G".
    r.TipoRotinaBalanca = upper("ROTINA");
    r.TempoEspera = i32("SLEEP");
    // Only the first character is kept: "AB" gives "A", and an empty column stays empty.
    r.CaracterEstab = text("CARACTER_ESTAB").left(1);
    r.CaracterOsc = text("CARACTER_ZERADA").left(1);
    r.MascaraStringPeso = text("MASCARA_STRING_PESO");
    r.UtilizaEstabilizacaoBalanca = i32("UTILIZA_ESTABILIZACAO_BALANCA");
    r.UtilizaEstabilizacaoBalancao = i32("UTILIZA_ESTABILIZACAO_BALANCAO");
    r.TamanhoBuffer = i32("TAMANHO_BUFFER");
    r.TamanhoString = i32("TAMANHO_STRING");
    r.NumeroDecimais = i32("NUMERO_DECIMAIS");
    r.CaracterInicio = i32("INICIO_STRING");
    r.CaracterFim = i32("FIM_STRING");
    r.PosicoesInicioPeso = i32("POSICOES_PESO");
    r.PosicoesInicioEstab = i32("POSICOES_ESTAB");
    r.QuantidadeVerificacaoPeso = i32("QUANTIDADE_VERIFICACAO_PESO");
    // Read through AsInteger and then widened, so this double always holds a whole number.
    r.VariacaoVerificacaoPeso =
        static_cast<double>(q.FieldByName(QStringLiteral("VARIACAO_VERIFICACAO_PESO")).AsInteger());
    r.IntervaloPeso = i32("INTERVALO_PESO");
    r.TipoLeitor = text("TIPO_LEITOR");
    r.StringInicioLeitor = text("STRING_INICIO_LEITOR");
    r.StringFimLeitor = text("STRING_FIM_LEITOR");
    r.EnviarFeedBackLeitorSerial = i32("ENVIAR_FEEDBACK_LEITOR_SERIAL");
    // These three come from the item over its model, columns that the window statement
    // Q_ParametrosProducao does not carry.
    r.FormaEnvioPeso = i32("FORMA_ENVIO_PESO");
    r.PosicaoInicioIndicadorPesagem = i32("POSICAO_INICIO_SEQ_PESAGEM");
    r.TamanhoIndicadorPesagem = i32("TAMANHO_SEQ_PESAGEM");
    r.AtivaLeitor2 = i32("ATIVA_LEITOR_2");
    r.TipoLeitor2 = text("TIPO_LEITOR_2");
    r.StringInicioLeitor2 = text("STRING_INICIO_LEITOR_2");
    r.StringFimLeitor2 = text("STRING_FIM_LEITOR_2");
    r.EnviarFeedBackLeitorSerial2 = i32("ENV_FEEDBACK_LEITOR_SERIAL_2");
    r.TipoLeitorPH = text("TIPO_LEITOR_PH");
    r.TerminalPossuiLeitorPH = i32("UTILIZA_LEITOR_PH");
    r.StringInicioLeitorPH = text("STRING_INICIO_LEITOR_PH");
    r.StringFimLeitorPH = text("STRING_FIM_LEITOR_PH");
    r.TamanhoMedicaoPH = i32("TAMANHO_MEDICAO_PH");
    r.PosicaoInicioMedicaoPH = i32("POSICAO_INICIO_MEDICAO_PH");
    r.NumeroDecimaisMedicaoPH = i32("NUMERO_DECIMAIS_MEDICAO_PH");
    r.UsaSpoolImpressaoEtiqueta = flag("USA_SPOOL_IMPRESSAO_ETIQUETA");
    r.TerminalSemPortaSerial = i32("TERMINAL_SEM_PORTA_SERIAL");
    r.utilizaRFID = i32("UTILIZA_RFID");
    r.EquipClasConfirmacaoAuto = flag("EQUIP_CLAS_CONFIRMACAO_AUTO");
    r.EquipClasCarcIniStr = text("EQUIP_CLAS_CARC_INI_STR");
    r.EquipClasCarcFimStr = text("EQUIP_CLAS_CARC_FIM_STR");
    r.PosicaoInicialToucinho = i16("EQUIP_CLAS_INICIO_TOUCINHO");
    r.TamanhoToucinho = i16("EQUIP_CLAS_TAMANHO_TOUCINHO");
    r.PosicaoInicialLombo = i16("EQUIP_CLAS_INICIO_LOMBO");
    r.TamanhoLombo = i16("EQUIP_CLAS_TAMANHO_LOMBO");
    r.PosicaoCarneMagra = i16("EQUIP_CLAS_INICIO_PCM");
    r.TamanhoCarneMagra = i16("EQUIP_CLAS_TAMANHO_PCM");
    r.ComandoLeituraPrix = i16("COMANDO_LEITURA_BALANCA");
    r.protocoloBalancaPrix = i16("PROTOCOLO_CAPTURA_PESO");
    r.trocarProdBalancaZerada = i16("TROCAR_PROD_BALANCA_ZERADA");
    r.protocoloCapturaPeso = i16("PROTOCOLO_CAPTURA_PESO");
    r.portaImpressora1 = text("PORTA_IMPRESSORA_1");
    r.portaImpressora2 = text("PORTA_IMPRESSORA_2");
    // Holds the item's COMUNICACAO text, which PeripheralSetup tests for "S" (serial) or "I" (IP).
    r.balancaComunicacao = text("COMUNICACAO");
    r.balancaIP = text("IP");
    r.balancaIpPorta = i16("IP_PORTA");
    r.terminalDIF = i16("TERMINAL_DIF");
    r.detectar_porta_serial = i16("detectar_porta_serial");
    r.id_parametro_balanca_item = real("id_parametro_balanca_item");
    r.id_parametro_balanca = real("id_parametro_balanca");
    return r;
}

// Calls the item package's stored procedure inside an anonymous begin/end block, passing the
// record's item id and the port name.
void GravaPortaSerialBalanca(db::Database& database, const TParametrizacaoPeriferico& r,
                             const QString& port) {
    // A port that is empty or only spaces writes nothing; the check uses the trimmed text, but the
    // port is stored as given.
    if (port.trimmed().isEmpty()) return;
    db::Query q(database);
    q.setSql(
        QStringLiteral("begin\n"
                       "  "
                       "zenir_pcp.pkg_parametro_balanca_item.setar_porta_serial_balanca(:p_id_"
                       "parametro_balanca_item, "
                       ":p_porta);\n"
                       "end;"));
    // The id is sent as a float because the record holds it as a double in a QVariant; a record
    // whose id was never set passes its initial 0.
    q.ParamByName(QStringLiteral("p_id_parametro_balanca_item"))
        .setFloat(r.id_parametro_balanca_item.toDouble());
    q.ParamByName(QStringLiteral("p_porta")).setText(port);
    q.ExecSQL();
}

}  // namespace equipment
