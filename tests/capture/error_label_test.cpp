// Rejected boxes and their error labels through the spooler, on the
// Torfresma line of the demo plant (both backends) with error labels on and
// the station printing to "GENERIC" (a private cupsd whose raw queue prints to
// a printer peer): the error label of a rejected box is a job of that
// printer; a box whose label does not print (its product's layout is
// inactive) stays registered, gets one ERROR_9992 outcome, its error label,
// and the vendor one "400: " reply on its connection.
#include "tests/labels/CupsServer.h"
#include "tests/schema/PlantFixture.h"
#include "tests/labels/PrinterPeer.h"
#include "tests/capture/TestWindow.h"

#include "capture/ErrorCatalogue.h"
#include "equipment/Cp1252.h"
#include "equipment/VendorLinks.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

using namespace capture;
using capturetests::TestWindow;
using capturetests::waitFor;
using testsupport::PrinterPeer;

namespace {

quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) throw std::runtime_error("no free port");
    return probe.serverPort();
}

class ErrorLabelTest : public testsupport::DemoPlantTest {
protected:
    void SetUp() override {
        cups = testsupport::useTestCupsServer();
        DemoPlantTest::SetUp();
        database.adopt(session);
        port = freePort();
        run(QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = :p,"
                           " HOST_AUTOMATIZACAO = '127.0.0.1', IMPRIME_ETIQUETA_ERRO = 1"
                           " WHERE ID_LINHA_PRODUCAO = 3"),
            {{"p", db::Value::integer(port)}});
        // The station prints through the spooler: raw jobs to the GENERIC printer.
        run(QStringLiteral(
            "UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = 'GENERIC'"));
        lastEvent = one(QStringLiteral("SELECT NVL(MAX(id_producao_automatica), 0)"
                                       " FROM zenir_pcp.producao_automatica"))
                        .toFloat();
    }
    // The rows written since the test began: id, pre-label, message.
    std::vector<std::vector<db::Value>> newEvents() {
        return run(QStringLiteral("SELECT id_producao_automatica, id_pre_etiqueta, mensagem_erro"
                                  " FROM zenir_pcp.producao_automatica"
                                  " WHERE id_producao_automatica > :ultimo"
                                  " ORDER BY id_producao_automatica"),
                   {{"ultimo", db::Value::real(lastEvent)}});
    }
    // Sends `reading` as the vendor and returns the station's reply.
    QString vendorSends(QTcpSocket& vendor, const QByteArray& reading) {
        if (vendor.state() != QAbstractSocket::ConnectedState) {
            vendor.connectToHost(QStringLiteral("127.0.0.1"), port);
            waitFor([&] { return vendor.state() == QAbstractSocket::ConnectedState; });
        }
        vendor.write(reading);
        QByteArray reply;
        waitFor(
            [&] {
                reply += vendor.readAll();
                return !reply.isEmpty();
            },
            30000);
        waitFor([] { return false; }, 100);  // a reply is one write
        reply += vendor.readAll();
        return equipment::fromCp1252(reply);
    }
    int printed() { return static_cast<int>(PrinterPeer::jobsIn(cups.genericJobs).size()); }
    // The jobs the GENERIC printer kept after `before`, waiting for `count`.
    QList<QByteArray> jobsAfter(int before, int count) {
        QList<QByteArray> jobs = PrinterPeer::waitJobsIn(cups.genericJobs, before + count, 20000);
        return jobs.mid(before);
    }

    testsupport::TestCupsServer cups;
    db::Database database;
    quint16 port = 0;
    double lastEvent = 0;
};

TEST_F(ErrorLabelTest, RejectedBoxGetsItsErrorLabelThroughTheSpooler) {
    TestWindow w(database);
    w.chooseLine(3);
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    const int before = printed();
    QTcpSocket vendor;
    // A pre-label that does not exist.
    EXPECT_EQ(
        vendorSends(vendor, "0001001010000099999R1004%20000g"),
        equipment::respostaTorfresmaRejeitada(ErrorCatalogue::text(ErrorCatalogue::ERROR_0004)));
    const auto rows = newEvents();
    ASSERT_EQ(rows.size(), 1u);
    const QList<QByteArray> labels = jobsAfter(before, 1);
    ASSERT_EQ(labels.size(), 1) << w.messages().join(u'\n').toStdString();
    // The error label carries the reject row's id as its box number.
    EXPECT_TRUE(labels[0].contains(rows[0][0].toText().toLatin1())) << labels[0].toStdString();
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

TEST_F(ErrorLabelTest, LabelThatDoesNotPrintGivesOneFailureOutcomeAndItsErrorLabel) {
    // The product's layout is inactive: the box has no label to print.
    run(
        QStringLiteral("UPDATE ZENIR_VEN.LAYOUT_EXP SET ATIVO = 0 WHERE ID_LAYOUT_EXP IN"
                       " (SELECT m.ID_LAYOUT_EXP FROM ZENIR_MAT.MATERIAL m"
                       "   INNER JOIN ZENIR_VEN.PRODUTO p ON p.CODIGO_MATERIAL = m.CODIGO_MATERIAL"
                       "  WHERE p.CODIGO_PRODUTO = '100101')"));
    TestWindow w(database);
    w.chooseLine(3);
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    const int before = printed();
    QTcpSocket vendor;
    const QString failure = ErrorCatalogue::text(ErrorCatalogue::ERROR_9992);
    EXPECT_EQ(vendorSends(vendor, "0001001010000000043R1004%20000g"),
              equipment::respostaTorfresmaRejeitada(failure));
    ASSERT_TRUE(waitFor([&] { return w.refreshes == 1; }));

    // The entry stays (committed, the box is in stock); the box's one outcome is the failure.
    const auto rows = newEvents();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1].toFloat(), 43);
    EXPECT_EQ(rows[0][2].toText(), u"Gerado Lote Entrada");
    EXPECT_EQ(rows[1][1].toFloat(), 43);
    // After the code's text, why: the message the inactive layout gave.
    EXPECT_TRUE(rows[1][2].toText().startsWith(failure + QStringLiteral(" - ")))
        << rows[1][2].toText().toStdString();
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.producao_automatica pa"
                                 " INNER JOIN zenir_pcp.lote_entrada le"
                                 "    ON le.id_lote_entrada = pa.id_lote_entrada"
                                 " WHERE pa.id_pre_etiqueta = 43"
                                 "   AND pa.mensagem_erro = 'Gerado Lote Entrada'"))
                  .toInteger(),
              1);
    const QList<QByteArray> labels = jobsAfter(before, 1);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_TRUE(labels[0].contains(rows[1][0].toText().toLatin1())) << labels[0].toStdString();
    waitFor([] { return false; }, 500);
    EXPECT_EQ(printed(), before + 1);  // the error label only

    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
