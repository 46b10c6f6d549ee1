// The Torfresma line of the demo plant (both backends) printing to a network
// printer (a printer peer): the printer's state is known before a box is
// registered. Out of labels, a good box is refused with ERROR_9992 and the
// printer's reason, nothing of it written, and the window hears why before
// any box comes; mended, the same box sent again is registered and labelled.
// A printer that does not answer refuses the box the same way.
#include "tests/capture/TestWindow.h"
#include "tests/labels/PrinterPeer.h"
#include "tests/schema/PlantFixture.h"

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

constexpr int kHang = 60000;  // a deadline only a hang reaches
const QByteArray kBox43 = "0001001010000000043R1004%20000g";

quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) throw std::runtime_error("no free port");
    return probe.serverPort();
}

class PrinterNotReadyLineTest : public testsupport::DemoPlantTest {
protected:
    void SetUp() override {
        DemoPlantTest::SetUp();
        database.adopt(session);
        port = freePort();
        run(QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET PORT_AUTOMATIZACAO = :p,"
                           " HOST_AUTOMATIZACAO = '127.0.0.1' WHERE ID_LINHA_PRODUCAO = 3"),
            {{"p", db::Value::integer(port)}});
        run(QStringLiteral("UPDATE ZENIR_PCP.PARAMETRO_BALANCA SET PORTA_IMPRESSORA_1 = :porta"),
            {{"porta", db::Value::text(printer.address())}});
        lastEvent = one(QStringLiteral("SELECT NVL(MAX(id_producao_automatica), 0)"
                                       " FROM zenir_pcp.producao_automatica"))
                        .toFloat();
        entriesBefore =
            one(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.lote_entrada")).toInteger();
    }
    void setStatus(const char* state) {
        const QByteArray line = QByteArray("status ") + state;
        printer.control(line, line + '\n');
    }
    // The event messages written for pre-label 43 since the test began.
    QStringList eventsOf43() {
        QStringList messages;
        for (const auto& row :
             run(QStringLiteral("SELECT mensagem_erro FROM zenir_pcp.producao_automatica"
                                " WHERE id_producao_automatica > :ultimo"
                                "   AND id_pre_etiqueta = 43 ORDER BY id_producao_automatica"),
                 {{"ultimo", db::Value::real(lastEvent)}}))
            messages << row[0].toText();
        return messages;
    }
    // Production entries made since the test began.
    qint64 newEntries() {
        return one(QStringLiteral("SELECT COUNT(*) FROM zenir_pcp.lote_entrada")).toInteger() -
               entriesBefore;
    }
    // Sends box 43 as the vendor, on a new connection, and returns the reply
    // once it is as long as `expected` (each reply is one message).
    QString vendorSends43(const QString& expected) {
        QTcpSocket vendor;
        vendor.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!waitFor([&] { return vendor.state() == QAbstractSocket::ConnectedState; }, kHang))
            return QStringLiteral("not connected");
        vendor.write(kBox43);
        const qsizetype length = equipment::toCp1252(expected).size();
        QByteArray reply;
        waitFor(
            [&] {
                reply += vendor.readAll();
                return reply.size() >= length;
            },
            kHang);
        return equipment::fromCp1252(reply);
    }

    PrinterPeer printer{QStringLiteral("keep"), {QStringLiteral("--control")}};
    db::Database database;
    quint16 port = 0;
    double lastEvent = 0;
    qint64 entriesBefore = 0;
};

TEST_F(PrinterNotReadyLineTest, BoxIsRefusedBeforeAnythingIsWrittenUntilThePrinterIsMended) {
    setStatus("paper-out");
    TestWindow w(database);
    w.chooseLine(3);
    w.start();
    // The window hears it while the line waits for its first box.
    ASSERT_TRUE(waitFor([&] { return !w.printerEvents.empty(); }, kHang));
    EXPECT_EQ(w.printerEvents.back().notReadyReason, u"sem etiqueta");

    const QString refused =
        equipment::respostaTorfresmaRejeitada(ErrorCatalogue::text(ErrorCatalogue::ERROR_9992) +
                                              QStringLiteral("-Impressora: sem etiqueta"));
    EXPECT_EQ(vendorSends43(refused), refused);
    ASSERT_TRUE(waitFor([&] { return w.refreshes == 1; }, kHang));
    // The refusal is the box's one event row; no entry, no accepted row, no label.
    EXPECT_EQ(eventsOf43(), QStringList{refused.mid(5)});
    EXPECT_EQ(newEntries(), 0);
    EXPECT_TRUE(printer.jobs().isEmpty());
    EXPECT_FALSE(w.printerEvents.back().ready());

    // Mended: the same box sent again is accepted and labelled.
    setStatus("ok");
    const QString accepted = equipment::respostaTorfresmaOk();
    EXPECT_EQ(vendorSends43(accepted), accepted);
    ASSERT_TRUE(waitFor([&] { return w.refreshes == 2; }, kHang));
    EXPECT_EQ(eventsOf43(), (QStringList{refused.mid(5), QStringLiteral("Gerado Lote Entrada")}));
    EXPECT_EQ(newEntries(), 1);
    EXPECT_EQ(printer.waitJobs(1, kHang).size(), 1);
    ASSERT_TRUE(waitFor([&] { return w.printerEvents.back().ready(); }, kHang));
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }, kHang));
}

TEST_F(PrinterNotReadyLineTest, APrinterThatDoesNotAnswerRefusesTheBox) {
    setStatus("silent");
    TestWindow w(database);
    w.chooseLine(3);
    w.start();
    ASSERT_TRUE(waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }, kHang));
    const QString refused =
        equipment::respostaTorfresmaRejeitada(ErrorCatalogue::text(ErrorCatalogue::ERROR_9992) +
                                              QStringLiteral("-Impressora: sem resposta"));
    EXPECT_EQ(vendorSends43(refused), refused);
    ASSERT_TRUE(waitFor([&] { return w.refreshes == 1; }, kHang));
    EXPECT_EQ(eventsOf43(), QStringList{refused.mid(5)});
    EXPECT_EQ(newEntries(), 0);
    ASSERT_FALSE(w.printerEvents.empty());
    EXPECT_EQ(w.printerEvents.back().notReadyReason, u"sem resposta");
    // The stop clears what the window was told: nobody asks any longer.
    w.stop();
    ASSERT_TRUE(waitFor([&] { return w.endHandlers == 1; }, kHang));
    ASSERT_TRUE(waitFor([&] { return w.printerEvents.back().ready(); }, kHang));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
