// scale-peer: a scale that transmits on its own, as the station's scales do:
// to a serial device, to a pseudo-terminal it creates, or as an IP scale that
// serves every client connecting to it. Run with --help for the options.
#include "tools/peers/PeerSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

constexpr char kPeer[] = "scale-peer";

constexpr char kDescription[] =
    "A scale that transmits on its own.\n"
    "\n"
    "Exactly one of --serial DEVICE, --pty LINK or --listen PORT says where the frames go.\n"
    "The demo plant's line 1 weighs on COM3: --pty /tmp/COM3, with the station started\n"
    "with STATION_SERIAL_PORTS=COM3=/tmp/COM3.\n"
    "With --layout toledo (the default) each item is a weight in whole grams, 0 to 999999,\n"
    "sent as STX, the status character, the weight in 6 digits and CR. With --layout raw\n"
    "each item is sent as it is.\n"
    "\n"
    "--listen serves every client that connects, each with its own copy of the script.\n"
    "\n"
    "Exit status: 0 the script was played --repeat times, 1 the device, terminal or port\n"
    "could not be opened, 2 a wrong command line.";

// The toledo frame of a weight in grams; refuses what the 6 digits cannot hold.
QByteArray toledoFrame(const QByteArray& item, char status) {
    // Trimming lets a script line such as " 1500 " pass; the digit check below then runs on the
    // trimmed bytes.
    const QByteArray grams = item.trimmed();
    bool ok = !grams.isEmpty();
    for (char c : grams) ok = ok && c >= '0' && c <= '9';
    // An empty item, any non-digit (a sign or a decimal point) and more than six digits are
    // refused, so "1234567" and "-5" stop the peer before any channel opens.
    if (!ok || grams.size() > 6)
        peers::usageError(
            kPeer, QStringLiteral("weight \"%1\": the toledo layout takes whole grams from 0 "
                                  "to 999999 (--layout raw sends any frame)")
                       .arg(QString::fromLatin1(item)));
    // Pads to six digits, so item "1500" with status E becomes STX 'E' "001500" CR, 9 bytes in
    // all.
    return QByteArray("\x02") + status + grams.rightJustified(6, '0') + '\r';
}

// One client of the IP scale: the script, `repeat` times (0 = until it leaves).
class ScaleClient : public QObject {
public:
    // Sends the first frame at once, then one frame per timer tick, until the rounds run out or
    // the client disconnects. Either way finish runs, and the object deletes itself.
    ScaleClient(QTcpSocket* socket, const QList<QByteArray>& frames, int interval, int repeat,
                std::function<void()> done)
        : socket_(socket), frames_(frames), repeat_(repeat), done_(std::move(done)) {
        // Making the socket a child of this means deleteLater in finish also frees the socket.
        socket_->setParent(this);
        connect(&timer_, &QTimer::timeout, this, &ScaleClient::next);
        connect(socket_, &QTcpSocket::disconnected, this, &ScaleClient::finish);
        timer_.start(interval);
        next();
    }

private:
    void next() {
        // With repeat_ 0 this never fires, so only a disconnect ends the client.
        if (repeat_ != 0 && round_ >= repeat_) return finish();
        // frames_ is never empty here, because main refuses an empty list before any client is
        // served.
        socket_->write(frames_[index_]);
        // index_ wraps to 0 and round_ counts whole passes: with 3 frames and repeat 2, six ticks
        // write, and the seventh calls finish.
        if (++index_ == frames_.size()) {
            index_ = 0;
            ++round_;
        }
    }
    // finished_ guards against a second run, because disconnected can arrive after finish started,
    // even from disconnectFromHost inside it.
    void finish() {
        if (finished_) return;
        finished_ = true;
        timer_.stop();
        // Flushing first pushes out frames still queued in the socket before the disconnect is
        // asked for.
        socket_->flush();
        socket_->disconnectFromHost();
        // done_ runs before deleteLater, and deleteLater only defers the deletion, so this object
        // stays valid while its own slot returns.
        done_();
        deleteLater();
    }

    QTcpSocket* socket_;
    const QList<QByteArray> frames_;
    const int repeat_;
    std::function<void()> done_;
    QTimer timer_;
    qsizetype index_ = 0;
    int round_ = 0;
    bool finished_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(kDescription) + u'\n' + u'\n' +
                                QString::fromLatin1(peers::kEscapesHelp));
    p.addHelpOption();
    p.addOptions({
        {"serial", "Write to the serial device DEVICE (e.g. /dev/ttyUSB0).", "DEVICE"},
        {"pty", "Create a pseudo-terminal and link its station end at LINK (removed at exit).",
         "LINK"},
        {"listen", "Serve as an IP scale on PORT (0 = any free port; the port is printed).",
         "PORT"},
        {"layout", "toledo (items are grams) or raw (items are frames). Default: toledo.", "LAYOUT",
         "toledo"},
        {"status", "Status character of toledo frames. Default: E.", "C", "E"},
        {"script", "Read the items from FILE, one per line, before those on the command line.",
         "FILE"},
        {"interval", "Milliseconds between frames. Default: 100.", "MS", "100"},
        {"repeat", "Play the script N times (0 = forever). Default: 0.", "N", "0"},
    });
    p.addPositionalArgument("items", "Weights in grams (toledo) or frames (raw).", "[ITEM...]");
    p.process(app);

    // Each set flag counts 1, and any total other than 1 is a usage error.
    const int channels = int(p.isSet("serial")) + int(p.isSet("pty")) + int(p.isSet("listen"));
    if (channels != 1)
        peers::usageError(kPeer, QStringLiteral("choose exactly one of --serial DEVICE, --pty LINK "
                                                "or --listen PORT"));
    const QString layout = p.value("layout");
    if (layout != u"toledo" && layout != u"raw")
        peers::usageError(kPeer, QStringLiteral("--layout %1: toledo or raw").arg(layout));
    // status[0] is used for every frame, so the value must be exactly one Latin-1 character.
    const QByteArray status = p.value("status").toLatin1();
    if (status.size() != 1)
        peers::usageError(kPeer, QStringLiteral("--status takes one character"));
    const int interval = peers::countOption(kPeer, "interval", p.value("interval"));
    const int repeat = peers::countOption(kPeer, "repeat", p.value("repeat"));

    QList<QByteArray> frames;
    // Every toledo item is checked and framed here, before any channel opens, so a bad weight
    // never leaves a half-played script.
    for (const QByteArray& item : peers::loadScript(p.value("script"), p.positionalArguments()))
        frames << (layout == u"raw" ? item : toledoFrame(item, status[0]));
    if (frames.isEmpty())
        peers::usageError(kPeer, QStringLiteral("no frames: give weights or frames, or --script"));

    if (p.isSet("listen")) {
        // With --listen 0 the system picks the port, and the real one comes from serverPort below.
        const quint16 port = peers::portOption(kPeer, "listen", p.value("listen"), true);
        QTcpServer server;
        if (!server.listen(QHostAddress::Any, port)) {
            std::fprintf(stderr, "%s: port %u: %s\n", kPeer, port,
                         qPrintable(server.errorString()));
            return 1;
        }
        std::printf("listening on %u\n", server.serverPort());
        // Flushing right away lets a process reading stdout learn the port before it connects.
        std::fflush(stdout);
        // Counts clients still being served. The done callbacks capture it by reference, which
        // holds because main stays inside app.exec while they run.
        int serving = 0;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            // Drains every pending connection, since one signal can stand for several clients.
            while (QTcpSocket* client = server.nextPendingConnection()) {
                ++serving;
                // Has no owner: the client frees itself in finish.
                new ScaleClient(client, frames, interval, repeat, [&] {
                    // With a repeat count the peer ends when its last client is served.
                    if (--serving == 0 && repeat != 0)
                        QTimer::singleShot(0, &app, &QCoreApplication::quit);
                });
            }
        });
        return app.exec();
    }

    const int fd = peers::openSerialEnd(p.value("serial"), p.value("pty"));
    for (int round = 0; repeat == 0 || round < repeat; ++round)
        for (const QByteArray& f : frames) {
            peers::writeAll(fd, f);
            QThread::msleep(static_cast<unsigned long>(interval));  // a scale streams at its rate
        }
    if (p.isSet("pty")) ::unlink(p.value("pty").toLocal8Bit().constData());
    return 0;
}
