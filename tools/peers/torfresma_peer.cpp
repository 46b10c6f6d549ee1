// torfresma-peer: the Torfresma client. Connects to the station's server
// socket, sends each message (code page 1252, no terminator) and prints each
// reply the station sends ("resposta: ..."), in UTF-8.
//
//   torfresma-peer --host HOST --port PORT [--bind ADDRESS] [--script FILE]
//                  [--wait MS] [MESSAGE...]
//   --wait: how long to wait for a reply after each message (default 2000).
//   Exit codes: 0 done, 1 no connection, 3 the station closed the connection.
#include "Cp1252.h"
#include "PeerSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpSocket>
#include <QThread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOptions({{"host", "station host", "HOST", "127.0.0.1"},
                  {"port", "station port", "PORT"},
                  {"bind", "local address to connect from", "ADDRESS"},
                  {"script", "script file", "FILE"},
                  {"wait", "ms to wait for each reply", "MS", "2000"}});
    p.addPositionalArgument("messages", "messages to send");
    p.process(app);
    QTcpSocket socket;
    if (p.isSet("bind") && !socket.bind(QHostAddress(p.value("bind")))) {
        std::fprintf(stderr, "torfresma-peer: bind %s: %s\n", qPrintable(p.value("bind")),
                     qPrintable(socket.errorString()));
        return 1;
    }
    socket.connectToHost(p.value("host"), static_cast<quint16>(p.value("port").toUInt()));
    if (!socket.waitForConnected(3000)) {
        std::fprintf(stderr, "torfresma-peer: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    for (const QByteArray& m : peers::loadScript(p.value("script"), p.positionalArguments())) {
        socket.write(m);
        socket.waitForBytesWritten(1000);
        if (socket.waitForReadyRead(p.value("wait").toInt())) {
            QThread::msleep(50);  // a reply is one write; let it arrive whole
            const QByteArray reply = socket.readAll();
            std::printf("resposta: %s\n", equipment::fromCp1252(reply).toUtf8().constData());
        } else if (socket.state() != QAbstractSocket::ConnectedState) {
            std::printf("conexão encerrada pelo servidor\n");
            std::fflush(stdout);
            return 3;
        } else {
            std::printf("sem resposta\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
