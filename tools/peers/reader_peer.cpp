// reader-peer: a barcode reader that writes each code between a start text
// and a stop text.
//
//   reader-peer (--serial DEVICE | --pty LINK) [--start TEXT] [--stop TEXT]
//               [--script FILE] [--interval MS] [--delay MS] [--repeat N] [CODE...]
//   Texts take escapes (\x02, \r, \n). --delay waits before the first code
//   (time for the station to open the port); --repeat 0 repeats forever.
#include "PeerSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QThread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOptions({{"serial", "serial device", "DEVICE"},
                  {"pty", "create a pseudo-terminal linked at LINK", "LINK"},
                  {"start", "start text", "TEXT", ""},
                  {"stop", "stop text", "TEXT", "\\r\\n"},
                  {"script", "script file", "FILE"},
                  {"interval", "ms between codes", "MS", "500"},
                  {"delay", "ms before the first code", "MS", "0"},
                  {"repeat", "times to play the script (0 = forever)", "N", "1"}});
    p.addPositionalArgument("codes", "codes to send");
    p.process(app);
    const QList<QByteArray> codes = peers::loadScript(p.value("script"), p.positionalArguments());
    if (codes.isEmpty()) {
        std::fprintf(stderr, "reader-peer: no codes\n");
        return 2;
    }
    const QByteArray start = peers::unescape(p.value("start")),
                     stop = peers::unescape(p.value("stop"));
    const int fd = peers::openSerialEnd(p.value("serial"), p.value("pty"));
    QThread::msleep(p.value("delay").toULong());
    const int repeat = p.value("repeat").toInt();
    for (int round = 0; repeat == 0 || round < repeat; ++round)
        for (const QByteArray& code : codes) {
            peers::writeAll(fd, start + code + stop);
            QThread::msleep(p.value("interval").toULong());
        }
    if (p.isSet("pty")) ::unlink(p.value("pty").toLocal8Bit().constData());
    return 0;
}
