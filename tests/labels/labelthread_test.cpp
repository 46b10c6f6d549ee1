// The label thread and the steps of a label on the demo plant (both
// backends): box numbers, validations, production entries with their
// companion rows, cancellation with its motives, second copies, the port
// lock, cancelling a job that waits for the window, and two stations
// registering at once on PostgreSQL.
#include "tests/schema/PlantFixture.h"
#include "tests/testsupport/Wait.h"

#include "labels/BoxNumber.h"
#include "labels/CancelarLoteEntrada.h"
#include "labels/LayoutParameters.h"
#include "labels/LoteEntrada.h"
#include "labels/PortLock.h"
#include "labels/TGeraEtiquetaTesteira.h"
#include "labels/ValidarEtiqueta.h"

#include "database/Database.h"
#include "database/DatabaseError.h"
#include "database/Session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

using namespace labels;
using testsupport::onPostgres;

namespace {

using std::chrono::milliseconds;

// Records the view steps, in order, from whichever thread runs them.
class RecordingViews : public LabelCallerViews {
public:
    // Each view step becomes one text event, so a test can compare the whole sequence; the status
    // start records only the label count, as "status 1 de 1" for a run of one label.
    void iniciarStatus(int n) override { add(QStringLiteral("status 1 de %1").arg(n)); }
    void atualizarStatusImpressas(int i, int n) override {
        add(QStringLiteral("impressas %1 de %2").arg(i).arg(n));
    }
    void mostrarConfirmacaoPesagem() override { add(QStringLiteral("confirmação")); }
    // Returns the flag instead of searching anything, so a test makes the pallet step fail by
    // setting palletOk to false before the job starts.
    bool atualizarBuscaPallet() override { return palletOk; }
    // Jobs call the views from their own thread while the test reads them, so every append happens
    // under the mutex; when a tag is set, the event is prefixed with the tag and ": ".
    void add(const QString& s) {
        std::lock_guard lock(mutex);
        events.push_back((tag.isEmpty() ? QString() : tag + QStringLiteral(": ")) + s);
    }
    // Returns a copy taken under the lock, so the caller can compare or walk it while a job keeps
    // adding events.
    std::vector<QString> snapshot() {
        std::lock_guard lock(mutex);
        return events;
    }
    QString tag;
    bool palletOk = true;
    std::mutex mutex;
    std::vector<QString> events;
};

// Fixture for the label tests: it builds a standard box, links jobs to the fixture's session and
// to a monitoring log, and offers small queries on the plant's tables. The monitoring log is
// filled from job threads, so readers take monitorMutex before looking at it.
class LabelThreadTest : public testsupport::DemoPlantTest {
protected:
    // An accepted box of line 1, order 1001, item 2 (product 100101), already
    // checked by its caller: register, no printing.
    TEtiqueta box() {
        TEtiqueta e;
        e.geraLoteEntrada = true;
        e.qtdEtiquetas = 1;
        e.usaSpoolImpressora = true;
        e.origemProcessoLinha = QStringLiteral("D");
        e.operacaoProcessoTela = QStringLiteral("P");
        e.sequencialProduto = 1;
        e.codigoProduto = QStringLiteral("100101");
        e.unidadeMedidaProduto = QStringLiteral("P");
        e.qtdPC = 5;
        // Tare 0.8 plus net 18.25 gives the gross 19.05, so the three weights agree with each
        // other.
        e.tara = 0.8L;
        e.pesoLiquido = 18.25L;
        e.pesoBruto = 19.05L;
        // Production and printing dates are the current time and expiry is 90 days later; the
        // validation cases move these relative to now.
        e.dataProducao = QDateTime::currentDateTime();
        e.dataImpressa = e.dataProducao;
        e.dataValidade = e.dataProducao.addDays(90);
        e.tipoMovimento = 100;
        e.especieMovimento = QStringLiteral("PRO");
        e.numeroLote = 1;
        e.idParametroLote = 1;
        e.tipoEmbalagem = db::Value::integer(1);
        e.idTabelaPcp = db::Value::integer(1001);
        e.idItemTabelaPcp = db::Value::integer(2);
        e.idLinhaProducao = 1;
        e.codigoEmpresa = db::Value::integer(1);
        e.idIdioma = db::Value::integer(1);
        // entries() filters on this terminal name, so only rows made from this box, or from copies
        // of it, count as this test's entries.
        e.nomeTerminal = QStringLiteral("ETIQUETAS");
        e.codigoSif = QStringLiteral("1234");
        return e;
    }

    // Every job made through this link shares the fixture's session; monitoring lines written from
    // the job thread are appended to monitored under the mutex.
    LabelThreadLink link() {
        LabelThreadLink l;
        l.session = session;
        l.writeMonitoringLine = [this](const QString& t) {
            std::lock_guard lock(monitorMutex);
            monitored.push_back(t);
        };
        return l;
    }

    // Creates the job with the flag false and waits up to 20 seconds; a timeout is only recorded
    // as a failure, and the job is still returned so its partial result can be read.
    std::shared_ptr<TGeraEtiquetaTesteira> runJob(const TEtiqueta& e) {
        auto job = TGeraEtiquetaTesteira::CriarEtq(e, false, link());
        EXPECT_TRUE(job->waitUntilFinished(milliseconds(20000)));
        return job;
    }

    // A run for driving the steps without a thread.
    LabelRun stepRun(const TEtiqueta& e) {
        LabelRun r;
        r.etiqueta = e;
        r.session = session;
        r.dataBaseNameThread = QStringLiteral("data_base");
        // validouEtq starts true so steps called directly behave as after a passed validation; in
        // the validation cases ValidarEtiqueta is what turns it false.
        r.validouEtq = true;
        r.writeMonitoringLine = [this](const QString& t) {
            std::lock_guard lock(monitorMutex);
            monitored.push_back(t);
        };
        return r;
    }

    // Takes the single value that one() returns as an integer; meant for COUNT queries and other
    // single numbers.
    qint64 count(const QString& sql, const testsupport::Bindings& b = {}) {
        return one(sql, b).toInteger();
    }
    // Entries of this test's boxes (the demo has its own).
    qint64 entries() {
        return count(QStringLiteral(
            "SELECT COUNT(*) FROM ZENIR_PCP.LOTE_ENTRADA WHERE NOME_TERMINAL = 'ETIQUETAS'"));
    }
    // Draws a box-number sequence value: how far the sequence has gone.
    qint64 nextBoxValue() {
        // Drawing consumes a value, so tests call this before and after a job: if the later value
        // is the earlier one plus one, the job drew nothing in between.
        return one(QStringLiteral("SELECT ZENIR_PCP.SQ_NUMERO_CAIXA.NEXTVAL FROM DUAL"))
            .toInteger();
    }
    // Company 1's box number (default format, factory code 7 of line 1).
    static QString company1Box(qint64 value) {
        // Zero-pads the value to eight digits and appends "007"; for example 42 becomes
        // "00000042007".
        return QStringLiteral("%1").arg(value, 8, 10, QLatin1Char('0')) + QStringLiteral("007");
    }
    QString renameTable(const QString& schemaTable, const QString& newName) {
        // On PostgreSQL the schema-qualified name is lowercased; on the other backend the dot
        // becomes "__", so "ZENIR_MAT.PARAMETRO_MATERIAIS" is renamed as
        // "ZENIR_MAT__PARAMETRO_MATERIAIS". The returned name is in the backend's case.
        const QString native = onPostgres()
                                   ? schemaTable.toLower()
                                   : QString(schemaTable).replace(u'.', QStringLiteral("__"));
        const QString target = onPostgres() ? newName.toLower() : newName;
        session->executeScript(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(native, target));
        return target;
    }

    // Guards monitored, which job threads append to through the link's callback while test code
    // reads it.
    std::mutex monitorMutex;
    std::vector<QString> monitored;
};

// ------------------------------------------------------------- box numbers

TEST(BoxNumberFormat, PictureFillsAndNeverCuts) {
    // Zeros pad the value, and a longer value keeps all its digits (1234567 under six zeros).
    // Quoted text and other characters are copied, '#' adds no digit ("##0000" with 42 gives
    // "0042"), and a picture without digit positions gets the value appended ("CX" with 12 gives
    // "CX12").
    const struct {
        std::int64_t value;
        const char* format;
        const char* expected;
    } cases[] = {
        {4711, "00000000", "00004711"},
        {1234567, "000000", "1234567"},
        {123, "00000000", "00000123"},
        {1234, "000-000", "001-234"},
        {5, "'CX'000", "CX005"},
        {42, "##0000", "0042"},
        {7, "000", "007"},
        {12, "CX", "CX12"},
    };
    // The streamed value and picture name the failing case in the report.
    for (const auto& c : cases)
        EXPECT_EQ(formatBoxNumber(c.value, QString::fromLatin1(c.format)),
                  QString::fromLatin1(c.expected))
            << c.value << " with " << c.format;
}

TEST_F(LabelThreadTest, BoxNumberFollowsTheCompanyFormatAndFactoryCode) {
    // Company 1: default format, factory code printed (line 1: 7); company 2: ten digits, no code.
    const qint64 n = nextBoxValue();
    const DrawnBoxNumber a = drawBoxNumber(*session, 1);
    ASSERT_TRUE(a.ok()) << a.failure.toStdString();
    // The factory code 7 appears as the three digits "007" after the eight-digit value.
    EXPECT_EQ(a.boxNumber, company1Box(n + 1));
    EXPECT_EQ(a.factoryCode, QStringLiteral("7"));
    const DrawnBoxNumber b = drawBoxNumber(*session, 6);
    ASSERT_TRUE(b.ok());
    // Ten digits of padding and nothing appended: no factory code for this draw.
    EXPECT_EQ(b.boxNumber, QStringLiteral("%1").arg(n + 2, 10, 10, QLatin1Char('0')));

    // A factory code that is needed and missing is a failure, not an empty number.
    run(
        QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET CODIGO_FABRICA = NULL"
                       " WHERE ID_LINHA_PRODUCAO = 1"));
    const DrawnBoxNumber c = drawBoxNumber(*session, 1);
    EXPECT_FALSE(c.ok());
    EXPECT_TRUE(c.boxNumber.isEmpty());
}

// A failure of the database itself while a box is numbered is the caller's to
// handle (the reading thread's outage handling), never a number "that could
// not be made": the server ending the session, and a database taking no writes.
TEST_F(LabelThreadTest, DatabaseFailureWhileNumberingABoxReachesTheCaller) {
    using Kind = db::DatabaseError::Kind;
    // Each fault has a begin that breaks the session, an end that restores it, and the
    // DatabaseError kind the draw must throw while the fault holds.
    const struct {
        const char* name;
        Kind kind;
        bool postgresOnly;
        bool lasting;  // until `end` (a lost session comes back by itself)
        std::function<void()> begin, end;
    } faults[] = {
        {"connection lost", Kind::ConnectionLost, true, false,
         [this] {
             // The fixture session's own backend process id is read, and a separate admin session
             // terminates that process, so the fixture's next statement finds its connection gone.
             const qint64 pid =
                 one(QStringLiteral("SELECT pg_backend_pid() p FROM DUAL")).toInteger();
             db::Session::open(testsupport::adminParams())
                 ->executeScript(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
         },
         [] {}},
        {"no writes", Kind::ReadOnly, false, true,
         [this] {
             // Read-only mode is set on the fixture's own session: default_transaction_read_only
             // on PostgreSQL and query_only on SQLite, so the draw is refused.
             session->executeScript(onPostgres()
                                        ? QStringLiteral("SET default_transaction_read_only = on")
                                        : QStringLiteral("PRAGMA query_only = 1"));
         },
         [this] {
             session->executeScript(onPostgres()
                                        ? QStringLiteral("SET default_transaction_read_only = off")
                                        : QStringLiteral("PRAGMA query_only = 0"));
         }},
    };
    for (const auto& f : faults) {
        // The connection-lost fault needs pg_terminate_backend, so it runs on PostgreSQL only.
        if (f.postgresOnly && !onPostgres()) continue;
        SCOPED_TRACE(f.name);
        f.begin();
        try {
            const DrawnBoxNumber n = drawBoxNumber(*session, 1);
            // Reaching this line means drawBoxNumber returned instead of throwing; the report
            // shows the number and failure text it returned.
            ADD_FAILURE() << "numbered as " << n.boxNumber.toStdString() << ", failure \""
                          << n.failure.toStdString() << "\"";
        } catch (const db::DatabaseError& e) {
            // The kind tells a lost connection apart from a refused write.
            EXPECT_EQ(e.kind(), f.kind) << e.what();
        }
        if (f.lasting) {
            // The label thread has no outage handling: its step makes no
            // number and logs why.
            LabelRun r = stepRun(box());
            // Unlike drawBoxNumber, the step does not throw here: it returns an empty number, and
            // its reason is the last monitoring line written.
            EXPECT_TRUE(ObterNumeroCaixa(r).isEmpty());
            std::lock_guard lock(monitorMutex);
            ASSERT_FALSE(monitored.empty());
            EXPECT_TRUE(monitored.back().startsWith(QStringLiteral("Número da caixa não gerado")))
                << monitored.back().toStdString();
        }
        // For the lost connection, end does nothing, so the draw below relies on the session
        // coming back by itself.
        f.end();
        // The session answers again: the next box is numbered.
        EXPECT_TRUE(drawBoxNumber(*session, 1).ok());
    }
}

// An internal label states the count of labels it stands for: the internal
// template's REPRESENTANTE and QUANTIDADE_ETIQUETAS are that count, while the
// run prints one label.
TEST_F(LabelThreadTest, InternalLabelStatesItsCountToTheLayout) {
    TEtiqueta e = box();
    e.geraLoteEntrada = false;
    e.numeroCaixa = QStringLiteral("ISENTO");
    e.qtdEtiquetas = 5;
    // Created with the flag true, unlike runJob's false. Afterwards the result counts one label,
    // while the layout parameters read from that result still report the five asked for.
    auto job = TGeraEtiquetaTesteira::CriarEtq(e, true, link());
    ASSERT_TRUE(job->waitUntilFinished(milliseconds(20000)));
    EXPECT_EQ(job->result().etiqueta.qtdEtiquetas, 1);
    db::Database database;
    // layoutParameters takes a Database, so one is made around the fixture's session.
    database.adopt(session);
    const std::vector<LayoutParameter> parameters =
        layoutParameters(database, job->result(),
                         {QStringLiteral("REPRESENTANTE"), QStringLiteral("QUANTIDADE_ETIQUETAS")},
                         LayoutKind::Template);
    // Both names must come back, each with the value 5.
    ASSERT_EQ(parameters.size(), 2u);
    for (const LayoutParameter& p : parameters)
        EXPECT_EQ(p.valor.toInteger(), 5) << p.nome.toStdString();
}

TEST_F(LabelThreadTest, BoxNumberThatCannotBeMadeRegistersNothing) {
    run(
        QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET CODIGO_FABRICA = NULL"
                       " WHERE ID_LINHA_PRODUCAO = 1"));
    auto job = runJob(box());
    EXPECT_EQ(entries(), 0);
    EXPECT_FALSE(job->result().etiqueta.retornoValidacaoTesteira);
    ASSERT_EQ(job->result().messages.size(), 1u);
    EXPECT_TRUE(job->result().messages[0].startsWith(
        QStringLiteral("Não foi possível gerar o número da caixa!")));
    std::lock_guard lock(monitorMutex);
    ASSERT_FALSE(monitored.empty());
    EXPECT_TRUE(monitored[0].contains(QStringLiteral("código de fábrica")));
}

TEST_F(LabelThreadTest, LabelOfAnEntryRegisteredElsewhereNeverDrawsAnotherNumber) {
    TEtiqueta e = box();
    e.geraLoteEntrada = false;
    // An entry id is given and registration is off, so the job labels an entry that already
    // exists.
    e.idLoteEntrada = db::Value::integer(77);
    const qint64 before = nextBoxValue();
    auto job = runJob(e);
    EXPECT_EQ(nextBoxValue(), before + 1);  // nothing was drawn
    EXPECT_FALSE(job->result().etiqueta.retornoValidacaoTesteira);
    // No number was supplied and none was drawn, so the label keeps an empty number and the run
    // reports failure.
    EXPECT_TRUE(job->result().etiqueta.numeroCaixa.isEmpty());
}

TEST_F(LabelThreadTest, BatchBoxNumbers) {
    // "isento" keeps the number for every label; a given number serves the first label only.
    TEtiqueta e = box();
    e.geraLoteEntrada = false;
    e.numeroCaixa = QStringLiteral("isento");
    e.qtdEtiquetas = 3;
    // before is itself a draw, so finding before+1 after the job means the three labels drew no
    // number.
    qint64 before = nextBoxValue();
    auto job = runJob(e);
    EXPECT_EQ(job->result().etiqueta.iteracaoEtiquetas, 3);
    EXPECT_EQ(job->result().etiqueta.numeroCaixa, QStringLiteral("isento"));
    EXPECT_EQ(nextBoxValue(), before + 1);

    e = box();
    // Registration is on and a number is given for a two-label batch: the first entry keeps
    // "000123", and the second draws the sequence's next value.
    e.numeroCaixa = QStringLiteral("000123");
    e.qtdEtiquetas = 2;
    before = nextBoxValue();
    job = runJob(e);
    const auto rows =
        run(QStringLiteral("SELECT NUMERO_CAIXA FROM ZENIR_PCP.LOTE_ENTRADA"
                           " WHERE NOME_TERMINAL = 'ETIQUETAS' ORDER BY ID_LOTE_ENTRADA"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toText(), QStringLiteral("000123"));
    // For example, if before was 500, the second entry's number is "00000501007".
    EXPECT_EQ(rows[1][0].toText(), company1Box(before + 1));
}

// ------------------------------------------------------ registration

TEST_F(LabelThreadTest, RegistersTheEntryWithItsEventRow) {
    TEtiqueta e = box();
    e.geraProducaoAutomatica = true;
    e.PreEtiquetaID = 9001;  // a pre-label the demo never accepted
    e.PreEtiquetaQtdePecas = 5;
    // Reading stored for the pre-label; the event row's STRING_PLC is expected to begin with this
    // text.
    e.PreEtiquetasLeitura = QStringLiteral("000100101000000000500");
    // A standard real weight of zero is stored as NULL, as the PESO_PADRAO_REAL check below
    // expects.
    e.pesoPadraoReal = 0;
    auto views = std::make_shared<RecordingViews>();
    e.views = views;
    e.qtdEtiquetas = 0;  // taken as one
    const qint64 before = nextBoxValue();
    auto job = runJob(e);
    const LabelRun& r = job->result();
    EXPECT_TRUE(r.etiqueta.retornoValidacaoTesteira);
    ASSERT_FALSE(r.etiqueta.idLoteEntradaGerado.isNull());
    // The row is checked column by column: the drawn number, net weight 18.25, 5 pieces, PRODUCAO
    // 1, the standard weight left NULL, item 2, and a production date cut to midnight.
    const auto row = run(QStringLiteral("SELECT NUMERO_CAIXA, PESO, QUANTIDADE, PRODUCAO,"
                                        " PESO_PADRAO_REAL, ID_ITEM_TABELA_PCP, DATA_PRODUCAO"
                                        " FROM ZENIR_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = :id"),
                         {{"id", r.etiqueta.idLoteEntradaGerado}});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0].toText(), r.etiqueta.numeroCaixa);
    EXPECT_EQ(row[0][0].toText(), company1Box(before + 1));
    EXPECT_DOUBLE_EQ(row[0][1].toFloat(), 18.25);
    EXPECT_EQ(row[0][2].toInteger(), 5);
    EXPECT_EQ(row[0][3].toInteger(), 1);
    EXPECT_TRUE(row[0][4].isNull());
    EXPECT_EQ(row[0][5].toInteger(), 2);
    EXPECT_EQ(row[0][6].toDateTime().time(), QTime(0, 0));
    // The event row of this entry with ORIGEM_AUTOMATICA 0 carries the pre-label reading followed
    // by a suffix added by the job.
    EXPECT_EQ(one(QStringLiteral("SELECT STRING_PLC FROM ZENIR_PCP.PRODUCAO_AUTOMATICA"
                                 " WHERE ID_LOTE_ENTRADA = :id AND ORIGEM_AUTOMATICA = 0"),
                  {{"id", r.etiqueta.idLoteEntradaGerado}})
                  .toText(),
              QStringLiteral("000100101000000000500%05%18250g"));
    // The views were called from the job thread. The first event is the status for one label (0
    // was taken as one), and the weighing confirmation appears somewhere after it.
    const auto events = views->snapshot();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), QStringLiteral("status 1 de 1"));
    EXPECT_NE(std::find(events.begin(), events.end(), QStringLiteral("confirmação")), events.end());
}

TEST_F(LabelThreadTest, FailedRegistrationLeavesNothingAndStopsTheBatch) {
    // The event row of a pre-label already accepted is refused: the whole
    // registration is rolled back and the remaining labels are not produced.
    TEtiqueta e = box();
    e.geraProducaoAutomatica = true;
    e.PreEtiquetaID = 9002;
    // The first run registers the entry and its event row for pre-label 9002.
    runJob(e);
    ASSERT_EQ(entries(), 1);
    e.qtdEtiquetas = 2;
    // Same pre-label again, now for two labels: the event row for a pre-label that was already
    // accepted is refused.
    auto job = runJob(e);
    // Still one entry: the second registration was rolled back rather than kept without its event
    // row.
    EXPECT_EQ(entries(), 1);
    const LabelRun& r = job->result();
    // Only the first label was attempted; the second was never produced.
    EXPECT_EQ(r.etiqueta.iteracaoEtiquetas, 1);
    EXPECT_FALSE(r.etiqueta.retornoValidacaoTesteira);
    EXPECT_TRUE(r.etiqueta.idLoteEntradaGerado.isNull());
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_TRUE(
        r.messages[0].startsWith(QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r")));
}

// Labels of boxes without a pre-label each write their event row: a batch
// of two, then one more.
TEST_F(LabelThreadTest, LabelsWithoutPreLabelEachWriteTheirEventRow) {
    TEtiqueta e = box();
    e.geraProducaoAutomatica = true;  // PreEtiquetaID 0: no pre-label
    e.qtdEtiquetas = 2;
    const auto job = runJob(e);
    const LabelRun& batch = job->result();
    EXPECT_EQ(batch.etiqueta.iteracaoEtiquetas, 2);
    // gtest evaluates the streamed message only when the expectation fails, so front() is read
    // only when messages is not empty.
    EXPECT_TRUE(batch.messages.empty()) << batch.messages.front().toStdString();
    e.qtdEtiquetas = 1;
    EXPECT_TRUE(runJob(e)->result().etiqueta.retornoValidacaoTesteira);
    EXPECT_EQ(entries(), 3);
    // One event row per entry, each with the production-exit message and no pre-label id: three
    // rows for three entries.
    EXPECT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.PRODUCAO_AUTOMATICA"
                             " WHERE MENSAGEM_ERRO = :m AND ID_PRE_ETIQUETA IS NULL"),
              {{"m", db::Value::text(QStringLiteral("Gerado Lote Entrada (Saída de Produção)"))}}),
        3);
}

TEST_F(LabelThreadTest, SlaughterLotLinksAddUpAndAFailedLinkCancelsTheEntry) {
    TEtiqueta e = box();
    e.atualizaLoteAbate = 1;
    // Lot 10 appears twice, with 2 and 3 pieces; the link table holds one row for it with their
    // sum, 5.
    e.listaLoteAbate = {{db::Value::integer(10), db::Value::integer(2)},
                        {db::Value::integer(11), db::Value::integer(1)},
                        {db::Value::integer(10), db::Value::integer(3)}};
    auto job = runJob(e);
    const db::Value id = job->result().etiqueta.idLoteEntradaGerado;
    // The job empties the list once its links are written.
    EXPECT_TRUE(job->result().etiqueta.listaLoteAbate.empty());
    EXPECT_EQ(count(QStringLiteral("SELECT QUANTIDADE_PECA FROM ZENIR_PCP.LOTE_ENTRADA_LOTE_ABATE"
                                   " WHERE ID_LOTE_ENTRADA = :id AND ID_LOTE_ABATE = 10"),
                    {{"id", id}}),
              5);

    e.listaLoteAbate = {{db::Value(), db::Value::integer(1)}};  // no lot: refused by the table
    job = runJob(e);
    const db::Value cancelled = job->result().etiqueta.idLoteEntradaGerado;
    // The cancelled entry is removed, so the count stays at the first run's one. Its motive
    // survives in LOTE_ENTRADA_CANCELADO, looked up by the id the job returned.
    EXPECT_EQ(entries(), 1);
    EXPECT_FALSE(job->result().etiqueta.retornoValidacaoTesteira);
    EXPECT_TRUE(one(QStringLiteral("SELECT MOTIVO FROM ZENIR_PCP.LOTE_ENTRADA_CANCELADO"
                                   " WHERE ID_LOTE_ENTRADA = :id"),
                    {{"id", cancelled}})
                    .toText()
                    .startsWith(QStringLiteral("06-Problemas ao gerar Etiqueta Testeira!")));
}

TEST_F(LabelThreadTest, ShelfSlotsAndAFailedAssignmentIsNotPrinted) {
    // Product 1 has one shelf of three slots.
    run(
        QStringLiteral("INSERT INTO ZENIR_PCP.PRATELEIRA (ID_PRATELEIRA, NUMERO_PRATELEIRA,"
                       " SEQUENCIAL_PRODUTO, CORREDOR) VALUES (1, 1, 1, 1)"));
    // Each slot's ORDEM equals its id (1 to 3), so ORDEM shows which slot an entry took.
    for (int slot = 1; slot <= 3; ++slot)
        run(QStringLiteral("INSERT INTO ZENIR_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA,"
                           " ID_PRATELEIRA, ORDEM) VALUES (:id, 1, :id)"),
            {{"id", db::Value::integer(slot)}});
    TEtiqueta e = box();
    e.atualizaPrateleira = true;
    e.tipoPrateleira = QStringLiteral("P");
    // Two plain runs take the slots in order: the first entry gets ORDEM 1 and the second ORDEM 2.
    const db::Value first = runJob(e)->result().etiqueta.idLoteEntradaGerado;
    const db::Value second = runJob(e)->result().etiqueta.idLoteEntradaGerado;
    EXPECT_EQ(one(QStringLiteral("SELECT ORDEM FROM ZENIR_PCP.ITEM_PRATELEIRA"
                                 " WHERE ID_LOTE_ENTRADA = :id"),
                  {{"id", first}})
                  .toInteger(),
              1);
    EXPECT_EQ(one(QStringLiteral("SELECT ORDEM FROM ZENIR_PCP.ITEM_PRATELEIRA"
                                 " WHERE ID_LOTE_ENTRADA = :id"),
                  {{"id", second}})
                  .toInteger(),
              2);

    // Two entries holding one box number: the slot cannot be told, the entry is cancelled.
    e.numeroCaixa = QStringLiteral("ISENTO");
    // The first ISENTO box takes slot 3; the second run skips the shelf and registers another
    // entry under the same number.
    runJob(e);
    e.atualizaPrateleira = false;
    runJob(e);
    e.atualizaPrateleira = true;
    e.imprimeTesteira = true;
    // The third ISENTO box asks for a slot and for printing. The job cancels it with a motive
    // starting "01-" and prints nothing, so only the assignment message is reported.
    auto job = runJob(e);
    EXPECT_FALSE(job->result().etiqueta.retornoValidacaoTesteira);
    const auto& messages = job->result().messages;
    ASSERT_EQ(messages.size(), 1u);  // nothing printed: no printing message
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Problemas ao endereçar a caixa")));
    EXPECT_TRUE(one(QStringLiteral("SELECT MOTIVO FROM ZENIR_PCP.LOTE_ENTRADA_CANCELADO"
                                   " WHERE ID_LOTE_ENTRADA = :id"),
                    {{"id", job->result().etiqueta.idLoteEntradaGerado}})
                    .toText()
                    .startsWith(QStringLiteral("01-")));
    // Three slots hold entries, and the failed assignment left no slot behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.ITEM_PRATELEIRA"
                                   " WHERE ID_LOTE_ENTRADA IS NOT NULL")),
              3);
}

TEST_F(LabelThreadTest, CancellingAReprocessingGivesThePreviousEntryBack) {
    const db::Value previous = runJob(box())->result().etiqueta.idLoteEntradaGerado;
    TEtiqueta e = box();
    e.reprocessamento = 1;
    e.idLoteAnteriorRep = previous;
    LabelRun r = stepRun(e);
    // Registering the reprocessing sets both CANCELADO and REPROCESSAMENTO on the previous entry,
    // so their sum is 2. It also records the stock-account row that the cancel has to undo.
    ASSERT_TRUE(GerarLoteEntrada(r));
    EXPECT_EQ(count(QStringLiteral("SELECT CANCELADO + REPROCESSAMENTO FROM ZENIR_PCP.LOTE_ENTRADA"
                                   " WHERE ID_LOTE_ENTRADA = :id"),
                    {{"id", previous}}),
              2);
    ASSERT_FALSE(r.idContaCorrenteReprocessamento.isNull());
    // A later stock-account row of the same entry (another station's) must stay.
    run(QStringLiteral(
            "BEGIN ZENIR_PCP.PKG_CONTA_CORRENTE_LOTE.INCLUIR(:id, NULL, NULL, NULL,"
            " NULL, NULL, 1, 10, 'X', SYSDATE, 1, NULL, 100, 'PRO', NULL, 'E', 0); END;"),
        {{"id", previous}});

    // Cancelling deletes the new entry, records the given motive, clears both flags on the
    // previous entry, and removes only the reprocessing's own stock-account row.
    CancelarLoteEntrada(r, QStringLiteral("04-Falha na impressão"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.LOTE_ENTRADA"
                                   " WHERE ID_LOTE_ENTRADA = :id"),
                    {{"id", r.etiqueta.idLoteEntradaGerado}}),
              0);
    EXPECT_EQ(one(QStringLiteral("SELECT MOTIVO FROM ZENIR_PCP.LOTE_ENTRADA_CANCELADO"
                                 " WHERE ID_LOTE_ENTRADA = :id"),
                  {{"id", r.etiqueta.idLoteEntradaGerado}})
                  .toText(),
              QStringLiteral("04-Falha na impressão"));
    EXPECT_EQ(count(QStringLiteral("SELECT CANCELADO + REPROCESSAMENTO FROM ZENIR_PCP.LOTE_ENTRADA"
                                   " WHERE ID_LOTE_ENTRADA = :id"),
                    {{"id", previous}}),
              0);
    // Only the row added above is left, with ENTRADA_SAIDA 'E'.
    const auto rows = run(QStringLiteral("SELECT ENTRADA_SAIDA FROM ZENIR_PCP.CONTA_CORRENTE_LOTE"
                                         " WHERE ID_LOTE_ENTRADA = :id"),
                          {{"id", previous}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toText(), QStringLiteral("E"));
}

TEST_F(LabelThreadTest, SecondCopyThatDidNotPrintKeepsItsRecordOnly) {
    const LabelRun first = runJob(box())->result();
    TEtiqueta e = box();
    // The second copy labels the first run's entry: registration off, that entry's number and id
    // given, motive 3.
    e.geraLoteEntrada = false;
    e.seta2ViaImpressa = true;
    e.imprimeTesteira = true;
    e.numeroCaixa = first.etiqueta.numeroCaixa;
    e.idLoteEntrada = first.etiqueta.idLoteEntradaGerado;
    e.idMotivoSegundaVia = db::Value::integer(3);
    // A port that cannot be opened: the primary layout fails, the secondary is not tried.
    e.usaSpoolImpressora = false;
    // The port is a path in a folder that does not exist, so opening it fails.
    e.portaImpressora = QStringLiteral("/nonexistent-folder/porta-etiqueta");
    e.idLayoutImpressao = 10;
    // The secondary layout is the same as the primary; the single message shows it was not tried.
    e.idLayoutImpressaoSecundaria = 10;
    auto job = runJob(e);
    EXPECT_EQ(job->result().messages.size(), 1u);
    EXPECT_FALSE(job->result().etiqueta.retornoValidacaoTesteira);
    // Because nothing printed, the entry's SEGUNDA_VIA flag stays 0, while the SEGUNDA_VIA table
    // still gets one row for motive 3 and this station.
    EXPECT_EQ(count(QStringLiteral("SELECT SEGUNDA_VIA FROM ZENIR_PCP.LOTE_ENTRADA"
                                   " WHERE ID_LOTE_ENTRADA = :id"),
                    {{"id", first.etiqueta.idLoteEntradaGerado}}),
              0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZENIR_PCP.SEGUNDA_VIA"
                                   " WHERE ID_LOTE_ENTRADA = :id AND ID_MOTIVO_SEGUNDA_VIA = 3"
                                   " AND ESTACAO = 'ETIQUETAS'"),
                    {{"id", first.etiqueta.idLoteEntradaGerado}}),
              1);
}

// ------------------------------------------------------ validations

TEST_F(LabelThreadTest, Validations) {
    // now is taken once, so every case that adds days is measured from the same instant:
    // production 5 days ahead passes and 6 days fails, so the limit lies between them.
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char* name;
        std::function<void(TEtiqueta&)> change;
        const char* message;  // start of the message; null: passes
    } cases[] = {
        {"pieces below minimum", [](TEtiqueta& e) { e.validaQtdMinima = true, e.qtdPcMinima = 6; },
         "Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: 6 )"},
        {"pieces above maximum", [](TEtiqueta& e) { e.validaQtdMaxima = true, e.qtdPcMaxima = 4; },
         "Quantidade superior à quantidade máxima"},
        {"tare zero", [](TEtiqueta& e) { e.validaTara = true, e.tara = 0; }, nullptr},
        {"negative tare", [](TEtiqueta& e) { e.validaTara = true, e.tara = -0.1L; },
         "Tara inválida, não pode ser negativa!"},
        {"zero weight", [](TEtiqueta& e) { e.validaPeso = true, e.pesoLiquido = 0; },
         "Peso inválido!\rPeso 0(zerado)!"},
        {"weight at maximum",
         [](TEtiqueta& e) {
             // The comma operator chains the assignments in one statement. Setting the maximum to
             // the net weight itself shows the bounds are inclusive, since this case passes.
             e.validaPesoMinimoMaximo = true, e.pesoMinimo = 12, e.pesoMaximo = e.pesoLiquido;
         },
         nullptr},
        {"weight above maximum",
         [](TEtiqueta& e) {
             // Net 18.25 over a maximum of 18 fails, and the message starts with the minimum 12.
             e.validaPesoMinimoMaximo = true, e.pesoMinimo = 12, e.pesoMaximo = 18;
         },
         "Peso inválido!\rDeve estar entre 12"},
        {"no order", [](TEtiqueta& e) { e.idTabelaPcp = db::Value(); },
         "Ordem de Produção não informada!"},
        {"no order on a 'T' line",
         [](TEtiqueta& e) {
             // A 'T' line is exempt from the order check, as is the reprocessing operation "RP"
             // below.
             e.idTabelaPcp = db::Value(), e.origemProcessoLinha = QStringLiteral("T");
         },
         nullptr},
        {"no order when reprocessing",
         [](TEtiqueta& e) {
             e.idTabelaPcp = db::Value(), e.operacaoProcessoTela = QStringLiteral("RP");
         },
         nullptr},
        {"unknown lot", [](TEtiqueta& e) { e.numeroLote = 99; }, "Informe o Lote!"},
        {"no pieces", [](TEtiqueta& e) { e.qtdPC = 0; }, "Informe a Quantidade de Peças!"},
        {"concluded item",
         [](TEtiqueta& e) {
             // Item 4 with its product 100104 is refused as concluded in the demo plant.
             e.idItemTabelaPcp = db::Value::integer(4), e.codigoProduto = QStringLiteral("100104");
         },
         "Item já concluído!"},
        {"language without description",
         [](TEtiqueta& e) { e.validaIdiomaProduto = true, e.idIdioma = db::Value::integer(9); },
         "Idioma não cadastrado para o produto selecionado!"},
        {"expiry today at midnight",
         [&](TEtiqueta& e) { e.dataValidade = QDateTime(now.date(), QTime(0, 0)); },
         "Data de Validade("},
        {"production 5 days ahead",
         [&](TEtiqueta& e) { e.validarDataValidade = true, e.dataProducao = now.addDays(5); },
         nullptr},
        {"production 6 days ahead",
         [&](TEtiqueta& e) { e.validarDataValidade = true, e.dataProducao = now.addDays(6); },
         "Data de Produção("},
        {"order started", [](TEtiqueta& e) { e.utilizaRendimento = true; }, nullptr},
        {"no yield parameter", [](TEtiqueta& e) { e.utilizaRendimento = true, e.producao = 1; },
         "Rendimento ativado!!!\rProduto 100101 não possui"},
        {"factory code required on a 'T' line",
         [](TEtiqueta& e) {
             // The 'T' origin together with the barcode factory-code flag is what brings the
             // parametrisation message.
             e.origemProcessoLinha = QStringLiteral("T"), e.imprimeCodigoFabricaCodBar = true;
             e.numeroCaixa = QStringLiteral("ISENTO");
         },
         "É necessário parametrizar o Código de Fábrica"},
    };
    // Each case starts from the standard box with validation on, registration off and the fixed
    // number "000001", so no sequence value is drawn; only the change differs.
    for (const auto& c : cases) {
        TEtiqueta e = box();
        e.geraLoteEntrada = false;
        e.validaTesteira = true;
        e.numeroCaixa = QStringLiteral("000001");
        c.change(e);
        // ValidarEtiqueta runs directly on a step run, without a thread; a null expected message
        // means validouEtq must stay true.
        LabelRun r = stepRun(e);
        ValidarEtiqueta(r);
        if (!c.message) {
            EXPECT_TRUE(r.validouEtq)
                << c.name << ": "
                << (r.messages.empty() ? std::string() : r.messages[0].toStdString());
            continue;
        }
        EXPECT_FALSE(r.validouEtq) << c.name;
        // A failing case must give exactly one message, compared by its start only.
        ASSERT_EQ(r.messages.size(), 1u) << c.name;
        EXPECT_TRUE(r.messages[0].startsWith(QString::fromUtf8(c.message)))
            << c.name << ": " << r.messages[0].toStdString();
    }
}

TEST_F(LabelThreadTest, GenericOrderItemClosesAtItsPlannedQuantityAndTheBoxStillPasses) {
    // Item 3 (product 100102, units): planned 2 with 50 % tolerance -> 3.
    run(
        QStringLiteral("UPDATE ZENIR_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIR = 2,"
                       " TOLERANCIA = 50 WHERE ID_ITEM_TABELA_PCP = 3"));
    TEtiqueta e = box();
    e.validaTesteira = true;
    e.OrdemProducaoGenerica = true;
    e.idItemTabelaPcp = db::Value::integer(3);
    e.sequencialProduto = 2;
    e.codigoProduto = QStringLiteral("100102");
    e.unidadeMedidaProduto = QStringLiteral("U");
    // Reads the item's state after each box: 'A' while it is open, 'C' once it is closed.
    const auto state = [&] {
        return one(QStringLiteral("SELECT SITUACAO FROM ZENIR_PCP.ITEM_TABELA_PCP"
                                  " WHERE ID_ITEM_TABELA_PCP = 3"))
            .toText();
    };
    // Three boxes pass and leave the item open, although 3 is already the planned 2 plus 50 %.
    for (int box = 1; box <= 3; ++box) {
        EXPECT_TRUE(runJob(e)->result().etiqueta.retornoValidacaoTesteira) << box;
        EXPECT_EQ(state(), QStringLiteral("A")) << box;
    }
    EXPECT_TRUE(runJob(e)->result().etiqueta.retornoValidacaoTesteira);  // the 4th closes
    EXPECT_EQ(state(), QStringLiteral("C"));
    // A fifth box on the closed item is refused before registration, so there are four entries in
    // all.
    auto job = runJob(e);
    EXPECT_FALSE(job->result().etiqueta.retornoValidacaoTesteira);
    EXPECT_EQ(job->result().messages.front(), QStringLiteral("Item já concluído!"));
    EXPECT_EQ(entries(), 4);
}

// The pieces an order item may still pack under raw-material traceability,
// on an order of its own (1100, line 3, deboning; item 1100 of product
// 100101): each step adds to the plant, and the figure follows.
TEST_F(LabelThreadTest, RemainingPiecesUnderTraceability) {
    // The programming date of order 1003 serves as the day of every inserted row, bound as :d.
    const db::Value day = one(QStringLiteral(
        "SELECT DATA_PROGRAMACAO FROM ZENIR_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1003"));
    // Builds an entry of order 1100 with id 900000 plus id. The item is pasted as SQL text, so
    // "NULL" gives an entry with no item; entry(1, 1, "1100", 3) is entry 900001 of product 1
    // under item 1100 with 3 pieces.
    const auto entry = [](int id, int product, const char* item, int pieces) {
        return QStringLiteral(
                   "INSERT INTO ZENIR_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, ID_TABELA_PCP,"
                   " ID_ITEM_TABELA_PCP, SEQUENCIAL_PRODUTO, QUANTIDADE)"
                   " VALUES (%1, 1100, %2, %3, %4)")
            .arg(900000 + id)
            .arg(QLatin1String(item))
            .arg(product)
            .arg(pieces);
    };
    // Builds an open item of order 1100 with the given traceability factor, also pasted as text.
    const auto item = [](int id, int product, const char* factor) {
        return QStringLiteral(
                   "INSERT INTO ZENIR_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP,"
                   " ID_TABELA_PCP, SEQUENCIAL_PRODUTO, SITUACAO,"
                   " FATOR_RASTREABILIDADE_DESOSSA) VALUES (%1, 1100, %2, 'A', %3)")
            .arg(id)
            .arg(product)
            .arg(QLatin1String(factor));
    };
    // Two halves weighed per slaughter record.
    const auto carcasses = [](int record, int lot, const char* result) {
        // Record r gets carcass ids 2r and 2r+1, halves 1 and 2 weighing 120 and 118, under the
        // given lot and classification result.
        return QStringList{
            QStringLiteral("INSERT INTO ZENIR_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, ID_LOTE_ABATE,"
                           " CODIGO_EMPRESA, DATA_ABATE, RESULTADO_CLASSIFICACAO)"
                           " VALUES (%1, %2, 1, :d, '%3')")
                .arg(record)
                .arg(lot)
                .arg(QLatin1String(result)),
            QStringLiteral("INSERT INTO ZENIR_PEC.CARCACA_PESAGEM (ID_CARCACA_PESAGEM,"
                           " ID_LOTE_ABATE, ID_REGISTRO_ABATE, BANDA, PESO)"
                           " VALUES (%1, %2, %3, 1, 120)")
                .arg(2 * record)
                .arg(lot)
                .arg(record),
            QStringLiteral("INSERT INTO ZENIR_PEC.CARCACA_PESAGEM (ID_CARCACA_PESAGEM,"
                           " ID_LOTE_ABATE, ID_REGISTRO_ABATE, BANDA, PESO)"
                           " VALUES (%1, %2, %3, 2, 118)")
                .arg(2 * record + 1)
                .arg(lot)
                .arg(record)};
    };
    QStringList weighings;
    // Ten deboning weighings of production order 11, which belongs to order 1100, and one of order
    // 12, which belongs to 1003 and must not count.
    for (int n = 1; n <= 10; ++n)
        weighings << QStringLiteral(
                         "INSERT INTO ZENIR_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA,"
                         " ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO)"
                         " VALUES (%1, 11, 1, 95)")
                         .arg(n);
    weighings << QStringLiteral(
        "INSERT INTO ZENIR_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA,"
        " ID_ORDEM_PRODUCAO, SEQUENCIAL_PRODUTO, PESO)"
        " VALUES (11, 12, 1, 95)");
    // Three cattle purchase orders and their slaughter lots: lots 1 and 2 of company 1 on the day
    // and on the next day, and lot 3 of company 2 on the day.
    QStringList slaughter{
        QStringLiteral("INSERT INTO ZENIR_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO,"
                       " CODIGO_EMPRESA, DATA_ABATE) VALUES (1, 1, :d)"),
        QStringLiteral("INSERT INTO ZENIR_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO,"
                       " CODIGO_EMPRESA, DATA_ABATE) VALUES (2, 1, :d + 1)"),
        QStringLiteral("INSERT INTO ZENIR_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO,"
                       " CODIGO_EMPRESA, DATA_ABATE) VALUES (3, 2, :d)"),
        QStringLiteral("INSERT INTO ZENIR_PEC.LOTE_ABATE (ID_LOTE_ABATE, ID_ORDEM_COMPRA_GADO,"
                       " CODIGO_EMPRESA, DATA_ABATE) VALUES (1, 1, 1, :d)"),
        QStringLiteral("INSERT INTO ZENIR_PEC.LOTE_ABATE (ID_LOTE_ABATE, ID_ORDEM_COMPRA_GADO,"
                       " CODIGO_EMPRESA, DATA_ABATE) VALUES (2, 2, 1, :d + 1)"),
        QStringLiteral("INSERT INTO ZENIR_PEC.LOTE_ABATE (ID_LOTE_ABATE, ID_ORDEM_COMPRA_GADO,"
                       " CODIGO_EMPRESA, DATA_ABATE) VALUES (3, 3, 2, :d)")};
    // Lot 1 gets records classified EX, NR and XX; the EX records of lots 2 and 3 differ from lot
    // 1 by day and by company.
    slaughter << carcasses(1, 1, "EX") << carcasses(2, 1, "NR") << carcasses(3, 1, "XX")
              << carcasses(4, 2, "EX")   // another day
              << carcasses(5, 3, "EX");  // another company

    // Steps are cumulative: each step runs its statements on top of all the earlier ones, then the
    // figure is read again and may go negative. In the first steps, 10 weighings less 3 packed
    // pieces leave 7, and 4 pieces under an item of factor 2 take 2 more, leaving 5.
    const struct {
        const char* what;
        QStringList sql;
        double remaining;
    } steps[] = {
        {"nothing entered yet", {}, 0},
        {"deboning weighings of the order's production order (not another order's)", weighings, 10},
        {"pieces of the product packed", {entry(1, 1, "1100", 3)}, 7},
        {"a group product's pieces in its own item's factor 2", {entry(2, 2, "1101", 4)}, 5},
        {"a group product's pieces under an item of factor 0 count as they are",
         {entry(3, 2, "1102", 1)},
         4},
        {"a group product's entry without its item is not in the group",
         {entry(4, 2, "NULL", 9)},
         4},
        {"the item's factor 2 converts heads and group pieces",
         {QStringLiteral("UPDATE ZENIR_PCP.ITEM_TABELA_PCP SET FATOR_RASTREABILIDADE_DESOSSA = 2"
                         " WHERE ID_ITEM_TABELA_PCP = 1100")},
         11},
        {"composition: the largest product of the groups the product's family lists",
         {QStringLiteral("UPDATE ZENIR_VEN.PRODUTO SET ID_GRUPO = 2 WHERE SEQUENCIAL_PRODUTO"
                         " IN (3, 5)"),
          QStringLiteral("INSERT INTO ZENIR_PCP.FAMILIA_COMPOSICAO_PRODUTO"
                         " (ID_FAMILIA_COMPOSICAO_PRODUTO, SEQUENCIAL_PRODUTO, ID_GRUPO)"
                         " VALUES (1, 1, 2)"),
          entry(5, 3, "NULL", 2), entry(6, 3, "NULL", 3), entry(7, 5, "NULL", 4)},
         6},
        {"composition: products whose family lists the product's group",
         {QStringLiteral("INSERT INTO ZENIR_PCP.FAMILIA_COMPOSICAO_PRODUTO"
                         " (ID_FAMILIA_COMPOSICAO_PRODUTO, SEQUENCIAL_PRODUTO, ID_GRUPO)"
                         " VALUES (2, 4, 1)"),
          entry(8, 4, "NULL", 2)},
         4},
        {"on a slaughter line deboning weighings do not count",
         {QStringLiteral("INSERT INTO ZENIR_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO,"
                         " CODIGO_EMPRESA, DESCRICAO, TIPO_PROCESSO) VALUES (7, 1, 'ABATE', 'M')"),
          QStringLiteral("UPDATE ZENIR_PCP.TABELA_PCP SET ID_LINHA_PRODUCAO = 7"
                         " WHERE ID_TABELA_PCP = 1100")},
         -16},
        {"without a sales order: the day's carcasses of the company, per home-market "
         "destination",
         slaughter, -4},
        {"a second home-market destination counts them again",
         {QStringLiteral("INSERT INTO ZENIR_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, DESCRICAO,"
                         " MERCADO_INTERNO, TIPO_DESTINO, MODELO_RASTREABILIDADE)"
                         " VALUES (3, 'MERCADO INTERNO 2', 1, 'D', 'S')")},
         8},
        {"a sales order for a destination of model S: classified EX only",
         {QStringLiteral("UPDATE ZENIR_PCP.ITEM_TABELA_PCP SET ID_ORDEM_VENDA = 1"
                         " WHERE ID_ITEM_TABELA_PCP = 1100")},
         -12},
        {"model N: EX and NR",
         {QStringLiteral("UPDATE ZENIR_PEC.DESTINO_ABATE SET MODELO_RASTREABILIDADE = 'N'"
                         " WHERE ID_DESTINO_ABATE = 2")},
         -8},
        {"an item without a factor has no pieces entered",
         {QStringLiteral("UPDATE ZENIR_PCP.ITEM_TABELA_PCP SET FATOR_RASTREABILIDADE_DESOSSA"
                         " = NULL WHERE ID_ITEM_TABELA_PCP = 1100")},
         0},
    };
    run(QStringLiteral("INSERT INTO ZENIR_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA,"
                       " ID_LINHA_PRODUCAO, DESCRICAO, DATA_PROGRAMACAO, SITUACAO, OPERACAO)"
                       " VALUES (1100, 1, 3, 'RASTREADA', :d, 'A', 'P')"),
        {{"d", day}});
    for (const QString& sql : {item(1100, 1, "1"), item(1101, 2, "2"), item(1102, 2, "0")})
        run(sql);
    for (int op : {11, 12})
        run(QStringLiteral("INSERT INTO ZENIR_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO,"
                           " ID_TABELA_PCP, ID_LINHA_PRODUCAO) VALUES (%1, %2, 3)")
                .arg(op)
                .arg(op == 11 ? 1100 : 1003));
    for (const auto& step : steps) {
        // The day is bound only to statements that use :d.
        for (const QString& sql : step.sql)
            run(sql, sql.contains(QStringLiteral(":d")) ? testsupport::Bindings{{"d", day}}
                                                        : testsupport::Bindings{});
        LabelRun r = stepRun(box());
        // The figure is read for product 100101 under item 1100 and compared within 1e-9.
        EXPECT_NEAR(remainingTraceablePieces(r, QStringLiteral("100101"), db::Value::integer(1100)),
                    step.remaining, 1e-9)
            << step.what;
    }
}

TEST_F(LabelThreadTest, ACheckWhoseStatementFailsFailsAndIsLogged) {
    // Renaming the materials parameter table makes the statement that reads the future stock days
    // fail.
    renameTable(QStringLiteral("ZENIR_MAT.PARAMETRO_MATERIAIS"), QStringLiteral("PM_RENAMED"));
    TEtiqueta e = box();
    e.validaTesteira = true;
    // Turning on the date check makes the job run that statement.
    e.validarDataValidade = true;
    auto job = runJob(e);
    // The failed check stops the job before registering: no entry, one message, and a first
    // monitoring line that names the check.
    EXPECT_EQ(entries(), 0);
    EXPECT_FALSE(job->result().etiqueta.retornoValidacaoTesteira);
    ASSERT_EQ(job->result().messages.size(), 1u);
    std::lock_guard lock(monitorMutex);
    ASSERT_FALSE(monitored.empty());
    EXPECT_TRUE(monitored[0].contains(QStringLiteral("dias futuros de estoque")));
}

TEST_F(LabelThreadTest, RawMaterialReturnStopsAtTheFirstFailure) {
    TEtiqueta e = box();
    e.geraLoteEntrada = false;
    e.validaTesteira = true;
    e.numeroCaixa = QStringLiteral("ISENTO");
    e.etiquetaRetornoMateriaPrima = true;
    // The return weight starts at 40, with two return labels for a two-label batch.
    e.pesoRetornoMateriaPrima = 40;
    e.qtdeEtiquetaRetorno = 2;
    e.qtdEtiquetas = 2;
    e.qtdPC = 0;  // fails "Informe a Quantidade de Peças!"
    auto job = runJob(e);
    const LabelRun& r = job->result();
    // The first label fails and ends the batch, yet its 18.25 is still taken from the return
    // weight, leaving 21.75, and one return label is counted off.
    EXPECT_EQ(r.etiqueta.iteracaoEtiquetas, 1);
    EXPECT_DOUBLE_EQ(r.etiqueta.pesoRetornoMateriaPrima, 40 - 18.25);
    EXPECT_DOUBLE_EQ(r.etiqueta.qtdeEtiquetaRetorno, 1);
    EXPECT_FALSE(r.etiqueta.retornoValidacaoTesteira);
    // The return balance is checked even after the failure: a second message.
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_TRUE(r.messages[1].startsWith(QStringLiteral("Atenção! Não há saldo")));
}

// ------------------------------------------------------ the job's life

TEST_F(LabelThreadTest, PortRunsDoNotInterleaveAndSpoolerRunsDoNotWait) {
    // Shared log for both jobs; each Tagged view forwards its events there with its tag, so the
    // interleaving can be read from one list.
    auto log = std::make_shared<RecordingViews>();
    struct Tagged : RecordingViews {
        Tagged(std::shared_ptr<RecordingViews> log, QString t, int delayMs)
            : log_(std::move(log)), delay_(delayMs) {
            tag = std::move(t);
        }
        void iniciarStatus(int n) override {
            log_->add(tag + QStringLiteral(" começa ") + QString::number(n));
            // Orders nothing: B waits for the port whatever the pause; the
            // pause is the room a lock that let B in would need to show it.
            std::this_thread::sleep_for(milliseconds(delay_));
        }
        void atualizarStatusImpressas(int i, int) override {
            log_->add(tag + QStringLiteral(" etiqueta ") + QString::number(i));
        }
        std::shared_ptr<RecordingViews> log_;
        int delay_;
    };
    // Both runs use the port (spooler off), with ISENTO and no registration, so only the port lock
    // orders the two jobs.
    TEtiqueta e = box();
    e.geraLoteEntrada = false;
    e.numeroCaixa = QStringLiteral("ISENTO");
    e.usaSpoolImpressora = false;
    e.qtdEtiquetas = 2;
    e.views = std::make_shared<Tagged>(log, QStringLiteral("A"), 150);
    auto a = TGeraEtiquetaTesteira::CriarEtq(e, false, link());
    // B is made once A holds the port and has begun; A's pause then leaves B
    // time to interleave if the lock let it.
    ASSERT_TRUE(testsupport::waitFor([&] { return !log->snapshot().empty(); }));
    // A must hold the port before B is created; otherwise B could start first, and the expected
    // order would not test the lock.
    ASSERT_TRUE(portLock().held());
    e.qtdEtiquetas = 1;
    e.views = std::make_shared<Tagged>(log, QStringLiteral("B"), 0);
    auto b = TGeraEtiquetaTesteira::CriarEtq(e, false, link());
    ASSERT_TRUE(b->waitUntilFinished(milliseconds(20000)));
    ASSERT_TRUE(a->processoTerminado());
    // B's start comes after both of A's labels, so B waited for the port.
    EXPECT_EQ(log->snapshot(),
              (std::vector<QString>{QStringLiteral("A começa 2"), QStringLiteral("A etiqueta 1"),
                                    QStringLiteral("A etiqueta 2"), QStringLiteral("B começa 1"),
                                    QStringLiteral("B etiqueta 1")}));

    // A spooler run goes on while a port run holds the lock.
    ASSERT_TRUE(portLock().acquire({}));
    e.usaSpoolImpressora = true;
    auto spool = TGeraEtiquetaTesteira::CriarEtq(e, false, link());
    EXPECT_TRUE(spool->waitUntilFinished(milliseconds(20000)));
    portLock().release();
}

TEST_F(LabelThreadTest, CancellingEndsAJobWaitingForTheWindowOrThePort) {
    // The window object lives on this thread, which does not run its event
    // loop: a message to the operator waits until the job is cancelled.
    QObject janela;
    LabelThreadLink l = link();
    l.janela = &janela;
    std::atomic<int> shown{0};
    l.showMessageWindow = [&](const QString&, int) { ++shown; };
    TEtiqueta e = box();
    e.geraLoteEntrada = false;
    e.validaTesteira = true;
    e.numeroCaixa = QStringLiteral("ISENTO");
    e.qtdPC = 0;  // a message
    e.qtdEtiquetas = 5;
    e.usaSpoolImpressora = false;
    auto waiting = TGeraEtiquetaTesteira::CriarEtq(e, false, l);
    // Waiting until the job holds the port makes sure the second job queues behind it.
    ASSERT_TRUE(portLock().waitHeld(milliseconds(testsupport::kHangDeadlineMs)));
    e.validaTesteira = false;
    auto queued = TGeraEtiquetaTesteira::CriarEtq(e, false, link());  // waits for the port
    // Neither job ends while the message waits: the wait on waiting times out after 300 ms, and
    // queued has not finished.
    EXPECT_FALSE(waiting->waitUntilFinished(milliseconds(300)));
    EXPECT_FALSE(queued->processoTerminado());

    std::stop_source creatorStop;
    std::thread stopper([&] {
        // Either order ends the wait with false (a stop before it returns at
        // once); the pause makes the stop, as a rule, wake a wait under way.
        std::this_thread::sleep_for(milliseconds(50));
        creatorStop.request_stop();
    });
    // The creator's stop token ends this wait with false; ending the jobs is left to cancel()
    // below.
    EXPECT_FALSE(waiting->waitUntilFinished(creatorStop.get_token()));  // the creator's own stop
    stopper.join();

    // queued is cancelled while it still waits for the port held by waiting; both then finish
    // within five seconds.
    queued->cancel();
    waiting->cancel();
    EXPECT_TRUE(waiting->waitUntilFinished(milliseconds(5000)));
    EXPECT_TRUE(queued->waitUntilFinished(milliseconds(5000)));
    // waiting stopped at its first label's message, and queued never began a label.
    EXPECT_EQ(waiting->result().etiqueta.iteracaoEtiquetas, 1);  // labels 2 to 5 not produced
    EXPECT_EQ(queued->result().etiqueta.iteracaoEtiquetas, 0);
    // The message the job stopped waiting for is not shown afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.load(), 0);
    // waitForAll confirms that no job of the class is still running.
    EXPECT_TRUE(TGeraEtiquetaTesteira::waitForAll(milliseconds(5000)));
}

TEST_F(LabelThreadTest, MessagesAndViewsRunOnTheWindowThread) {
    QObject janela;
    LabelThreadLink l = link();
    l.janela = &janela;
    std::vector<QString> shown;
    // Here the test thread runs its event loop, so the job's messages are delivered on the
    // window's thread; each call checks the thread it runs on.
    Qt::HANDLE windowThread = QThread::currentThreadId();
    bool allOnWindow = true;
    l.showMessageWindow = [&](const QString& t, int size) {
        allOnWindow &= QThread::currentThreadId() == windowThread;
        shown.push_back(QStringLiteral("%1 (%2)").arg(t).arg(size));
    };
    TEtiqueta e = box();
    e.validaTesteira = true;
    e.validaQtdMinima = true;
    e.qtdPcMinima = 6;
    auto views = std::make_shared<RecordingViews>();
    // The pallet search reports failure, so a second message follows the validation's.
    views->palletOk = false;
    e.views = views;
    auto job = TGeraEtiquetaTesteira::CriarEtq(e, false, l);
    QDeadlineTimer deadline(20000);
    // Processes events in 10 ms slices until the job ends or 20 seconds pass; without this loop
    // the messages would never run.
    while (!job->processoTerminado() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(job->processoTerminado());
    EXPECT_TRUE(allOnWindow);
    // Two messages, each shown with size 20: the minimum-pieces message, then the pallet printing
    // message; no entry is registered.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0],
              QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!\r( "
                             "Mínimo: 6 ) (20)"));
    EXPECT_EQ(shown[1], QStringLiteral("Problemas com a impressão da Etiqueta Pallet! (20)"));
    EXPECT_EQ(entries(), 0);
}

// ------------------------------------------------------ two stations

TEST_F(LabelThreadTest, TwoStationsRegisterAtOnceWithoutDuplicates) {
    if (!onPostgres()) GTEST_SKIP() << "two stations share a server only on PostgreSQL";
    run(
        QStringLiteral("INSERT INTO ZENIR_PCP.PRATELEIRA (ID_PRATELEIRA, NUMERO_PRATELEIRA,"
                       " SEQUENCIAL_PRODUTO, CORREDOR) VALUES (1, 1, 1, 1)"));
    // Forty slots, enough for 20 boxes from each of the two stations.
    constexpr int kBoxes = 20;
    for (int slot = 1; slot <= 2 * kBoxes; ++slot)
        run(QStringLiteral("INSERT INTO ZENIR_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA,"
                           " ID_PRATELEIRA, ORDEM) VALUES (:id, 1, :id)"),
            {{"id", db::Value::integer(slot)}});
    // Each station makes its boxes one after another on its own session, with validation and shelf
    // update, and counts the boxes that succeed.
    auto station = [&](std::shared_ptr<db::Session> s, std::atomic<int>& ok) {
        TEtiqueta e = box();
        e.atualizaPrateleira = true;
        e.tipoPrateleira = QStringLiteral("P");
        e.validaTesteira = true;
        // This link has no monitoring callback, unlike the fixture's link().
        LabelThreadLink l;
        l.session = s;
        for (int i = 0; i < kBoxes; ++i) {
            auto job = TGeraEtiquetaTesteira::CriarEtq(e, false, l);
            // Waits without a time limit.
            job->waitUntilFinished();
            ok += job->result().etiqueta.retornoValidacaoTesteira ? 1 : 0;
        }
    };
    std::atomic<int> okA{0}, okB{0};
    // A second session on the same server, so the two stations draw numbers and slots through
    // separate connections at the same time.
    auto other = db::Session::open(testsupport::backendParams());
    std::thread a(station, session, std::ref(okA));
    std::thread b(station, other, std::ref(okB));
    a.join();
    b.join();
    // Every box must succeed, and the distinct counts show that no two entries share a box number
    // and no entry is missing from the slots.
    EXPECT_EQ(okA + okB, 2 * kBoxes);
    EXPECT_EQ(entries(), 2 * kBoxes);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT NUMERO_CAIXA) FROM ZENIR_PCP.LOTE_ENTRADA"
                                   " WHERE NOME_TERMINAL = 'ETIQUETAS'")),
              2 * kBoxes);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT ID_LOTE_ENTRADA) FROM"
                                   " ZENIR_PCP.ITEM_PRATELEIRA WHERE ID_LOTE_ENTRADA IS NOT NULL")),
              2 * kBoxes);
}

}  // namespace
