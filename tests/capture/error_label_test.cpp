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
#include "tests/testsupport/EventRows.h"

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

class ErrorLabelTest : public testsupport::DemoPlantTest {
protected:
    void SetUp() override {
        cups = testsupport::useTestCupsServer();
        DemoPlantTest::SetUp();
        database.adopt(session);
        // The line listens on a port the system chooses (vendorPort()).
        run(
            QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = 0,"
                           " HOST_AUTOMATIZACAO = '127.0.0.1', IMPRIME_ETIQUETA_ERRO = 1"
                           " WHERE ID_LINHA_PRODUCAO = 3"));
        // The station prints through the spooler: raw jobs to the GENERIC printer.
        run(QStringLiteral(
            "UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = 'GENERIC'"));
        lastEvent = testsupport::lastEventId(session);
    }
    // The rows written since the test began: id, pre-label, message.
    std::vector<std::vector<db::Value>> newEvents() {
        return run(QStringLiteral("SELECT id_producao_automatica, id_pre_etiqueta, mensagem_erro"
                                  " FROM zenir_pcp.producao_automatica"
                                  " WHERE id_producao_automatica > :ultimo"
                                  " ORDER BY id_producao_automatica"),
                   {{"ultimo", db::Value::real(lastEvent)}});
    }
    // Starts line 3 and connects the vendor to it.
    void startLine(TestWindow& w) {
        w.chooseLine(3);
        w.start();
        ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
        ASSERT_NE(w.vendorPort(), 0);
        vendor.connectToHost(QStringLiteral("127.0.0.1"), w.vendorPort());
        ASSERT_TRUE(waitFor([&] { return vendor.state() == QAbstractSocket::ConnectedState; }));
    }
    // Sends `reading` as the vendor and returns what came back once at least
    // `expected`'s length has: a reply sent twice shows in the next reply.
    QString replyOf(const QByteArray& reading, const QString& expected) {
        vendor.write(reading);
        QByteArray reply;
        waitFor([&] {
            reply += vendor.readAll();
            return equipment::fromCp1252(reply).size() >= expected.size();
        });
        return equipment::fromCp1252(reply);
    }
    // A box of an unknown pre-label: the vendor is told ERROR_0004 and the
    // box gets an error label. Sent after a box, its exact reply and label
    // show that the box before had nothing more.
    static constexpr const char* kUnknownBox = "0001001010000099999R1004%20000g";
    static QString unknownReply() {
        return equipment::respostaTorfresmaRejeitada(
            ErrorCatalogue::text(ErrorCatalogue::ERROR_0004));
    }
    int printed() { return static_cast<int>(PrinterPeer::jobsIn(cups.genericJobs).size()); }
    // The jobs the GENERIC printer kept after `before`, waiting for `count`.
    QList<QByteArray> jobsAfter(int before, int count) {
        QList<QByteArray> jobs = PrinterPeer::waitJobsIn(cups.genericJobs, before + count, 20000);
        return jobs.mid(before);
    }

    testsupport::TestCupsServer cups;
    db::Database database;
    QTcpSocket vendor;
    double lastEvent = 0;
};

TEST_F(ErrorLabelTest, RejectedBoxGetsItsErrorLabelThroughTheSpooler) {
    TestWindow w(database);
    ASSERT_NO_FATAL_FAILURE(startLine(w));
    const int before = printed();
    // Two pre-labels that do not exist: each box one reply, one row, one label.
    const QByteArray boxes[] = {"0001001010000099998R1004%20000g", kUnknownBox};
    for (int box = 0; box < 2; ++box) {
        EXPECT_EQ(replyOf(boxes[box], unknownReply()), unknownReply()) << box;
        ASSERT_TRUE(waitFor([&] { return w.refreshes == box + 1; }));
    }
    const auto rows = newEvents();
    ASSERT_EQ(rows.size(), 2u);
    const QList<QByteArray> labels = jobsAfter(before, 2);
    ASSERT_EQ(labels.size(), 2) << w.messages().join(u'\n').toStdString();
    // The error label carries the reject row's id as its box number.
    for (int box = 0; box < 2; ++box)
        EXPECT_TRUE(labels[box].contains(rows[box][0].toText().toLatin1()))
            << labels[box].toStdString();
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
    ASSERT_NO_FATAL_FAILURE(startLine(w));
    const int before = printed();
    const QString failure = ErrorCatalogue::text(ErrorCatalogue::ERROR_9992);
    const QString failureReply = equipment::respostaTorfresmaRejeitada(failure);
    EXPECT_EQ(replyOf("0001001010000000043R1004%20000g", failureReply), failureReply);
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
    // The next box's reply and error label come right after the box's own:
    // no second reply, and the error label was the box's only job.
    EXPECT_EQ(replyOf(kUnknownBox, unknownReply()), unknownReply());
    ASSERT_TRUE(waitFor([&] { return newEvents().size() == 3; }));
    const auto after = newEvents();
    const QList<QByteArray> labels = jobsAfter(before, 2);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_TRUE(labels[0].contains(rows[1][0].toText().toLatin1())) << labels[0].toStdString();
    EXPECT_TRUE(labels[1].contains(after[2][0].toText().toLatin1())) << labels[1].toStdString();

    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
