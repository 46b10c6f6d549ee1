#include "schema/DemoLabels.h"

namespace plant::demo_labels {

QString demoGtin13(const char* productCode) {
    const QString digits = QStringLiteral("7890%1").arg(QString::fromLatin1(productCode)) + "00";
    int sum = 0;
    for (int i = 0; i < digits.size(); ++i)
        sum += digits[i].digitValue() * (i % 2 == 0 ? 1 : 3);
    return digits + QString::number((10 - sum % 10) % 10);
}

QString secondCopyMark(int scale, int x, int y) {
    const auto p = [scale](int v) { return QString::number(v * scale / 2); };
    return QStringLiteral("^FO%1,%2^A0N,%3,%3^FD<<SEGUNDA_VIA>>^FS\n").arg(p(x), p(y), p(40));
}

// The case label at 203, 300 and 600 dpi. The barcodes are GS1-128 (ZPL's
// Code 128 in UCC/EAN mode D: the printer adds FNC1 and the separators), in
// two symbols as case labels print them, since all six element strings in one
// would be wider than the label: (01) GTIN, (3102) net weight in kg with two
// decimals, (11) production date and (17) expiry date; then (10) lot and (21)
// serial = box number. The texts are UTF-8 (^CI28), weights with a decimal
// comma as the operator reads them.
QString gs1CaseLabel(int scale) {
    const auto p = [scale](int v) { return QString::number(v * scale / 2); };
    return QStringLiteral(
               "^XA^CI28^PW%1\n"
               "^FO%2,%2^A0N,%3,%3^FD<<RAZAO_SOCIAL>>^FS\n"
               "^FO%2,%4^A0N,%5,%5^FDSIF <<SIF>>^FS\n"
               "%17"
               "^FO%2,%6^A0N,%7,%7^FD<<DESCRICAO>>^FS\n"
               "^FO%2,%8^A0N,%5,%5^FDProduto <<CODIGO_PRODUTO>>   GTIN <<GTIN>>^FS\n"
               "^FO%2,%9^A0N,%7,%7^FDPeso líquido <<PESO>> kg   Peças <<QUANTIDADE>>^FS\n"
               "^FO%2,%10^A0N,%5,%5^FDProdução <<DATA_PRODUCAO>>   Validade <<DATA_VALIDADE>>^FS\n"
               "^FO%2,%11^A0N,%5,%5^FDLote <<LOTE>>   Caixa <<NUMERO_CAIXA>>^FS\n"
               "^FO%2,%12^BY%13^BCN,%14,Y,N,N,D"
               "^FD(01)<<GTIN>>(3102)<<PESO_3102>>(11)<<PRODUCAO_AAMMDD>>(17)<<VALIDADE_AAMMDD>>^FS\n"
               "^FO%2,%15^BCN,%16,Y,N,N,D^FD(10)<<LOTE>>(21)<<NUMERO_CAIXA>>^FS\n"
               "^XZ\n")
        .arg(p(800), p(30), p(34), p(80), p(24), p(115), p(30))
        .arg(p(160), p(200), p(245), p(280), p(330), QString::number(scale), p(140), p(520), p(100))
        .arg(secondCopyMark(scale, 560, 72));
}

const char* const kCaseLabelSql =
    "SELECT E.RAZAO_SOCIAL, E.SIF, P.CODIGO_PRODUTO, P.DESCRICAO, L.NUMERO_CAIXA,\n"
    "       '0' || P.CODIGO_BARRA GTIN,\n"
    "       REPLACE(TO_CHAR(L.PESO, 'FM999990.000'), '.', ',') PESO, L.QUANTIDADE,\n"
    "       TO_CHAR(ROUND(L.PESO * 100), 'FM000000') PESO_3102,\n"
    "       TO_CHAR(L.DATA_PRODUCAO, 'DD/MM/YYYY') DATA_PRODUCAO,\n"
    "       TO_CHAR(L.DATA_VALIDADE, 'DD/MM/YYYY') DATA_VALIDADE,\n"
    "       TO_CHAR(L.DATA_PRODUCAO, 'YYMMDD') PRODUCAO_AAMMDD,\n"
    "       TO_CHAR(L.DATA_VALIDADE, 'YYMMDD') VALIDADE_AAMMDD,\n"
    "       TO_CHAR(L.DATA_PRODUCAO, 'YYMMDD') || TO_CHAR(L.ID_LINHA_PRODUCAO, 'FM00') LOTE,\n"
    "       CASE WHEN NVL(L.SEGUNDA_VIA, 0) = 1 THEN '2ª VIA' END SEGUNDA_VIA\n"
    "  FROM ZENIR_PCP.LOTE_ENTRADA L\n"
    "  JOIN ZENIR_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO\n"
    "  JOIN ZENIR_PCP.LINHA_PRODUCAO LP ON LP.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO\n"
    "  JOIN ZENIR_FIS.EMPRESA E ON E.CODIGO_EMPRESA = LP.CODIGO_EMPRESA\n"
    " WHERE L.ID_LOTE_ENTRADA = :ID_LOTE_ENTRADA";

}  // namespace plant::demo_labels
