// "Detalhes do evento": the facts behind one grid row in a modal dialog, a
// fact a line (label, then its text), the refusal in red, in the window's
// text size with a close button one touch target high.
//
// Window's thread only.
#pragma once

#include "window/EventFacts.h"

#include <vector>

class QWidget;

// Shows the dialog over `parent` and returns when the operator closes it.
void showEventFactsDialog(QWidget* parent, const std::vector<EventFact>& facts, int fontPx,
                          int touchPx);
