// A network printer's host status: the reply's flags read into reasons, and
// the question asked of a printer peer in each state, unreachable, silent or
// not a network printer at all; asking is never a job.
#include "tests/labels/PrinterPeer.h"

#include "labels/PrinterPorts.h"
#include "labels/PrinterStatus.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <string_view>

using namespace std::chrono_literals;
using labels::PrinterStatus;
using testsupport::PrinterPeer;

namespace {

// A reply with the given string 1 and string 2 flags.
QByteArray reply(char paperOut, char pause, char bufferFull, char headUp, char ribbonOut) {
    return QByteArray("\x02") + "030," + paperOut + ',' + pause + ",1218,000," + bufferFull +
           ",0,0,000,0,0,0\x03\r\n\x02" + "001,0," + headUp + ',' + ribbonOut +
           ",0,2,4,0,00000000,1,000\x03\r\n\x02" + "1234,0\x03\r\n";
}

TEST(PrinterStatus, TheReplysFlagsBecomeReasons) {
    const struct {
        QByteArray reply;
        bool ready;
        const char* reason;
    } cases[] = {
        {reply('0', '0', '0', '0', '0'), true, ""},
        {reply('1', '0', '0', '0', '0'), false, "sem etiqueta"},
        {reply('0', '1', '0', '0', '0'), false, "pausada"},
        {reply('0', '0', '1', '0', '0'), false, "memória de recepção cheia"},
        {reply('0', '0', '0', '1', '0'), false, "cabeça aberta"},
        {reply('0', '0', '0', '0', '1'), false, "sem ribbon"},
        {reply('1', '0', '0', '1', '0'), false, "sem etiqueta, cabeça aberta"},
    };
    for (const auto& c : cases) {
        const auto status = labels::parseHostStatus(c.reply);
        ASSERT_TRUE(status) << c.reply.toStdString();
        EXPECT_EQ(status->ready(), c.ready) << c.reason;
        EXPECT_EQ(status->reason(), QString::fromUtf8(c.reason));
    }
    // Not a status: too few strings, too few fields, a flag that is no flag.
    const QByteArray whole = reply('0', '0', '0', '0', '0');
    for (const QByteArray& bad :
         {QByteArray(), whole.left(whole.lastIndexOf('\x02')),
          QByteArray("\x02"
                     "1\x03\x02"
                     "2\x03\x02"
                     "3\x03"),
          reply('x', '0', '0', '0', '0'), QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n")})
        EXPECT_FALSE(labels::parseHostStatus(bad)) << bad.toStdString();
}

TEST(PrinterStatus, APrinterIsAskedInEachOfItsStates) {
    PrinterPeer printer(QStringLiteral("keep"), {QStringLiteral("--control")});
    const struct {
        const char* state;
        bool ready;
        const char* reason;
    } cases[] = {
        {"ok", true, ""},
        {"paper-out", false, "sem etiqueta"},
        {"head-open", false, "cabeça aberta"},
        {"pause", false, "pausada"},
        {"ribbon-out", false, "sem ribbon"},
        {"buffer-full", false, "memória de recepção cheia"},
        {"silent", false, "sem resposta"},
        {"ok", true, ""},
    };
    for (const auto& c : cases) {
        const QByteArray line = QByteArray("status ") + c.state;
        printer.control(line, line + '\n');
        // A silent printer costs the whole limit; one that answers, only
        // its answer (the long limit is for a busy machine).
        const bool silent = std::string_view(c.state) == "silent";
        const auto status = labels::askPrinterStatus(printer.address(), silent ? 300ms : 60s);
        ASSERT_TRUE(status) << c.state;
        EXPECT_EQ(status->ready(), c.ready) << c.state;
        EXPECT_EQ(status->reason(), QString::fromUtf8(c.reason)) << c.state;
    }
    // Asking is no job; a label after it is one.
    labels::writePrinterPort(printer.address(), "^XA^FDcaixa^FS^XZ");
    EXPECT_EQ(printer.waitJobs(1), QList<QByteArray>{"^XA^FDcaixa^FS^XZ"});
}

TEST(PrinterStatus, TheStatusIsAnsweredWhileTheNextJobIsToBeRefused) {
    // The peer's job treatments are for jobs: a question before the job
    // leaves the treatment to the job, as a printer's status channel keeps
    // answering while its jobs fail.
    PrinterPeer printer(QStringLiteral("keep"), {QStringLiteral("--control")});
    for (const char* treatment : {"refuse", "close-early", "hang"}) {
        const QByteArray line(treatment);
        printer.control(line, "next " + line + '\n');
        const auto status = labels::askPrinterStatus(printer.address(), 60s);
        ASSERT_TRUE(status) << treatment;
        EXPECT_TRUE(status->ready()) << treatment << ": " << status->reason().toStdString();
        labels::setPrinterTimeouts({.connect = 60s, .write = 500ms});
        EXPECT_THROW(labels::writePrinterPort(printer.address(), "^XA^FDperdida^FS^XZ"),
                     labels::PortError)
            << treatment;
    }
    labels::setPrinterTimeouts({});
    labels::writePrinterPort(printer.address(), "^XA^FDcaixa^FS^XZ");
    EXPECT_EQ(printer.waitJobs(1), QList<QByteArray>{"^XA^FDcaixa^FS^XZ"});
}

TEST(PrinterStatus, AnUnreachablePrinterIsNotReadyAndOtherPortsAreNotAsked) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    const auto refused = labels::askPrinterStatus(address, 60s);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ready());
    EXPECT_EQ(refused->reason(), u"conexão recusada");

    // Devices, files, serial ports and names that lead nowhere are not asked.
    for (const char* port : {"/dev/null", "COM1", "LPT1", "", "etiqueta.zpl"})
        EXPECT_FALSE(labels::askPrinterStatus(QString::fromLatin1(port), 2000ms)) << port;
}

}  // namespace
