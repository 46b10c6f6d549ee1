// Line settings that Qt SerialPort cannot express on Linux, applied with
// termios and ioctl on an open terminal's descriptor: any baud rate (termios2
// with BOTHER), mark and space parity (CMSPAR), exclusive use (TIOCEXCL and an
// advisory flock, which also holds against root, whom TIOCEXCL does not stop).
//
// Functions on a descriptor; the caller owns it. Safe from any thread for
// distinct descriptors. All return false and fill `error` (errno's text) on failure.
#pragma once

#include <QString>

namespace equipment::linuxserial {

bool setBaudRate(int fd, int rate, QString& error);
// Output speed as the terminal holds it; -1 on failure.
int baudRate(int fd);
// mark: PARENB|CMSPAR|PARODD; space: PARENB|CMSPAR.
bool setStickParity(int fd, bool mark, QString& error);
// TIOCEXCL and flock(LOCK_EX|LOCK_NB): false when another holder has the device.
bool takeExclusive(int fd, QString& error);
// The device at path opens for reading and writing and nobody holds it exclusively.
bool deviceFreeForExclusiveUse(const QString& path);

}  // namespace equipment::linuxserial
