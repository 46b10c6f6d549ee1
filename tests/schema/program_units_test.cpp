// Each program unit of the plant database gives the result the station
// relies on, on both backends.
#include "database/DatabaseError.h"
#include "tests/schema/PlantFixture.h"
#include "schema/PlantSchema.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <set>

using db::Value;
using testsupport::onPostgres;
using testsupport::PlantTest;

namespace {

// Each test starts from the fixture's freshly created plant, without the demo plant.
class ProgramUnits : public PlantTest {};

TEST_F(ProgramUnits, TheCurrentCompanyBelongsToTheSession) {
    // Before any SET_EMPRESA the session has no current company.
    EXPECT_TRUE(
        one(QStringLiteral("select ZENIR.PKG_ZENIR.Get_Empresa EMPRESA from dual")).isNull());
    // The company is bound as a real, yet reading it back through toInteger still gives 2.
    run(QStringLiteral("BEGIN ZENIR.PKG_ZENIR.SET_EMPRESA(:empresa); END;"),
        {{"empresa", Value::real(2)}});
    EXPECT_EQ(
        one(QStringLiteral("select ZENIR.PKG_ZENIR.Get_Empresa EMPRESA from dual")).toInteger(), 2);

    // A second session on the same database has its own current company.
    std::shared_ptr<db::Session> other;
    // Declared outside the branches so the SQLite file stays on disk for as long as `other` uses
    // it.
    QTemporaryDir dir;
    // On PostgreSQL a second connection to the fixture's database is enough. On SQLite a separate
    // file is created, given the plant and company 2 through its first session, and then opened
    // again while that first session is still open.
    if (onPostgres()) {
        other = db::Session::open(testsupport::backendParams());
    } else {
        db::ConnectionParams p = testsupport::backendParams();
        p.set(QStringLiteral("DATABASE"), dir.filePath(QStringLiteral("p.db")));
        p.set(QStringLiteral("CREATE"), QStringLiteral("1"));
        auto first = db::Session::open(p);
        plant::createPlant(*first);
        testsupport::run(first, QStringLiteral("BEGIN ZENIR.PKG_ZENIR.SET_EMPRESA(:empresa); END;"),
                         {{"empresa", Value::integer(2)}});
        other = db::Session::open(p);
    }
    // A null here shows that the company set on one session is not seen by another session on the
    // same database.
    EXPECT_TRUE(testsupport::one(
                    other, QStringLiteral("select ZENIR.PKG_ZENIR.Get_Empresa EMPRESA from dual"))
                    .isNull());
}

TEST_F(ProgramUnits, NlsParametersGiveBrazilianDatesAndNumbers) {
    // The expectations below hold only after SET_NLS_PARAMETERS has run on this session.
    run(QStringLiteral("BEGIN ZENIR.SET_NLS_PARAMETERS; END;"));
    // TO_CHAR of a timestamp with no format gives day/month/year only: 5 March 2026 at 10:00
    // becomes 05/03/2026, and the time is dropped.
    EXPECT_EQ(one(QStringLiteral("SELECT TO_CHAR(:d) FROM DUAL"),
                  {{"d", Value::dateTime(QDateTime(QDate(2026, 3, 5), QTime(10, 0)))}})
                  .toText(),
              QStringLiteral("05/03/2026"));
    // G and D follow the session, a dot for thousands and a comma for decimals, so 1234.5 becomes
    // 1.234,50.
    EXPECT_EQ(one(QStringLiteral("SELECT TO_CHAR(1234.5, 'FM9G990D00') FROM DUAL")).toText(),
              QStringLiteral("1.234,50"));
}

TEST_F(ProgramUnits, ErrorWordingComesFromTheTableAndUnknownMessagesComeBackAsTheyAre) {
    // Two wording rows whose fragments overlap: 'unique' is contained in 'unique constraint
    // failed'.
    run(
        QStringLiteral("INSERT INTO ZENIR.ERRO_MENSAGEM (ID_ERRO_MENSAGEM, TRECHO, MENSAGEM) VALUES"
                       " (1, 'unique', 'Registro duplicado.')"));
    run(
        QStringLiteral("INSERT INTO ZENIR.ERRO_MENSAGEM (ID_ERRO_MENSAGEM, TRECHO, MENSAGEM) VALUES"
                       " (2, 'unique constraint failed', 'Registro já cadastrado.')"));
    const QString sql =
        QStringLiteral("select zenir.pkg_erro.mensagem_erro(:1) mensagem from dual");
    // This message contains both fragments, ignoring case; the wording of the longer fragment is
    // the one returned.
    EXPECT_EQ(
        one(sql, {{"1", Value::text(QStringLiteral("UNIQUE constraint failed: X.Y"))}}).toText(),
        QStringLiteral("Registro já cadastrado."));
    // Only the short fragment occurs here, so its wording comes back.
    EXPECT_EQ(one(sql, {{"1", Value::text(QStringLiteral("duplicate unique key"))}}).toText(),
              QStringLiteral("Registro duplicado."));
    // When no fragment is found, the text is returned unchanged.
    EXPECT_EQ(
        one(sql, {{"1", Value::text(QStringLiteral("Falha ao abrir a porta COM3"))}}).toText(),
        QStringLiteral("Falha ao abrir a porta COM3"));
}

TEST_F(ProgramUnits, InconsistenciesAreWrittenAndCleared) {
    const QString record = QStringLiteral(
        "BEGIN ZENIR_FIS.PKG_INCONSISTENCIA_CONTABIL.REGISTRA_INCONSISTENCIA(:empresa, :data, "
        ":chave, :especie,"
        " :documento, :descricao); END;");
    // Two inconsistencies, with keys 1 and 2, are registered before anything is written.
    for (int i = 1; i <= 2; ++i)
        run(record, {{"empresa", Value::integer(1)},
                     {"data", Value::dateTime(QDateTime(QDate(2026, 3, 5), QTime(8, 0)))},
                     {"chave", Value::text(QString::number(i))},
                     {"especie", Value::text(QStringLiteral("NF"))},
                     {"documento", Value::text(QStringLiteral("123"))},
                     {"descricao", Value::text(QStringLiteral("conta contábil não informada"))}});
    // grava_inconsistencia writes what was registered, so both rows appear.
    run(QStringLiteral(
        "BEGIN\n  ZENIR_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;\nEND;"));
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM ZENIR_FIS.INCONSISTENCIA_CONTABILIZACAO"
                                 " WHERE DESCRICAO_ERRO = 'conta contábil não informada'"))
                  .toInteger(),
              2);
    // zera_inconsistencia empties what was registered, and the DELETE clears the table in the same
    // block. The next grava therefore writes nothing and leaves zero rows.
    run(
        QStringLiteral("BEGIN\n  ZENIR_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;\n"
                       "  DELETE ZENIR_FIS.INCONSISTENCIA_CONTABILIZACAO;\nEND;"));
    run(QStringLiteral(
        "BEGIN\n  ZENIR_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;\nEND;"));
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM ZENIR_FIS.INCONSISTENCIA_CONTABILIZACAO"))
                  .toInteger(),
              0);
}

TEST_F(ProgramUnits, OrderAndLayoutUnits) {
    run(QStringLiteral(
        "INSERT INTO ZENIR_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO) VALUES (15, 'L')"));
    // Two calls on layout 15, with the id bound as a real. run trims the blanks around begin/end
    // before it chooses ExecSQL.
    for (int i = 0; i < 2; ++i)
        run(QStringLiteral(
                " begin \n   zenir_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); \n "
                "end; "),
            {{"id_layout_exp", Value::real(15)}});
    // Each call counts one use and stamps today's date, so the row passes the date filter with a
    // count of 2.
    EXPECT_EQ(
        one(QStringLiteral(
                "SELECT QTDE_UTILIZACOES FROM ZENIR_VEN.LAYOUT_EXP WHERE DATA_ULTIMA_UTILIZACAO"
                " >= TRUNC(SYSDATE)"))
            .toInteger(),
        2);

    // Order state from its latest history row.
    const QString state = QStringLiteral(
        "select "
        "substr(zenir_pcp.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(:id_tabela_pcp),1,30) "
        "situacao"
        " from dual");
    // Order 7 has no history rows yet.
    EXPECT_EQ(one(state, {{"id_tabela_pcp", Value::integer(7)}}).toText(),
              QStringLiteral("Não Iniciada"));
    // A started ('S') row dated yesterday.
    run(QStringLiteral(
        "INSERT INTO ZENIR_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP,"
        " ID_TABELA_PCP, SITUACAO, DATA_HORA) VALUES (1, 7, 'S', SYSDATE - 1)"));
    EXPECT_EQ(one(state, {{"id_tabela_pcp", Value::integer(7)}}).toText(),
              QStringLiteral("Iniciada"));
    run(QStringLiteral(
        "INSERT INTO ZENIR_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP,"
        " ID_TABELA_PCP, SITUACAO, DATA_HORA) VALUES (2, 7, 'P', SYSDATE)"));
    // The 'P' row dated now is the latest, so it decides the state over the older 'S' row.
    EXPECT_EQ(one(state, {{"id_tabela_pcp", Value::integer(7)}}).toText(),
              QStringLiteral("Pausada"));

    // Shift visibility: no shift, a shift holding now, a shift that does not.
    const QTime now = QTime::currentTime();
    // Shift bounds are stored as HH:mm text, so seconds are dropped.
    const auto hhmm = [](QTime t) { return t.toString(QStringLiteral("HH:mm")); };
    // Shift 1 runs from an hour before now to an hour after, so it holds now.
    run(QStringLiteral(
            "INSERT INTO ZENIR_PCP.TURNO (ID_TURNO, HORA_INICIO, HORA_FIM) VALUES (1, :i, :f)"),
        {{"i", Value::text(hhmm(now.addSecs(-3600)))},
         {"f", Value::text(hhmm(now.addSecs(3600)))}});
    // Shift 2 starts two hours from now and ends in three, so it does not hold now.
    run(QStringLiteral(
            "INSERT INTO ZENIR_PCP.TURNO (ID_TURNO, HORA_INICIO, HORA_FIM) VALUES (2, :i, :f)"),
        {{"i", Value::text(hhmm(now.addSecs(7200)))},
         {"f", Value::text(hhmm(now.addSecs(10800)))}});
    // Orders 1 and 2 take shifts 1 and 2; order 3 gets a null shift.
    for (int order : {1, 2, 3})
        run(QStringLiteral(
                "INSERT INTO ZENIR_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_TURNO)"
                " VALUES (:id, 1, :turno)"),
            {{"id", Value::integer(order)},
             {"turno", order == 3 ? Value() : Value::integer(order)}});
    // NVL turns a null answer into 1, so a null from visualizaOpTurno reads as visible.
    const QString visible = QStringLiteral(
        "SELECT NVL(zenir_pcp.pkg_linha_producao.visualizaOpTurno(:op, 1, 'I'), 1) V FROM DUAL");
    // Order 1's shift holds now, so the order is visible.
    EXPECT_EQ(one(visible, {{"op", Value::integer(1)}}).toInteger(), 1);
    // Order 2's shift lies ahead, so the order is hidden.
    EXPECT_EQ(one(visible, {{"op", Value::integer(2)}}).toInteger(), 0);
    // Order 3 has no shift and is visible.
    EXPECT_EQ(one(visible, {{"op", Value::integer(3)}}).toInteger(), 1);
}

TEST_F(ProgramUnits, GrossWeightLotLabelAndScalePort) {
    run(QStringLiteral(
        "INSERT INTO ZENIR_VEN.EMBALAGEM (ID_EMBALAGEM, PESO_EMBALAGEM) VALUES (1, 0.85)"));
    run(
        QStringLiteral("INSERT INTO ZENIR_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, "
                       "ID_EMBALAGEM, TARA_PECA)"
                       " VALUES (10, '1010', 1, 0.02)"));
    // Positional arguments: product sequence, 0, piece count, 1, tare.
    const QString gross = QStringLiteral(
        "SELECT zenir_ven.peso_bruto_produto(:seq, 0, :pecas, 1, :tara) P FROM DUAL");
    // With tare 0, the expected 0.95 equals the packaging's 0.85 plus 5 pieces at 0.02 each.
    EXPECT_DOUBLE_EQ(one(gross, {{"seq", Value::integer(10)},
                                 {"pecas", Value::integer(5)},
                                 {"tara", Value::integer(0)}})
                         .toFloat(),
                     0.95);
    // With tare 1.5, the expected 1.6 equals the tare plus the pieces' 0.10, without the packaging
    // weight.
    EXPECT_DOUBLE_EQ(
        one(gross,
            {{"seq", Value::integer(10)}, {"pecas", Value::integer(5)}, {"tara", Value::real(1.5)}})
            .toFloat(),
        1.6);

    run(QStringLiteral("INSERT INTO ZENIR_PCP.LOTE_SEPARACAO (ID_LOTE_SEPARACAO, DATA_LOTE, "
                       "SEQUENCIAL_PRODUTO,"
                       " SEQUENCIA_LOTE) VALUES (4, :d, 10, 7)"),
        {{"d", Value::dateTime(QDateTime(QDate(2026, 3, 5), QTime(0, 0)))}});
    // The expected label reads as L, then the lot date 05/03/2026 as 050326, a dash, and sequence
    // 7 padded to 007.
    EXPECT_EQ(one(QStringLiteral("SELECT ZENIR_PCP.PKG_LOTE_SEPARACAO.ETIQUETA_LOTE(:l) FROM DUAL"),
                  {{"l", Value::integer(4)}})
                  .toText(),
              QStringLiteral("L050326-007"));

    run(
        QStringLiteral("INSERT INTO ZENIR_PCP.PARAMETRO_BALANCA_ITEM (ID_PARAMETRO_BALANCA_ITEM, "
                       "ID_PARAMETRO_BALANCA,"
                       " PORTA) VALUES (3, 1, 'COM1')"));
    const QString setPort = QStringLiteral(
        "BEGIN "
        "zenir_pcp.pkg_parametro_balanca_item.setar_porta_serial_balanca(:p_id_parametro_balanca_"
        "item,"
        " :p_porta); END;");
    // Item 3's port changes from COM1 to COM7.
    run(setPort, {{"p_id_parametro_balanca_item", Value::real(3)},
                  {"p_porta", Value::text(QStringLiteral("COM7"))}});
    EXPECT_EQ(one(QStringLiteral("SELECT PORTA FROM ZENIR_PCP.PARAMETRO_BALANCA_ITEM WHERE "
                                 "ID_PARAMETRO_BALANCA_ITEM = 3"))
                  .toText(),
              QStringLiteral("COM7"));
    // An item id with no row raises a DatabaseError instead of passing silently.
    EXPECT_THROW(run(setPort, {{"p_id_parametro_balanca_item", Value::real(99)},
                               {"p_porta", Value::text(QStringLiteral("COM7"))}}),
                 db::DatabaseError);
}

TEST_F(ProgramUnits, DeletingAnEntryWhileCancellingRecordsThePrintCancellation) {
    const QString insert = QStringLiteral(
        "INSERT INTO ZENIR_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, PESO) VALUES (:id, "
        ":caixa, 10)");
    // Boxes 1 to 3, each using its id as its box number.
    for (int id : {1, 2, 3})
        run(insert, {{"id", Value::integer(id)}, {"caixa", Value::text(QString::number(id))}});
    // A plain delete is no cancellation.
    run(QStringLiteral("DELETE ZENIR_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = 1"));
    // Flag on, delete, flag off: the entry is recorded with its motive.
    run(QStringLiteral("BEGIN ZENIR_PCP.PKG_LOTE_ENTRADA.SET_CANCELANDO_IMPRESSAO(1);"
                       " ZENIR_PCP.PKG_LOTE_ENTRADA.SET_MOTIVO_NAO_IMPRESSAO(:motivo);"
                       " DELETE ZENIR_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = :id_lote_entrada;"
                       " ZENIR_PCP.PKG_LOTE_ENTRADA.SET_CANCELANDO_IMPRESSAO(0); END;"),
        {{"motivo", Value::text(QStringLiteral("04-Falha na impressão"))},
         {"id_lote_entrada", Value::integer(2)}});
    // CANCELAR_IMPRESSAO records entry 3 with its motive and removes the entry, as the final count
    // of LOTE_ENTRADA shows.
    run(QStringLiteral("BEGIN ZENIR_PCP.PKG_LOTE_ENTRADA.CANCELAR_IMPRESSAO(:id, :motivo); END;"),
        {{"id", Value::integer(3)}, {"motivo", Value::text(QStringLiteral("01-sem prateleira"))}});
    // Ordered by id, so entry 2 comes first and entry 3 second; entry 1, deleted plainly, must not
    // appear.
    const auto rows = run(QStringLiteral(
        "SELECT ID_LOTE_ENTRADA, NUMERO_CAIXA, MOTIVO FROM ZENIR_PCP.LOTE_ENTRADA_CANCELADO"
        " ORDER BY ID_LOTE_ENTRADA"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toInteger(), 2);
    EXPECT_EQ(rows[0][2].toText(), QStringLiteral("04-Falha na impressão"));
    EXPECT_EQ(rows[1][1].toText(), QStringLiteral("3"));
    EXPECT_EQ(rows[1][2].toText(), QStringLiteral("01-sem prateleira"));
    // The flag was turned back off inside the block, so it reads 0 afterwards.
    EXPECT_EQ(
        one(QStringLiteral("SELECT ZENIR_PCP.PKG_LOTE_ENTRADA.GET_CANCELANDO_IMPRESSAO FROM DUAL"))
            .toInteger(),
        0);
    // All three entries are gone, whichever way they were deleted.
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.LOTE_ENTRADA")).toInteger(), 0);
}

TEST_F(ProgramUnits, StockAccountRowForAReprocessedEntry) {
    // :id is bound once and fills two arguments; 'S' and 0 are literals.
    run(QStringLiteral("BEGIN zenir_pcp.pkg_conta_corrente_lote.incluir(:id, NULL, NULL, NULL, "
                       "NULL, NULL, :seq,"
                       " :almox, :caixa, :data, :peso, :id, :tipo, :especie, NULL, 'S', 0); END;"),
        {{"id", Value::integer(42)},
         {"seq", Value::integer(10)},
         {"almox", Value::integer(10)},
         {"caixa", Value::text(QStringLiteral("00000042007"))},
         {"data", Value::dateTime(QDateTime(QDate(2026, 3, 5), QTime(0, 0)))},
         {"peso", Value::real(18.5)},
         {"tipo", Value::integer(101)},
         {"especie", Value::text(QStringLiteral("REP"))}});
    const auto rows = run(
        QStringLiteral("SELECT ID_LOTE_ENTRADA, NUMERO_CAIXA, PESO, ENTRADA_SAIDA, ID_LOTE_ORIGEM"
                       " FROM ZENIR_PCP.CONTA_CORRENTE_LOTE WHERE DATA_CRIACAO >= TRUNC(SYSDATE)"));
    // Only rows created today are read, so exactly one comes from this call.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toInteger(), 42);
    EXPECT_EQ(rows[0][1].toText(), QStringLiteral("00000042007"));
    EXPECT_DOUBLE_EQ(rows[0][2].toFloat(), 18.5);
    EXPECT_EQ(rows[0][3].toText(), QStringLiteral("S"));
    // ID_LOTE_ORIGEM comes back as 42, the value given to both :id arguments.
    EXPECT_EQ(rows[0][4].toInteger(), 42);
}

// Drawn in transactions that roll back, to a savepoint, and in autocommit:
// every value is new.
TEST_F(ProgramUnits, TheFiveSequencesNeverRepeat) {
    // Five sequences are tested. One name is written in lower case, so NEXTVAL is resolved
    // whichever case the name uses.
    for (const char* sequence : {"sq_producao_automatica", "SQ_LOTE_ENTRADA", "SQ_NUMERO_CAIXA",
                                 "SQ_LOTE_SEPARACAO", "SQ_LOTE_ENTRADA_LOTE_ABATE"}) {
        SCOPED_TRACE(sequence);
        const QString next =
            QStringLiteral("SELECT ZENIR_PCP.%1.NEXTVAL FROM DUAL").arg(QLatin1String(sequence));
        std::vector<std::int64_t> drawn;
        // Six draws, two in each of the three modes, taken in rotation.
        for (int i = 0; i < 6; ++i) {
            if (i % 3 == 0) {
                // Destroyed without a commit, so its work rolls back; the value drawn inside must
                // still never come back.
                db::Transaction rolledBack(session);
                drawn.push_back(one(next).toInteger());
            } else if (i % 3 == 1) {
                // The inner transaction ends uncommitted inside an outer one that is committed.
                db::Transaction outer(session);
                {
                    db::Transaction inner(session);
                    drawn.push_back(one(next).toInteger());
                }
                outer.commit();
            } else {
                // Drawn outside any transaction.
                drawn.push_back(one(next).toInteger());
            }
        }
        // Equal sizes mean no value was repeated; together with the sort check, this means the
        // values strictly increase.
        const std::set<std::int64_t> distinct(drawn.begin(), drawn.end());
        EXPECT_EQ(distinct.size(), drawn.size());
        EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
    }
}

}  // namespace
