// Conversion between the station's strings and the 8-bit text of code page
// 1252 that the line's devices and vendor systems send and expect: socket
// messages, replies, serial packets and the packet splitters' start and stop
// texts.
//
// Pure functions; safe from any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace equipment {

// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in the code page
// and map to U+0081.. (their Latin-1 value), so every byte survives a round trip.
QString fromCp1252(QByteArrayView bytes);
// Characters outside the code page become "?".
QByteArray toCp1252(QStringView text);

}  // namespace equipment
