// reader-peer: a barcode reader that writes each code between a start text
// and a stop text, to a serial device or a pseudo-terminal it creates. Run
// with --help for the options.
#include "tools/peers/PeerSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>

namespace {

constexpr char kPeer[] = "reader-peer";

constexpr char kDescription[] =
    "A barcode reader: writes START CODE STOP for each code.\n"
    "\n"
    "Exactly one of --serial DEVICE or --pty LINK says where the codes go.\n"
    "The demo plant's line 1 reads its codes on COM1: --pty /tmp/COM1, with the station\n"
    "started with STATION_SERIAL_PORTS=COM1=/tmp/COM1.\n"
    "\n"
    "Exit status: 0 the codes were sent --repeat times, 1 the device or terminal could not\n"
    "be opened, 2 a wrong command line.";

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(kDescription) + u'\n' + u'\n' +
                                QString::fromLatin1(peers::kEscapesHelp));
    p.addHelpOption();
    p.addOptions({
        {"serial", "Write to the serial device DEVICE.", "DEVICE"},
        {"pty", "Create a pseudo-terminal and link its station end at LINK (removed at exit).",
         "LINK"},
        {"start", "Text before each code. Default: none.", "TEXT", ""},
        {"stop", "Text after each code. Default: \\r\\n.", "TEXT", "\\r\\n"},
        {"script", "Read the codes from FILE, one per line, before those on the command line.",
         "FILE"},
        {"interval", "Milliseconds between codes. Default: 500.", "MS", "500"},
        {"delay",
         "Milliseconds before the first code (time for the station to open the port). "
         "Default: 0.",
         "MS", "0"},
        {"repeat", "Send the codes N times (0 = forever). Default: 1.", "N", "1"},
    });
    p.addPositionalArgument("codes", "Codes to send.", "[CODE...]");
    p.process(app);
    // Adding the two flags as ints gives 1 only when exactly one is set, so naming neither or both
    // is refused.
    if (int(p.isSet("serial")) + int(p.isSet("pty")) != 1)
        peers::usageError(kPeer,
                          QStringLiteral("choose exactly one of --serial DEVICE or --pty LINK"));
    const int interval = peers::countOption(kPeer, "interval", p.value("interval"));
    const int delay = peers::countOption(kPeer, "delay", p.value("delay"));
    const int repeat = peers::countOption(kPeer, "repeat", p.value("repeat"));
    // The script file's lines come first and the command-line codes follow, in that order, and
    // this is the order they are sent in every round.
    const QList<QByteArray> codes = peers::loadScript(p.value("script"), p.positionalArguments());
    if (codes.isEmpty())
        peers::usageError(kPeer, QStringLiteral("no codes: give codes or --script"));
    // The escape text is turned into bytes, so the default stop, written as the four characters
    // \r\n, becomes CR LF; with no --start, code ABC goes out as "ABC\r\n".
    const QByteArray start = peers::unescape(p.value("start")),
                     stop = peers::unescape(p.value("stop"));
    const int fd = peers::openSerialEnd(p.value("serial"), p.value("pty"));
    QThread::msleep(static_cast<unsigned long>(delay));  // --delay: the reader's pace, on purpose
    // With --repeat 0 the condition stays true forever, so the cleanup after the loop runs only
    // for a finite count.
    for (int round = 0; repeat == 0 || round < repeat; ++round)
        for (const QByteArray& code : codes) {
            // Start, code and stop are joined first and go out in one writeAll call, so the
            // station gets each framed code as one write.
            peers::writeAll(fd, start + code + stop);
            // The pause also follows the last code of a round, so rounds are spaced like the codes
            // within them.
            QThread::msleep(static_cast<unsigned long>(interval));  // --interval: the line's pace
        }
    // Removes the link that --pty created; a --serial device is left alone.
    if (p.isSet("pty")) ::unlink(p.value("pty").toLocal8Bit().constData());
    return 0;
}
