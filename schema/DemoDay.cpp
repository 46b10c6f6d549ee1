/*
 * Fills one production day of demo data through a Writer: production orders with their status
 * history and items, separation lots, pre-labels, then the automatic-production events that use
 * them. addDemoDay runs its inserts in an order the rows depend on: orders before their items, the
 * line-1 process update after the items exist, and pre-labels before the events. Ids come either
 * from fixed numbers written here or from sequences read one value at a time with w.one. The
 * events bind pre-label numbers directly (1..40 accepted, 100 + r*5 + line rejected) and do not
 * read them back.
 */
#include "schema/DemoWriter.h"

#include "schema/DemoPlant.h"

namespace plant::demo {
namespace {

// Event messages of rejected boxes, spread over the day's rows.
const char* const kRejections[] = {
    "ERROR_0001: Não leitura de pré-etiqueta na balança",
    "ERROR_0002: Não leitura de peso na balança",
    "ERROR_0004: Código não gerado no encaixotamento (Caixa não existe)",
    "ERROR_0005: Código com etiqueta de caixa gerada (Caixa já utilizada)",
    "ERROR_0006: Código sem ordem de produção",
    "ERROR_0008: Peso abaixo do permitido",
    "ERROR_0009: Peso acima do permitido",
    "ERROR_0011: Quantidade de peças abaixo do permitido",
    "ERROR_0012: Quantidade de peças acima do permitido",
    "ERROR_0014: Linha de produção não está ativa ou não pertence a linha automática",
    "ERROR_0015: Utilização de peso padrão fora do limite mínimo e máximo permitidos",
    "ERROR_0016: Item já concluído!",
    "ERROR_0018: Coleta de amostra não realizada!",
    "ERROR_0019: Layout de etiqueta com diferença no tamanho de caracteres permitidos.: "
    "00000100100000000",
    "ERROR_0020: Caixa selecionada para amostra.",
    "ERROR_0023: Não leitura de pré-etiqueta na Aplipack",
    "ERROR_0026: Falha comunicaçõa balança (ERRO3) Torfresma",
    "ERROR_9992: Erro na impressão da etiqueta testeira",
    "ERROR_9996: Tag referente ao identificador de leitura divergente ou não parametrizada",
    "ERROR_9999: Erro geral-conexão com o servidor interrompida",
};

}  // namespace

// now is the moment the events run up to, day is the production date used for the 05:00, 05:30 and
// 06:00 times, and dayStart is written wherever a column takes the production or programming date.
void addDemoDay(Writer& w, const QDateTime& now, const QDate& day, const QDateTime& dayStart) {
    // Orders: the company's default (generic) order, orders programmed for the
    // production day with priorities, one with a concluded item, one for the export market.
    const struct {
        // id is both the order's id and the id of its status-history row; line is the production
        // line the order runs on.
        int id, company, line, priority;
        // When false, DATA_PROGRAMACAO is bound Null; only the company's default order 1000 is
        // unprogrammed, and it also has the low priority 9.
        bool programmed;
        // Written to DESCRICAO as is (UTF-8 text through txt).
        const char* description;
    } orders[] = {{1000, 1, 1, 9, false, "ORDEM PADRÃO DA EMPRESA"},
                  {1001, 1, 1, 1, true, "DESOSSA TURNO A"},
                  {1002, 1, 2, 1, true, "DESOSSA APLIPACK"},
                  {1003, 1, 3, 1, true, "DESOSSA TORFRESMA"},
                  {1004, 1, 4, 1, true, "DESOSSA ASUAN"},
                  {1005, 1, 5, 1, true, "DESOSSA BALANÇA IP"},
                  {1006, 1, 1, 2, true, "EXPORTAÇÃO UE"},
                  {2001, 2, 6, 1, true, "DESOSSA FILIAL"}};
    // Every order is inserted active ('A'), with operation and origin 'P', and each order gets
    // exactly one history row.
    for (const auto& o : orders) {
        w.exec(
            QStringLiteral("INSERT INTO ZENIR_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, "
                           "ID_LINHA_PRODUCAO,"
                           " DESCRICAO, DATA_PROGRAMACAO, SITUACAO, PRIORIDADE, OPERACAO, ORIGEM)"
                           " VALUES (:id, :c, :l, :d, :data, 'A', :p, 'P', 'P')"),
            {{"id", integer(o.id)},
             {"c", integer(o.company)},
             {"l", integer(o.line)},
             {"d", txt(o.description)},
             {"data", o.programmed ? Value::dateTime(dayStart) : Value()},
             {"p", integer(o.priority)}});
        // The history row reuses the order id as its own key (:id is bound twice), so this insert
        // relies on order ids being unique; status 'S' is stamped at 05:00 of the day.
        w.exec(
            QStringLiteral(
                "INSERT INTO ZENIR_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP,"
                " ID_TABELA_PCP, SITUACAO, DATA_HORA) VALUES (:id, :id, 'S', :h)"),
            {{"id", integer(o.id)}, {"h", Value::dateTime(QDateTime(day, QTime(5, 0)))}});
    }
    // order must be one of the order ids above, and product is the SEQUENCIAL_PRODUTO the item
    // produces.
    const struct {
        int id, order, product, priority;
        // "A" active or "C" concluded; items 4, 12 and 16 are concluded and each has a later
        // active item for the same product in the same order.
        const char* state;
        // A planned quantity of 0 is bound as Null (item 1 of the default order), not as zero.
        double planned;
        // "P" or "U", written to TIPO_UNIDADE_MEDIDA; the "P" items have kilogram-sized quantities
        // and the "U" items small counts.
        const char* unit;
        // 0 means no sales order and is bound Null; only items 10 and 14 of export order 1006
        // carry sales order 1.
        int salesOrder;
    } orderItems[] = {{1, 1000, 1, 1, "A", 0, "P", 0},
                      {2, 1001, 1, 1, "A", 5000, "P", 0},
                      {3, 1001, 2, 2, "A", 200, "U", 0},
                      {4, 1001, 4, 3, "C", 10, "U", 0},
                      {5, 1002, 1, 1, "A", 3000, "P", 0},
                      {6, 1002, 3, 2, "A", 40, "U", 0},
                      {7, 1003, 1, 1, "A", 3000, "P", 0},
                      {8, 1004, 2, 1, "A", 300, "U", 0},
                      {9, 1005, 4, 1, "A", 1000, "P", 0},
                      {10, 1006, 1, 1, "A", 2000, "P", 1},
                      {11, 2001, 5, 1, "A", 2500, "P", 0},
                      // The Torfresma order's liver: its first item is concluded.
                      {12, 1003, 4, 1, "C", 20, "U", 0},
                      {13, 1003, 4, 2, "A", 40, "U", 0},
                      // The export product, on line 1 only through the export order.
                      {14, 1006, 6, 2, "A", 2000, "P", 1},
                      // Line 1's liver goes on in a later item after the concluded
                      // one; the Aplipack order's liver as the Torfresma order's.
                      {15, 1001, 4, 4, "A", 10, "U", 0},
                      {16, 1002, 4, 1, "C", 20, "U", 0},
                      {17, 1002, 4, 2, "A", 40, "U", 0}};
    // All other columns are the same for every item: nothing produced yet, tolerance 10, 90 days'
    // validity, lot parameter 1 with lot number '1', language 1, no piece limits and no layout.
    for (const auto& i : orderItems)
        w.exec(QStringLiteral(
                   "INSERT INTO ZENIR_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                   "SEQUENCIAL_PRODUTO,"
                   " SITUACAO, PRIORIDADE_PRODUCAO, QUANTIDADE_PRODUZIR, QUANTIDADE_PRODUZIDA, "
                   "TOLERANCIA,"
                   " FATOR_RASTREABILIDADE_DESOSSA, TIPO_UNIDADE_MEDIDA, ID_ORDEM_VENDA, OPERACAO, "
                   "DIAS_VALIDADE,"
                   " QTD_MINIMA_PECAS, QTD_MAXIMA_PECAS, ID_EMBALAGEM, QUANTIDADE_EMBALAGEM, "
                   "TARA_ORDEM_PRODUCAO,"
                   " ID_PARAMETRO_LOTE, NUMERO_LOTE, OPERACAO_LOTE, ID_IDIOMA, ID_LAYOUT_EXP)"
                   " VALUES (:id, :op, :seq, :situacao, :p, :qtd, 0, 10, 1, :unidade, :ov, 'P', "
                   "90, NULL, NULL,"
                   " NULL, 1, 0, 1, '1', 'PR', 1, NULL)"),
               {{"id", integer(i.id)},
                {"op", integer(i.order)},
                {"seq", integer(i.product)},
                {"situacao", txt(i.state)},
                {"p", integer(i.priority)},
                {"qtd", i.planned ? num(i.planned) : Value()},
                {"unidade", txt(i.unit)},
                {"ov", i.salesOrder ? integer(i.salesOrder) : Value()}});

    // Line 1 packs through its process (secondary packing): its orders'
    // items name it, so the station finds them for the line's boxes.
    w.exec(QStringLiteral(
        "UPDATE ZENIR_PCP.ITEM_TABELA_PCP SET ID_PROCESSO = 1 WHERE ID_TABELA_PCP IN"
        " (SELECT ID_TABELA_PCP FROM ZENIR_PCP.TABELA_PCP WHERE ID_LINHA_PRODUCAO = 1)"));

    // Separation lots of the day for the export order's product: one closed, one open.
    for (int lot : {1, 2}) {
        // Each lot takes its own id from the sequence, so the two lots never share an id whatever
        // the sequence's state.
        const Value id =
            w.one(QStringLiteral("SELECT ZENIR_PCP.SQ_LOTE_SEPARACAO.NEXTVAL ID FROM DUAL"));
        // Both lots name product 1 with a 500 limit: lot 1 is closed ('F') at 498.4, just under
        // the limit, and lot 2 is open ('A') at 121.7.
        w.exec(
            QStringLiteral("INSERT INTO ZENIR_PCP.LOTE_SEPARACAO (ID_LOTE_SEPARACAO, "
                           "CODIGO_EMPRESA, DATA_LOTE,"
                           " SEQUENCIAL_PRODUTO, SEQUENCIA_LOTE, PESO_LIMITE_LOTE, PESO_PRODUZIDO, "
                           "TOTAL_AMOSTRAS,"
                           " SITUACAO) VALUES (:id, 1, :dia, 1, :seq, 500, :peso, 5, :situacao)"),
            {{"id", id},
             {"dia", Value::dateTime(dayStart)},
             {"seq", integer(lot)},
             {"peso", num(lot == 1 ? 498.4 : 121.7)},
             {"situacao", txt(lot == 1 ? "F" : "A")}});
    }

    // Pre-labels: 300 boxes spread over the five lines of company 1; every
    // 25th marked as a sample (every other one of them already collected).
    const int lineProducts[] = {1, 1, 1, 2, 4};  // product per line 1..5
    // The 300 company-1 pre-labels are written before the events, which point at pre-labels 1..40
    // and 101..200.
    for (int n = 1; n <= 300; ++n) {
        const int line = (n - 1) % 5 + 1;
        // Multiples of 25 give 12 samples (25, 50, ..., 300); those that are also multiples of 50
        // (6 of them) get a 05:30 collection time, the rest Null.
        const bool sample = n % 25 == 0;
        // ID_ALFA is "A" and n zero-padded to six digits, e.g. n = 7 gives "A000007"; the id
        // itself comes from the pre-label sequence inside the insert.
        w.exec(
            QStringLiteral(
                "INSERT INTO ZENIR_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_ALFA, ID_LINHA_PRODUCAO,"
                " SEQUENCIAL_PRODUTO, DATA_CRIACAO, AMOSTRA, AMOSTRA_AUTOMATICA, "
                "DATA_COLETA_AMOSTRA)"
                " VALUES (ZENIR_PCP.SQ_PRE_ETIQUETA.NEXTVAL, :alfa, :linha, :seq, :criacao, "
                ":amostra,"
                " 0, :coleta)"),
            {{"alfa", Value::text(QStringLiteral("A%1").arg(n, 6, 10, QLatin1Char('0')))},
             {"linha", integer(line)},
             {"seq", integer(lineProducts[line - 1])},
             {"criacao", Value::dateTime(QDateTime(day, QTime(5, 0)))},
             {"amostra", txt(sample ? "S" : "N")},
             {"coleta",
              sample && n % 50 == 0 ? Value::dateTime(QDateTime(day, QTime(5, 30))) : Value()}});
    }

    // Pre-labels of the export product on line 1 (301..340): its boxes
    // fill the export destination's separation lots and give samples.
    for (int n = 301; n <= 340; ++n)
        w.exec(
            QStringLiteral(
                "INSERT INTO ZENIR_PCP.PRE_ETIQUETA (ID_PRE_ETIQUETA, ID_ALFA, ID_LINHA_PRODUCAO,"
                " SEQUENCIAL_PRODUTO, DATA_CRIACAO, AMOSTRA, AMOSTRA_AUTOMATICA)"
                " VALUES (ZENIR_PCP.SQ_PRE_ETIQUETA.NEXTVAL, :alfa, 1, 6, :criacao, 'N', 0)"),
            {{"alfa", Value::text(QStringLiteral("A%1").arg(n, 6, 10, QLatin1Char('0')))},
             {"criacao", Value::dateTime(QDateTime(day, QTime(5, 0)))}});

    // The day's events: 40 accepted boxes (pre-labels 1..40, now used) and a
    // spread of rejections on every line, between 06:00 and now.
    const QDateTime first(day, QTime(6, 0));
    // Seconds from 06:00 to now, at least 60, so the events still spread over a minute and the
    // offsets never go negative when now is before 06:00.
    const qint64 span = std::max<qint64>(60, first.secsTo(now));
    // 40 accepted events plus one per rejection message, 60 with the 20 messages.
    const int events = 40 + static_cast<int>(std::size(kRejections));
    // Indexed by line - 1: the programmed order and the first active item of each company-1 line.
    const int orderOfLine[] = {1001, 1002, 1003, 1004, 1005};
    const int itemOfLine[] = {2, 5, 7, 8, 9};
    // One event per k, spread evenly; the first 40 are accepted boxes and the rest are rejections.
    for (int k = 0; k < events; ++k) {
        // Integer arithmetic: with a span of 3600 and 60 events, k = 30 lands at 06:30, and the
        // last event (k = 59) stays before now.
        const QDateTime at = first.addSecs(span * k / events);
        // Taken for every event, accepted or rejected, so the event ids run without gaps in k
        // order.
        const Value eventId =
            w.one(QStringLiteral("SELECT ZENIR_PCP.SQ_PRODUCAO_AUTOMATICA.NEXTVAL ID FROM DUAL"));
        // Accepted boxes: each creates an entry lot and an event that names it.
        if (k < 40) {
            const int preLabel = k + 1, line = k % 5 + 1, product = lineProducts[line - 1];
            // Product 2 always weighs 15.0; the others vary between 18.0 and 22.386 (k % 7 = 6
            // gives 18.0 + 6 * 0.731).
            const double net = product == 2 ? 15.0 : 18.0 + (k % 7) * 0.731;
            const Value entryId =
                w.one(QStringLiteral("SELECT ZENIR_PCP.SQ_LOTE_ENTRADA.NEXTVAL ID FROM DUAL"));
            // The box number also comes from its own sequence, read as an integer for formatting.
            const std::int64_t box =
                w.one(QStringLiteral("SELECT ZENIR_PCP.SQ_NUMERO_CAIXA.NEXTVAL ID FROM DUAL"))
                    .toInteger();
            const QString boxNumber = QStringLiteral("%1%2")
                                          .arg(box, 8, 10, QLatin1Char('0'))
                                          .arg(line == 5 ? 8 : 7, 3, 10, QLatin1Char('0'));
            // Product 4 boxes hold 5 pieces and the others 4; expiry is dayStart plus 90 days, and
            // PESO_PADRAO_REAL is 15.12 only for product 2.
            w.exec(QStringLiteral("INSERT INTO ZENIR_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, "
                                  "NUMERO_CAIXA, DATA_PRODUCAO,"
                                  " SEQUENCIAL_PRODUTO, PESO, TIPO_MOVIMENTO, ESPECIE_MOVIMENTO, "
                                  "DATA_VALIDADE, QUANTIDADE,"
                                  " TIPO_EMBALAGEM, TARA_TOTAL, REPROCESSAMENTO, REIMPRESSAO, "
                                  "CODIGO_ALMOXARIFADO, TARA_EMBALAGEM,"
                                  " TARA_CAIXA, DATA_ETIQUETA, ID_IDIOMA, DATA_IMPRESSA, ORIGEM, "
                                  "NOME_TERMINAL, ID_TABELA_PCP,"
                                  " ID_ITEM_TABELA_PCP, ID_PARAMETRO_LOTE, ID_LINHA_PRODUCAO, "
                                  "CODIGO_SIF, PESO_PADRAO_REAL,"
                                  " ESTORNO, SEGUNDA_VIA, PRODUCAO, LIBERADO, USUARIO_CRIACAO, "
                                  "UTILIZA_PROCESSO_PRODUCAO,"
                                  " PESO_RECIPIENTE, QTDE_VARA, TARA_TOTAL_VARA)"
                                  " VALUES (:id, :caixa, :dia, :seq, :peso, 100, 'PRO', :validade, "
                                  ":pecas, 1, 0.93, 0, 0, 10,"
                                  " 0.08, 0.85, :etiqueta, 1, :dia, 'P', :estacao, :op, :item, 1, "
                                  ":linha, '1234', :real, 0, 0,"
                                  " 1, 0, USER, 0, 0, 0, 0)"),
                   {{"id", entryId},
                    {"caixa", Value::text(boxNumber)},
                    {"dia", Value::dateTime(dayStart)},
                    {"seq", integer(product)},
                    {"peso", num(net)},
                    {"validade", Value::dateTime(dayStart.addDays(90))},
                    {"pecas", integer(product == 4 ? 5 : 4)},
                    {"etiqueta", Value::dateTime(at)},
                    {"estacao", txt(kDemoStation)},
                    {"op", integer(orderOfLine[line - 1])},
                    {"item", integer(itemOfLine[line - 1])},
                    {"linha", integer(line)},
                    {"real", product == 2 ? num(15.12) : Value()}});
            // The PLC string is "1001" plus the two-digit product, zero-padded to nine digits,
            // then the ten-digit pre-label, "R10", the two-digit piece count, "%" and the net
            // weight in grams plus 930 (the 0.93 of TARA_TOTAL); k = 0 gives
            // "0001001010000000001R1004%18930g".
            w.exec(QStringLiteral("INSERT INTO ZENIR_PCP.PRODUCAO_AUTOMATICA "
                                  "(ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO,"
                                  " ID_PRE_ETIQUETA, ID_LOTE_ENTRADA, DATA_PRODUCAO, DATA_CRIACAO, "
                                  "USUARIO_CRIACAO,"
                                  " STRING_PLC, MENSAGEM_ERRO, ID_TABELA_PCP) VALUES (:id, :linha, "
                                  ":pre, :lote, :dia,"
                                  " :criacao, USER, :plc, 'Gerado Lote Entrada', :op)"),
                   {{"id", eventId},
                    {"linha", integer(line)},
                    {"pre", integer(preLabel)},
                    {"lote", entryId},
                    {"dia", Value::dateTime(dayStart)},
                    {"criacao", Value::dateTime(at)},
                    {"plc", Value::text(QStringLiteral("%1%2R10%3%%4g")
                                            .arg(QStringLiteral("1001%1").arg(product, 2, 10,
                                                                              QLatin1Char('0')),
                                                 9, QLatin1Char('0'))
                                            .arg(preLabel, 10, 10, QLatin1Char('0'))
                                            .arg(product == 4 ? 5 : 4, 2, 10, QLatin1Char('0'))
                                            .arg(qRound(net * 1000 + 930)))},
                    {"op", integer(orderOfLine[line - 1])}});
        } else {
            const int r = k - 40, line = r % 5 + 1;
            const QString message = QString::fromUtf8(kRejections[r]);
            // Four messages (0001, 0004, 0019, 9996) are written with no pre-label, so their
            // pre-label, production date and PLC string are Null.
            const bool withPreLabel =
                !message.startsWith(u"ERROR_0001") && !message.startsWith(u"ERROR_0004") &&
                !message.startsWith(u"ERROR_0019") && !message.startsWith(u"ERROR_9996");
            // The pre-label number is 100 + r*5 + line (r = 1 gives 107); only rejections with a
            // pre-label and r of 4 or more name the line's order, so the first four messages carry
            // no order.
            w.exec(QStringLiteral("INSERT INTO ZENIR_PCP.PRODUCAO_AUTOMATICA "
                                  "(ID_PRODUCAO_AUTOMATICA, ID_LINHA_PRODUCAO,"
                                  " ID_PRE_ETIQUETA, ID_LOTE_ENTRADA, DATA_PRODUCAO, DATA_CRIACAO, "
                                  "USUARIO_CRIACAO,"
                                  " STRING_PLC, MENSAGEM_ERRO, ID_TABELA_PCP) VALUES (:id, :linha, "
                                  ":pre, NULL, :dia,"
                                  " :criacao, USER, :plc, :mensagem, :op)"),
                   {{"id", eventId},
                    {"linha", integer(line)},
                    {"pre", withPreLabel ? integer(100 + r * 5 + line) : Value()},
                    {"dia", withPreLabel ? Value::dateTime(dayStart) : Value()},
                    {"criacao", Value::dateTime(at)},
                    {"plc", withPreLabel ? Value::text(QStringLiteral("%1%2R104%%18000g")
                                                           .arg(100101, 9, 10, QLatin1Char('0'))
                                                           .arg(100 + r * 5 + line, 10, 10,
                                                                QLatin1Char('0')))
                                         : Value()},
                    {"mensagem", Value::text(message)},
                    {"op", withPreLabel && r >= 4 ? integer(orderOfLine[line - 1]) : Value()}});
        }
    }
}

}  // namespace plant::demo
