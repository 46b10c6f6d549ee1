// The label record kept with a pending box and read back for its later print:
// every value comes back as it was (nulls with their kind, dates to the
// millisecond, integers past a double's precision), and a record holding
// what a text cannot carry is refused rather than kept in part.
#include "labels/LabelRecordText.h"

#include <gtest/gtest.h>

using labels::TEtiqueta;

namespace {

TEtiqueta boxRecord() {
    TEtiqueta e;
    e.imprimeTesteira = true;
    e.qtdEtiquetas = 1;
    e.numeroCaixa = QStringLiteral("00000123007");
    e.idLoteEntrada = db::Value::real(4711);
    e.imprimeCodigoFabricaCodBar = true;
    e.codigoFabricaCodBar = QStringLiteral("7");
    e.dataProducao = QDateTime(QDate(2026, 3, 5), QTime(6, 7, 8, 9));
    e.dataImpressa = QDateTime(QDate(2026, 3, 5), QTime(0, 0));
    e.pesoLiquido = 19.875L;
    e.pesoBruto = 20.5L;
    e.tara = 0.625L;
    e.qtdPC = 4;
    e.idIdioma = db::Value::real(14);
    e.idLayoutImpressao = 12;
    e.portaImpressora = QStringLiteral("10.0.0.5:9100");
    e.codigoSif = QStringLiteral("1234");
    e.especieMovimento = QStringLiteral("PRD");
    e.tipoEmbalagem = db::Value::integer(1);
    e.idOrdemVenda = db::Value::null(db::ValueType::Float);
    e.idTabelaPcp = db::Value::integer(9007199254740993LL);  // not exact as a double
    e.dataAbate = db::Value::dateTime(QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    e.sexo = db::Value::text(QStringLiteral("F"));
    e.codigoProduto = QStringLiteral("100101");
    e.nomeTerminal = QStringLiteral("LINHA01");
    e.codigoEmpresa = db::Value::real(1);
    e.agruparProcesso = QStringLiteral("ção");
    return e;
}

TEST(LabelRecordText, EveryValueComesBackAsItWas) {
    const TEtiqueta e = boxRecord();
    const QByteArray text = labels::labelRecordText(e);
    const TEtiqueta back = labels::labelRecordFromText(text);
    EXPECT_EQ(labels::labelRecordText(back), text);  // nothing lost or changed
    EXPECT_EQ(back.numeroCaixa, e.numeroCaixa);
    EXPECT_EQ(back.dataProducao, e.dataProducao);
    EXPECT_FALSE(back.dataValidade.isValid());
    EXPECT_EQ(back.pesoLiquido, e.pesoLiquido);
    EXPECT_EQ(back.idTabelaPcp.type(), db::ValueType::Integer);
    EXPECT_EQ(back.idTabelaPcp.toInteger(), 9007199254740993LL);
    EXPECT_TRUE(back.idOrdemVenda.isNull());
    EXPECT_EQ(back.idOrdemVenda.nullKind(), db::ValueType::Float);
    EXPECT_EQ(back.dataAbate, e.dataAbate);
    EXPECT_EQ(back.sexo, e.sexo);
    EXPECT_EQ(back.agruparProcesso, e.agruparProcesso);
    EXPECT_TRUE(back.dataCongelamento.isNull());
}

TEST(LabelRecordText, WhatCannotBeKeptIsRefused) {
    TEtiqueta lots = boxRecord();
    lots.listaLoteAbate.push_back({db::Value::real(1), db::Value::real(2)});
    TEtiqueta internal = boxRecord();
    internal.etiquetasInternas.push_back(3);
    TEtiqueta extra = boxRecord();
    extra.parametrosAdicionais.push_back({QStringLiteral("X"), QStringLiteral("1")});
    for (const TEtiqueta* e : {&lots, &internal, &extra})
        EXPECT_THROW(labels::labelRecordText(*e), labels::LabelRecordTextError);
    for (const char* text : {"", "[1,2]", "{\"numeroCaixa\":", "{\"idLoteEntrada\":{\"k\":9}}"})
        EXPECT_THROW(labels::labelRecordFromText(text), labels::LabelRecordTextError) << text;
}

}  // namespace
