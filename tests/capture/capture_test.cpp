// The reading thread's life and the event log on the demo plant (both
// backends): start, a stop while waiting, a rejected reading, a thread
// failure, the "Asuan" set-up without the OPC library, the event rows' null
// rules and the monitoring texts.
#include "tests/schema/PlantFixture.h"

#include "database/Database.h"
#include "schema/DemoPlant.h"
#include "capture/CaptureStatements.h"
#include "capture/ErrorCatalogue.h"
#include "capture/EventLog.h"
#include "database/Query.h"
#include "capture/LineControl.h"
#include "capture/PlcOutage.h"
#include "capture/ReadingThreads.h"
#include "tests/capture/TestWindow.h"
#include "tests/testsupport/EventRows.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTcpServer>
#include <utility>
#include <QTcpSocket>
#include <QThread>

using namespace capture;
using capturetests::TestWindow;
using capturetests::waitFor;

namespace {

class CaptureTest : public testsupport::DemoPlantTest {
protected:
    void SetUp() override {
        DemoPlantTest::SetUp();
        database.adopt(session);
        // The Torfresma line listens on a free port of this machine.
        run(
            QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = 0,"
                           " HOST_AUTOMATIZACAO = NULL WHERE ID_LINHA_PRODUCAO = 3"));
        lastEvent = testsupport::lastEventId(session);
    }
    // The event rows written since the test began, oldest first.
    std::vector<std::vector<db::Value>> newEvents() {
        return run(QStringLiteral("SELECT id_linha_producao, id_pre_etiqueta, mensagem_erro,"
                                  " string_plc FROM zenir_pcp.producao_automatica"
                                  " WHERE id_producao_automatica > :ultimo"
                                  " ORDER BY id_producao_automatica"),
                   {{"ultimo", db::Value::real(lastEvent)}});
    }

    db::Database database;
    double lastEvent = 0;
};

TEST_F(CaptureTest, StopWhileWaitingEndsTheThreadWithItsCleanUp) {
    TestWindow w(database);
    w.chooseLine(3);  // Torfresma
    TThreadLeitura& t = w.start();
    EXPECT_EQ(t.vEsteira(), u"Torfresma");
    EXPECT_EQ(t.myconnectionhandle(), -1);  // a vendor line builds no PLC link
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    ASSERT_TRUE(waitFor([&] { return w.progress.contains(u"ERP Disponível - Aguardando..."); }));

    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
    // The stopper's own line may land before or after the thread's last lines.
    QStringList m = w.messages();
    m.removeAll(monitor::finalizandoProcesso());
    ASSERT_GE(m.size(), 2);
    EXPECT_EQ(m.mid(m.size() - 2),
              (QStringList{QStringLiteral("Finally do execute \"LiberaQuerys\""),
                           QStringLiteral("Finally do execute \"Terminate\"")}));
    EXPECT_EQ(w.progress.last(), u"Parado");
    EXPECT_EQ(w.threads.current(), nullptr);
    EXPECT_EQ(w.threads.alive(), 0);
    EXPECT_FALSE(w.flags().vErroThread());
    EXPECT_TRUE(newEvents().empty());  // a stop writes no event
}

TEST_F(CaptureTest, RejectedReadingWritesItsRowAndTheLineGoesOn) {
    TestWindow w(database);
    w.chooseLine(3);
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    w.receiveBuffers().ssServerAutomatizacaoClientRead("ERRO3");
    ASSERT_TRUE(waitFor([&] { return newEvents().size() == 1 && w.refreshes == 1; }));
    const auto rows = newEvents();
    EXPECT_EQ(rows[0][0].toFloat(), 3);  // the box's line is unknown: the window's line
    EXPECT_TRUE(rows[0][1].isNull());
    EXPECT_EQ(rows[0][2].toText(), ErrorCatalogue::text(ErrorCatalogue::ERROR_0026));
    EXPECT_EQ(rows[0][3].toText(), u"ERRO3");
    EXPECT_TRUE(w.progress.contains(u"Lendo Peso..."));
    EXPECT_EQ(w.progress.last(), u"ERP Disponível - Aguardando...");
    EXPECT_EQ(w.endHandlers, 0);  // still running
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

TEST_F(CaptureTest, MalformedReadingIsRejectedAndTheLineGoesOn) {
    TestWindow w(database);
    w.chooseLine(3);
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    // A garbled vendor message (a letter in the product code) is a rejected box, not a stop.
    const QString reading = QStringLiteral("00010X1010000000042R1005%12345g");
    w.receiveBuffers().ssServerAutomatizacaoClientRead(reading.toLatin1());
    ASSERT_TRUE(waitFor([&] { return newEvents().size() == 1 && w.refreshes == 1; }));
    const auto rows = newEvents();
    EXPECT_EQ(rows[0][0].toFloat(), 3);
    EXPECT_TRUE(rows[0][1].isNull());
    EXPECT_EQ(rows[0][2].toText(), ErrorCatalogue::text(ErrorCatalogue::ERROR_0001));
    EXPECT_EQ(rows[0][3].toText(), reading);
    EXPECT_EQ(w.endHandlers, 0);
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

TEST_F(CaptureTest, GoodBoxIsRegisteredOnceAndItsLabelPrintedBeforeTheLineGoesOn) {
    // The demo station prints to a file port; start from an empty file.
    const QString port = plant::demoLabelPort();
    QDir().mkpath(QFileInfo(port).absolutePath());
    QFile::remove(port);
    TestWindow w(database);
    w.chooseLine(3);
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    const QString reading = QStringLiteral("0001001010000000043R1004%20000g");
    w.receiveBuffers().ssServerAutomatizacaoClientRead(reading.toLatin1());
    ASSERT_TRUE(waitFor([&] { return w.refreshes == 1; }, 20000));

    const auto rows = newEvents();
    ASSERT_EQ(rows.size(), 1u) << (rows.size() > 1 ? rows[1][2].toText().toStdString() : "");
    EXPECT_EQ(rows[0][1].toFloat(), 43);
    EXPECT_EQ(rows[0][2].toText(), u"Gerado Lote Entrada");
    const QString numero =
        one(QStringLiteral(
                "SELECT le.numero_caixa FROM zenir_pcp.lote_entrada le"
                " INNER JOIN zenir_pcp.producao_automatica pa"
                "    ON pa.id_lote_entrada = le.id_lote_entrada"
                " WHERE pa.id_pre_etiqueta = 43 AND pa.mensagem_erro = 'Gerado Lote Entrada'"))
            .toText();
    ASSERT_FALSE(numero.isEmpty());
    QFile label(port);
    ASSERT_TRUE(label.open(QIODevice::ReadOnly));
    EXPECT_TRUE(label.readAll().contains(numero.toLatin1()));
    const QStringList m = w.messages();
    EXPECT_LT(m.indexOf(QStringLiteral("Gerado Numero Caixa:") + numero),
              m.indexOf(monitor::fimCriarEtq()));
    EXPECT_EQ(w.progress.last(), u"ERP Disponível - Aguardando...");
    EXPECT_EQ(w.endHandlers, 0);  // the line goes on
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

TEST_F(CaptureTest, BoxWhoseLabelFailsGetsOneFailureOutcome) {
    run(
        QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 ="
                       " '/nonexistent-station-folder/etiqueta.zpl'"));
    TestWindow w(database);
    w.chooseLine(3);
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    w.receiveBuffers().ssServerAutomatizacaoClientRead("0001001010000000043R1004%20000g");
    ASSERT_TRUE(waitFor([&] { return w.refreshes == 1; }, 20000));
    // The entry stays registered (its row), and the box's one outcome is the label failure.
    const auto rows = newEvents();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][2].toText(), u"Gerado Lote Entrada");
    // The failure row says why, after the code's text.
    EXPECT_EQ(rows[1][2].toText(),
              ErrorCatalogue::text(ErrorCatalogue::ERROR_9992) +
                  QStringLiteral(" - Impressora /nonexistent-station-folder/etiqueta.zpl: porta "
                                 "não encontrada"));
    EXPECT_EQ(rows[1][1].toFloat(), 43);
    // The label job's message reached the operator, in the standard message
    // window on the window's thread.
    ASSERT_FALSE(w.shownMessages.isEmpty());
    EXPECT_TRUE(w.shownMessages.front().startsWith(
        QStringLiteral("Problemas ao abrir conexão com a porta /nonexistent-station-folder/")))
        << w.shownMessages.front().toStdString();
    EXPECT_TRUE(w.messagesOnWindowThread);
    EXPECT_EQ(w.endHandlers, 0);  // the line goes on
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
    EXPECT_EQ(w.refreshes, 1);
}

// A label message does not hold the line: while the first one is still
// open the box is answered (its failure row written) and the next box is
// handled, its message going to the monitoring log only.
TEST_F(CaptureTest, LineGoesOnWhileALabelMessageIsOpen) {
    run(
        QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 ="
                       " '/nonexistent-station-folder/etiqueta.zpl'"));
    TestWindow w(database);
    auto failureRows = [&] {
        int n = 0;
        for (const auto& row : newEvents())
            n += row[2].toText().startsWith(ErrorCatalogue::text(ErrorCatalogue::ERROR_9992));
        return n;
    };
    bool bothAnsweredWhileOpen = false, opened = false;
    w.onMessage = [&] {
        if (std::exchange(opened, true)) return;
        w.receiveBuffers().ssServerAutomatizacaoClientRead("0001001010000000048R1004%20000g");
        bothAnsweredWhileOpen = waitFor([&] { return failureRows() == 2; }, 30000);
    };
    w.chooseLine(3);
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    w.receiveBuffers().ssServerAutomatizacaoClientRead("0001001010000000043R1004%20000g");
    ASSERT_TRUE(waitFor([&] { return failureRows() == 2 && !w.shownMessages.isEmpty(); }, 30000));
    EXPECT_TRUE(bothAnsweredWhileOpen);
    EXPECT_EQ(w.shownMessages.size(), 1);
    EXPECT_EQ(w.endHandlers, 0);
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

// The operator's stop while a label job's message waits for the operator:
// the line ends, nothing waits for the message window.
TEST_F(CaptureTest, StopWhileALabelMessageIsOpenEndsTheLine) {
    run(
        QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 ="
                       " '/nonexistent-station-folder/etiqueta.zpl'"));
    TestWindow w(database);
    bool endedWhileOpen = false, opened = false;
    w.onMessage = [&] {
        if (std::exchange(opened, true)) return;
        w.stop();
        endedWhileOpen = waitFor([&] { return w.endHandlers == 1; }, 20000);
    };
    w.chooseLine(3);
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    w.receiveBuffers().ssServerAutomatizacaoClientRead("0001001010000000043R1004%20000g");
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }, 30000));
    EXPECT_TRUE(endedWhileOpen);
    EXPECT_EQ(w.shownMessages.size(), 1);
    EXPECT_FALSE(w.running());
}

// A thread that ends by itself is started again after a wait, whatever
// "Reiniciar Processo Automaticamente" says; the window shows the line
// stopped until the new thread runs.
TEST_F(CaptureTest, ExceptionWritesOneGeneralErrorRowAndTheLineIsStartedAgain) {
    run(
        QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET HOST_AUTOMATIZACAO = '127.0.0.1'"
                       " WHERE ID_LINHA_PRODUCAO = 3"));
    TestWindow w(database);
    w.chooseLine(3);
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    const quint16 port = w.vendorPort();
    ASSERT_NE(port, 0);
    QTcpSocket vendor;
    vendor.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(waitFor([&] { return vendor.state() == QAbstractSocket::ConnectedState; }));
    // A good box whose production entry cannot be written (the id the
    // sequence gives next is taken): the thread ends through its failure
    // path and the box's writes are undone.
    const double next =
        one(QStringLiteral("SELECT ZENIR_PCP.SQ_LOTE_ENTRADA.NEXTVAL FROM DUAL")).toFloat() + 1;
    run(QStringLiteral("INSERT INTO zenir_pcp.lote_entrada (id_lote_entrada, numero_caixa)"
                       " VALUES (:id, 'X')"),
        {{"id", db::Value::real(next)}});
    const QString reading = QStringLiteral("0001001010000000043R1004%20000g");
    vendor.write(reading.toLatin1());
    QByteArray reply;
    ASSERT_TRUE(waitFor([&] {
        reply += vendor.readAll();
        return w.endHandlers == 1 && !reply.isEmpty();
    }));
    // One message for the vendor: the cause on one line, without the statement.
    EXPECT_TRUE(reply.startsWith("500: ERROR_9999: Erro geral-")) << reply.toStdString();
    EXPECT_FALSE(reply.contains('\n')) << reply.toStdString();
    EXPECT_FALSE(reply.contains("Statement")) << reply.toStdString();
    // The end handler is told the exception whole, statement and line breaks kept.
    ASSERT_EQ(w.stops.size(), 1u);
    EXPECT_TRUE(w.stops[0].configurationError.isEmpty());
    EXPECT_TRUE(w.stops[0].exception.contains(QLatin1String("Statement")))
        << w.stops[0].exception.toStdString();

    const auto rows = newEvents();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toFloat(), 3);   // shown under its line
    EXPECT_EQ(rows[0][1].toFloat(), 43);  // and the pre-label, which exists
    // The entry was rolled back with the box: the row names none.
    EXPECT_TRUE(one(QStringLiteral("SELECT id_lote_entrada FROM zenir_pcp.producao_automatica"
                                   " WHERE id_producao_automatica > :ultimo"),
                    {{"ultimo", db::Value::real(lastEvent)}})
                    .isNull());
    const QString text = rows[0][2].toText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("ERROR_9999: Erro geral-"))) << text.toStdString();
    EXPECT_EQ(rows[0][3].toText(), reading);
    EXPECT_FALSE(w.messages()
                     .filter(QRegularExpression(
                         QStringLiteral("^ERRO: \"except on E : Exception do\".*lote_entrada"),
                         QRegularExpression::CaseInsensitiveOption |
                             QRegularExpression::DotMatchesEverythingOption))
                     .isEmpty());
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.lote_entrada"
                                 " WHERE id_lote_entrada > :id"),
                  {{"id", db::Value::real(next)}})
                  .toInteger(),
              0);
    EXPECT_TRUE(w.flags().vErroThread());
    EXPECT_FALSE(w.flags().cbReiniciaThreadChecked());
    EXPECT_FALSE(w.running());  // no thread runs: the window shows it stopped
    EXPECT_TRUE(w.control.restartPending());
    EXPECT_EQ(w.progress.last(), u"Parado - reiniciando em 1 s");
    EXPECT_EQ(w.threads.current(), nullptr);
    EXPECT_EQ(w.restartWaits,
              (std::vector<std::chrono::milliseconds>{LineControl::kFirstRestartWait}));

    ASSERT_TRUE(waitFor([&] {
        return w.running() && w.threads.current() != nullptr && w.threads.current()->Started();
    }));
    EXPECT_FALSE(w.control.restartPending());
    EXPECT_EQ(w.threads.alive(), 1);
    ASSERT_TRUE(waitFor([&] { return w.progress.last() == u"ERP Disponível - Aguardando..."; }));
    EXPECT_EQ(newEvents().size(), 1u);  // one row for the one stop
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 2; }));
    EXPECT_FALSE(w.running());
    EXPECT_FALSE(w.control.restartPending());
}

// A station without a peripheral parameter row for the line's company does
// not start any kind of line: the operator is told which station and company,
// no thread is left, no event is written; the same window then starts a line
// of a company that knows the station.
TEST_F(CaptureTest, StationThePlantDoesNotKnowDoesNotStartItsLine) {
    const struct {
        double line;
        const char* station;
        const char* text;
    } cases[] = {
        {3, "BALCAO-NOVO",
         "Estação \"BALCAO-NOVO\" não está cadastrada nos parâmetros de periféricos da empresa 1; "
         "a linha não pode ser iniciada."},
        {1, "BALCAO-NOVO",
         "Estação \"BALCAO-NOVO\" não está cadastrada nos parâmetros de periféricos da empresa 1; "
         "a linha não pode ser iniciada."},
        {4, "linha01",  // names are told apart by case, as the parameter rows hold them
         "Estação \"linha01\" não está cadastrada nos parâmetros de periféricos da empresa 1; "
         "a linha não pode ser iniciada."},
        {6, plant::kDemoStation,  // the demo station is known to company 1 only
         "Estação \"LINHA01\" não está cadastrada nos parâmetros de periféricos da empresa 2; "
         "a linha não pode ser iniciada."},
    };
    TestWindow w(database);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        w.boxes.clear();
        w.chooseLine(c.line);
        w.setStationName(QString::fromUtf8(c.station));
        w.control.btnInicioClick();
        EXPECT_FALSE(w.running());
        EXPECT_EQ(w.threads.current(), nullptr);
        EXPECT_EQ(w.boxes, QStringList{QString::fromUtf8(c.text)});
        EXPECT_TRUE(w.messages().contains(QString::fromUtf8(c.text)));
    }
    EXPECT_TRUE(newEvents().empty());

    w.chooseLine(3);  // the demo station, known to the line's company
    w.boxes.clear();
    w.start();
    EXPECT_TRUE(w.running());
    EXPECT_TRUE(w.boxes.isEmpty());
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

TEST_F(CaptureTest, AsuanWithoutOpcLibraryIsBuiltAndEndsAtOnceWhenStarted) {
    // The build puts the library beside the test programs: point the loader elsewhere.
    qputenv("STATION_OPC_LIBRARY", "/nonexistent/libstation-opc.so");
    TestWindow w(database);
    w.chooseLine(4);  // Asuan
    w.flags().setCbReiniciaThreadChecked(true);
    TThreadLeitura& t = w.threads.create();
    EXPECT_TRUE(t.configurationFailed());
    EXPECT_TRUE(w.flags().vErroThread());
    EXPECT_FALSE(w.flags().vReiniciaThread());
    EXPECT_TRUE(w.boxes.isEmpty());  // without the library the connection shows no box

    // One row for the failure (no connection or tag is tried without the library).
    const auto rows = newEvents();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2].toText(), ErrorCatalogue::text(ErrorCatalogue::ERROR_9994));
    EXPECT_EQ(rows[0][0].toFloat(), 4);
    EXPECT_EQ(t.myconnectionhandle(), -1);

    // The window's start clears the flags; the thread sets them again and ends.
    w.control.ControlaProcesso(1);
    EXPECT_TRUE(w.running());
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
    EXPECT_FALSE(w.running());
    EXPECT_FALSE(w.flags().vReiniciaThread());
    EXPECT_EQ(newEvents().size(), 1u);
}

TEST_F(CaptureTest, PeriodicRestartStartsTheNewThreadOnlyOnceTheOldOneHasEnded) {
    TestWindow w(database);
    w.chooseLine(3);
    TThreadLeitura& old = w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    w.control.TimerThreadTimer();
    // The old thread's end handler has not run: no second thread yet.
    EXPECT_EQ(w.threads.current(), &old);
    EXPECT_EQ(w.threads.alive(), 1);
    EXPECT_TRUE(w.control.startPending());
    w.control.btnInicioClick();  // a press meanwhile asks for the same start
    EXPECT_EQ(w.threads.alive(), 1);
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1 && w.threads.current() != &old; }));
    ASSERT_NE(w.threads.current(), nullptr);
    EXPECT_TRUE(w.threads.current()->Started());
    EXPECT_EQ(w.threads.alive(), 1);
    EXPECT_TRUE(w.running());
    EXPECT_FALSE(w.control.startPending());
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 2; }));
    EXPECT_EQ(w.threads.alive(), 0);
    EXPECT_FALSE(w.running());
}

TEST(PlcOutage, OneOpeningPerOutageAndAGrowingWait) {
    using ms = std::chrono::milliseconds;
    PlcOutage outage;
    const PlcOutage::Clock::time_point t0{};
    EXPECT_EQ(outage.nextWait(), ms(0));
    EXPECT_FALSE(outage.recovered(t0));  // nothing to recover from
    const struct {
        bool opens;
        ms wait;
    } failures[] = {{true, ms(250)},   {false, ms(500)},  {false, ms(1000)},
                    {false, ms(2000)}, {false, ms(4000)}, {false, ms(4000)}};
    for (const auto& f : failures) {
        EXPECT_EQ(outage.failed(t0 + ms(10)), f.opens);
        EXPECT_EQ(outage.nextWait(), f.wait);
    }
    EXPECT_EQ(outage.failures(), 6);
    const auto length = outage.recovered(t0 + ms(7010));
    ASSERT_TRUE(length);
    EXPECT_EQ(*length, ms(7000));
    EXPECT_FALSE(outage.active());
    EXPECT_TRUE(outage.failed(t0 + ms(8000)));  // the next one is a new outage
    EXPECT_EQ(outage.nextWait(), ms(250));
}

// Each writer's values and null rules, written and read back.
TEST_F(CaptureTest, EventRowsFollowEachWritersNullRules) {
    const QDateTime dia(QDate(2026, 3, 2), QTime(0, 0));
    BoxState box;
    box.vLinhaProducao = 2;
    box.FNumeroCaixa = QStringLiteral("0000004711");
    box.vIdLoteEntrada = 88;
    box.data_producao = dia;
    box.FRetorno = QStringLiteral("0001001010000004711R1005%12345g");
    box.numero_op = QStringLiteral("123");
    box.preEtiquetaExiste = true;
    BoxState empty;  // no reading yet: nothing known about the box
    empty.vERRO = ErrorCatalogue::text(ErrorCatalogue::ERROR_0001);
    BoxState notFound = box;
    notFound.vERRO = ErrorCatalogue::text(ErrorCatalogue::ERROR_0004);
    notFound.preEtiquetaExiste = false;
    notFound.vLinhaProducao = 0;
    notFound.vIdLoteEntrada = 0;
    notFound.numero_op.clear();
    notFound.data_producao = QDateTime();
    BoxState late = box;  // rejected after the order was resolved
    late.vERRO = ErrorCatalogue::text(ErrorCatalogue::ERROR_0008);
    BoxState early = box;  // rejected before the order was resolved
    early.vERRO = ErrorCatalogue::text(ErrorCatalogue::ERROR_0005);
    early.vIdLoteEntrada = 0;
    early.numero_op.clear();

    const db::Value null;
    const auto num = [](double v) { return db::Value::real(v); };
    const auto txt = [](const QString& v) { return db::Value::text(v); };
    const struct {
        const char* writer;
        EventRow row;
        db::Value linha, pre, lote, op, plc;
        bool data;
        QString mensagem;
    } cases[] = {
        {"construction", constructionRow(4, ErrorCatalogue::text(9994)), num(4), null, null, null,
         null, false, ErrorCatalogue::text(9994)},
        {"accepted box", acceptedBoxRow(box), num(2), num(4711), num(88), num(123),
         txt(box.FRetorno), true, QStringLiteral("Gerado Lote Entrada")},
        {"label failure", labelFailureRow(early), num(2), num(4711), null, null, txt(box.FRetorno),
         true, ErrorCatalogue::text(9992)},
        {"rejected box", rejectedBoxRow(late, 9), num(2), num(4711), num(88), num(123),
         txt(box.FRetorno), true, late.vERRO},
        {"rejected, no reading", rejectedBoxRow(empty, 9), num(9), null, null, null, null, false,
         empty.vERRO},
        {"rejected, pre-label not found", rejectedBoxRow(notFound, 9), num(9), null, null, null,
         txt(box.FRetorno), false, notFound.vERRO},
        {"rejected before the order", rejectedBoxRow(early, 9), num(2), num(4711), null, null,
         txt(box.FRetorno), true, early.vERRO},
        {"thread failure", threadFailureRow(early, 9, QStringLiteral("falhou")), num(2), num(4711),
         null, null, txt(box.FRetorno), true, QStringLiteral("ERROR_9999: Erro geral-falhou")},
        {"thread failure, no reading", threadFailureRow(empty, 9, QStringLiteral("x")), num(9),
         null, null, null, null, false, QStringLiteral("ERROR_9999: Erro geral-x")},
    };

    EventLogWriter writer(database, capture::statements::Q_InsereProducao_Automatica());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        const double id = writer.write(c.row);
        const auto r =
            run(QStringLiteral("SELECT id_linha_producao, id_pre_etiqueta, id_lote_entrada,"
                               " id_tabela_pcp, string_plc, data_producao, mensagem_erro,"
                               " data_criacao, usuario_criacao"
                               " FROM zenir_pcp.producao_automatica"
                               " WHERE id_producao_automatica = :id"),
                {{"id", num(id)}});
        ASSERT_EQ(r.size(), 1u);
        const auto sameNumber = [](const db::Value& got, const db::Value& want) {
            return got.isNull() == want.isNull() &&
                   (got.isNull() || got.toFloat() == want.toFloat());
        };
        EXPECT_TRUE(sameNumber(r[0][0], c.linha)) << r[0][0].toText().toStdString();
        EXPECT_TRUE(sameNumber(r[0][1], c.pre)) << r[0][1].toText().toStdString();
        EXPECT_TRUE(sameNumber(r[0][2], c.lote)) << r[0][2].toText().toStdString();
        EXPECT_TRUE(sameNumber(r[0][3], c.op)) << r[0][3].toText().toStdString();
        EXPECT_EQ(r[0][4].isNull(), c.plc.isNull());
        EXPECT_EQ(r[0][4].toText(), c.plc.toText());
        EXPECT_EQ(!r[0][5].isNull(), c.data);
        if (c.data) {
            EXPECT_EQ(r[0][5].toDateTime().date(), dia.date());
        }
        EXPECT_EQ(r[0][6].toText(), c.mensagem);
        EXPECT_FALSE(r[0][7].isNull());
        EXPECT_FALSE(r[0][8].isNull());
    }
}

TEST(MonitoringTexts, AreTheStationsOwn) {
    const struct {
        QString got;
        const char* want;
    } cases[] = {
        {monitor::inicioGetValue(), "Inicio GetValue"},
        {monitor::aguardandoDtr(),
         "Info: Aguardando DTR = 1 para inciar leitura da tag's \"GetValue myitemdata99\""},
        {monitor::valorDtr(QStringLiteral("1")), "Valor DTR = 1"},
        {monitor::tryBalancaData(), "Try Balança DATA"},
        {monitor::getValueItem(7, QStringLiteral("48")),
         "\"GetValue myitemdata7\" : valor retornado 48"},
        {monitor::stringLidaAtual(QStringLiteral("A")), "String Lida Atual = A"},
        {monitor::stringAnteriorAsuan(QStringLiteral("A")), "FStringAnterior = A"},
        {monitor::stringAnteriorTorfresma(QStringLiteral("A")), "FStringAnterior   = A"},
        {monitor::valorRetornoBalanca(QStringLiteral("A")), "Valor Retorno Balanca: A"},
        {monitor::retornoPlc(QStringLiteral("A")), "Retorno PLC: A"},
        {monitor::valorRetornoValido(QStringLiteral("A")), "Valor Retorno GetValue(PLC) valido: A"},
        {monitor::gerandoNumeroCaixa(), "Gerando Numero Caixa"},
        {monitor::geradoNumeroCaixa(QStringLiteral("12")), "Gerado Numero Caixa:12"},
        {monitor::inicioCriarEtq(), "Inicio TGeraEtiquetaTesteira.CriarEtq(etq)"},
        {monitor::fimCriarEtq(), "Fim TGeraEtiquetaTesteira.CriarEtq(etq)"},
        {monitor::excecao(QStringLiteral("x")), "ERRO: \"except on E : Exception do\"x"},
        {monitor::finallyLiberaQuerys(), "Finally do execute \"LiberaQuerys\""},
        {monitor::finallyTerminate(), "Finally do execute \"Terminate\""},
        {monitor::dsr(QStringLiteral("T"), QStringLiteral("1")), "DSR: T = 1"},
        {monitor::dtr(QStringLiteral("T"), QStringLiteral("0")), "DTR: T = 0"},
        {monitor::finalizandoProcesso(), "Finalizando Processo"},
        {TThreadLeitura::textoAguardando(supplierOf(QStringLiteral("Aplipack"))),
         "ERP Disponível - Aguardando Retorno Server Aplipack..."},
        {TThreadLeitura::textoAguardando(supplierOf(QStringLiteral("Asuan"))),
         "ERP Disponível - Aguardando Retorno..."},
        {TThreadLeitura::textoAguardando(supplierOf(QStringLiteral("Torfresma"))),
         "ERP Disponível - Aguardando..."},
        {TThreadLeitura::textoSincronizar(supplierOf(QStringLiteral("Aplipack"))),
         "Executando Processo..."},
        {TThreadLeitura::textoSincronizar(supplierOf(QStringLiteral("Asuan"))),
         "Processando Retorno..."},
        {TThreadLeitura::textoSincronizar(Supplier::SerialReaderScale), "Lendo Peso..."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, QString::fromUtf8(c.want));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
