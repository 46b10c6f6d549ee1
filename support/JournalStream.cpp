/*
 * Checks whether standard error is the journal's stream and, when it is, writes text there as
 * priority-prefixed lines, one write per call.
 */
#include "support/JournalStream.h"

#include <QList>

#include <sys/stat.h>
#include <unistd.h>

namespace support {

bool isJournalStream(int fd, const QByteArray& journalStream) {
    const QList<QByteArray> parts = journalStream.split(':');
    // Exactly one colon is accepted: "8:1234" splits in two, while "8" or "8:1:2" returns false.
    if (parts.size() != 2) return false;
    bool deviceOk = false, inodeOk = false;
    const qulonglong device = parts[0].toULongLong(&deviceOk);
    const qulonglong inode = parts[1].toULongLong(&inodeOk);
    struct stat status {};
    // A part that is not a decimal number, or a descriptor fstat cannot inspect, counts as not the
    // journal.
    if (!deviceOk || !inodeOk || fstat(fd, &status) != 0) return false;
    return status.st_dev == device && status.st_ino == inode;
}

QByteArray journalLines(JournalPriority priority, const QString& text) {
    const QByteArray prefix = '<' + QByteArray::number(static_cast<int>(priority)) + '>';
    QByteArray out;
    for (const QString& line : text.split(u'\n')) {
        QString trimmed = line;
        while (trimmed.endsWith(u'\r')) trimmed.chop(1);
        // Lines left empty after their trailing carriage returns are dropped, so "a\r\n\nb" yields
        // two prefixed lines.
        if (trimmed.isEmpty()) continue;
        out += prefix + trimmed.toUtf8() + '\n';
    }
    return out;
}

void toJournal(JournalPriority priority, const QString& text) {
    // The static is set once, on the first call, so later changes to JOURNAL_STREAM or to standard
    // error are not seen.
    static const bool journal = isJournalStream(STDERR_FILENO, qgetenv("JOURNAL_STREAM"));
    if (!journal) return;
    const QByteArray bytes = journalLines(priority, text);
    // One write per call keeps lines of different threads whole; a short or
    // failed write loses journal text only, never the station's work.
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace support
