// Labels the printer did not take, on the Torfresma line of the demo plant
// (both backends), fed through the window's receive buffer: the box keeps a
// pending-label row with the reason until its label is out; the station
// prints it by itself once the printer is back (and at the line's start),
// never twice; a label older than the setting waits for the operator; the
// pending-labels panel's model reprints a box's original label or cancels
// the box so that it can be read again.
#include "tests/capture/TestWindow.h"
#include "tests/labels/PrinterPeer.h"
#include "tests/schema/PlantFixture.h"

#include "capture/ErrorCatalogue.h"
#include "capture/PendingLabels.h"
#include "labels/LabelRecordText.h"
#include "window/PendingLabelsModel.h"

#include <gtest/gtest.h>

#include <memory>

using namespace capture;
using capturetests::TestWindow;
using capturetests::waitFor;
using testsupport::PrinterPeer;

namespace {

constexpr char kBox43[] = "0001001010000000043R1004%20000g";
constexpr char kStation[] = "LINHA01";

class PendingLabelTest : public testsupport::DemoPlantTest {
protected:
    void SetUp() override {
        DemoPlantTest::SetUp();
        database.adopt(session);
        run(
            QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = 0,"
                           " HOST_AUTOMATIZACAO = NULL WHERE ID_LINHA_PRODUCAO = 3"));
        lastEvent = one(QStringLiteral("SELECT NVL(MAX(id_producao_automatica), 0)"
                                       " FROM zenir_pcp.producao_automatica"))
                        .toFloat();
        // The line's printer answers its status (ready) but refuses every
        // label: the box passes the printer's check before it is registered,
        // and its label then fails.
        refusing = std::make_unique<PrinterPeer>(QStringLiteral("refuse"));
        printerPort = refusing->port();
        usePrinter(refusing->address());
    }
    void usePrinter(const QString& port) {
        run(QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :p"),
            {{"p", db::Value::text(port)}});
    }
    std::vector<QString> newMessages() {
        std::vector<QString> m;
        for (const auto& r : run(QStringLiteral("SELECT mensagem_erro FROM"
                                                " zenir_pcp.producao_automatica"
                                                " WHERE id_producao_automatica > :ultimo"
                                                " ORDER BY id_producao_automatica"),
                                 {{"ultimo", db::Value::real(lastEvent)}}))
            m.push_back(r[0].toText());
        return m;
    }
    std::vector<PendingLabel> pending() {
        return PendingLabels(database).ofStation(QString::fromLatin1(kStation));
    }
    QString numeroCaixa43() {
        return one(QStringLiteral("SELECT le.numero_caixa FROM zenir_pcp.lote_entrada le"
                                  " INNER JOIN zenir_pcp.producao_automatica pa"
                                  "    ON pa.id_lote_entrada = le.id_lote_entrada"
                                  " WHERE pa.id_pre_etiqueta = 43"))
            .toText();
    }
    // Box 43 read by the line whose printer does not answer: its label stays pending.
    void boxWhoseLabelFails(TestWindow& w) {
        w.chooseLine(3);
        w.start();
        ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
        w.receiveBuffers().ssServerAutomatizacaoClientRead(kBox43);
        ASSERT_TRUE(waitFor([&] { return newMessages().size() == 2; }, 30000));
    }

    // The printer's address with nothing listening on it any more.
    void printerGone() { refusing.reset(); }
    QString printerPrefix() const {
        return QStringLiteral("Impressora 127.0.0.1:%1: ").arg(printerPort);
    }

    db::Database database;
    double lastEvent = 0;
    std::unique_ptr<PrinterPeer> refusing;
    quint16 printerPort = 0;
};

TEST_F(PendingLabelTest, LabelPrintsByItselfOnceThePrinterIsBackAndOnlyOnce) {
    TestWindow w(database);
    boxWhoseLabelFails(w);
    // The failure row and the pending row both say which printer failed and why.
    const auto messages = newMessages();
    EXPECT_EQ(messages[0], u"Gerado Lote Entrada");
    const QString rowText = ErrorCatalogue::text(ErrorCatalogue::ERROR_9992) + " - ";
    ASSERT_TRUE(messages[1].startsWith(rowText + printerPrefix())) << messages[1].toStdString();
    auto rows = pending();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].motivo, messages[1].mid(rowText.size()));
    EXPECT_GE(rows[0].tentativas, 1);
    EXPECT_EQ(rows[0].numeroCaixa, numeroCaixa43());
    EXPECT_EQ(rows[0].estacao, QString::fromLatin1(kStation));
    const double entry = rows[0].idLoteEntrada;

    // The printer comes back on its address, taking labels: the label prints by itself.
    printerGone();
    PrinterPeer printer(QStringLiteral("keep"),
                        {QStringLiteral("--listen"), QString::number(printerPort)});
    ASSERT_EQ(printer.port(), printerPort);
    ASSERT_TRUE(waitFor([&] { return pending().empty(); }, 120000)) << "still pending";
    // Stopping the line ends the retries: what was printed is final.
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }, 30000));
    const QList<QByteArray> jobs = printer.waitJobs(1);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(jobs[0].contains(numeroCaixa43().toLatin1()));
    // It is no second copy.
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.segunda_via"
                                 " WHERE id_lote_entrada = :id"),
                  {{"id", db::Value::real(entry)}})
                  .toInteger(),
              0);
}

TEST_F(PendingLabelTest, LineStartPrintsWhatAStoppedStationLeftAndOldLabelsWaitForTheOperator) {
    {
        TestWindow w(database);
        boxWhoseLabelFails(w);
        w.stop();
        ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }, 30000));
    }
    ASSERT_EQ(pending().size(), 1u);
    PrinterPeer printer;
    usePrinter(printer.address());
    // Registered 11 minutes ago: past the 10 minutes, only listed.
    run(QStringLiteral("UPDATE zenir_pcp.etiqueta_pendente SET data_criacao = :d"),
        {{"d", db::Value::dateTime(PendingLabels(database).serverTime().addSecs(-11 * 60))}});
    {
        TestWindow w(database);
        w.chooseLine(3);
        w.start();
        ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
        // A box read now prints at once; the old label stays pending.
        w.receiveBuffers().ssServerAutomatizacaoClientRead("0001001010000000048R1004%20000g");
        ASSERT_EQ(printer.waitJobs(1).size(), 1);
        w.stop();
        ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }, 30000));
    }
    EXPECT_EQ(printer.jobs().size(), 1);
    ASSERT_EQ(pending().size(), 1u);

    PendingLabelsModel model(database, QString::fromLatin1(kStation));
    model.setLine(3);
    model.refresh();
    ASSERT_EQ(model.count(), 1);
    EXPECT_TRUE(model.rows()[0].waitsForOperator);
    EXPECT_EQ(model.caption(), u"Etiquetas pendentes (1)");
    EXPECT_EQ(model.cells(0)[0], numeroCaixa43());
    EXPECT_TRUE(model.cells(0)[3].endsWith(u"(aguarda o operador)"))
        << model.cells(0)[3].toStdString();
    model.setLine(1);  // another line's boxes
    model.refresh();
    EXPECT_EQ(model.count(), 0);

    // The same label again within the setting: the line's start prints it.
    run(QStringLiteral("UPDATE zenir_pcp.etiqueta_pendente SET data_criacao = SYSDATE"));
    {
        TestWindow w(database);
        w.chooseLine(3);
        w.start();
        ASSERT_TRUE(waitFor([&] { return pending().empty(); }, 60000));
        w.stop();
        ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }, 30000));
    }
    const QList<QByteArray> jobs = printer.jobs();
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_TRUE(jobs[1].contains(numeroCaixa43().toLatin1()));
}

TEST_F(PendingLabelTest, OperatorReprintsTheOriginalLabel) {
    {
        TestWindow w(database);
        boxWhoseLabelFails(w);
        w.stop();
        ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }, 30000));
    }
    PendingLabelsModel model(database, QString::fromLatin1(kStation));
    model.refresh();
    ASSERT_EQ(model.count(), 1);
    const QString numero = model.rows()[0].label.numeroCaixa;
    // The printer down: the reason is told and kept.
    printerGone();
    EXPECT_EQ(model.reprint(0), QStringLiteral("Etiqueta da caixa %1 não impressa: Impressora "
                                               "127.0.0.1:%2: conexão recusada")
                                    .arg(numero)
                                    .arg(printerPort));
    PrinterPeer printer;
    usePrinter(printer.address());
    // The kept record is the box's own.
    const labels::TEtiqueta kept = labels::labelRecordFromText(model.rows()[0].label.etiqueta);
    EXPECT_EQ(kept.numeroCaixa, numero);
    EXPECT_EQ(model.reprint(0), QStringLiteral("Etiqueta da caixa %1 impressa.").arg(numero));
    model.refresh();
    EXPECT_EQ(model.count(), 0);
    const QList<QByteArray> jobs = printer.waitJobs(1);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(jobs[0].contains(numero.toLatin1()));
}

TEST_F(PendingLabelTest, CancelledBoxCanBeReadAgain) {
    TestWindow w(database);
    boxWhoseLabelFails(w);
    // The printer gone, the running line's retries find it not ready and
    // leave the box to the operator.
    printerGone();
    PendingLabelsModel model(database, QString::fromLatin1(kStation));
    // A retry under way when the printer went marks the box "interrupted"
    // while it sends; its failure then names the printer. Read once it has.
    ASSERT_TRUE(waitFor([&] {
        model.refresh();
        return model.count() == 1 && model.rows()[0].label.motivo.startsWith(printerPrefix());
    }));
    const PendingLabel label = model.rows()[0].label;
    const QStringList motives = model.cancellationMotives(0);
    ASSERT_EQ(motives.size(), 3);
    EXPECT_EQ(motives[0], u"04-Falha na impressão");
    EXPECT_TRUE(motives[1].startsWith(u"02-Impressora 127.0.0.1:"));
    EXPECT_TRUE(motives[2].startsWith(u"03-"));
    EXPECT_THROW(model.cancel(0, QStringLiteral("07-qualquer")), std::invalid_argument);

    // A retry already under way holds the box until its print has failed.
    bool cancelled = false;
    ASSERT_TRUE(waitFor([&] { return cancelled || (cancelled = model.cancel(0, motives[0])); }));
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.lote_entrada"
                                 " WHERE id_lote_entrada = :id"),
                  {{"id", db::Value::real(label.idLoteEntrada)}})
                  .toInteger(),
              0);
    EXPECT_EQ(one(QStringLiteral("SELECT motivo FROM zenir_pcp.lote_entrada_cancelado"
                                 " WHERE id_lote_entrada = :id"),
                  {{"id", db::Value::real(label.idLoteEntrada)}})
                  .toText(),
              u"04-Falha na impressão");

    // Read again (weighed again: the same text would be the vendor repeating
    // itself), with the printer up: registered anew and labelled.
    // The running line asks the printer it started with: it comes back there.
    PrinterPeer printer(QStringLiteral("keep"),
                        {QStringLiteral("--listen"), QString::number(printerPort)});
    w.receiveBuffers().ssServerAutomatizacaoClientRead("0001001010000000043R1004%20100g");
    ASSERT_TRUE(waitFor([&] { return newMessages().size() == 3; }, 30000));
    EXPECT_EQ(newMessages()[2], u"Gerado Lote Entrada");
    ASSERT_EQ(printer.waitJobs(1).size(), 1);
    ASSERT_TRUE(waitFor([&] { return pending().empty(); }));
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }, 30000));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
