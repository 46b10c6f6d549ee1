/*
 * Fills a freshly created plant database with demo configuration and data, in one transaction.
 * buildDemoPlant inserts rows in a fixed order through one Writer: plant settings, error wordings,
 * companies, movement types, layouts, products, production parameters, destinations and orders,
 * lines, second-copy motives, processes, scales and station parameters. Then addDemoDay adds the
 * day's rows and addDemoLabels adds the GS1-128 case layout, and only after both does the
 * transaction commit. zplTemplate and the SQL constants supply the text of the layout rows.
 * addDemoLabels runs after the products exist, moves every material on layout 1 to layout 10, and
 * points the station's first printer at the file named by demoLabelPort.
 */
#include "schema/DemoPlant.h"
#include "schema/DemoLabels.h"

#include "schema/DemoWriter.h"

#include <QStandardPaths>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace plant {
namespace {

using namespace demo;

// Base64 text that buildDemoPlant decodes with QByteArray::fromBase64 and stores as company 1's
// LOGOTIPO bytes.
const char* const kLogo1 =
    "iVBORw0KGgoAAAANSUhEUgAAADAAAAAYCAIAAAAzn+"
    "mLAAAAK0lEQVR42u3OAQkAAAgDsOd4ZUtbQ3CwAMu0p0RISEhISEhISEhISOhXaAFKk1uukINGagAAAABJRU5ErkJggg="
    "=";
// Base64 text that buildDemoPlant decodes and stores as company 2's LOGOTIPO bytes, through the
// same path as kLogo1.
const char* const kLogo2 =
    "iVBORw0KGgoAAAANSUhEUgAAADAAAAAYCAIAAAAzn+"
    "mLAAAALElEQVR42u3OAQkAAAgDsOewktEsbQ3BwQIs1XNKhISEhISEhISEhISEfoUWXyw4PX7jN9YAAAAASUVORK5CYII"
    "=";

// The ZPL template of the box label at 203, 300 and 600 dpi (scaled positions):
// UTF-8 texts (^CI28), the weight with a decimal comma.
QString zplTemplate(int scale) {
    // Scales a 203-dpi coordinate by scale/2 with integer division. For example, 110 becomes 110
    // at scale 2, 110*3/2 = 165 at scale 3, and 330 at scale 6. Every position and font size in
    // the template goes through it.
    const auto p = [scale](int v) { return QString::number(v * scale / 2); };
    // The nine-argument arg() fills the nine lowest placeholders, %1 to %9, and leaves %10 for the
    // following arg(), which inserts the second-copy mark. %1 and %2 both get p(40), so the
    // company line sits at (40,40) in a 40-dot font at 203 dpi. %4 is the 30-dot body font and %9
    // is the barcode height. The <<NAME>> markers match the column names that kLabelSql selects.
    return QStringLiteral(
               "^XA^CI28\n"
               "^FO%1,%1^A0N,%2,%2^FD<<RAZAO_SOCIAL>>^FS\n"
               "^FO%1,%3^A0N,%4,%4^FD<<CODIGO_PRODUTO>> - <<DESCRICAO>>^FS\n"
               "^FO%1,%5^A0N,%4,%4^FDPeso líquido: <<PESO>> kg  Peças: <<QUANTIDADE>>^FS\n"
               "^FO%1,%6^A0N,%4,%4^FDProdução: <<DATA_PRODUCAO>>  Validade: <<DATA_VALIDADE>>^FS\n"
               "^FO%1,%7^A0N,%4,%4^FDSIF <<SIF>>^FS\n"
               "%10"
               "^FO%1,%8^BCN,%9,Y,N,N^FD<<NUMERO_CAIXA>>^FS\n"
               "^XZ\n")
        .arg(p(40), p(40), p(110), p(30), p(160), p(210), p(260), p(320), p(100))
        .arg(demo_labels::secondCopyMark(scale, 560, 250));
}

// One row per box entry: the entry joins its product, then its line, and through the line the
// company. PESO is printed with three decimals and a decimal comma, so 21.5 gives "21.500" and
// then "21,500". SEGUNDA_VIA is '2ª VIA' only when the flag is 1; a null flag counts as 0 through
// NVL, and any other value yields null. Layouts 1, 2 and 4 all use this statement.
const char* const kLabelSql =
    "SELECT E.RAZAO_SOCIAL, E.SIF, P.CODIGO_PRODUTO, P.DESCRICAO, L.NUMERO_CAIXA,\n"
    "       REPLACE(TO_CHAR(L.PESO, 'FM999990.000'), '.', ',') PESO, L.QUANTIDADE,\n"
    "       TO_CHAR(L.DATA_PRODUCAO, 'DD/MM/YYYY') DATA_PRODUCAO,\n"
    "       TO_CHAR(L.DATA_VALIDADE, 'DD/MM/YYYY') DATA_VALIDADE,\n"
    "       CASE WHEN NVL(L.SEGUNDA_VIA, 0) = 1 THEN '2ª VIA' END SEGUNDA_VIA\n"
    "  FROM ZENIR_PCP.LOTE_ENTRADA L\n"
    "  JOIN ZENIR_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO\n"
    "  JOIN ZENIR_PCP.LINHA_PRODUCAO LP ON LP.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO\n"
    "  JOIN ZENIR_FIS.EMPRESA E ON E.CODIGO_EMPRESA = LP.CODIGO_EMPRESA\n"
    " WHERE L.ID_LOTE_ENTRADA = :ID_LOTE_ENTRADA";

// Selects the rejected-box event for the error layout (layout 3). The :NUMERO_CAIXA parameter is
// matched against the event id, not a box number.
const char* const kErrorLabelSql =
    "SELECT PA.ID_PRODUCAO_AUTOMATICA, PA.MENSAGEM_ERRO, PA.STRING_PLC,\n"
    "       TO_CHAR(PA.DATA_CRIACAO, 'DD/MM/YYYY HH24:MI:SS') DATA_CRIACAO\n"
    "  FROM ZENIR_PCP.PRODUCAO_AUTOMATICA PA\n"
    " WHERE PA.ID_PRODUCAO_AUTOMATICA = :NUMERO_CAIXA";

// Unlike the case label, this template is not scaled. buildDemoPlant stores the same text for all
// three resolutions. The ^FB block wraps MENSAGEM_ERRO at 740 dots wide over at most 4 lines.
const char* const kErrorTemplate =
    "^XA^CI28\n^FO30,30^A0N,30,30^FDCAIXA REJEITADA - EVENTO <<ID_PRODUCAO_AUTOMATICA>>^FS\n"
    "^FO30,80^FB740,4,0,L^A0N,26,26^FD<<MENSAGEM_ERRO>>^FS\n^FO30,220^A0N,24,24^FD<<DATA_CRIACAO>>^"
    "FS\n^XZ\n";

// Demo labels: a GS1-128 case label, as meat plants print on boxes, and the
// station's printer port. ---------------------------------------------------

// Layout 10 is the case label; the products that printed layout 1 print it.
// The products' barcodes become valid GTIN-13s. The demo station's printer
// port is a file in the user's data folder, rewritten by every label.
void addDemoLabels(Writer& w) {
    // Adds layout 10, which uses the case-label statement and the GS1 template rendered at scales
    // 2, 3 and 6.
    w.exec(
        QStringLiteral(
            "INSERT INTO ZENIR_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, TIPO, ID_IDIOMA, SQL,"
            " ATIVO, NOVO_LAYOUT, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI, LAYOUT_ETIQUETA_600DPI)"
            " VALUES (:id, 'ETIQUETA CAIXA GS1-128', 'E', 1, :sql, 1, 1, :z203, :z300, :z600)"),
        {{"id", integer(kDemoCaseLabelLayout)},
         {"sql", txt(demo_labels::kCaseLabelSql)},
         {"z203", Value::text(demo_labels::gs1CaseLabel(2))},
         {"z300", Value::text(demo_labels::gs1CaseLabel(3))},
         {"z600", Value::text(demo_labels::gs1CaseLabel(6))}});
    // Moves every material still on layout 1 to layout 10. This only has an effect because
    // buildDemoPlant calls it after the materials are inserted. Product 3 stays on layout 2.
    w.exec(QStringLiteral("UPDATE ZENIR_MAT.MATERIAL SET ID_LAYOUT_EXP = :novo"
                          " WHERE ID_LAYOUT_EXP = 1"),
           {{"novo", integer(kDemoCaseLabelLayout)}});
    // Replaces the "GENERIC" printer written earlier for the demo station with the demoLabelPort
    // file path. Station LINHA05 keeps LPT1.
    w.exec(QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :porta"
                          " WHERE ESTACAO = :estacao"),
           {{"porta", Value::text(demoLabelPort())}, {"estacao", txt(kDemoStation)}});
}

}  // namespace

// Throws on the first failing statement. commit is the last step, so no partial run is committed.
void buildDemoPlant(db::Session& session, const QDateTime& now) {
    // Every insert below runs inside this transaction, which commits only at the end of the
    // function.
    db::Transaction transaction(session);
    // One Writer performs every statement. addDemoDay and addDemoLabels receive the same Writer,
    // so they join this transaction.
    Writer w(session);
    // The production day begins at 05:00.
    const QDate day = now.time() < QTime(5, 0) ? now.date().addDays(-1) : now.date();
    // Midnight at the start of the production day's calendar date. The sales order's issue date
    // uses it, and addDemoDay receives it. At 03:30 the production day is the previous calendar
    // date, so dayStart is that date's midnight.
    const QDateTime dayStart(day, QTime(0, 0));
    // The session's database user. Each company and each line is granted to this user below.
    const Value user = w.one(QStringLiteral("SELECT USER FROM DUAL"));

    // Plant-wide configuration and the operator's wording of common errors.
    w.exec(QStringLiteral(
               "INSERT INTO ZENIR.CONFIG_ZENIR (ID_CONFIG, NOME_PLANTA, UTILIZA_RENDIMENTO,"
               " UTILIZA_CONTROLE_PARADAS, DIAS_HISTORICO_PRODUCAO) VALUES (1, :nome, 0, 0, 90)"),
           {{"nome", txt("Planta de demonstração")}});
    // Database error fragments paired with the message the operator sees. Each message appears
    // twice, once for each of two phrasings of the same failure.
    const std::pair<const char*, const char*> wordings[] = {
        {"UNIQUE constraint failed", "Registro já cadastrado. Verifique os dados informados."},
        {"duplicate key value", "Registro já cadastrado. Verifique os dados informados."},
        {"NOT NULL constraint failed", "Campo obrigatório não informado."},
        {"violates not-null constraint", "Campo obrigatório não informado."},
        {"FOREIGN KEY constraint failed", "Registro em uso por outro cadastro."},
        {"violates foreign key constraint", "Registro em uso por outro cadastro."},
        {"database is locked", "Banco de dados ocupado. Tente novamente em instantes."},
        {"deadlock detected", "Banco de dados ocupado. Tente novamente em instantes."},
        {"connection to the database server was lost",
         "Conexão com o servidor de banco de dados perdida."},
    };
    // The ids run from 1 to 9 in array order, because the pre-increment starts at 1.
    int wordingId = 0;
    for (const auto& [fragment, text] : wordings)
        w.exec(QStringLiteral("INSERT INTO ZENIR.ERRO_MENSAGEM (ID_ERRO_MENSAGEM, TRECHO, MENSAGEM)"
                              " VALUES (:id, :trecho, :mensagem)"),
               {{"id", integer(++wordingId)}, {"trecho", txt(fragment)}, {"mensagem", txt(text)}});

    // Companies, their logos and who may use them.
    const struct {
        // Company code. The code also derives the CNPJ choice, the stock code (code*10) and the
        // per-company flags below.
        int code;
        const char* name;
        const char* fantasy;
        // Stored as EMPRESA.SIF, which kLabelSql prints on the label.
        int sif;
        // Base64 text; the loop stores its decoded bytes.
        const char* logo;
    } companies[] = {{1, "FRIGORÍFICO MODELO LTDA", "MODELO", 1234, kLogo1},
                     {2, "FRIGORÍFICO FILIAL DO SUL S/A", "FILIAL SUL", 4321, kLogo2}};
    // Each company gets its row, its user grant, its stock, its materials parameters, its
    // box-number format and its PEC parameters, in that order.
    for (const auto& c : companies) {
        // The CNPJ is chosen by code: company 1 gets the first literal and every other code gets
        // the second.
        w.exec(
            QStringLiteral(
                "INSERT INTO ZENIR_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, NOME_FANTASIA, CNPJ,"
                " SIF, LOGOTIPO) VALUES (:codigo, :razao, :fantasia, :cnpj, :sif, :logo)"),
            {{"codigo", integer(c.code)},
             {"razao", txt(c.name)},
             {"fantasia", txt(c.fantasy)},
             {"cnpj", txt(c.code == 1 ? "12.345.678/0001-90" : "98.765.432/0001-10")},
             {"sif", integer(c.sif)},
             {"logo", Value::bytes(QByteArray::fromBase64(c.logo))}});
        w.exec(QStringLiteral(
                   "INSERT INTO ZENIR.USUARIO_EMPRESA (USUARIO, CODIGO_EMPRESA) VALUES (:u, :c)"),
               {{"u", user}, {"c", integer(c.code)}});
        // The stock code is company code * 10, giving 10 and 20. The product insert and the line
        // insert derive the same numbers to refer to it.
        w.exec(QStringLiteral("INSERT INTO ZENIR_MAT.ALMOXARIFADO (CODIGO_ALMOXARIFADO, "
                              "CODIGO_EMPRESA, DESCRICAO)"
                              " VALUES (:a, :c, :d)"),
               {{"a", integer(c.code * 10)},
                {"c", integer(c.code)},
                {"d", txt("ESTOQUE DE PRODUÇÃO")}});
        w.exec(
            QStringLiteral(
                "INSERT INTO ZENIR_MAT.PARAMETRO_MATERIAIS (CODIGO_EMPRESA, DIAS_FUTUROS_ESTOQUE)"
                " VALUES (:c, 5)"),
            {{"c", integer(c.code)}});
        // Company 1 has a null box-number format and prints the company (flag 1). Company 2 gets
        // the ten-zero format and prints no company.
        w.exec(QStringLiteral("INSERT INTO ZENIR_PCP.PARAMETRO_NUMERO_ETIQUETA (CODIGO_EMPRESA,"
                              " FORMATO_NUMERO_CAIXA, IMPRIME_EMPRESA) VALUES (:c, :f, :i)"),
               {{"c", integer(c.code)},
                {"f", c.code == 1 ? Value() : txt("0000000000")},
                {"i", integer(c.code == 1)}});
        // HABILITADO_UE is 1 only for company 1, the company that owns the EU export order.
        w.exec(QStringLiteral("INSERT INTO ZENIR_PEC.PARAMETROS (CODIGO_EMPRESA, HABILITADO_UE) "
                              "VALUES (:c, :ue)"),
               {{"c", integer(c.code)}, {"ue", integer(c.code == 1)}});
    }
    // Movement types 100, 101 and 102. The company PARAMETROS rows below use these codes for
    // production, reprocessing and reclassification; MIUDOS and DESOSSA also use 100.
    const std::tuple<int, const char*, const char*> movements[] = {
        {100, "PRODUÇÃO", "PRO"}, {101, "REPROCESSAMENTO", "REP"}, {102, "RECLASSIFICAÇÃO", "RCL"}};
    for (const auto& [code, name, species] : movements)
        w.exec(QStringLiteral(
                   "INSERT INTO ZENIR_MAT.TIPO_MOVIMENTACAO (CODIGO_TIPO_MOVIMENTACAO, DESCRICAO,"
                   " CODIGO_ESPECIE) VALUES (:c, :d, :e)"),
               {{"c", integer(code)}, {"d", txt(name)}, {"e", txt(species)}});

    // Layouts: a ZPL template at three resolutions, a record layout, a pre-label-error layout.
    w.exec(QStringLiteral(
               "INSERT INTO ZENIR_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, TIPO, ID_IDIOMA, SQL, "
               "ATIVO,"
               " NOVO_LAYOUT, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI, LAYOUT_ETIQUETA_600DPI)"
               " VALUES (1, 'ETIQUETA CAIXA ZPL', 'E', 1, :sql, 1, 1, :z203, :z300, :z600)"),
           {{"sql", txt(kLabelSql)},
            {"z203", Value::text(zplTemplate(2))},
            {"z300", Value::text(zplTemplate(3))},
            {"z600", Value::text(zplTemplate(6))}});
    // Layout 2 writes the label as records to a TXT file with prefix ETQ. NOVO_LAYOUT is 0 and it
    // has no ZPL text. Its records and fields are inserted below.
    w.exec(
        QStringLiteral(
            "INSERT INTO ZENIR_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, PREFIXO, EXTENSAO, TIPO,"
            " ID_IDIOMA, SQL, ATIVO, NOVO_LAYOUT) VALUES (2, 'ETIQUETA CAIXA REGISTROS', 'ETQ',"
            " 'TXT', 'E', 1, :sql, 1, 0)"),
        {{"sql", txt(kLabelSql)}});
    // Layout 3 is the pre-label error layout. Each line's ID_LAYOUT_PRE_ETQ_ERRO refers to it, and
    // it prints only on lines whose IMPRIME_ETIQUETA_ERRO is 1.
    w.exec(QStringLiteral(
               "INSERT INTO ZENIR_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, TIPO, ID_IDIOMA, SQL, "
               "ATIVO,"
               " NOVO_LAYOUT, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI, LAYOUT_ETIQUETA_600DPI)"
               " VALUES (3, 'ERRO PRE-ETIQUETA', 'E', 1, :sql, 1, 1, :z, :z, :z)"),
           {{"sql", txt(kErrorLabelSql)}, {"z", txt(kErrorTemplate)}});
    // Layout 4 is inactive (ATIVO 0), has no language and no ZPL text. No material or line refers
    // to it.
    w.exec(QStringLiteral("INSERT INTO ZENIR_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, TIPO, SQL, "
                          "ATIVO, NOVO_LAYOUT)"
                          " VALUES (4, 'ETIQUETA ANTIGA (INATIVA)', 'E', :sql, 0, 0)"),
           {{"sql", txt(kLabelSql)}});
    // Record layout: line 1 the company (constant and value), line 2 product, line 3 weight and
    // box.
    const struct {
        // The record id doubles as its order, so rows 1, 2 and 3 print in id order. FIXO is set
        // only on record 2.
        int record, order, fixed;
        std::vector<std::tuple<const char*, const char*, const char*, int, int>>
            fields;  // tipo, conteudo, formato, tamanho, elimina
    } records[] = {
        {1, 1, 0, {{"C", "EMPRESA: ", nullptr, 0, 0}, {"V", "RAZAO_SOCIAL", nullptr, 40, 1}}},
        {2, 2, 1, {{"V", "CODIGO_PRODUTO", nullptr, 8, 0}, {"V", "DESCRICAO", nullptr, 40, 0}}},
        {3,
         3,
         0,
         {{"V", "PESO", nullptr, 10, 1},
          {"C", " KG  CAIXA ", nullptr, 0, 0},
          {"V", "NUMERO_CAIXA", nullptr, 12, 1}}},
    };
    // The field ids are numbered across all records, from 1 to 7, while each field's ORDEM
    // restarts at 1 within its record.
    int fieldId = 0;
    for (const auto& r : records) {
        // Every record is attached to layout 2.
        w.exec(
            QStringLiteral("INSERT INTO ZENIR_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, "
                           "ID_LAYOUT_EXP, ORDEM,"
                           " FIXO) VALUES (:id, 2, :ordem, :fixo)"),
            {{"id", integer(r.record)}, {"ordem", integer(r.order)}, {"fixo", integer(r.fixed)}});
        int order = 0;
        // A zero size or a null format is stored as null; the constant fields ("C") have no size.
        // NOME repeats CONTEUDO. For a "V" field, CONTEUDO names a column of kLabelSql, such as
        // PESO.
        for (const auto& [tipo, conteudo, formato, tamanho, elimina] : r.fields)
            w.exec(QStringLiteral(
                       "INSERT INTO ZENIR_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, "
                       "ID_LAYOUT_EXP_REGISTRO,"
                       " ORDEM, TIPO, FORMATO, TAMANHO, CONTEUDO, NOME, ELIMINA_ESPACO_VAZIO)"
                       " VALUES (:id, :reg, :ordem, :tipo, :formato, :tamanho, :conteudo, :nome, "
                       ":elimina)"),
                   {{"id", integer(++fieldId)},
                    {"reg", integer(r.record)},
                    {"ordem", integer(++order)},
                    {"tipo", txt(tipo)},
                    {"formato", formato ? txt(formato) : Value()},
                    {"tamanho", tamanho ? integer(tamanho) : Value()},
                    {"conteudo", txt(conteudo)},
                    {"nome", txt(conteudo)},
                    {"elimina", integer(elimina)}});
    }

    // Packaging, materials and products (descriptions in the three languages).
    w.exec(
        QStringLiteral("INSERT INTO ZENIR_VEN.EMBALAGEM (ID_EMBALAGEM, DESCRICAO, PESO_EMBALAGEM,"
                       " UTILIZA_EMBALAGEM_PLASTICA, PESO_EMBALAGEM_PLASTICA, QUANTIDADE_POR_CAIXA)"
                       " VALUES (1, 'CAIXA PAPELÃO 20 KG', 0.85, 0, 0, 1)"));
    // Packaging 2 is the plastic box with a bag. It is the only packaging with a plastic weight
    // (0.05), used by products 3 and 4.
    w.exec(
        QStringLiteral("INSERT INTO ZENIR_VEN.EMBALAGEM (ID_EMBALAGEM, DESCRICAO, PESO_EMBALAGEM,"
                       " UTILIZA_EMBALAGEM_PLASTICA, PESO_EMBALAGEM_PLASTICA, QUANTIDADE_POR_CAIXA)"
                       " VALUES (2, 'CAIXA PLÁSTICA COM SACO', 1.2, 1, 0.05, 1)"));
    // Row data for one product, spread by the loop over MATERIAL, PRODUTO and three PRODUTO_PCP
    // rows.
    struct Product {
        // Used as the product sequence, as its material code and as CODIGO_MATERIAL.
        int seq;
        // The six-digit product code. A leading '2' puts the material in stock 20, and demoGtin13
        // builds the barcode from it.
        const char* code;
        // The Portuguese description. It is used for MATERIAL, PRODUTO and language 1.
        const char* pt;
        const char* es;
        const char* en;
        int packaging;
        // When true, the product gets TIPO_PESO_PADRAO 'V' and a standard-weight variation of 0.3
        // below and 0.5 above. Otherwise all three are null.
        bool standard;  // standard (fixed) weight product
        // A zero net, minimum or maximum weight is stored as null. Only products 2 (15) and 6 (20)
        // carry a net weight, and product 2 has no weight range.
        double net, gross, minWeight, maxWeight;
        int minPieces, maxPieces;
        // A non-null classification sets TIPO_CLASSIFICACAO and UTILIZA_GANCHEIRA 1. Only product
        // 3, "CCO", has one.
        const char* classification;
        // Layout 1 or 2. addDemoLabels later moves the layout-1 materials to layout 10.
        int layout;
    };
    // Product 5 (200101) is the only one whose code starts with '2', so its material lands in
    // company 2's stock 20.
    const Product products[] = {
        {1, "100101", "CONTRAFILÉ BOVINO RESFRIADO", "BIFE ANCHO VACUNO ENFRIADO",
         "CHILLED BEEF STRIPLOIN", 1, false, 0, 22, 12, 28, 2, 8, nullptr, 1},
        {2, "100102", "PICANHA BOVINA 15 KG PADRÃO", "TAPA DE CUADRIL 15 KG", "BEEF RUMP CAP 15 KG",
         1, true, 15, 16, 0, 0, 4, 12, nullptr, 1},
        {3, "100103", "CARCAÇA BOVINA NA CARRETILHA", "CANAL VACUNA EN CARRO",
         "BEEF CARCASS ON TROLLEY", 2, false, 0, 120, 60, 200, 1, 1, "CCO", 2},
        {4, "100104", "FÍGADO BOVINO CONGELADO", "HÍGADO VACUNO CONGELADO", "FROZEN BEEF LIVER", 2,
         false, 0, 20, 8, 30, 1, 10, nullptr, 1},
        {5, "200101", "ALCATRA BOVINA RESFRIADA", "CUADRIL VACUNO ENFRIADO",
         "CHILLED BEEF TOP SIRLOIN", 1, false, 0, 21, 10, 30, 2, 8, nullptr, 1},
        // Produced only for the export order: its boxes go into separation lots.
        {6, "100105", "CONTRAFILÉ BOVINO EXPORTAÇÃO UE", "BIFE ANCHO VACUNO EXPORTACIÓN UE",
         "BEEF STRIPLOIN EU EXPORT", 1, false, 20, 21, 12, 28, 2, 8, nullptr, 1},
    };
    for (const Product& p : products) {
        w.exec(
            QStringLiteral(
                "INSERT INTO ZENIR_MAT.MATERIAL (CODIGO_MATERIAL, DESCRICAO, CODIGO_ALMOXARIFADO,"
                " ID_LAYOUT_EXP) VALUES (:m, :d, :a, :l)"),
            {{"m", integer(p.seq)},
             {"d", txt(p.pt)},
             {"a", integer(p.code[0] == '2' ? 20 : 10)},
             {"l", integer(p.layout)}});
        // Shelf life is 365 days for product 4 and 90 days for every other product. TARA_PECA is
        // fixed at 0.02, and every product joins group 1.
        w.exec(QStringLiteral(
                   "INSERT INTO ZENIR_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
                   "CODIGO_BARRA,"
                   " CODIGO_MATERIAL, ID_EMBALAGEM, CODIGO_UNIDADE_MEDIDA, ORIGEM, ATIVO, "
                   "PERMITE_PESO_PADRAO,"
                   " TIPO_PESO_PADRAO, PESO_LIQUIDO, PESO_BRUTO, VARIACAO_PESO_PADRAO_MINIMO,"
                   " VARIACAO_PESO_PADRAO_MAXIMO, PESO_MINIMO, PESO_MAXIMO, QTD_MINIMA_PECAS, "
                   "QTD_MAXIMA_PECAS,"
                   " TARA_PRODUCAO, TARA_PECA, TIPO_CLASSIFICACAO, TARA_CARRETILHA, TARA_GANCHEIRA,"
                   " UTILIZA_GANCHEIRA, DIAS_VALIDADE, CALCULA_VALIDADE_SOBRE, ID_GRUPO)"
                   " VALUES (:seq, :codigo, :descricao, :barra, :seq, :embalagem, 'KG', 'P', 1, "
                   ":padrao, :tipo,"
                   " :liquido, :bruto, :varmin, :varmax, :pmin, :pmax, :qmin, :qmax, 0, 0.02, "
                   ":classe, 0, 0,"
                   " :gancheira, :dias, 'E', 1)"),
               {{"seq", integer(p.seq)},
                {"codigo", txt(p.code)},
                {"descricao", txt(p.pt)},
                {"barra", Value::text(demo_labels::demoGtin13(p.code))},
                {"embalagem", integer(p.packaging)},
                {"padrao", integer(p.standard)},
                {"tipo", p.standard ? txt("V") : Value()},
                {"liquido", p.net ? num(p.net) : Value()},
                {"bruto", num(p.gross)},
                {"varmin", p.standard ? num(0.3) : Value()},
                {"varmax", p.standard ? num(0.5) : Value()},
                {"pmin", p.minWeight ? num(p.minWeight) : Value()},
                {"pmax", p.maxWeight ? num(p.maxWeight) : Value()},
                {"qmin", integer(p.minPieces)},
                {"qmax", integer(p.maxPieces)},
                {"classe", p.classification ? txt(p.classification) : Value()},
                {"gancheira", integer(p.classification ? 1 : 0)},
                {"dias", integer(p.seq == 4 ? 365 : 90)}});
        // Languages 1, 2 and 3 follow the order pt, es, en.
        int language = 0;
        for (const char* d : {p.pt, p.es, p.en})
            w.exec(
                QStringLiteral(
                    "INSERT INTO ZENIR_VEN.PRODUTO_PCP (SEQUENCIAL_PRODUTO, ID_IDIOMA, DESCRICAO)"
                    " VALUES (:seq, :idioma, :d)"),
                {{"seq", integer(p.seq)}, {"idioma", integer(++language)}, {"d", txt(d)}});
    }
    // The family and group that each product's ID_GRUPO 1 names.
    w.exec(QStringLiteral(
        "INSERT INTO ZENIR_PCP.FAMILIA (ID_FAMILIA, DESCRICAO) VALUES (1, 'CORTES BOVINOS')"));
    w.exec(QStringLiteral(
        "INSERT INTO ZENIR_PCP.GRUPO (ID_GRUPO, ID_FAMILIA, DESCRICAO) VALUES (1, 1, 'TRASEIRO')"));

    // Company production parameters; the production day begins at 05:00.
    w.exec(QStringLiteral(
        "INSERT INTO ZENIR_PCP.PARAMETRO_LOTE (ID_PARAMETRO_LOTE, CODIGO_EMPRESA, NUMERO_LOTE,"
        " OPERACAO_LOTE, DESCRICAO) VALUES (1, 1, 1, 'PR', 'LOTE DE PRODUÇÃO')"));
    // Both companies share movement types 100 to 102 and the same trolley and hook tares. The day
    // starts at 05:00 on the production day computed above. Only company 1 gets table 1000;
    // company 2 stores null.
    for (int company : {1, 2})
        w.exec(QStringLiteral(
                   "INSERT INTO ZENIR_PCP.PARAMETROS (CODIGO_EMPRESA, PRODUCAO, REPROCESSAMENTO,"
                   " RECLASSIFICACAO, MIUDOS, DESOSSA, HORA_INICIO_DIA, TARA_CARRETILHA, "
                   "TARA_GANCHEIRA,"
                   " ID_TABELA_PCP, UTILIZA_CONTROLE_PRODUCAO, INFORMAR_LAYOUT_REPROCESSO)"
                   " VALUES (:c, 100, 101, 102, 100, 100, :hora, 2.5, 1.2, :padrao, 0, 0)"),
               {{"c", integer(company)},
                {"hora", Value::dateTime(QDateTime(day, QTime(5, 0)))},
                {"padrao", company == 1 ? integer(1000) : Value()}});

    // Slaughter destinations: the home market, and an export market with separation lots and
    // sampling.
    w.exec(QStringLiteral(
        "INSERT INTO ZENIR_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, DESCRICAO, MERCADO_INTERNO,"
        " TIPO_DESTINO, MODELO_RASTREABILIDADE) VALUES (1, 'MERCADO INTERNO', 1, 'D', 'N')"));
    // Destination 2, the EU, uses separation lots of at most 500 kg. It takes the first, last and
    // random samples, 3 boxes per lot.
    w.exec(QStringLiteral(
        "INSERT INTO ZENIR_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, DESCRICAO, MERCADO_INTERNO, "
        "TIPO_DESTINO,"
        " MODELO_RASTREABILIDADE, UTILIZA_CONTROLE_PECA, UTILIZA_SEPARACAO_LOTE, "
        "QTDE_MAXIMA_KG_LOTE,"
        " TEMPO_PARADA_LOTE, COLETA_PRIMEIRA_CAIXA_LOTE, COLETA_ULTIMA_CAIXA_LOTE, "
        "COLETA_ALEATORIA_CAIXA_LOTE,"
        " QTDE_CAIXA_COLETA_LOTE, UTILIZA_COLETA_LOTE, CONTROLE_LOTE_POR_OP)"
        " VALUES (2, 'UNIÃO EUROPEIA', 0, 'E', 'S', 0, 1, 500, 0.0417, 1, 1, 1, 3, 1, 0)"));
    // Sales order 1 for company 1, customer 501, is bound to the EU destination and issued at
    // dayStart.
    w.exec(QStringLiteral(
               "INSERT INTO ZENIR_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, CODIGO_CLIENTE,"
               " ID_DESTINO_ABATE, DATA_EMISSAO) VALUES (1, 1, 501, 2, :d)"),
           {{"d", Value::dateTime(dayStart)}});

    // Lines: one per conveyor supplier, plus a reader-and-IP-scale line; and one of company 2.
    const struct {
        // The line id is also what kLabelSql joins on, and company picks the line's production
        // stock (company*10).
        int id, company;
        const char* name;
        const char* supplier;
        const char* host;
        int port;
        // Stored as CODIGO_FABRICA.
        int factory;
    } lines[] = {{1, 1, "LINHA 01 - LEITOR E BALANÇA SERIAL", nullptr, nullptr, 0, 7},
                 {2, 1, "LINHA 02 - APLIPACK", "Aplipack", "127.0.0.1", 9101, 7},
                 {3, 1, "LINHA 03 - TORFRESMA", "Torfresma", "127.0.0.1", 9102, 7},
                 {4, 1, "LINHA 04 - ASUAN (PLC)", "Asuan", nullptr, 0, 7},
                 {5, 1, "LINHA 05 - LEITOR E BALANÇA IP", nullptr, nullptr, 0, 8},
                 {6, 2, "LINHA 01 - FILIAL SUL", nullptr, nullptr, 0, 3}};
    for (const auto& l : lines) {
        w.exec(QStringLiteral(
                   "INSERT INTO ZENIR_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, "
                   "DESCRICAO, ATIVA,"
                   " UTILIZA_ESTEIRA_AUTOMATIZADA, FORNECEDOR_ESTEIRA_AUTOMAT, HOST_AUTOMATIZACAO,"
                   " PORT_AUTOMATIZACAO, TIMEOUT_PESAGEM, CODIGO_ALMOXARIFADO_PRODUCAO, "
                   "CODIGO_FABRICA,"
                   " TIPO_PROCESSO, ORIGEM, ID_LAYOUT_PRE_ETQ_ERRO, IMPRIME_ETIQUETA_ERRO,"
                   " DESATIVAR_CONTROLE_PC_PRODUZ, PERMITE_SELECIONAR_OP)"
                   " VALUES (:id, :c, :d, 1, 1, :f, :h, :p, 3000, :a, :fab, 'D', 'P', 3, :erro, 0, "
                   "0)"),
               {{"id", integer(l.id)},
                {"c", integer(l.company)},
                {"d", txt(l.name)},
                {"f", l.supplier ? txt(l.supplier) : Value()},
                {"h", l.host ? txt(l.host) : Value()},
                {"p", l.port ? integer(l.port) : Value()},
                {"a", integer(l.company * 10)},
                {"fab", integer(l.factory)},
                {"erro", integer(l.id == 1 || l.id == 5)}});
        w.exec(QStringLiteral(
                   "INSERT INTO ZENIR_PCP.USUARIO_LINHA_PRODUCAO (USUARIO, ID_LINHA_PRODUCAO)"
                   " VALUES (:u, :l)"),
               {{"u", user}, {"l", integer(l.id)}});
    }
    // The reasons an operator picks from when a box's label is printed again.
    const char* const secondCopyMotives[] = {"ETIQUETA DANIFICADA", "ETIQUETA ILEGÍVEL",
                                             "CAIXA REEMBALADA", "ETIQUETA NÃO IMPRESSA"};
    // The bound of 4 is the length of secondCopyMotives, so the ids run from 1 to 4.
    for (int i = 0; i < 4; ++i)
        w.exec(QStringLiteral("INSERT INTO ZENIR_PCP.MOTIVO_SEGUNDA_VIA (ID_MOTIVO_SEGUNDA_VIA,"
                              " DESCRICAO, ATIVO) VALUES (:id, :descricao, 1)"),
               {{"id", integer(i + 1)}, {"descricao", txt(secondCopyMotives[i])}});
    w.exec(
        QStringLiteral("INSERT INTO ZENIR_PCP.PROCESSO (ID_PROCESSO, DESCRICAO_PROCESSO, ATIVO)"
                       " VALUES (1, 'EMBALAGEM SECUNDÁRIA', 1)"));
    w.exec(QStringLiteral(
        "INSERT INTO ZENIR_PCP.LINHA_PRODUCAO_PROCESSO (ID_LINHA_PRODUCAO_PROCESSO,"
        " ID_LINHA_PRODUCAO, ID_PROCESSO, SEQUENCIA, PESAGEM_ENTRADA, PESAGEM_SAIDA, AGRUPAR,"
        " IMPRIMIR_ETIQUETA, CODIGO_ALMOXARIFADO) VALUES (1, 1, 1, 1, 'A', 'M', 'N', 1, 10)"));

    // Station LINHA01: serial reader and scale (default item), an IP scale item,
    // label printer, Zebra resolution and PLC tag names; station LINHA05 on an IP scale.
    w.exec(QStringLiteral(
        "INSERT INTO ZENIR_PCP.BALANCA (ID_BALANCA, NOME_MODELO_BALANCA, ROTINA, FORMA_ENVIO_PESO,"
        " POSICAO_INICIO_SEQ_PESAGEM, TAMANHO_SEQ_PESAGEM) VALUES (1, 'TOLEDO 9091', 'G', 0, 0, "
        "0)"));
    // Scale model 2 has a null routine. Items 2 and 3 below use it.
    w.exec(
        QStringLiteral("INSERT INTO ZENIR_PCP.BALANCA (ID_BALANCA, NOME_MODELO_BALANCA, ROTINA)"
                       " VALUES (2, 'BALANÇA IP GENÉRICA', NULL)"));
    // One peripheral-parameter row per station. Both rows get the same serial scale and reader
    // settings and the same PLC tags; they differ only in station name and printer.
    const struct {
        int id;
        const char* station;
        // Station 1's "GENERIC" printer is later overwritten by addDemoLabels with the demo label
        // file.
        const char* printer;
    } stations[] = {{1, kDemoStation, "GENERIC"}, {2, "LINHA05", "LPT1"}};
    // The reader's end string, a carriage return, is passed as a bound parameter rather than
    // written into the SQL text.
    for (const auto& s : stations)
        w.exec(
            QStringLiteral(
                "INSERT INTO ZENIR_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA, CODIGO_EMPRESA, "
                "ESTACAO, BALANCA,"
                " ARMAZENA_BUFFER, BITS_DADOS, BITS_PARADA, BITS_SEGUNDOS, CARACTER_ESTAB, "
                "CARACTER_ZERADA,"
                " CONTROLE_FLUXO, FIM_STRING, INICIO_STRING, NUMERO_DECIMAIS, PARIDADE, PORTA, "
                "POSICOES_ESTAB,"
                " POSICOES_PESO, QUANTIDADE_VERIFICACAO_PESO, SLEEP, TAMANHO_STRING,"
                " UTILIZA_ESTABILIZACAO_BALANCA, UTILIZA_ESTABILIZACAO_BALANCAO, PORTA_LEITOR, "
                "TIPO_LEITOR,"
                " STRING_INICIO_LEITOR, STRING_FIM_LEITOR, BITS_SEGUNDOS_LEITOR, BITS_DADOS_LEITOR,"
                " BITS_PARADA_LEITOR, PARIDADE_LEITOR, CONTROLE_FLUXO_LEITOR, "
                "ENVIAR_FEEDBACK_LEITOR_SERIAL,"
                " USA_SPOOL_IMPRESSAO_ETIQUETA, TERMINAL_SEM_PORTA_SERIAL, PORTA_IMPRESSORA_1,"
                " PORTA_IMPRESSORA_2, RESOLUCAO_IMPRESSORA_ZEBRA, PLC_COMUNICACAO, PLC_TAG_SERVER,"
                " PLC_TAG_IDENTIFICADOR, PLC_TAG_READ_ITEM1, PLC_TAG_WRITE_ITEM1)"
                " VALUES (:id, 1, :estacao, 'TOLEDO 9091', 0, 8, 1, 9600, ' ', 'M', 'NENHUM', 13, "
                "2, 3,"
                " 'NENHUM', 'COM3', 2, 4, 3, 50, 6, 1, 1, 'COM1', 'SERIAL', NULL, :fim, 9600, 8, "
                "1, 'NENHUM',"
                " 'NENHUM', 0, 0, 0, :impressora, NULL, '1', 'OPC', 'opc.tcp://localhost:4840',"
                " 'Linha04.Balanca.DTR', 'Linha04.Balanca.Dados', 'Linha04.Balanca.DSR')"),
            {{"id", integer(s.id)},
             {"estacao", txt(s.station)},
             {"fim", Value::text(QStringLiteral("\r"))},
             {"impressora", txt(s.printer)}});
    const struct {
        // station is the PARAMETRO_BALANCA id (1 or 2), not a station name. model is the BALANCA
        // id.
        int id, station, model;
        const char* description;
        // Marks the station's default scale: item 1 for station 1 and item 3 for station 2.
        int standard;
        // A null port is stored as null and turns DETECTAR_PORTA_SERIAL off. Only the serial item
        // 1, on COM3, gets 1.
        const char* port;
        const char* communication;
        const char* ip;
        int ipPort;
    } items[] = {{1, 1, 1, "BALANÇA SERIAL DA LINHA 01", 1, "COM3", "S", nullptr, 0},
                 {2, 1, 2, "BALANÇA IP DE APOIO", 0, nullptr, "I", "192.168.0.50", 4001},
                 {3, 2, 2, "BALANÇA IP DA LINHA 05", 1, nullptr, "I", "192.168.0.51", 4001}};
    for (const auto& i : items)
        w.exec(QStringLiteral(
                   "INSERT INTO ZENIR_PCP.PARAMETRO_BALANCA_ITEM (ID_PARAMETRO_BALANCA_ITEM,"
                   " ID_PARAMETRO_BALANCA, ID_BALANCA, DESCRICAO_BALANCA, PADRAO, PORTA, "
                   "BITS_SEGUNDOS,"
                   " TAMANHO_BUFFER, COMANDO_LEITURA_BALANCA, PROTOCOLO_CAPTURA_PESO, COMUNICACAO,"
                   " DETECTAR_PORTA_SERIAL, IP, IP_PORTA)"
                   " VALUES (:id, :estacao, :modelo, :d, :padrao, :porta, NULL, 0, 0, 0, :com, "
                   ":detectar,"
                   " :ip, :ipporta)"),
               {{"id", integer(i.id)},
                {"estacao", integer(i.station)},
                {"modelo", integer(i.model)},
                {"d", txt(i.description)},
                {"padrao", integer(i.standard)},
                {"porta", i.port ? txt(i.port) : Value()},
                {"com", txt(i.communication)},
                {"detectar", integer(i.port ? 1 : 0)},
                {"ip", i.ip ? txt(i.ip) : Value()},
                {"ipporta", i.ipPort ? integer(i.ipPort) : Value()}});

    // Adds the current day's rows through the same Writer, using now, the production day and its
    // midnight.
    addDemoDay(w, now, day, dayStart);
    // Must run after the materials are inserted, because its update only touches materials already
    // on layout 1.
    addDemoLabels(w);
    // Makes the whole demo visible at once. Any throw before this line leaves nothing committed.
    transaction.commit();
}

// The printer port is a file path under the generic writable data location, and each label
// rewrites that file.
QString demoLabelPort() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/station/etiqueta-demo.zpl");
}

}  // namespace plant
