// The plant database as a whole: creating and upgrading it (in code and with
// plantdb), the demo plant, the keys that the database itself enforces, and
// the statements the station quotes, run unchanged against the schema.
#include "database/DatabaseError.h"
#include "schema/DemoPlant.h"
#include "tests/schema/PlantFixture.h"
#include "schema/PlantSchema.h"
#include "schema/SqlConsole.h"

#include <gtest/gtest.h>

#include <optional>

#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <unistd.h>

using db::Value;
using testsupport::DemoPlantTest;
using testsupport::onPostgres;
using testsupport::PlantTest;

namespace {

TEST_F(PlantTest, CreatingAgainIsRefusedAndUpgradingAnUpToDatePlantChangesNothing) {
    // The fixture already created the plant, so it sits at the latest version.
    EXPECT_EQ(plant::schemaVersion(*session), plant::latestVersion());
    try {
        // createPlant must throw a std::runtime_error whose text mentions the existing plant;
        // getting past the call fails the test.
        plant::createPlant(*session);
        FAIL() << "creating over an existing plant must be refused";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("já contém uma planta")))
            << e.what();
    }
    // upgradePlant returns the number of migrations it applied, which is zero here.
    EXPECT_EQ(plant::upgradePlant(*session), 0);
    // VERSAO_ESQUEMA holds one row per applied version, so its count equals the latest version.
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM ZENIR.VERSAO_ESQUEMA")).toInteger(),
              plant::latestVersion());
}

TEST_F(PlantTest, UpgradeAppliesOnlyTheMissingMigrations) {
    // Undo the last migration's bookkeeping and its objects, as if the plant
    // had been made by an older plantdb.
    if (onPostgres())
        native(
            QStringLiteral("DROP TRIGGER tg_lote_entrada_cancelado ON zenir_pcp.lote_entrada;"
                           "DROP VIEW zenir.empresas_permitidas;"));
    else
        native(QStringLiteral(
            "DROP TRIGGER ZENIR_PCP__TG_LOTE_ENTRADA_CANCELADO;"
            "DROP TRIGGER ZENIR__TG_CLAUSULA_IN_DATA; DROP VIEW ZENIR__EMPRESAS_PERMITIDAS;"));
    // On PostgreSQL every function in the zenir schemas except zenir_compat is dropped, and
    // CASCADE also drops the triggers that use them.
    if (onPostgres())
        native(QStringLiteral(
            "DO $$ DECLARE f record; BEGIN FOR f IN SELECT p.oid::regprocedure AS sig FROM pg_proc "
            "p"
            " JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname LIKE 'zenir%'"
            " AND n.nspname <> 'zenir_compat' LOOP EXECUTE 'DROP FUNCTION ' || f.sig || ' CASCADE';"
            " END LOOP; "
            "END $$;"));
    // Only version 1's row is left, so the plant reports version 1.
    run(QStringLiteral("DELETE ZENIR.VERSAO_ESQUEMA WHERE VERSAO >= 2"));
    EXPECT_EQ(plant::schemaVersion(*session), 1);
    // Versions 2 up to the latest are applied again, which is the latest minus one migrations.
    EXPECT_EQ(plant::upgradePlant(*session), plant::latestVersion() - 1);
    EXPECT_EQ(plant::schemaVersion(*session), plant::latestVersion());
    // The view dropped above exists again; it has no rows here.
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM ZENIR.EMPRESAS_PERMITIDAS")).toInteger(), 0);
}

TEST_F(PlantTest, ASecondAcceptedEntryForTheSameBoxIsRefusedByTheDatabase) {
    const QString insert = QStringLiteral(
        "insert into zenir_pcp.producao_automatica (id_producao_automatica, id_linha_producao, "
        "id_pre_etiqueta,"
        " id_lote_entrada, data_producao, data_criacao, usuario_criacao, string_plc, "
        "mensagem_erro, id_tabela_pcp)"
        " values (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta, :id_lote_entrada, "
        ":data_producao,"
        " sysdate, user, :string_plc, :mensagem_erro, :id_tabela_pcp)");
    const auto event = [&](int id, const Value& entry, const char* message) {
        run(insert, {{"id_producao_automatica", Value::integer(id)},
                     {"id_linha_producao", Value::integer(1)},
                     {"id_pre_etiqueta", Value::integer(77)},
                     {"id_lote_entrada", entry},
                     {"data_producao", Value()},
                     {"string_plc", Value::text(QStringLiteral("x"))},
                     {"mensagem_erro", Value::text(QString::fromUtf8(message))},
                     {"id_tabela_pcp", Value()}});
    };
    // An error row without an entry.
    event(1, Value(), "ERROR_0002: Não leitura de peso na balança");
    // The first accepted box for pre-label 77, with entry 500.
    event(2, Value::integer(500), "Gerado Lote Entrada");
    // The label failure row of the same accepted box carries the same entry.
    event(3, Value::integer(500), "ERROR_9992: Erro na impressão da etiqueta testeira");
    // A second accepted row for pre-label 77 is refused, even with another entry.
    EXPECT_THROW(event(4, Value::integer(501), "Gerado Lote Entrada"), db::DatabaseError);
    // A message that only starts with the accepted wording is still refused.
    EXPECT_THROW(event(5, Value::integer(502), "Gerado Lote Entrada (Saída de Produção)"),
                 db::DatabaseError);
    // The index tells upper from lower case on both backends, as LIKE does.
    EXPECT_NO_THROW(event(6, Value::integer(503), "gerado lote entrada"));
    // Rows 1, 2, 3 and 6 were stored.
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.PRODUCAO_AUTOMATICA")).toInteger(),
              4);
}

TEST_F(PlantTest, QuotedStatementsRunUnchanged) {
    // Company 1 must exist for the company name and logo statements below.
    run(QStringLiteral(
        "INSERT INTO ZENIR_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'EMPRESA')"));
    // Layout 15 is needed by setar_data_utilizacao further down.
    run(QStringLiteral(
        "INSERT INTO ZENIR_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO) VALUES (15, 'L')"));
    const Value n = Value::integer(1);
    // Each runs unchanged; where it gives a row, its first value is checked.
    const struct {
        const char* sql;
        testsupport::Bindings bindings;
        // When set, the first field of the first row must equal this value; when unset, the rows
        // are not checked.
        std::optional<Value> first = std::nullopt;
    } statements[] = {
        {"select * from zenir.zenir_session where name like '*BDE*%' order by n_value", {}},
        {"delete zenir.zenir_session where name like '*BDE*%'", {}},
        {"BEGIN ZENIR.SET_NLS_PARAMETERS; END;", {}},
        {"BEGIN ZENIR.PKG_ZENIR.SET_EMPRESA(:empresa); END;", {{"empresa", n}}},
        {"select ZENIR.PKG_ZENIR.Get_Empresa EMPRESA from dual", {}, n},
        {"select RAZAO_SOCIAL NOME from ZENIR_FIS.EMPRESA WHERE Codigo_Empresa=:empresa",
         {{"empresa", n}},
         Value::text(QStringLiteral("EMPRESA"))},
        {"SELECT LOGOTIPO FROM ZENIR_FIS.EMPRESA WHERE CODIGO_EMPRESA = "
         "ZENIR.PKG_ZENIR.GET_EMPRESA",
         {},
         Value()},
        {"SELECT ZENIR_PCP.SQ_NUMERO_CAIXA.NEXTVAL SEQUENCIAL FROM DUAL", {}},
        {"INSERT INTO ZENIR.CLAUSULA_IN ( CHAVE , NUMERO ) VALUES ( :CHAVE , :DADOS )",
         {{"CHAVE", Value::integer(9)}, {"DADOS", Value::text(QStringLiteral("12.5"))}}},
        {"INSERT INTO ZENIR.CLAUSULA_IN ( CHAVE , DATA )VALUES ( :CHAVE , :DADOS )",
         {{"CHAVE", Value::integer(9)},
          {"DADOS", Value::text(QStringLiteral("05/03/2026 10:20:30"))}}},
        {"INSERT INTO ZENIR.CLAUSULA_IN ( CHAVE , CARACTER ) VALUES ( :CHAVE , :DADOS )",
         {{"CHAVE", Value::integer(9)}, {"DADOS", Value::text(QStringLiteral("abc"))}}},
        {"select numero from zenir.clausula_in where chave = 9", {}, Value::real(12.5)},
        {"DELETE ZENIR.CLAUSULA_IN WHERE CHAVE = :Chave", {{"Chave", Value::integer(9)}}},
        {" begin \n   zenir_ven.pkg_layout_exp.setar_data_utilizacao(:id_layout_exp); \n end; ",
         {{"id_layout_exp", Value::real(15)}}},
        {"select zenir.pkg_erro.mensagem_erro(:1) mensagem from dual",
         {{"1", Value::text(QStringLiteral("x"))}},
         Value::text(QStringLiteral("x"))},
        {"BEGIN\n  ZENIR_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;\nEND;", {}},
        {"BEGIN\n  ZENIR_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;\n"
         "  DELETE ZENIR_FIS.INCONSISTENCIA_CONTABILIZACAO;\nEND;",
         {}},
        {"select zenir_pcp.sq_producao_automatica.nextval id_producao_automatica from dual", {}},
        {"select zenir_pcp.sq_lote_entrada.nextval id_lote_entrada from dual", {}},
        {"SELECT ZENIR_PCP.SQ_LOTE_SEPARACAO.NEXTVAL SEQUENCIAL FROM DUAL", {}},
        {"SELECT ZENIR_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE.NEXTVAL SEQUENCIAL FROM DUAL", {}},
        {"select "
         "substr(zenir_pcp.pkg_historico_horas_tabela_pcp.situacao_tabela_pcp(:id_tabela_pcp),1,30)"
         " situacao from dual",
         {{"id_tabela_pcp", n}}},
        {"BEGIN zenir_pcp.pkg_conta_corrente_lote.incluir(:id, NULL, NULL, NULL, NULL, NULL, :seq, "
         ":almox, :caixa,"
         " :data, :peso, :id, :tipo, :especie, NULL, 'S', 0); END;",
         {{"id", n},
          {"seq", n},
          {"almox", n},
          {"caixa", Value::text(QStringLiteral("1"))},
          {"data", Value::dateTime(QDateTime::currentDateTime())},
          {"peso", Value::real(1.5)},
          {"tipo", n},
          {"especie", Value::text(QStringLiteral("PRO"))}}},
    };
    for (const auto& s : statements) {
        SCOPED_TRACE(s.sql);
        // Each statement's exception becomes a failure of its own, so later statements still run.
        try {
            const auto rows = run(QString::fromUtf8(s.sql), s.bindings);
            if (s.first) {
                // ASSERT_FALSE returns from the whole test, so a missing row also stops the
                // remaining statements.
                ASSERT_FALSE(rows.empty());
                // For example, the NUMERO written from the text '12.5' must read back equal to
                // Value::real(12.5).
                EXPECT_EQ(rows[0][0], *s.first) << rows[0][0].toText().toStdString();
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // The statements without rows did their work.
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM ZENIR.CLAUSULA_IN")).toInteger(), 0);
    // There was one setar_data_utilizacao call, so there is one use.
    EXPECT_EQ(one(QStringLiteral("SELECT QTDE_UTILIZACOES FROM ZENIR_VEN.LAYOUT_EXP")).toInteger(),
              1);
    // The incluir call left exactly one stock account row.
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.CONTA_CORRENTE_LOTE")).toInteger(),
              1);
}

TEST_F(DemoPlantTest, TheDemoPlantHasWhatTheStationShows) {
    // Two companies have both a SIF number and a logo.
    EXPECT_EQ(
        one(QStringLiteral(
                "SELECT COUNT(*) FROM ZENIR_FIS.EMPRESA WHERE SIF > 0 AND LOGOTIPO IS NOT NULL"))
            .toInteger(),
        2);
    // NVL makes lines without a supplier count as the single value '-' instead of being skipped by
    // COUNT(DISTINCT).
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(DISTINCT NVL(FORNECEDOR_ESTEIRA_AUTOMAT, '-')) FROM"
                                 " ZENIR_PCP.LINHA_PRODUCAO WHERE CODIGO_EMPRESA = 1"))
                  .toInteger(),
              4);
    // The operator's lines, as the station's line list finds them.
    EXPECT_EQ(
        one(QStringLiteral(
                "SELECT COUNT(*) FROM ZENIR_PCP.LINHA_PRODUCAO L"
                " JOIN ZENIR_PCP.USUARIO_LINHA_PRODUCAO U ON U.ID_LINHA_PRODUCAO = "
                "L.ID_LINHA_PRODUCAO"
                " WHERE L.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM ZENIR.EMPRESAS_PERMITIDAS)"
                " AND L.ATIVA = 1 AND L.UTILIZA_ESTEIRA_AUTOMATIZADA = 1 AND U.USUARIO = "
                "TRIM(USER)"))
            .toInteger(),
        6);
    // At least 200 pre-labels.
    EXPECT_GE(one(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.PRE_ETIQUETA")).toInteger(), 200);
    // Exactly one scale parameter set for station LINHA01.
    EXPECT_EQ(one(QStringLiteral(
                      "SELECT COUNT(*) FROM ZENIR_PCP.PARAMETRO_BALANCA WHERE ESTACAO = 'LINHA01'"))
                  .toInteger(),
              1);
    // Today's events: accepted boxes and several error codes on several lines.
    const auto events =
        run(QStringLiteral("SELECT SUBSTR(MENSAGEM_ERRO, 1, 10), COUNT(DISTINCT ID_LINHA_PRODUCAO)"
                           " FROM ZENIR_PCP.PRODUCAO_AUTOMATICA"
                           " WHERE TRUNC(DATA_CRIACAO) >= TRUNC(SYSDATE) - 1"
                           " GROUP BY SUBSTR(MENSAGEM_ERRO, 1, 10)"));
    // Messages are grouped by their first ten characters, from yesterday on, and at least 15
    // distinct prefixes are expected.
    EXPECT_GE(events.size(), 15u);
    // Every template layout's data statement runs for a registered box.
    const Value entry =
        one(QStringLiteral("SELECT MIN(ID_LOTE_ENTRADA) FROM ZENIR_PCP.LOTE_ENTRADA"));
    // Layout 1's stored statement is run as is, bound to the smallest registered entry, and must
    // give exactly one row.
    const auto label =
        run(QString::fromUtf8(
                one(QStringLiteral("SELECT SQL FROM ZENIR_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 1"))
                    .toText()
                    .toUtf8()),
            {{"ID_LOTE_ENTRADA", entry}});
    ASSERT_EQ(label.size(), 1u);
    // Layout 3's statement takes NUMERO_CAIXA, bound here to the newest event id, and must give
    // exactly one row.
    const auto error =
        run(one(QStringLiteral("SELECT SQL FROM ZENIR_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = 3"))
                .toText(),
            {{"NUMERO_CAIXA", one(QStringLiteral("SELECT MAX(ID_PRODUCAO_AUTOMATICA) FROM"
                                                 " ZENIR_PCP.PRODUCAO_AUTOMATICA"))}});
    ASSERT_EQ(error.size(), 1u);
    // The sequences continue after the demo's rows.
    EXPECT_GT(
        one(QStringLiteral("SELECT ZENIR_PCP.SQ_LOTE_ENTRADA.NEXTVAL FROM DUAL")).toInteger(),
        one(QStringLiteral("SELECT MAX(ID_LOTE_ENTRADA) FROM ZENIR_PCP.LOTE_ENTRADA")).toInteger());
}

// A target for plantdb: a file in `dir`, or a new database on the test
// server named after `tag`; `password` gets the password it holds.
QString newTarget(const QTemporaryDir& dir, const QString& tag, QString* password) {
    // On SQLite the target is just a file path in the temporary directory, and *password is left
    // untouched.
    if (!onPostgres()) return dir.filePath(tag + QStringLiteral(".db"));
    const db::ConnectionParams p = testsupport::backendParams();
    // The process id keeps the names of parallel test runs apart, and a leftover database with the
    // same name is dropped first.
    const QString name = QStringLiteral("plantdb_%1_%2").arg(tag).arg(getpid());
    auto admin = db::Session::open(testsupport::adminParams());
    admin->executeScript(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
    // The database is owned by the test user, so plantdb, connecting as that user, can create the
    // plant in it.
    admin->executeScript(QStringLiteral("CREATE DATABASE %1 OWNER %2")
                             .arg(name, p.value(QStringLiteral("USER NAME"))));
    // A postgresql URL carrying host, port, user, password and the new database name as its path.
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(p.value(QStringLiteral("SERVER NAME")));
    url.setPort(p.value(QStringLiteral("PORT")).toInt());
    url.setUserName(p.value(QStringLiteral("USER NAME")));
    *password = p.value(QStringLiteral("PASSWORD"));
    url.setPassword(*password);
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}

// Result of one plantdb run: the exit status and both output streams as text.
struct PlantdbRun {
    int exitCode;
    QString out, err;
};

PlantdbRun plantdb(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(PLANTDB_PATH), args);
    // Input goes to standard input. Closing the channel afterwards lets plantdb see the end of
    // input even when nothing was written.
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    // Waits at most 120000 ms, that is, two minutes.
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// plantdb itself: create --demo, then upgrade (nothing to do), then create again (refused).
TEST(Plantdb, CreateDemoThenUpgradeThenRefuseToCreateAgain) {
    QTemporaryDir dir;
    QString password;
    const QString target = newTarget(dir, QStringLiteral("create"), &password);
    // Output and errors are joined, so both the message checks and the password check see
    // everything.
    const auto run = [&](const QStringList& args, QString* out) {
        const PlantdbRun r = plantdb(args);
        *out = r.out + r.err;
        EXPECT_FALSE(!password.isEmpty() && out->contains(password))
            << "the password must not be shown";
        return r.exitCode;
    };
    QString out;
    // create --demo on a new target must succeed.
    ASSERT_EQ(run({QStringLiteral("create"), QStringLiteral("--demo"), target}, &out), 0)
        << out.toStdString();
    // On a plant that was just created, upgrade finds nothing to apply and says so.
    ASSERT_EQ(run({QStringLiteral("upgrade"), target}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("já atualizada"))) << out.toStdString();
    // A second create fails with exit status 1.
    ASSERT_EQ(run({QStringLiteral("create"), target}, &out), 1) << out.toStdString();
    // SQLite refuses an existing file, PostgreSQL a database holding a plant.
    EXPECT_TRUE(out.contains(QStringLiteral("já existe")) ||
                out.contains(QStringLiteral("já contém uma planta")))
        << out.toStdString();
}

// plantdb reads the password as station-host does: --password-file (only
// its owner may read it), else STATION_DB_PASSWORD, else PGPASSWORD; each
// source before the next, the password never printed.
TEST(Plantdb, ReadsThePasswordAsTheStationDoes) {
    QTemporaryDir dir;
    QString password;
    const QString withPassword = newTarget(dir, QStringLiteral("password"), &password);
    // Created with the password inside the URL, so the database exists before any password source
    // is tried.
    ASSERT_EQ(plantdb({QStringLiteral("create"), withPassword}).exitCode, 0);
    QUrl bare(withPassword);
    bare.setPassword({});
    // On PostgreSQL the password is removed from the URL, so each case must supply it another way;
    // on SQLite the file path is used unchanged.
    const QString target = onPostgres() ? bare.toString() : withPassword;
    // Writes the text plus a newline to a file in the temporary directory, then sets the file's
    // permissions.
    const auto writeFile = [&](const char* name, const QString& text, QFile::Permissions mode) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8() + "\n");
        f.close();
        EXPECT_TRUE(f.setPermissions(mode));
        return path;
    };
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    // SQLite needs no password, so any text serves there; only the 'file' case runs on SQLite.
    const QString right = onPostgres() ? password : QStringLiteral("not-used");
    const QString good = writeFile("good", right, owner);
    const QString wrong = writeFile("wrong", QStringLiteral("wrong-password"), owner);
    // Holds the right password but is readable by group and others, so it must be refused.
    const QString shared = writeFile("shared", right, owner | QFile::ReadGroup | QFile::ReadOther);
    // One case per password source, giving the file, the two variables, whether the case needs
    // PostgreSQL, and the expected exit status.
    const struct {
        const char* name;
        QString file, variable, pgpassword;
        bool postgresOnly;
        int exitCode;
    } cases[] = {
        {"file", good, {}, {}, false, 0},
        {"file others may read", shared, right, right, true, 1},
        {"STATION_DB_PASSWORD", {}, right, {}, true, 0},
        {"PGPASSWORD", {}, {}, right, true, 0},
        {"the file before the variable", wrong, right, right, true, 1},
        {"the variable before PGPASSWORD", {}, QStringLiteral("wrong"), right, true, 1},
        {"none", {}, {}, {}, true, 1},
    };
    for (const auto& c : cases) {
        if (c.postgresOnly && !onPostgres()) continue;
        SCOPED_TRACE(c.name);
        // Starting from the test's own environment, both password variables are removed and
        // PGPASSFILE points at a file that does not exist, so only what the case sets can supply a
        // password.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PGPASSWORD"));
        env.remove(QStringLiteral("STATION_DB_PASSWORD"));
        env.insert(QStringLiteral("PGPASSFILE"), dir.filePath(QStringLiteral("no-pgpass")));
        if (!c.variable.isEmpty()) env.insert(QStringLiteral("STATION_DB_PASSWORD"), c.variable);
        if (!c.pgpassword.isEmpty()) env.insert(QStringLiteral("PGPASSWORD"), c.pgpassword);
        QStringList args{QStringLiteral("sql"), target, QStringLiteral("SELECT 7 N FROM DUAL")};
        // --password-file is placed after the statement in the arguments.
        if (!c.file.isEmpty()) args << QStringLiteral("--password-file") << c.file;
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PLANTDB_PATH), args);
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.exitCode) << out.toStdString();
        if (c.exitCode == 0) {
            // Success prints the header line N, then the value 7.
            EXPECT_EQ(out, QStringLiteral("N\n7\n"));
        }
        if (c.file == shared) {
            // When it refuses a file others may read, plantdb names chmod 600 in its message.
            EXPECT_TRUE(out.contains(QStringLiteral("chmod 600"))) << out.toStdString();
        }
        EXPECT_FALSE(!password.isEmpty() && out.contains(password)) << "the password was shown";
    }
    // --help succeeds and lists --password-file.
    const PlantdbRun help = plantdb({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--password-file"))) << help.out.toStdString();
}

TEST(Plantdb, SqlSplitsStatementsAtTheEndOfALine) {
    // A semicolon splits only at the end of a line, optionally followed by blanks or a -- comment.
    // A semicolon inside a quoted string or in the middle of a line stays in the statement, empty
    // statements are dropped, and a block keeps its inner semicolons up to END.
    const struct {
        const char* script;
        QStringList statements;
    } cases[] = {
        {"SELECT 1 FROM DUAL;\nSELECT 2 FROM DUAL", {"SELECT 1 FROM DUAL", "SELECT 2 FROM DUAL"}},
        {"SELECT 'a;' X FROM DUAL; -- end\n\n  ;\n", {"SELECT 'a;' X FROM DUAL"}},
        {"SELECT 1; SELECT 2 FROM DUAL;\n", {"SELECT 1; SELECT 2 FROM DUAL"}},
        {"BEGIN\n  ZENIR.SET_NLS_PARAMETERS;\n  ZENIR.PKG_ZENIR.SET_EMPRESA(2);\nEND;\nCOMMIT;",
         {"BEGIN\n  ZENIR.SET_NLS_PARAMETERS;\n  ZENIR.PKG_ZENIR.SET_EMPRESA(2);\nEND;", "COMMIT"}},
        {"  \n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(plant::splitStatements(QString::fromUtf8(c.script)), c.statements);
    }
    // An unterminated quote raises a DatabaseError rather than producing a statement.
    EXPECT_THROW(plant::splitStatements(QStringLiteral("SELECT 'a FROM DUAL")), db::DatabaseError);
}

// plantdb sql: results as tab-separated lines, COMMIT and ROLLBACK honoured,
// errors on standard error with a failing exit status, never the password.
TEST(Plantdb, SqlRunsStatementsAsTheStationDoes) {
    QTemporaryDir dir;
    QString password;
    const QString target = newTarget(dir, QStringLiteral("sql"), &password);
    // The plant is created first; each sql run below is a separate plantdb process working on it.
    ASSERT_EQ(plantdb({QStringLiteral("create"), target}).exitCode, 0);
    const auto sql = [&](const QString& statements, bool fromInput = false) {
        // Statements arrive either as one argument or through standard input.
        PlantdbRun r = fromInput ? plantdb({QStringLiteral("sql"), target}, statements.toUtf8())
                                 : plantdb({QStringLiteral("sql"), target, statements});
        EXPECT_FALSE(!password.isEmpty() && (r.out + r.err).contains(password))
            << "the password must not be shown";
        return r;
    };
    // NULL prints as an empty field and concatenates as nothing; columns are separated by tabs
    // under a header line.
    PlantdbRun r = sql(QStringLiteral(
        "SELECT 'a' || NULL || 'b' X, NULL Y, 2.5 Z, TO_CHAR(1234.5, 'FM9G990D00') W FROM DUAL;\n"
        "select ZENIR.PKG_ZENIR.Get_Empresa EMPRESA from dual"));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The station's session: Brazilian number format, company 1.
    EXPECT_EQ(r.out, QStringLiteral("X\tY\tZ\tW\nab\t\t2.5\t1.234,50\nEMPRESA\n1\n"));

    // Passed on standard input. Key 1 is rolled back and key 2 committed, while key 3, with no
    // COMMIT after it, is still kept when the run ends normally.
    r = sql(QStringLiteral("INSERT INTO ZENIR.CLAUSULA_IN (CHAVE, NUMERO) VALUES (1, 1);\n"
                           "ROLLBACK;\n"
                           "INSERT INTO ZENIR.CLAUSULA_IN (CHAVE, NUMERO) VALUES (2, 2);\n"
                           "COMMIT;\n"
                           "INSERT INTO ZENIR.CLAUSULA_IN (CHAVE, NUMERO) VALUES (3, 3);\n"),
            true);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = sql(QStringLiteral("SELECT CHAVE FROM ZENIR.CLAUSULA_IN ORDER BY CHAVE"));
    // Keys 2 and 3 are there.
    EXPECT_EQ(r.out, QStringLiteral("CHAVE\n2\n3\n"));

    // A failure stops the run and undoes the transaction it was in.
    r =
        sql(QStringLiteral("INSERT INTO ZENIR.CLAUSULA_IN (CHAVE, NUMERO) VALUES (4, 4);\n"
                           "SELECT X FROM ZENIR.NAO_EXISTE;\n"
                           "COMMIT;\n"));
    // The failing SELECT gives exit status 1, and standard error quotes the statement.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("SELECT X FROM ZENIR.NAO_EXISTE")))
        << r.err.toStdString();
    // Key 4's insert was undone and the COMMIT never ran, so two rows remain.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) N FROM ZENIR.CLAUSULA_IN")).out,
              QStringLiteral("N\n2\n"));
}

}  // namespace
