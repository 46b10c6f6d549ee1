// Lines for the systemd journal. Under systemd a service's standard error is
// a stream into the journal, named by JOURNAL_STREAM ("DEVICE:INODE"); a line
// there that begins with "<N>" gets the syslog priority N. Elsewhere (a
// terminal, a test) nothing is written, so a person's terminal is not filled
// with the station's monitoring lines.
//
// Any thread: each line is one write(2) on standard error.
#pragma once

#include <QByteArray>
#include <QString>

namespace support {

// Syslog priorities the station uses.
enum class JournalPriority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// True when descriptor `fd` is the stream `journalStream` names (the value of
// JOURNAL_STREAM: the device and inode numbers, in decimal, with ":").
bool isJournalStream(int fd, const QByteArray& journalStream);

// The bytes of `text` for the journal: every line of it prefixed with
// "<N>", each ended by a newline; empty lines are left out.
QByteArray journalLines(JournalPriority priority, const QString& text);

// Writes journalLines(priority, text) to standard error when it is the
// journal's stream (checked once per process).
void toJournal(JournalPriority priority, const QString& text);

}  // namespace support
