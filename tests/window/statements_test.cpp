// The station window's statements on the demo plant of the backend under
// test: the line list with its "TODAS" row, the event selections (one line or
// every line, one day, newest first, in pages), the company and line queries
// and the error table.
#include "tests/schema/PlantFixture.h"
#include "window/StationStatements.h"
#include "capture/CaptureStatements.h"

#include <QDate>

#include <gtest/gtest.h>

#include <set>

using db::Value;
using testsupport::DemoPlantTest;

namespace {

QString sql(const char* name) {
    return StationStatements::text(QString::fromLatin1(name));
}

class StationStatementsTest : public DemoPlantTest {
protected:
    std::vector<std::vector<Value>> events(const QDate& day, int line, qint64 below = 1LL << 50,
                                           int pageSize = 100000) {
        return run(StationStatements::mainTablePage(),
                   {{"data_criacao", Value::dateTime(QDateTime(day, QTime(0, 0)))},
                    {"id_linha_producao", Value::integer(line)},
                    {"ultimo_id", Value::integer(below)},
                    {"primeiro_id", Value::integer(0)},
                    {"tamanho_pagina", Value::integer(pageSize)}});
    }
};

TEST_F(StationStatementsTest, LineListHasTheTodasRowAndTheOperatorsLinesByDescription) {
    const auto rows = run(sql("Q_Empresa"));
    ASSERT_EQ(rows.size(), 7u);  // TODAS and the six demo lines of the demo user
    QStringList descriptions;
    for (const auto& r : rows) descriptions << r[2].toText();
    QStringList sorted = descriptions;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(descriptions, sorted);
    const auto todas = std::find_if(rows.begin(), rows.end(),
                                    [](const auto& r) { return r[2].toText() == "TODAS"; });
    ASSERT_NE(todas, rows.end());
    EXPECT_EQ((*todas)[0].toInteger(), 0);
    EXPECT_EQ((*todas)[1].toInteger(), 1);
    EXPECT_EQ((*todas)[5].toInteger(), 1);   // UTILIZA_ESTEIRA_AUTOMATIZADA
    EXPECT_EQ((*todas)[20].toInteger(), 1);  // IMPRIME_ETIQUETA_ERRO
    EXPECT_EQ((*todas)[21].toInteger(), 7000);
    EXPECT_TRUE((*todas)[4].isNull());

    // A line of another user, an inactive line and a line without conveyor are not listed.
    run(QStringLiteral(
        "UPDATE ZENIR_PCP.LINHA_PRODUCAO SET ATIVA = 0 WHERE ID_LINHA_PRODUCAO = 5"));
    run(
        QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET UTILIZA_ESTEIRA_AUTOMATIZADA = 0 WHERE "
                       "ID_LINHA_PRODUCAO = 6"));
    run(QStringLiteral("DELETE FROM ZENIR_PCP.USUARIO_LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = 1"));
    EXPECT_EQ(run(sql("Q_Empresa")).size(), 4u);

    const auto aplipack = run(sql("Q_ValidaTodasLinhasAplipack"));
    ASSERT_EQ(aplipack.size(), 1u);
    EXPECT_EQ(aplipack[0][0].toInteger(), 2);
    EXPECT_EQ(aplipack[0][5].toInteger(), 9101);
    ASSERT_EQ(run(sql("Q_ValidaTodasLinhasTorfresma")).size(), 1u);
}

TEST_F(StationStatementsTest, EventsOfOneDayForOneLineOrEveryLineNewestFirstInPages) {
    const QDate day(2031, 3, 4);
    const qint64 onLine1 =
        addEvent(Value::integer(1), QDateTime(day, QTime(8, 0)), "ERROR_0001: a");
    const qint64 noLine =
        addEvent(Value(), QDateTime(day, QTime(9, 0)), "ERROR_9999: Erro geral-x");
    const qint64 onLine2 =
        addEvent(Value::integer(2), QDateTime(day, QTime(23, 59, 59)), "ERROR_0023: b");
    addEvent(Value::integer(1), QDateTime(day.addDays(1), QTime(0, 0)), "next day");
    addEvent(Value::integer(1), QDateTime(day.addDays(-1), QTime(23, 59, 59)), "day before");

    auto ids = [](const std::vector<std::vector<Value>>& rows) {
        std::vector<qint64> v;
        for (const auto& r : rows) v.push_back(r[0].toInteger());
        return v;
    };
    EXPECT_EQ(ids(events(day, 0)), (std::vector<qint64>{onLine2, noLine, onLine1}));
    EXPECT_EQ(ids(events(day, 1)), (std::vector<qint64>{onLine1}));
    EXPECT_EQ(ids(events(day, 2)), (std::vector<qint64>{onLine2}));
    // Pages continue below the last id loaded.
    EXPECT_EQ(ids(events(day, 0, 1LL << 50, 2)), (std::vector<qint64>{onLine2, noLine}));
    EXPECT_EQ(ids(events(day, 0, noLine, 2)), (std::vector<qint64>{onLine1}));

    // The demo events (they may span two calendar days when the plant was
    // built before 05:00): every one shows, newest first, accepted boxes with
    // product, box and weights (peso = net + tare).
    const auto bound = [&](const char* f) {
        return one(QStringLiteral("SELECT %1(DATA_CRIACAO) FROM ZENIR_PCP.PRODUCAO_AUTOMATICA"
                                  " WHERE ID_PRODUCAO_AUTOMATICA < :id")
                       .arg(QLatin1String(f)),
                   {{"id", Value::integer(onLine1)}})
            .toDateTime()
            .date();
    };
    std::vector<std::vector<Value>> demo;
    for (QDate d = bound("MAX"); d >= bound("MIN"); d = d.addDays(-1)) {
        const auto rows = events(d, 0);
        demo.insert(demo.end(), rows.begin(), rows.end());
    }
    EXPECT_EQ(demo.size(), 60u);
    int accepted = 0;
    for (size_t i = 1; i < demo.size(); ++i)
        EXPECT_GT(demo[i - 1][0].toInteger(), demo[i][0].toInteger());
    for (const auto& r : demo) {
        if (r[4].toText() != "Gerado Lote Entrada") continue;
        ++accepted;
        EXPECT_FALSE(r[1].isNull());  // id_pre_etiqueta as text
        EXPECT_FALSE(r[7].isNull());  // numero_caixa
        EXPECT_NEAR(r[8].toFloat(), r[10].toFloat() + r[9].toFloat(), 1e-9);
        EXPECT_FALSE(r[11].isNull());  // codigo_produto
    }
    EXPECT_EQ(accepted, 40);
}

TEST_F(StationStatementsTest, CompanyLineAndErrorTableQueriesRun) {
    const auto parametros = run(sql("Q_Parametros"), {{"codigo_empresa", Value::integer(1)}});
    ASSERT_EQ(parametros.size(), 1u);
    const auto processo = run(sql("Q_Processo"), {{"ID_LINHA_PRODUCAO", Value::integer(1)}});
    ASSERT_EQ(processo.size(), 1u);
    EXPECT_EQ(processo[0][7].toText(), QStringLiteral("Manual"));      // DESCRICAO_SAIDA
    EXPECT_EQ(processo[0][6].toText(), QStringLiteral("Automática"));  // DESCRICAO_ENTRADA
    EXPECT_EQ(processo[0][12].toInteger(), 1);                         // POSSUI_PROCESSO_IRMAO

    const auto errors = run(sql("Q_ListError"));
    ASSERT_EQ(errors.size(), 30u);
    std::set<QString> codes;
    for (const auto& r : errors) codes.insert(r[0].toText());
    EXPECT_EQ(codes.size(), 30u);
    EXPECT_EQ(codes.count("ERROR_0023") + codes.count("ERROR_0027"), 0u);
    EXPECT_EQ(errors[29][1].toText(), QStringLiteral("Erro geral"));
    EXPECT_EQ(errors[28][0].toText(), QStringLiteral("ERROR_9998"));
    EXPECT_EQ(errors[29][0].toText(), QStringLiteral("ERROR_9999"));
    EXPECT_EQ(errors[29][1].toText(), QStringLiteral("Erro geral"));

    // The reading thread's own statement for the PLC's tags.
    const auto plc =
        run(capture::statements::Q_ParametrosPLC(),
            {{"codigo_empresa", Value::integer(1)}, {"estacao", Value::text("LINHA01")}});
    ASSERT_EQ(plc.size(), 1u);
    EXPECT_FALSE(plc[0][1].isNull());
    EXPECT_THROW(StationStatements::text("Q_Inexistente"), std::invalid_argument);
}

}  // namespace
