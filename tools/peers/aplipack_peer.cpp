// aplipack-peer: the Aplipack server. Waits for the station's connection and
// sends each message (one write each, code page 1252, no terminator). Run
// with --help for the options.
#include "tools/peers/PeerSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// Prefix of every diagnostic, given to the peers option helpers and printed before the reason when
// the port cannot be listened on.
constexpr char kPeer[] = "aplipack-peer";

constexpr char kDescription[] =
    "The Aplipack server: listens on PORT, waits for the station to connect, sends each\n"
    "message as one write without terminator, prints \"enviado: MESSAGE\" for each, then\n"
    "closes the connection and exits. It prints \"listening on PORT\" once listening.\n"
    "\n"
    "A box is one message: \"AB\", the pre-label's 7-character ID_ALFA, \"X\", the\n"
    "product's last 6 digits, \"004\", a blank and the kilograms as dd.dd, e.g.\n"
    "ABA000042X100101004 20.00. The demo plant's Aplipack line (line 2) connects to\n"
    "127.0.0.1:9101: --listen 9101.\n"
    "\n"
    "Exit status: 0 every message was sent, 1 the port could not be listened on or the\n"
    "station left before the messages were sent, 2 a wrong command line.";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    // The help text is this peer's own description, a blank line, then the escape help shared by
    // the peers.
    p.setApplicationDescription(QString::fromLatin1(kDescription) + u'\n' + u'\n' +
                                QString::fromLatin1(peers::kEscapesHelp));
    p.addHelpOption();
    p.addOptions({
        {"listen", "Port to listen on (0 = any free port). Default: 0.", "PORT", "0"},
        {"script", "Read the messages from FILE, one per line, before those on the command line.",
         "FILE"},
        {"interval", "Milliseconds between messages. Default: 500.", "MS", "500"},
        {"delay", "Milliseconds after the connection before the first message. Default: 200.", "MS",
         "200"},
    });
    p.addPositionalArgument("messages", "Messages to send.", "[MESSAGE...]");
    p.process(app);
    const quint16 port = peers::portOption(kPeer, "listen", p.value("listen"), true);
    const int interval = peers::countOption(kPeer, "interval", p.value("interval"));
    const int delay = peers::countOption(kPeer, "delay", p.value("delay"));
    // Script lines come first, then the messages given on the command line, each sent later as one
    // write.
    const QList<QByteArray> messages =
        peers::loadScript(p.value("script"), p.positionalArguments());
    QTcpServer server;
    if (!server.listen(QHostAddress::Any, port)) {
        std::fprintf(stderr, "%s: port %u: %s\n", kPeer, port, qPrintable(server.errorString()));
        return 1;
    }
    // Prints serverPort() rather than `port`, so with --listen 0 the port the system chose is
    // reported; the flush lets a parent reading the pipe see the line at once.
    std::printf("listening on %u\n", server.serverPort());
    std::fflush(stdout);
    // -1 waits forever, and only this one connection is ever taken.
    if (!server.waitForNewConnection(-1)) return 1;
    QTcpSocket* station = server.nextPendingConnection();
    // The station gets --delay ms after connecting before the first message arrives.
    QThread::msleep(static_cast<unsigned long>(delay));  // --delay: the vendor's pace, on purpose
    for (const QByteArray& m : messages) {
        station->write(m);
        // Messages carry no terminator, so the station tells them apart only by their spacing in
        // time; a station that has left or stalls for 1 s gives exit status 1 before "enviado" is
        // printed.
        if (!station->waitForBytesWritten(1000)) return 1;
        std::printf("enviado: %s\n", m.constData());
        std::fflush(stdout);
        QThread::msleep(static_cast<unsigned long>(interval));  // --interval: the line's pace
    }
    station->disconnectFromHost();
    // Waits up to 1 s for the close to finish, unless the socket is already unconnected, before
    // the process exits.
    if (station->state() != QAbstractSocket::UnconnectedState) station->waitForDisconnected(1000);
    return 0;
}
