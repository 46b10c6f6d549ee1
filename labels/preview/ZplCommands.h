// Splitting ZPL into its commands, as a label printer reads them: a command
// starts at a caret (format command) or a tilde (control command) and runs to
// the next one. Field data (^FD, ^FV) and comments (^FX) run to the next caret
// only, so a tilde in field data stays data. Carriage returns and line feeds
// between and inside commands are ignored, as the printer ignores them.
//
// Pure functions on bytes; safe from any thread.
#pragma once

#include <QByteArray>
#include <QList>

namespace labels::preview {

struct ZplCommand {
    char prefix = '^';     // '^' or '~'
    QByteArray name;       // upper case: "FO", "BC", "A" (font select), "" when cut off
    QByteArray argument;   // the bytes after the name, up to the next command
    qsizetype offset = 0;  // of the prefix in the input
};

// Every command of `zpl` in order. Bytes before the first prefix are skipped
// and reported in `stray` (their offset; -1 when none).
QList<ZplCommand> splitZpl(const QByteArray& zpl, qsizetype* stray = nullptr);

// The comma-separated parameters of a command's argument; empty parameters
// stay as empty entries ("10,,3" gives "10", "", "3").
QList<QByteArray> zplParameters(const QByteArray& argument);

}  // namespace labels::preview
