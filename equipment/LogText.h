// Device text made safe for the monitoring log and the event rows: text from
// a scale, a reader or a vendor may hold control characters (a CR/LF and a
// time stamp would forge a log line) and may be of any length.
//
// Pure functions; safe from any thread.
#pragma once

#include <QString>
#include <QStringView>

namespace equipment {

// Longest monitoring line kept, and longest string_plc written to an event row.
inline constexpr qsizetype kMaxLogText = 1000;
inline constexpr qsizetype kMaxEventText = 200;

// Control characters (C0, DEL, C1, line and paragraph separators) written
// as \r, \n, \t or \xHH (\u{HHHH} above U+00FF), a backslash as \\; then at
// most maxChars characters, an over-long text ending in "…(+N)" with the
// count of characters left out.
QString escapeDeviceText(QStringView text, qsizetype maxChars);

}  // namespace equipment
