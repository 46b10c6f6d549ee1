// How the configuration explorer reads one box's answer, whichever the
// line's channel: exactly one answer, a code from the error catalogue, never
// "500" nor ERROR_9999 with the database in reach (the line stops).
//
// Pure functions; any thread.
#pragma once

#include "tools/linesim/LineChannel.h"

#include <QSet>
#include <QString>

namespace linesim {

// One box's answer as the explorer reads it.
struct Outcome {
    bool answered = false;  // exactly one answer came
    bool accepted = false;
    int code = 0;       // the ERROR_ code of a rejection
    QString text;       // the answer as it came
    QString fault;      // what is wrong with the answer itself
    bool stop = false;  // the line stopped: "500", ERROR_9999, no answer, channel gone
};

// The box's answer `a` on a line of kind `kind`, with what is wrong with it.
Outcome readAnswer(ChannelKind kind, const BoxAnswer& a);

// "200, ERROR_0004, ..." for the codes a box may be told.
QString codeList(const QSet<int>& codes);

}  // namespace linesim
