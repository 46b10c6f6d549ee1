#include "equipment/LinuxSerial.h"

#include <asm/ioctls.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace equipment::linuxserial {
namespace {

QString errnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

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

bool isTerminalDevice(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(path.toLocal8Bit().constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned major = ::major(st.st_rdev), minor = ::minor(st.st_rdev);
    if (major >= 136 && major <= 143) return true;  // pseudo-terminal slaves (not in sysfs)
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/char/%u:%u/subsystem", major, minor);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    const char* last = std::strrchr(target, '/');
    return last && std::strcmp(last, "/tty") == 0;
}

bool deviceFreeForExclusiveUse(const QString& path) {
    if (!isTerminalDevice(path)) return false;
    const QByteArray p = path.toLocal8Bit();
    const int fd = ::open(p.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool free = ::isatty(fd) == 1;
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) free = false;
    if (free && ::flock(fd, LOCK_EX | LOCK_NB) != 0) free = false;
    ::close(fd);
    return free;
}

}  // namespace equipment::linuxserial
