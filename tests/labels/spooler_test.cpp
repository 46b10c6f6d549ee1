// The spooler routines end to end through a private cupsd whose raw queues
// print to printer peers: GENERIC jobs, the current printer, label files as
// spool jobs, and every failure reported.
#include "labels/LabelRun.h"
#include "labels/PrintSpooler.h"
#include "labels/RawPrinting.h"

#include "tests/labels/CupsServer.h"
#include "tests/labels/PrinterPeer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <thread>

namespace {

using testsupport::PrinterPeer;

// Each test reads the peers' job lists before printing and waits for that count plus its own jobs.
// The lists keep jobs from earlier tests, so new jobs are found by index after `before`.
class SpoolerTest : public ::testing::Test {
protected:
    void SetUp() override { cups = testsupport::useTestCupsServer(); }
    // The caller still checks the returned size against `n`, so fewer jobs than asked for is
    // treated as a failure, not taken for granted.
    QList<QByteArray> genericJobs(int n) {
        return PrinterPeer::waitJobsIn(cups.genericJobs, n, 15000);
    }
    QList<QByteArray> defaultJobs(int n) {
        return PrinterPeer::waitJobsIn(cups.defaultJobs, n, 15000);
    }
    testsupport::TestCupsServer cups;
};

// A printer name that matches a queue gets raw jobs on that queue. A name that matches nothing
// falls back to the current default queue, which stays unchanged.
TEST_F(SpoolerTest, GenericGoesRawToTheMatchingPrinterAndLeavesTheCurrentOne) {
    labels::PrintSpooler& spooler = labels::printSpooler();
    EXPECT_EQ(spooler.defaultPrinter(), cups.defaultQueue);
    EXPECT_TRUE(spooler.printers().contains(cups.genericQueue));

    const int before = PrinterPeer::jobsIn(cups.genericJobs).size();
    const QString zpl = QStringLiteral("^XA^FO20,20^A0N,30,30^FDPeça 1^FS^XZ");
    // Nothing is returned here, and the result is checked only through the peer's job list at
    // index `before`.
    labels::EnviarTextoImpressora(zpl, "generic");  // any case
    EXPECT_TRUE(labels::ImprimirSpoolRaw("GENERIC", "^XA2^XZ").ok());
    const QList<QByteArray> jobs = genericJobs(before + 2);
    ASSERT_EQ(jobs.size(), before + 2);
    // The expected bytes are the UTF-8 form of the text, so the non-ASCII character in the field
    // data must arrive encoded that way.
    EXPECT_EQ(jobs[before], zpl.toUtf8());  // a RAW job: the text alone
    EXPECT_EQ(jobs[before + 1], "^XA2^XZ");

    // The current printer is still the default one: no match goes there.
    EXPECT_EQ(spooler.defaultPrinter(), cups.defaultQueue);
    const int defaults = PrinterPeer::jobsIn(cups.defaultJobs).size();
    // An unknown printer still reports ok(); the job shows up on the default queue instead.
    EXPECT_TRUE(labels::ImprimirSpoolRaw("NO SUCH PRINTER", "^XA3^XZ").ok());
    const QList<QByteArray> toDefault = defaultJobs(defaults + 1);
    ASSERT_EQ(toDefault.size(), defaults + 1);
    EXPECT_EQ(toDefault.back(), "^XA3^XZ");
}

// An empty printer name sends the label file to the current printer byte for byte, CRLFs included.
// The port routine returns false on success.
TEST_F(SpoolerTest, LabelFileBecomesOneJobOfTheCurrentPrinter) {
    QTemporaryDir dir;
    const QString file = dir.filePath("etiqueta_9");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("^XA\r\n^FD9^FS\r\n^XZ\r\n");
    f.close();
    labels::LabelRun run;
    const int before = PrinterPeer::jobsIn(cups.defaultJobs).size();
    EXPECT_EQ(labels::ImprimirArquivoSpool(run, file, QString()), 0);
    EXPECT_TRUE(run.messages.empty());
    const QList<QByteArray> jobs = defaultJobs(before + 1);
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(jobs.back(), "^XA\r\n^FD9^FS\r\n^XZ\r\n");

    // The port routine's GENERIC and PRN go through the spooler too.
    const int generic = PrinterPeer::jobsIn(cups.genericJobs).size();
    // The file "^XA\r\n^FD9^FS\r\n^XZ\r\n" reaches GENERIC as "^XA^FD9^FS^XZ", with every line
    // break removed. On PRN only a final "\r\n" is left.
    EXPECT_FALSE(labels::ImprimirArquivoPorta(run, file, "Generic"));
    EXPECT_EQ(genericJobs(generic + 1).value(generic), "^XA^FD9^FS^XZ");
    EXPECT_FALSE(labels::ImprimirArquivoPorta(run, file, "PRN"));
    // The job from the spool call above is already at index `before`, so PRN's job is the next
    // one. value() gives an empty array when the job is missing, so a short list fails the check
    // without indexing past the end.
    EXPECT_EQ(defaultJobs(before + 2).value(before + 1), "^XA^FD9^FS^XZ\r\n");
    EXPECT_TRUE(run.messages.empty());
}

TEST_F(SpoolerTest, FailuresAreReported) {
    labels::LabelRun run;
    QTemporaryDir dir;
    const QString file = dir.filePath("etiqueta_1");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("^XA^XZ\r\n");
    f.close();

    // An unknown printer name gives a nonzero result and exactly one message.
    EXPECT_NE(labels::ImprimirArquivoSpool(run, file, "NaoExiste"), 0);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_TRUE(run.messages[0].startsWith("Impressora Padrão não localizada !\r"));

    // A spooler that cannot be reached: every spool path reports it.
    std::thread([&] {
        // CUPS keeps the server setting per thread. Setting it inside this thread leaves the main
        // thread, and so the other tests, on the private server.
        cupsSetServer("127.0.0.1:1");
        EXPECT_FALSE(labels::ImprimirSpoolRaw("GENERIC", "^XA^XZ").ok());
        // The text routine reports failure by throwing PrintError for GENERIC and for TSPRN alike,
        // where the raw routine returns a status instead.
        EXPECT_THROW(labels::EnviarTextoImpressora("^XA^XZ", "GENERIC"), labels::PrintError);
        EXPECT_THROW(labels::EnviarTextoImpressora("^XA^XZ", "TSPRN"), labels::PrintError);
        // Earlier messages are cleared so the exact-vector check below sees only what the port
        // routine added.
        run.messages.clear();
        EXPECT_TRUE(labels::ImprimirArquivoPorta(run, file, "GENERIC"));
        EXPECT_EQ(
            run.messages,
            std::vector<QString>{"Problemas ao abrir conexão com a porta GENERIC da impressora !"});
        EXPECT_NE(labels::ImprimirArquivoSpool(run, file, QString()), 0);
    }).join();
}

}  // namespace
