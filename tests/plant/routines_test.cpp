// The data module and the shared routines of U_ZENIR on a plant database:
// each edge case the routines promise, on both backends.
#include "plant/DataModule.h"
#include "database/DatabaseError.h"
#include "tests/schema/PlantFixture.h"
#include "database/Query.h"
#include "plant/SharedRoutines.h"
#ifdef STATION_HAVE_HOST
#include "host/ErpSession.h"
#endif

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using db::Value;
using testsupport::PlantTest;

namespace {

// Rows a test inserts with run() go through the fixture's session, which database shares, so the
// routines under test see them at once.
class Routines : public PlantTest {
protected:
    void SetUp() override {
        PlantTest::SetUp();
        // An adopted session gets no after-connect steps, so each test starts with no current
        // company.
        database.adopt(session);
    }
    db::Database database;
};

TEST_F(Routines, CompanyNameAndLogo) {
    db::Database unconnected;  // would fail to connect: no parameters
    // Codes 0 and -1 answer "<Todas>" even on a database with no parameters, so they need no
    // query; the logo likewise comes back empty there.
    EXPECT_EQ(zenir::NomeEmpresa(unconnected, 0), QStringLiteral("<Todas>"));
    EXPECT_EQ(zenir::NomeEmpresa(unconnected, -1), QStringLiteral("<Todas>"));
    EXPECT_FALSE(zenir::LogotipoEmpresaBytes(unconnected).has_value());

    // The company name is stored in mixed case. NomeEmpresa returns it upper-cased, accents
    // included, and an unknown code gives a null QString instead of an error.
    run(QStringLiteral("INSERT INTO ZENIR_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, LOGOTIPO) "
                       "VALUES (1, 'Frigorífico"
                       " Modelo', :logo)"),
        {{"logo", Value::bytes(QByteArray("\x89PNG-bytes", 10))}});
    run(QStringLiteral(
        "INSERT INTO ZENIR_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (2, 'Sem logo')"));
    EXPECT_EQ(zenir::NomeEmpresa(database, 1), QStringLiteral("FRIGORÍFICO MODELO"));
    EXPECT_EQ(zenir::NomeEmpresa(database, 9), QString());

    // The logo follows the current company, and before any SetEmpresa there is none.
    EXPECT_FALSE(zenir::LogotipoEmpresaBytes(database).has_value()) << "no current company";
    zenir::TDataModule_Library module(QStringLiteral("/nonexistent"));
    // Database1 adopts the same session as database, so a company set through the module is what
    // EmpresaAtual and LogotipoEmpresaBytes see on database.
    module.Database1.adopt(session);
    module.SetEmpresa(1);
    EXPECT_EQ(zenir::EmpresaAtual(database).toInteger(), 1);
    EXPECT_EQ(zenir::LogotipoEmpresaBytes(database), QByteArray("\x89PNG-bytes", 10));
    // Company 2 exists but has no LOGOTIPO, which also yields no value.
    module.SetEmpresa(2);
    EXPECT_FALSE(zenir::LogotipoEmpresaBytes(database).has_value());
}

TEST_F(Routines, LookupsGiveNullWhenThereIsNoRow) {
    // With CONFIG_ZENIR empty the setting is null; the column is named in lower case and is still
    // found once the row exists.
    EXPECT_TRUE(zenir::ValorConfiguracao(database, QStringLiteral("utiliza_rendimento")).isNull());
    run(QStringLiteral(
        "INSERT INTO ZENIR.CONFIG_ZENIR (ID_CONFIG, UTILIZA_RENDIMENTO) VALUES (1, 1)"));
    EXPECT_EQ(zenir::ValorConfiguracao(database, QStringLiteral("utiliza_rendimento")).toInteger(),
              1);

    run(
        QStringLiteral("INSERT INTO ZENIR_PCP.PROCESSO (ID_PROCESSO, DESCRICAO_PROCESSO, ATIVO) "
                       "VALUES (5, 'P', 0)"));
    // BuscaValor reads one column of the row whose key matches, with extra added as a further
    // condition. An excluded row and a missing key both give null, while an unknown column raises
    // DatabaseError, as it does for ValorConfiguracao.
    const auto busca = [&](const Value& key, const QString& extra) {
        return zenir::BuscaValor(database, QStringLiteral("ZENIR_PCP.PROCESSO"),
                                 QStringLiteral("DESCRICAO_PROCESSO"),
                                 QStringLiteral("ID_PROCESSO"), key, extra);
    };
    EXPECT_EQ(busca(Value::integer(5), QString()).toText(), QStringLiteral("P"));
    EXPECT_TRUE(busca(Value::integer(5), QStringLiteral("ATIVO = 1")).isNull());
    EXPECT_TRUE(busca(Value::integer(6), QString()).isNull());
    EXPECT_THROW(busca(Value::integer(5), QStringLiteral("NAO_EXISTE = 1")), db::DatabaseError);
    EXPECT_THROW(zenir::ValorConfiguracao(database, QStringLiteral("nao_existe")),
                 db::DatabaseError);
}

TEST_F(Routines, SequencesAndServerClock) {
    // Surrounding spaces in the name are trimmed: the padded and plain names advance one sequence,
    // giving 1 and then 2.
    EXPECT_EQ(zenir::ProximoSequencial(database, QStringLiteral(" ZENIR_PCP.SQ_NUMERO_CAIXA ")),
              1.0);
    EXPECT_EQ(zenir::ProximoSequencial(database, QStringLiteral("ZENIR_PCP.SQ_NUMERO_CAIXA")), 2.0);
    // The message names the trimmed sequence. FAIL() is reached only if no RoutineError was
    // thrown.
    try {
        zenir::ProximoSequencial(database, QStringLiteral(" ZENIR_PCP.SQ_NAO_EXISTE "));
        FAIL();
    } catch (const zenir::RoutineError& e) {
        EXPECT_STREQ(e.what(), "Sequence ZENIR_PCP.SQ_NAO_EXISTE não existe!");
    }
    // The server clock must lie within five seconds of the local one, and UsuarioBanco gives the
    // session's database user.
    EXPECT_LE(std::abs(zenir::DataHoraServidor(database).secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_EQ(zenir::UsuarioBanco(database), QStringLiteral("STATION"));
}

TEST_F(Routines, KeyTableTakesNumbersDatesAndTextsAndRefusesOtherKinds) {
    // Numbers go to NUMERO, the date to DATA and the text to CARACTER, each row under its key, as
    // the queries below read them back.
    zenir::InsereClausulaIn(database, 9, QVariant(1001));
    zenir::InsereClausulaIn(database, 9, QVariant(12.5));
    zenir::InsereClausulaIn(database, 9, QVariant(QDateTime(QDate(2026, 3, 5), QTime(10, 20, 30))));
    zenir::InsereClausulaIn(database, 9, QVariant(QStringLiteral("abc")));
    zenir::InsereClausulaIn(database, 8, QVariant(7));
    // bool, an invalid QVariant, qint64, unsigned int and a list are each refused with the same
    // message.
    for (const QVariant& refused : {QVariant(true), QVariant(), QVariant(qint64(5)), QVariant(5u),
                                    QVariant(QVariantList{1})}) {
        try {
            zenir::InsereClausulaIn(database, 9, refused);
            ADD_FAILURE() << refused.typeName();
        } catch (const zenir::RoutineError& e) {
            EXPECT_STREQ(e.what(), "Tipo de dado inválido!");
        }
    }
    // Only key 9's numbers count: 1001 + 12.5 = 1013.5, without key 8's 7.
    EXPECT_EQ(
        one(QStringLiteral("SELECT SUM(NUMERO) FROM ZENIR.CLAUSULA_IN WHERE CHAVE = 9")).toFloat(),
        1013.5);
    EXPECT_EQ(one(QStringLiteral("SELECT DATA FROM ZENIR.CLAUSULA_IN WHERE DATA IS NOT NULL"))
                  .toDateTime(),
              QDateTime(QDate(2026, 3, 5), QTime(10, 20, 30)));
    EXPECT_EQ(
        one(QStringLiteral("SELECT CARACTER FROM ZENIR.CLAUSULA_IN WHERE CARACTER IS NOT NULL"))
            .toText(),
        QStringLiteral("abc"));
    // Deleting key 9 leaves only key 8's row.
    zenir::ExcluiClausulaIn(database, 9);
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM ZENIR.CLAUSULA_IN")).toInteger(), 1);
}

TEST_F(Routines, SessionRowsAreReadInOrderAndConsumed) {
    // Only the two *BDE* names appear in the expected text, without that prefix, as NAME=C_VALUE
    // pairs joined by CRLF. USER NAME, whose N_VALUE is 1, comes before LANGUAGE, whose N_VALUE is
    // 2.
    const QString insert = QStringLiteral(
        "INSERT INTO ZENIR.ZENIR_SESSION (NAME, C_VALUE, N_VALUE) VALUES (:n, :c, :v)");
    run(insert, {{"n", Value::text(QStringLiteral("*BDE*LANGUAGE"))},
                 {"c", Value::text(QStringLiteral("2"))},
                 {"v", Value::integer(2)}});
    run(insert, {{"n", Value::text(QStringLiteral("*BDE*USER NAME"))},
                 {"c", Value::text(QStringLiteral("op"))},
                 {"v", Value::integer(1)}});
    run(insert, {{"n", Value::text(QStringLiteral("OUTRA"))},
                 {"c", Value::text(QStringLiteral("x"))},
                 {"v", Value::integer(0)}});
    EXPECT_EQ(zenir::SincronizaSessao(database), QStringLiteral("USER NAME=op\r\nLANGUAGE=2"));
    // The rows taken are deleted: a second call finds none, and only OUTRA remains.
    EXPECT_EQ(zenir::SincronizaSessao(database), QString());
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM ZENIR.ZENIR_SESSION")).toInteger(), 1);
}

TEST_F(Routines, LayoutUseIsMarkedOnTheComponentGiven) {
    // The row is inserted without QTDE_UTILIZACOES, and one call brings it to 1.
    run(QStringLiteral(
        "INSERT INTO ZENIR_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO) VALUES (15, 'L')"));
    zenir::MarcaUtilizacaoLayout(database, 15);
    EXPECT_EQ(one(QStringLiteral("SELECT QTDE_UTILIZACOES FROM ZENIR_VEN.LAYOUT_EXP")).toInteger(),
              1);
}

TEST_F(Routines, ConnectingByItselfRunsTheAfterConnectSteps) {
    // Each module connects from parameters. A DEFAULT COMPANY of "3" gives company 3, while a
    // non-numeric value or no value gives company 1.
    for (const auto& [company, expected] :
         {std::pair{QStringLiteral("3"), 3}, {QStringLiteral("x"), 1}, {QString(), 1}}) {
        zenir::TDataModule_Library module(QStringLiteral("/nonexistent"));
        db::ConnectionParams p = testsupport::backendParams();
        if (!company.isEmpty()) p.set(QStringLiteral("DEFAULT COMPANY"), company);
        module.Database1.setParams(p);
        EXPECT_EQ(zenir::EmpresaAtual(module.Database1).toInteger(), expected);
        // The after-connect steps also set the date text format, so TO_CHAR of 5 March 2026 gives
        // day/month/year.
        db::Query q(module.Database1);
        q.setSql(QStringLiteral("SELECT TO_CHAR(:d) D FROM DUAL"));
        q.ParamByName(QStringLiteral("d")).setDateTime(QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
        q.Open();
        EXPECT_EQ(q.Fields(0).AsString(), QStringLiteral("05/03/2026"));
    }
    // An adopted session keeps its own state: no steps run.
    zenir::TDataModule_Library module(QStringLiteral("/nonexistent"));
    module.Database1.adopt(session);
    EXPECT_TRUE(zenir::EmpresaAtual(module.Database1).isNull());
}

#ifdef STATION_HAVE_HOST
// station-host connects as the plant's ERP does: the adopted session has its
// formats and company, and a reconnect restores the company set since.
TEST_F(Routines, TheHostsSessionRunsTheAfterConnectStepsAndAReconnectRestoresItsState) {
    // openErpSession opens the session already carrying company 3, which the adopting module sees
    // without running steps of its own.
    const auto erp = host::openErpSession(testsupport::backendParams(), 3);
    zenir::TDataModule_Library module(QStringLiteral("/nonexistent"));
    module.Database1.adopt(erp);
    const auto dateText = [&] {
        db::Query q(module.Database1);
        q.setSql(QStringLiteral("SELECT TO_CHAR(:d) D FROM DUAL"));
        q.ParamByName(QStringLiteral("d")).setDateTime(QDateTime(QDate(2026, 3, 5), QTime(0, 0)));
        q.Open();
        return q.Fields(0).AsString();
    };
    EXPECT_EQ(zenir::EmpresaAtual(module.Database1).toInteger(), 3);
    EXPECT_EQ(dateText(), QStringLiteral("05/03/2026"));
    // SetEmpresa replaces the session's company 3 with 5; this is the state a reconnect must bring
    // back.
    module.SetEmpresa(5);
    EXPECT_EQ(zenir::EmpresaAtual(module.Database1).toInteger(), 5);
    if (!testsupport::onPostgres()) return;  // an embedded database is never lost

    // The backend's process id lets an admin session end this connection from outside.
    db::Query q(module.Database1);
    q.setSql(QStringLiteral("SELECT pg_backend_pid() P FROM DUAL"));
    q.Open();
    auto admin = db::Session::open(testsupport::adminParams());
    admin->executeScript(
        QStringLiteral("SELECT pg_terminate_backend(%1)").arg(q.Fields(0).AsInteger()));
    // The first call after the loss fails. The next one reconnects, and company 5, not the
    // original 3, returns along with the date format.
    EXPECT_THROW(zenir::EmpresaAtual(module.Database1), db::DatabaseError);  // the loss
    EXPECT_EQ(zenir::EmpresaAtual(module.Database1).toInteger(), 5);
    EXPECT_EQ(dateText(), QStringLiteral("05/03/2026"));
}
#endif

TEST(DataModule, GridLocalisationAndLanguage) {
    // Without the translation file the localizer stays off, the language starts at 1, and 4 is out
    // of range.
    QTemporaryDir dir;
    {
        zenir::TDataModule_Library module(dir.path());
        EXPECT_FALSE(module.gridLocalizerActive());
        EXPECT_EQ(module.ActiveLanguage(), 1);
        module.setActiveLanguage(2);
        EXPECT_EQ(module.ActiveLanguage(), 2);
        EXPECT_THROW(module.setActiveLanguage(4), std::out_of_range);
    }
    // With the file present, a new module reads it on construction and takes section 1046 over
    // 1033, which appears first, for the grid texts.
    QFile ini(dir.filePath(QStringLiteral("traducaodevexpress.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(
        "[1033]\ncxSGridNone=None\n[1046]\ncxSGridNone=Nenhum\ncxSGridGroupByBox=Arraste aqui\n");
    ini.close();
    zenir::TDataModule_Library module(dir.path());
    EXPECT_TRUE(module.gridLocalizerActive());
    EXPECT_EQ(module.gridLanguage(), QStringLiteral("1046"));
    EXPECT_EQ(module.gridTexts().value(QStringLiteral("cxSGridNone")), QStringLiteral("Nenhum"));
}

// Unset, Console, blank, a three-letter name, a name with spaces inside, a '?' and a non-ASCII
// character all fall back to the upper-cased computer name. linha01 is upper-cased, and " abcd "
// is kept with its padding.
TEST(StationName, ClientNameOrComputerName) {
    const struct {
        std::optional<QString> client;
        const char* expected;
    } cases[] = {
        {std::nullopt, "MAQUINA7"},
        {QStringLiteral("Console"), "MAQUINA7"},
        {QStringLiteral("  "), "MAQUINA7"},
        {QStringLiteral("abc"), "MAQUINA7"},
        {QStringLiteral("MS Sans Serif"), "MAQUINA7"},
        {QStringLiteral("lin?ha01"), "MAQUINA7"},
        {QStringLiteral("linha\u00ff1"), "MAQUINA7"},
        {QStringLiteral("linha01"), "LINHA01"},
        {QStringLiteral(" abcd "), " ABCD "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zenir::NomeEstacaoDe(c.client, QStringLiteral("maquina7")),
                  QString::fromUtf8(c.expected))
            << c.client.value_or(QStringLiteral("(unset)")).toStdString();
    // On the machine running the test, NomeEstacao must give some name.
    EXPECT_FALSE(zenir::NomeEstacao().isEmpty());
}

TEST(HexText, DecodesUtf16LittleEndian) {
    // Each four hex digits form one UTF-16 code unit, low byte first, so 4100 is A and e300 is
    // U+00E3. An odd length gives an empty string, and a pair with a non-hex digit becomes a NUL
    // character, not an error.
    EXPECT_EQ(zenir::HexParaTexto("41004200"), QStringLiteral("AB"));
    EXPECT_EQ(zenir::HexParaTexto("410"), QString());
    EXPECT_EQ(zenir::HexParaTexto("e300"), QStringLiteral("ã"));
    EXPECT_EQ(zenir::HexParaTexto("4100"
                                  "4x00"),
              QString(QStringLiteral("A")) + QChar(0));
}

}  // namespace
