// What Qt SerialPort does not do for the station's ports on Linux: exclusive
// use (TIOCEXCL and an advisory flock, which also holds against root, whom
// TIOCEXCL does not stop), and telling a terminal device from any other
// before opening it.
//
// Functions on a descriptor the caller owns, or on a path. Safe from any
// thread for distinct descriptors. takeExclusive returns false and fills
// `error` (errno's text) on failure.
#pragma once

#include <QString>

namespace equipment::linuxserial {

// TIOCEXCL and flock(LOCK_EX|LOCK_NB): false when another holder has the device.
bool takeExclusive(int fd, QString& error);
// The path (links followed) is a terminal device: a character device of the
// kernel's tty class, or a pseudo-terminal. Checked without opening it, since
// opening some devices acts on them.
bool isTerminalDevice(const QString& path);
// The path is a terminal device that opens for reading and writing and that
// nobody holds exclusively.
bool deviceFreeForExclusiveUse(const QString& path);

}  // namespace equipment::linuxserial
