// The printing channels without a spooler: port names, files and devices,
// the network printer's raw socket (with the printer peer, also refusing and
// hanging), EnviarTextoImpressora and ImprimirArquivoPorta.
#include "labels/LabelRun.h"
#include "labels/PrinterPorts.h"
#include "labels/RawPrinting.h"

#include "tests/labels/PrinterPeer.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using labels::PortStep;
using labels::PortTarget;
using testsupport::PrinterPeer;

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

TEST(PrinterPorts, NamesLeadToTheirTargets) {
    qputenv("STATION_PRINTER_PORTS", "LPT2=/dev/usb/lp7");
    const struct {
        const char* name;
        PortTarget::Kind kind;
        const char* where;
        int port;
    } cases[] = {
        {"192.168.0.20:9100", PortTarget::Socket, "192.168.0.20", 9100},
        {"zebra-01.plant.local:6101", PortTarget::Socket, "zebra-01.plant.local", 6101},
        {"socket://10.0.0.5", PortTarget::Socket, "10.0.0.5", 9100},
        {"SOCKET://10.0.0.5:9101/", PortTarget::Socket, "10.0.0.5", 9101},
        {"[::1]:9100", PortTarget::Socket, "::1", 9100},
        {"COM1", PortTarget::Path, "/dev/ttyS0", 0},
        {"LPT1", PortTarget::Path, "/dev/usb/lp0", 0},
        {"lpt2", PortTarget::Path, "/dev/usb/lp7", 0},
        {"/tmp/etiqueta.zpl", PortTarget::Path, "/tmp/etiqueta.zpl", 0},
        {"tsprn", PortTarget::Path, "tsprn", 0},
        {"C:\\ETIQUETA.TXT", PortTarget::Path, "C:\\ETIQUETA.TXT", 0},
    };
    for (const auto& c : cases) {
        const PortTarget t = labels::resolvePrinterPort(c.name);
        EXPECT_EQ(t.kind, c.kind) << c.name;
        EXPECT_EQ(t.kind == PortTarget::Socket ? t.host : t.path, c.where) << c.name;
        if (c.kind == PortTarget::Socket) {
            EXPECT_EQ(t.port, c.port) << c.name;
        }
    }
    qunsetenv("STATION_PRINTER_PORTS");
    EXPECT_THROW(labels::resolvePrinterPort("   "), labels::PortError);
    EXPECT_THROW(labels::resolvePrinterPort("host:70000"), labels::PortError);
}

TEST(PrinterPorts, AFileIsRewrittenByEachLabel) {
    QTemporaryDir dir;
    const QString port = dir.filePath("porta.zpl");
    labels::writePrinterPort(port, "^XA first label ^XZ");
    labels::writePrinterPort(port, "^XA2^XZ");
    EXPECT_EQ(readFile(port), "^XA2^XZ");
    try {
        labels::writePrinterPort(dir.filePath("no/such/folder/x"), "x");
        FAIL() << "no error";
    } catch (const labels::PortError& e) {
        EXPECT_EQ(e.step(), PortStep::Open);
        EXPECT_TRUE(e.message().contains("no/such/folder")) << e.message().toStdString();
    }
}

TEST(PrinterPorts, NetworkPrinterGetsTheBytesAsOneJob) {
    PrinterPeer peer;
    QByteArray label = "^XA^FO10,10^FDação ^XZ";
    label += QByteArray(200000, 'x');  // larger than one socket buffer
    labels::writePrinterPort(peer.address(), label);
    labels::writePrinterPort(QStringLiteral("socket://127.0.0.1:%1").arg(peer.port()), "^XA2^XZ");
    const QList<QByteArray> jobs = peer.waitJobs(2);
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0], label);
    EXPECT_EQ(jobs[1], "^XA2^XZ");
}

TEST(PrinterPorts, PrinterThatRefusesOrHangsFailsWithinTheLimits) {
    labels::setPrinterTimeouts({std::chrono::milliseconds(500), std::chrono::milliseconds(700)});

    // Nothing listening.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString closedPort = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    try {
        labels::writePrinterPort(closedPort, "^XA^XZ");
        FAIL() << "no error";
    } catch (const labels::PortError& e) {
        EXPECT_EQ(e.step(), PortStep::Open);
    }

    // A printer that accepts and resets the connection, or accepts and never
    // reads: a label of ordinary size fits in the socket's buffers, so only
    // the printer's close tells it was taken. Both fail within the limits,
    // and the hung printer never gets the job.
    for (const char* mode : {"refuse", "hang"}) {
        PrinterPeer printer(QString::fromLatin1(mode));
        for (const QByteArray& label :
             {QByteArray("^XA^FO10,10^FDcaixa^FS^XZ"), QByteArray(16 << 20, 'x')}) {
            try {
                labels::writePrinterPort(printer.address(), label);
                ADD_FAILURE() << mode << ": no error for " << label.size() << " bytes";
            } catch (const labels::PortError& e) {
                // The reset may already meet the connect.
                const bool refused = std::string(mode) == "refuse" && e.step() == PortStep::Open;
                EXPECT_TRUE(refused || e.step() == PortStep::Write)
                    << mode << ": " << e.message().toStdString();
                // The hung printer is given up at the write limit set above:
                // waiting for its close, or for room to write the rest.
                if (std::string(mode) == "hang") {
                    EXPECT_TRUE(e.message().contains(QStringLiteral("within 700 ms")) ||
                                e.message().contains(QStringLiteral("timed out")))
                        << e.message().toStdString();
                }
            }
        }
        EXPECT_TRUE(printer.jobs().isEmpty()) << mode;
    }
    labels::setPrinterTimeouts({});
}

// A printer (or a port forwarder whose printer is down) that closes before
// the label arrives: its close reaches us first, then its kernel resets the
// connection for the label's bytes. The close alone must not pass for a
// printed label. The order is made certain here: the label is sent only once
// the printer's close has arrived.
TEST(PrinterPorts, PrinterThatClosedBeforeTheLabelArrivedFails) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);

    const int sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int printer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(printer, 0);
    ::close(listener);
    ::close(printer);
    pollfd closed{sender, POLLRDHUP, 0};
    ASSERT_EQ(::poll(&closed, 1, 10000), 1) << "the printer's close never arrived";

    try {
        labels::writePrinterSocket(sender, "printer", QByteArray(548, 'x'));
        FAIL() << "a label the printer never read counted as printed";
    } catch (const labels::PortError& e) {
        EXPECT_EQ(e.step(), PortStep::Write) << e.message().toStdString();
    }
}

// Printers that close without reading the label or after reading its first
// 100 bytes (the kernel resets the connection for the rest): the print fails
// and the operator is told, whatever the label's size.
TEST(PrinterPorts, PrinterThatClosesBeforeReadingAllFails) {
    QTemporaryDir dir;
    const QString file = dir.filePath("etiqueta_1");
    writeFile(file, "^XA\r\n" + QByteArray(540, 'x') + "\r\n^XZ\r\n");  // 548 bytes sent
    for (const char* mode : {"close-early", "read-part"}) {
        PrinterPeer printer(QString::fromLatin1(mode));
        for (const QByteArray& label : {QByteArray(548, 'x'), QByteArray(200000, 'x')}) {
            for (int attempt = 0; attempt < 5; ++attempt) {
                try {
                    labels::writePrinterPort(printer.address(), label);
                    ADD_FAILURE() << mode << ": printed " << label.size() << " bytes";
                } catch (const labels::PortError& e) {
                    EXPECT_EQ(e.step(), PortStep::Write)
                        << mode << ": " << e.message().toStdString();
                }
            }
        }
        labels::LabelRun run;
        EXPECT_TRUE(labels::ImprimirArquivoPorta(run, file, printer.address())) << mode;
        EXPECT_EQ(run.messages,
                  std::vector<QString>{"Problemas ao enviar dados para a impressora !"})
            << mode;
        EXPECT_TRUE(printer.jobs().isEmpty()) << mode;
    }
}

// A symbolic link planted at a file port (pointing at another file, or at
// nothing yet) is not followed: the print fails, saying so, and the file it
// points to stays as it was. A link to a device is a port as the device is.
TEST(PrinterPorts, ASymbolicLinkAtAFilePortIsNotFollowed) {
    QTemporaryDir dir;
    const QString victim = dir.filePath("outro-arquivo");
    writeFile(victim, "conteúdo que não muda");
    const QString port = dir.filePath("etiqueta-demo.zpl");
    const QString dangling = dir.filePath("porta-solta.zpl");
    ASSERT_TRUE(QFile::link(victim, port));
    ASSERT_TRUE(QFile::link(dir.filePath("criado-pelo-link"), dangling));
    for (const QString& link : {port, dangling}) {
        try {
            labels::writePrinterPort(link, "^XA^FDforjada^FS^XZ");
            ADD_FAILURE() << "wrote through " << link.toStdString();
        } catch (const labels::PortError& e) {
            EXPECT_EQ(e.step(), PortStep::Open);
            EXPECT_TRUE(e.message().contains("symbolic link")) << e.message().toStdString();
        }
    }
    EXPECT_EQ(readFile(victim), "conteúdo que não muda");
    EXPECT_FALSE(QFile::exists(dir.filePath("criado-pelo-link")));
    try {
        labels::EnviarTextoImpressora("^XA^XZ", port);
        ADD_FAILURE() << "no error";
    } catch (const labels::PrintError& e) {
        EXPECT_EQ(e.text(), "Problemas ao abrir conexão com a porta " + port + " da impressora !");
    }
    EXPECT_EQ(readFile(victim), "conteúdo que não muda");

    const QString device = dir.filePath("impressora");
    ASSERT_TRUE(QFile::link("/dev/null", device));
    labels::writePrinterPort(device, "^XA^XZ");
}

TEST(EnviarTextoImpressora, SendsUtf8WithCrLfOrReportsThePort) {
    QTemporaryDir dir;
    const QString port = dir.filePath("porta");
    labels::EnviarTextoImpressora("  \r\n ", port);  // blank: nothing
    EXPECT_FALSE(QFile::exists(port));
    labels::EnviarTextoImpressora(QStringLiteral("^XA^FDPeça^FS^XZ"), port);
    EXPECT_EQ(readFile(port), QStringLiteral("^XA^FDPeça^FS^XZ\r\n").toUtf8());

    const QString bad = dir.filePath("missing/porta");
    try {
        labels::EnviarTextoImpressora("^XA^XZ", bad);
        FAIL() << "no error";
    } catch (const labels::PrintError& e) {
        EXPECT_EQ(e.text(), "Problemas ao abrir conexão com a porta " + bad + " da impressora !");
    }

    PrinterPeer peer;
    labels::EnviarTextoImpressora("^XA^XZ", peer.address());
    EXPECT_EQ(peer.waitJobs(1), QList<QByteArray>{"^XA^XZ\r\n"});
}

// Why a label did not reach its printer, as the operator reads it: the port
// named, and what went wrong in its words, for each way a printer fails.
TEST(EnviarTextoImpressora, FailureSaysWhichPrinterAndWhy) {
    labels::setPrinterTimeouts({std::chrono::milliseconds(500), std::chrono::milliseconds(700)});
    QTemporaryDir dir;
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString closedPort = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    PrinterPeer refusing(QStringLiteral("refuse")), hanging(QStringLiteral("hang"));
    const struct {
        QString port;
        QStringList reasons;  // any of them (a reset may meet the connect already)
    } cases[] = {
        {closedPort, {"conexão recusada"}},
        {refusing.address(), {"conexão interrompida pela impressora", "sem conexão"}},
        {hanging.address(), {"não recebeu a etiqueta a tempo"}},
        {dir.filePath("missing/porta"), {"porta não encontrada"}},
    };
    for (const auto& c : cases) {
        try {
            labels::EnviarTextoImpressora("^XA^FDcaixa^FS^XZ", c.port);
            ADD_FAILURE() << c.port.toStdString() << ": no error";
        } catch (const labels::PrintError& e) {
            const QString prefix = QStringLiteral("Impressora ") + c.port + QStringLiteral(": ");
            EXPECT_TRUE(e.reason().startsWith(prefix)) << e.reason().toStdString();
            bool known = false;
            for (const QString& r : c.reasons) known |= e.reason().mid(prefix.size()).startsWith(r);
            EXPECT_TRUE(known) << e.reason().toStdString();
        }
    }
    labels::setPrinterTimeouts({});
}

TEST(ImprimirArquivoPorta, SendsTheFileJoinedOrShowsWhyNot) {
    QTemporaryDir dir;
    labels::LabelRun run;
    const QString file = dir.filePath("etiqueta_1");
    const QString port = dir.filePath("porta");
    writeFile(file, "^XA\r\n^FDa\xe7\xe3o^FS\r\n^XZ\r\n");  // code page 1252
    EXPECT_FALSE(labels::ImprimirArquivoPorta(run, file, port));
    EXPECT_EQ(readFile(port), "^XA^FDa\xe7\xe3o^FS^XZ\r\n");
    EXPECT_TRUE(run.messages.empty());

    // A missing file: true, no message.
    EXPECT_TRUE(labels::ImprimirArquivoPorta(run, dir.filePath("nenhum"), port));
    EXPECT_TRUE(run.messages.empty());

    // A file that cannot be read: its message, and nothing reaches the port.
    QFile::remove(port);
    const QString unreadable = dir.filePath("pasta");
    QDir().mkpath(unreadable);
    EXPECT_TRUE(labels::ImprimirArquivoPorta(run, unreadable, port));
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_TRUE(run.messages[0].startsWith("Problemas ao")) << run.messages[0].toStdString();
    EXPECT_TRUE(run.messages[0].endsWith("\"" + unreadable + "\"!"));
    EXPECT_FALSE(QFile::exists(port));

    // A port that cannot be opened.
    run.messages.clear();
    const QString bad = dir.filePath("missing/porta");
    EXPECT_TRUE(labels::ImprimirArquivoPorta(run, file, bad));
    EXPECT_EQ(run.messages,
              std::vector<QString>{"Problemas ao abrir a porta " + bad + " da impressora !"});

    // The network printer gets the same bytes.
    PrinterPeer peer;
    run.messages.clear();
    EXPECT_FALSE(labels::ImprimirArquivoPorta(run, file, peer.address()));
    EXPECT_EQ(peer.waitJobs(1), QList<QByteArray>{"^XA^FDa\xe7\xe3o^FS^XZ\r\n"});
}

}  // namespace
