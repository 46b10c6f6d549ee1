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
