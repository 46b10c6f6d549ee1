// Rejected boxes and their error labels through the spooler, on the
// Torfresma line of the demo plant (both backends) with error labels on: the
// error label of a rejected box reaches the CUPS default printer (a private
// cupsd whose queue prints to a printer peer); a box whose label the printer
// refuses stays registered, gets one ERROR_9992 outcome, its error label, and
// the vendor one "400: " reply on its connection.
#include "CupsServer.h"
#include "PlantFixture.h"
#include "PrinterPeer.h"
#include "TestWindow.h"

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
    // The error-label jobs the default printer kept after `before`, waiting for `count`.
    QList<QByteArray> errorLabels(int before, int count) {
        QList<QByteArray> jobs = PrinterPeer::waitJobsIn(cups.defaultJobs, before + count, 20000);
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
    const int before = static_cast<int>(PrinterPeer::jobsIn(cups.defaultJobs).size());
    QTcpSocket vendor;
    // A pre-label that does not exist.
    EXPECT_EQ(
        vendorSends(vendor, "0001001010000099999R1004%20000g"),
        equipment::respostaTorfresmaRejeitada(ErrorCatalogue::text(ErrorCatalogue::ERROR_0004)));
    const auto rows = newEvents();
    ASSERT_EQ(rows.size(), 1u);
    const QList<QByteArray> labels = errorLabels(before, 1);
    ASSERT_EQ(labels.size(), 1);
    // The error label carries the reject row's id as its box number.
    EXPECT_TRUE(labels[0].contains(rows[0][0].toText().toLatin1())) << labels[0].toStdString();
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

TEST_F(ErrorLabelTest, LabelThePrinterRefusesGivesOneFailureOutcomeAndItsErrorLabel) {
    PrinterPeer printer(QStringLiteral("refuse"));
    run(QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :p"),
        {{"p", db::Value::text(printer.address())}});
    TestWindow w(database);
    w.chooseLine(3);
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    const int before = static_cast<int>(PrinterPeer::jobsIn(cups.defaultJobs).size());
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
    EXPECT_EQ(rows[1][2].toText(), failure);
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.producao_automatica pa"
                                 " INNER JOIN zenir_pcp.lote_entrada le"
                                 "    ON le.id_lote_entrada = pa.id_lote_entrada"
                                 " WHERE pa.id_pre_etiqueta = 43"
                                 "   AND pa.mensagem_erro = 'Gerado Lote Entrada'"))
                  .toInteger(),
              1);
    const QList<QByteArray> labels = errorLabels(before, 1);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_TRUE(labels[0].contains(rows[1][0].toText().toLatin1())) << labels[0].toStdString();
    EXPECT_TRUE(printer.jobs().isEmpty());

    // Read again, the box is already used: no second entry.
    EXPECT_EQ(
        vendorSends(vendor, "0001001010000000043R1004%20000g"),
        equipment::respostaTorfresmaRejeitada(ErrorCatalogue::text(ErrorCatalogue::ERROR_0005)));
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
