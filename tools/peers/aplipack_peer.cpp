// aplipack-peer: the Aplipack server. Waits for the station's connection and
// sends each message (one write each, code page 1252, no terminator).
//
//   aplipack-peer --listen PORT [--script FILE] [--interval MS] [--delay MS] [MESSAGE...]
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
    p.addOptions({{"listen", "port", "PORT", "0"},
                  {"script", "script file", "FILE"},
                  {"interval", "ms between messages", "MS", "500"},
                  {"delay", "ms after the connection before the first message", "MS", "200"}});
    p.addPositionalArgument("messages", "messages to send");
    p.process(app);
    const QList<QByteArray> messages =
        peers::loadScript(p.value("script"), p.positionalArguments());
    QTcpServer server;
    if (!server.listen(QHostAddress::Any, static_cast<quint16>(p.value("listen").toUInt()))) {
        std::fprintf(stderr, "aplipack-peer: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::printf("listening on %u\n", server.serverPort());
    std::fflush(stdout);
    if (!server.waitForNewConnection(-1)) return 1;
    QTcpSocket* station = server.nextPendingConnection();
    QThread::msleep(p.value("delay").toULong());
    for (const QByteArray& m : messages) {
        station->write(m);
        if (!station->waitForBytesWritten(1000)) return 1;
        std::printf("enviado: %s\n", m.constData());
        std::fflush(stdout);
        QThread::msleep(p.value("interval").toULong());
    }
    station->disconnectFromHost();
    return 0;
}
