// What the line's reading sources make of what their channels deliver, on the
// demo plant (both backends): the serial reader's codes (not 25 characters, a
// pre-label id that is not a number, unknown, or on a line that cannot be
// used), readings a full queue could not keep, Aplipack messages that do not
// decode, and a scale that stays silent through the weighing window.
#include "tests/capture/DemoReadings.h"
#include "tests/capture/TestWindow.h"
#include "tests/equipment/EquipmentTestSupport.h"
#include "tests/schema/PlantFixture.h"
#include "tests/testsupport/EventRows.h"

#include "capture/ErrorCatalogue.h"
#include "capture/ReadingSources.h"
#include "capture/Supplier.h"
#include "equipment/ReceiveBuffers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

#include <unistd.h>

using namespace capture;
using equipment::ReceiveBuffers;

// Failures print as text.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

QString failure(int code) {
    return catalogueMessage(code);
}

class ReadingSourcesTest : public testsupport::DemoPlantTest {
protected:
    void SetUp() override {
        DemoPlantTest::SetUp();
        database.adopt(session);
    }
    // The source of `supplier` on demo line `line`, reading the fixture's buffers.
    std::unique_ptr<ReadingSource> source(double line, Supplier supplier) {
        LineContext l = capturetests::lineContext(line);
        l.supplier = supplier;
        l.vEsteira = supplierName(supplier);
        return makeReadingSource(
            l, ReadingSourceContext{.database = database, .buffers = buffers, .log = log});
    }
    // The next box. A reading is waiting, so it comes at once; should the
    // source wait for another, it is stopped once only a hang would still wait.
    BoxState next(ReadingSource& s) {
        std::atomic<bool> stop{false};
        std::mutex mutex;
        std::condition_variable returned;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!returned.wait_for(lock, std::chrono::milliseconds(testsupport::kHangDeadlineMs),
                                   [&] { return done; })) {
                stop = true;
                buffers.wakeAll();
            }
        });
        BoxState b = s.CapturarLeitura(stop);
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        returned.notify_all();
        watchdog.join();
        EXPECT_FALSE(stop.load()) << "the source waited for a reading that was not coming";
        return b;
    }

    db::Database database;
    ReceiveBuffers buffers;
    equipment::MonitoringLog log;
};

TEST_F(ReadingSourcesTest, ReaderCodesThatCannotBeABox) {
    const QString good = QStringLiteral("0001001010000000041R1004%");
    ASSERT_EQ(good.size(), 25);
    const struct {
        const char* what;
        QString code;
        QString error;
        bool preLabelFound;
    } cases[] = {
        {"24 characters", good.left(24),
         failure(ErrorCatalogue::ERROR_0019) + QStringLiteral(": ") + good.left(24), false},
        {"26 characters", good + QStringLiteral("0"),
         failure(ErrorCatalogue::ERROR_0019) + QStringLiteral(": ") + good + QStringLiteral("0"),
         false},
        {"pre-label id of zeros", QStringLiteral("0001001010000000000R1004%"),
         failure(ErrorCatalogue::ERROR_0001), false},
        {"pre-label id not a number", QStringLiteral("000100101000000A041R1004%"),
         failure(ErrorCatalogue::ERROR_0019) + QStringLiteral(": 000100101000000A041R1004%"),
         false},
        {"pre-label unknown", QStringLiteral("0001001010000099999R1004%"),
         failure(ErrorCatalogue::ERROR_0004), false},
        // No scale on this line: nothing weighs the box.
        {"pre-label of line 1", good, failure(ErrorCatalogue::ERROR_0002), true},
    };
    auto reader = source(1, Supplier::SerialReaderScale);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        buffers.DataPacketLeitorPacket(c.code.toLatin1());
        const BoxState b = next(*reader);
        EXPECT_EQ(b.vERRO, c.error);
        EXPECT_EQ(b.preEtiquetaExiste, c.preLabelFound);
        if (c.code.size() != 25) {
            EXPECT_EQ(b.FRetorno, QStringLiteral("00000000000000000000000000000g"));
        }
    }
}

TEST_F(ReadingSourcesTest, APreLabelOnALineThatCannotBeUsedIsRefused) {
    // The pre-labels' lines are inactive: their rows cannot be read for the box.
    run(
        QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET ATIVA = 0"
                       " WHERE ID_LINHA_PRODUCAO IN (1, 2)"));
    auto reader = source(1, Supplier::SerialReaderScale);
    buffers.DataPacketLeitorPacket("0001001010000000041R1004%");
    BoxState b = next(*reader);
    EXPECT_EQ(b.vERRO, failure(ErrorCatalogue::ERROR_0014));
    EXPECT_TRUE(b.preEtiquetaExiste);
    EXPECT_EQ(b.idPreEtiqueta, 41);

    auto aplipack = source(2, Supplier::Aplipack);
    buffers.ssClientAutomatizacaoRead("ABA000042X100101004 20.00");
    b = next(*aplipack);
    EXPECT_EQ(b.vERRO, failure(ErrorCatalogue::ERROR_0014));
    EXPECT_TRUE(b.preEtiquetaExiste);
    EXPECT_EQ(b.idPreEtiqueta, 42);
}

// Codes beyond the queue's room are one box of their own, after those queued
// before them, naming the first lost code; the queue then takes codes again.
TEST_F(ReadingSourcesTest, ReadingsAFullQueueCouldNotKeepAreOneBoxInTheirPlace) {
    const int sent = ReceiveBuffers::kReadingQueueCapacity + 3;
    for (int n = 1; n <= sent; ++n)
        buffers.DataPacketLeitorPacket(QStringLiteral("C%1").arg(n).toLatin1());
    auto reader = source(1, Supplier::SerialReaderScale);
    for (int n = 1; n <= ReceiveBuffers::kReadingQueueCapacity; ++n) {
        const BoxState b = next(*reader);
        ASSERT_EQ(b.vERRO, failure(ErrorCatalogue::ERROR_0019) + QStringLiteral(": C%1").arg(n));
    }
    const BoxState lost = next(*reader);
    EXPECT_EQ(lost.vERRO,
              failure(ErrorCatalogue::ERROR_0001) +
                  QStringLiteral(": fila de leituras cheia, 3 leitura(s) descartada(s)"));
    EXPECT_EQ(lost.leiturasPerdidas, 3);
    EXPECT_EQ(lost.FRetorno, QStringLiteral("C%1").arg(ReceiveBuffers::kReadingQueueCapacity + 1));

    buffers.DataPacketLeitorPacket("0001001010000099999R1004%");
    EXPECT_EQ(next(*reader).vERRO, failure(ErrorCatalogue::ERROR_0004));
}

TEST_F(ReadingSourcesTest, AplipackMessagesThatDoNotDecode) {
    // Positions 3-9 the pre-label's alphanumeric id, 11-16 the product, 17-19
    // the pieces, 21-25 kilograms.
    const struct {
        const char* what;
        const char* message;
        int error;  // 0: a reading
        bool preLabelFound;
    } cases[] = {
        {"the vendor could not read the label", "NO LEIDO", ErrorCatalogue::ERROR_0023, false},
        {"no pre-label id", "AB", ErrorCatalogue::ERROR_0001, false},
        {"pre-label id of zeros", "AB000000", ErrorCatalogue::ERROR_0001, false},
        {"no weight", "ABA000042X100101004", ErrorCatalogue::ERROR_0002, false},
        {"weight zero", "ABA000042X100101004 00000", ErrorCatalogue::ERROR_0002, false},
        {"weight not a number", "ABA000042X100101004 2x.00", ErrorCatalogue::ERROR_0002, false},
        {"pre-label unknown", "ABZ999999X100101004 20.00", ErrorCatalogue::ERROR_0004, false},
        {"product not a number", "ABA000042X10X101004 20.00", ErrorCatalogue::ERROR_0001, true},
        {"a good box", "ABA000042X100101004 20.50", 0, true},
    };
    auto aplipack = source(2, Supplier::Aplipack);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        buffers.ssClientAutomatizacaoRead(c.message);
        const BoxState b = next(*aplipack);
        EXPECT_EQ(b.vERRO, c.error ? failure(c.error) : QString());
        EXPECT_EQ(b.preEtiquetaExiste, c.preLabelFound);
        if (c.error == 0) {
            EXPECT_EQ(b.FRetorno, QStringLiteral("0001001010000000042R1004%20500g"));
        }
    }
}

// A scale that sends nothing while the box is weighed: the box is refused
// once its weighing window has passed.
TEST_F(ReadingSourcesTest, AScaleSilentThroughTheWeighingWindowRefusesTheBox) {
    QTemporaryDir dir;
    run(
        QStringLiteral("UPDATE ZENIR_PCP.LINHA_PRODUCAO SET TIMEOUT_PESAGEM = 200"
                       " WHERE ID_LINHA_PRODUCAO = 1"));
    testsupport::Pty reader, scale;
    for (const auto& [name, pty] : {std::pair{"COM1", &reader}, std::pair{"COM3", &scale}})
        ASSERT_EQ(::symlink(pty->path().toLocal8Bit().constData(),
                            dir.filePath(QString::fromLatin1(name)).toLocal8Bit().constData()),
                  0);
    const double lastEvent = testsupport::lastEventId(session);
    capturetests::TestWindow w(database);
    w.portNames = equipment::SerialPortNames(dir.filePath(QStringLiteral("COM{n}")));
    w.chooseLine(1);
    w.start();
    ASSERT_TRUE(
        capturetests::waitFor([&] { return w.messages().contains(monitor::inicioGetValue()); }));
    reader.write("0001001010000000041R1004%\r");
    const auto rows = [&] {
        return testsupport::eventRowsSince(session, lastEvent,
                                           QStringLiteral("id_pre_etiqueta, mensagem_erro"));
    };
    ASSERT_TRUE(capturetests::waitFor([&] { return rows().size() == 1 && w.refreshes == 1; }))
        << w.messages().join(u'\n').toStdString();
    EXPECT_EQ(rows()[0][0].toFloat(), 41);
    EXPECT_EQ(rows()[0][1].toText(), failure(ErrorCatalogue::ERROR_0002));
    w.stop();
    ASSERT_TRUE(capturetests::waitFor([&] { return w.endHandlers == 1; }));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
