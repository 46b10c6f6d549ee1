#include "labels/preview/ZplCommands.h"

namespace labels::preview {

namespace {

bool isLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// Commands whose argument is data up to the next caret.
bool takesData(const QByteArray& name) {
    return name == "FD" || name == "FV" || name == "FX";
}

}  // namespace

QList<ZplCommand> splitZpl(const QByteArray& zpl, qsizetype* stray) {
    QList<ZplCommand> commands;
    if (stray) *stray = -1;
    const qsizetype n = zpl.size();
    qsizetype i = 0;
    while (i < n && zpl[i] != '^' && zpl[i] != '~') {
        if (stray && *stray < 0 && !isLineBreak(zpl[i]) && zpl[i] != ' ' && zpl[i] != '\t')
            *stray = i;
        ++i;
    }
    while (i < n) {
        ZplCommand c;
        c.prefix = zpl[i];
        c.offset = i++;
        // The name: two characters, line breaks skipped; ^A is one letter and
        // the font name that follows it is its argument.
        while (c.name.size() < 2 && i < n && zpl[i] != '^' && zpl[i] != '~') {
            const char ch = zpl[i++];
            if (isLineBreak(ch)) continue;
            c.name.append(static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch));
            if (c.prefix == '^' && c.name == "A") break;
        }
        const bool data = c.prefix == '^' && takesData(c.name);
        while (i < n && zpl[i] != '^' && (data || zpl[i] != '~')) {
            if (!isLineBreak(zpl[i])) c.argument.append(zpl[i]);
            ++i;
        }
        commands.append(std::move(c));
    }
    return commands;
}

QList<QByteArray> zplParameters(const QByteArray& argument) {
    if (argument.isEmpty()) return {};
    return argument.split(',');
}

}  // namespace labels::preview
