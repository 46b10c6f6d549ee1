// SerialPortNames: where the station's serial port names lead on Linux.
// "COMn" follows an entry of its own when it has one, else the pattern
// (default "/dev/ttyS{n-1}"; "{n}" and "{n-1}" are replaced by the number); a
// name beginning with "/" is used as it is (/dev/ttyUSB0,
// /dev/serial/by-id/...); any other plain name is taken under /dev.
//
// A small value, fixed at construction: the station reads it once from the
// environment and hands a copy to each port it creates, so tests build their
// own without touching anyone else's. Its const methods may be called from
// any thread.
#pragma once

#include <QString>

#include <map>

namespace equipment {

class SerialPortNames {
public:
    // The default pattern, no entries.
    SerialPortNames();
    // `entries` map COM names (any case, blanks around ignored) to devices, over `pattern`.
    explicit SerialPortNames(QString pattern, const std::map<QString, QString>& entries = {});
    // STATION_COM_PATTERN (the pattern; default when unset) and STATION_SERIAL_PORTS
    // ("COM3=/dev/ttyUSB0;COM5=/dev/serial/by-id/x"), as they are now.
    static SerialPortNames fromEnvironment();

    // The device of a port name; empty for a name that is none of the three
    // kinds ("..", a relative path).
    QString devicePath(const QString& portName) const;

private:
    QString pattern_;
    std::map<QString, QString> entries_;  // upper-case COM name -> device
};

}  // namespace equipment
