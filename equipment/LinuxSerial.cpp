#include "LinuxSerial.h"

// termios2 lives in the kernel's headers, which clash with <termios.h>; this
// file uses only the kernel's definitions.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace equipment::linuxserial {
namespace {

QString errnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

bool get(int fd, termios2& t, QString& error) {
    if (::ioctl(fd, TCGETS2, &t) == 0) return true;
    error = errnoText("TCGETS2");
    return false;
}

bool set(int fd, const termios2& t, QString& error) {
    if (::ioctl(fd, TCSETS2, &t) == 0) return true;
    error = errnoText("TCSETS2");
    return false;
}

}  // namespace

bool setBaudRate(int fd, int rate, QString& error) {
    termios2 t{};
    if (!get(fd, t, error)) return false;
    t.c_cflag &= ~CBAUD;
    t.c_cflag |= BOTHER;
    t.c_ispeed = static_cast<speed_t>(rate);
    t.c_ospeed = static_cast<speed_t>(rate);
    if (!set(fd, t, error)) return false;
    if (baudRate(fd) != rate) {
        error = QStringLiteral("o dispositivo não aceita %1 bps").arg(rate);
        return false;
    }
    return true;
}

int baudRate(int fd) {
    termios2 t{};
    QString ignored;
    return get(fd, t, ignored) ? static_cast<int>(t.c_ospeed) : -1;
}

bool setStickParity(int fd, bool mark, QString& error) {
    termios2 t{};
    if (!get(fd, t, error)) return false;
    t.c_cflag |= PARENB | CMSPAR;
    if (mark)
        t.c_cflag |= PARODD;
    else
        t.c_cflag &= ~PARODD;
    if (!set(fd, t, error) || !get(fd, t, error)) return false;
    if ((t.c_cflag & (PARENB | CMSPAR)) != (PARENB | CMSPAR)) {
        error =
            QStringLiteral("o dispositivo não aceita paridade %1").arg(mark ? "marca" : "espaço");
        return false;
    }
    return true;
}

bool takeExclusive(int fd, QString& error) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errnoText("flock");
        return false;
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        error = errnoText("TIOCEXCL");
        return false;
    }
    return true;
}

bool deviceFreeForExclusiveUse(const QString& path) {
    const QByteArray p = path.toLocal8Bit();
    const int fd = ::open(p.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool free = true;
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) free = false;
    if (free && ::flock(fd, LOCK_EX | LOCK_NB) != 0) free = false;
    ::close(fd);
    return free;
}

}  // namespace equipment::linuxserial
