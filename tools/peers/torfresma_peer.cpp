// torfresma-peer: the Torfresma client. Connects to the station's server
// socket, sends each message (code page 1252, no terminator) and prints each
// reply the station sends. Run with --help for the options.
#include "equipment/Cp1252.h"
#include "tools/peers/PeerSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpSocket>
#include <QThread>

namespace {

constexpr char kPeer[] = "torfresma-peer";

constexpr char kDescription[] =
    "The Torfresma client: connects to the station's server socket, sends each message\n"
    "(code page 1252) as one write without terminator and waits for the station's reply, printed as\n"
    "\"resposta: REPLY\" (UTF-8), or \"sem resposta\" when none came in time.\n"
    "\n"
    "A box is one message: the product code (9 digits), the pre-label id (10 digits),\n"
    "the temperature (one character), the line type (one character), a character, the\n"
    "pieces (2 digits), a character and the weight in grams ending in \"g\", e.g.\n"
    "0001001010000000043R1004%20000g (product 100101, pre-label 43, 4 pieces, 20000 g).\n"
    "The demo plant's Torfresma line (line 3) listens on port 9102: --port 9102.\n"
    "\n"
    "Exit status: 0 done, 1 no connection, 2 a wrong command line, 3 the station closed\n"
    "the connection.";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(kDescription) + u'\n' + u'\n' +
                                QString::fromLatin1(peers::kEscapesHelp));
    p.addHelpOption();
    p.addOptions({
        {"host", "The station's host. Default: 127.0.0.1.", "HOST", "127.0.0.1"},
        {"port", "The station's port (required; the demo plant's line 3: 9102).", "PORT"},
        {"bind", "Local address to connect from (a line's vendor host, say).", "ADDRESS"},
        {"script", "Read the messages from FILE, one per line, before those on the command line.",
         "FILE"},
        {"wait", "Milliseconds to wait for each reply. Default: 2000.", "MS", "2000"},
    });
    p.addPositionalArgument("messages", "Messages to send.", "[MESSAGE...]");
    p.process(app);
    // The port has no default, unlike the host.
    if (!p.isSet("port")) peers::usageError(kPeer, QStringLiteral("--port PORT is required"));
    const quint16 port = peers::portOption(kPeer, "port", p.value("port"), false);
    const int wait = peers::countOption(kPeer, "wait", p.value("wait"));
    QTcpSocket socket;
    // Binding before connecting makes the connection leave from the given local address, and a
    // failed bind exits with 1, like a failed connect.
    if (p.isSet("bind") && !socket.bind(QHostAddress(p.value("bind")))) {
        std::fprintf(stderr, "torfresma-peer: bind %s: %s\n", qPrintable(p.value("bind")),
                     qPrintable(socket.errorString()));
        return 1;
    }
    socket.connectToHost(p.value("host"), port);
    // The connect timeout is a fixed 3 s, independent of --wait.
    if (!socket.waitForConnected(3000)) {
        std::fprintf(stderr, "torfresma-peer: %s\n", qPrintable(socket.errorString()));
        return 1;
    }
    // Messages are sent strictly one at a time, and each waits for its reply or for --wait to run
    // out before the next one goes.
    for (const QByteArray& m : peers::loadScript(p.value("script"), p.positionalArguments())) {
        // Sent as loaded, with no terminator added, as the station expects.
        socket.write(m);
        socket.waitForBytesWritten(1000);
        // A false result means either a timeout or a closed connection, so the socket state below
        // tells the two apart.
        if (socket.waitForReadyRead(wait)) {
            // A reply has no terminator and is one write: a short quiet time
            // after its first bytes is how a vendor knows it has it whole.
            QThread::msleep(50);
            const QByteArray reply = socket.readAll();
            // The reply bytes are read as code page 1252 and printed as UTF-8, so accented text
            // shows correctly on the terminal.
            std::printf("resposta: %s\n", equipment::fromCp1252(reply).toUtf8().constData());
        } else if (socket.state() != QAbstractSocket::ConnectedState) {
            std::printf("conexão encerrada pelo servidor\n");
            std::fflush(stdout);
            // Exit 3 marks a connection closed by the station, as the help text describes.
            return 3;
        } else {
            std::printf("sem resposta\n");
        }
        // Flushing after every message makes each line appear as it happens when stdout is a pipe.
        std::fflush(stdout);
    }
    return 0;
}
