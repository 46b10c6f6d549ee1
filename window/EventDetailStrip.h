// The strip under the event grid: the facts behind the selected row
// (EventFacts), the comparison that refused a box first and in red, the
// message whole, then the reading and the rest, wrapped to the strip's
// width. Without a selected row it says how to get one.
//
// Window's thread only; owned by its parent widget.
#pragma once

#include "window/EventFacts.h"

#include <QFrame>

#include <vector>

class QLabel;

class EventDetailStrip : public QFrame {
    Q_OBJECT
public:
    explicit EventDetailStrip(QWidget* parent = nullptr);

    void showFacts(const std::vector<EventFact>& facts);
    // No row selected.
    void clear();
    // What the strip shows now, as plain text (a fact a line).
    QString text() const { return plain_; }

    // The facts as rich text: the refusal in red, each fact's label in bold
    // (not broken across lines), joined by `separator` (rich text too).
    static QString html(const std::vector<EventFact>& facts, const QString& separator);
    // A text in place of the facts (they could not be read).
    void showText(const QString& text);

private:
    QLabel* label_;
    QString plain_;
};
