// scale-peer: a scale that transmits on its own, as the station's scales do.
//
//   scale-peer (--serial DEVICE | --pty LINK | --listen PORT) [options] [FRAME_OR_GRAMS...]
//     --layout toledo   each script item is a weight in grams, sent as the
//                       Toledo-style continuous frame: STX, status, weight in
//                       6 digits, CR (default)
//     --layout raw      each script item is sent as it is (escapes \x02 \r ...)
//     --status C        the status character of toledo frames (default E)
//     --script FILE     script items from a file, one per line
//     --interval MS     pause between frames (default 100)
//     --repeat N        play the script N times (default: forever)
//   --listen serves the frames to every client that connects (an IP scale).
#include "PeerSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOptions({{"serial", "serial device", "DEVICE"},
                  {"pty", "create a pseudo-terminal linked at LINK", "LINK"},
                  {"listen", "serve as an IP scale on PORT", "PORT"},
                  {"layout", "toledo or raw", "LAYOUT", "toledo"},
                  {"status", "status character", "C", "E"},
                  {"script", "script file", "FILE"},
                  {"interval", "ms between frames", "MS", "100"},
                  {"repeat", "times to play the script (0 = forever)", "N", "0"}});
    p.addPositionalArgument("items", "frames (raw) or weights in grams (toledo)");
    p.process(app);

    QList<QByteArray> frames;
    for (const QByteArray& item : peers::loadScript(p.value("script"), p.positionalArguments())) {
        if (p.value("layout") == "raw")
            frames << item;
        else
            frames << QByteArray("\x02") + p.value("status").toLatin1().left(1) +
                          QByteArray::number(item.toLongLong()).rightJustified(6, '0') + '\r';
    }
    if (frames.isEmpty()) {
        std::fprintf(stderr, "scale-peer: no frames (give weights or --script)\n");
        return 2;
    }
    const int interval = p.value("interval").toInt();
    const int repeat = p.value("repeat").toInt();

    if (p.isSet("listen")) {
        QTcpServer server;
        if (!server.listen(QHostAddress::Any, static_cast<quint16>(p.value("listen").toUInt()))) {
            std::fprintf(stderr, "scale-peer: %s\n", qPrintable(server.errorString()));
            return 1;
        }
        std::printf("listening on %u\n", server.serverPort());
        std::fflush(stdout);
        for (;;) {
            if (!server.waitForNewConnection(-1)) return 1;
            QTcpSocket* client = server.nextPendingConnection();
            for (int round = 0; repeat == 0 || round < repeat; ++round)
                for (const QByteArray& f : frames) {
                    client->write(f);
                    if (!client->waitForBytesWritten(1000) ||
                        client->state() != QAbstractSocket::ConnectedState)
                        goto next;
                    QThread::msleep(static_cast<unsigned long>(interval));
                }
        next:
            delete client;
            if (repeat != 0) return 0;
        }
    }
    const int fd = peers::openSerialEnd(p.value("serial"), p.value("pty"));
    for (int round = 0; repeat == 0 || round < repeat; ++round)
        for (const QByteArray& f : frames) {
            peers::writeAll(fd, f);
            QThread::msleep(static_cast<unsigned long>(interval));
        }
    if (p.isSet("pty")) ::unlink(p.value("pty").toLocal8Bit().constData());
    return 0;
}
