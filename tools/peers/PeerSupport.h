// Shared pieces of the line peers (scale-peer, reader-peer, aplipack-peer,
// torfresma-peer): the script of frames or messages (from a file, one per
// line, or from the arguments), C-style escapes in them (\r \n \t \xHH \\),
// and the serial end of a peer: an existing device, or a pseudo-terminal the
// peer creates and links under a path the station can open.
//
// Single-threaded programs; everything here is used from main().
#pragma once

#include <QByteArray>
#include <QFile>
#include <QtGlobal>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace peers {

// What every peer's --help says about its texts.
inline constexpr char kEscapesHelp[] =
    "Frames, codes, messages and marker texts take C-style escapes: \\r \\n \\t, \\xHH (one\n"
    "byte in hex, e.g. \\x02 for STX) and \\\\ for a backslash. Quote them for the shell.";

// A wrong command line: the reason on stderr, exit status 2.
[[noreturn]] inline void usageError(const char* peer, const QString& reason) {
    std::fprintf(stderr, "%s: %s\n(%s --help describes the options)\n", peer, qPrintable(reason),
                 peer);
    std::exit(2);
}

// A TCP port option: 1 to 65535, or 0 (any free port) when zeroAllowed.
inline quint16 portOption(const char* peer, const QString& option, const QString& text,
                          bool zeroAllowed) {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535 || (port == 0 && !zeroAllowed))
        usageError(peer, QStringLiteral("--%1 %2: a port is a number from %3 to 65535")
                             .arg(option, text,
                                  zeroAllowed ? QStringLiteral("0 (any free port)")
                                              : QStringLiteral("1")));
    return static_cast<quint16>(port);
}

// A count or a time in milliseconds: a whole number from 0 up.
inline int countOption(const char* peer, const QString& option, const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 0)
        usageError(peer,
                   QStringLiteral("--%1 %2: expected a whole number from 0 up").arg(option, text));
    return n;
}

inline QByteArray unescape(const QString& text) {
    const QByteArray in = text.toLatin1();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 >= in.size()) {
            out += in[i];
            continue;
        }
        const char c = in[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < in.size()) {
            out += static_cast<char>(in.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

// Lines of the file (escapes applied), or the arguments when no file is given.
inline QList<QByteArray> loadScript(const QString& file, const QStringList& args) {
    QList<QByteArray> script;
    if (!file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "cannot read script %s\n", qPrintable(file));
            std::exit(2);
        }
        while (!f.atEnd()) {
            QByteArray line = f.readLine();
            if (line.endsWith('\n')) line.chop(1);
            script << unescape(QString::fromLatin1(line));
        }
    }
    for (const QString& a : args) script << unescape(a);
    return script;
}

// The serial end: opens DEVICE, or with a link path creates a pseudo-terminal,
// links its slave there and writes to the master. Returns the descriptor to write to.
inline int openSerialEnd(const QString& device, const QString& ptyLink) {
    if (!ptyLink.isEmpty()) {
        int master = -1, slave = -1;
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            std::perror("openpty");
            std::exit(1);
        }
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
        ::unlink(ptyLink.toLocal8Bit().constData());
        if (::symlink(name, ptyLink.toLocal8Bit().constData()) != 0) {
            std::perror("symlink");
            std::exit(1);
        }
        std::printf("%s -> %s\n", qPrintable(ptyLink), name);
        std::fflush(stdout);
        // The slave stays open here so the terminal outlives the station's closes.
        return master;
    }
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::perror(qPrintable(device));
        std::exit(1);
    }
    return fd;
}

inline bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace peers
