#include "dialogs/TNumEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent) {
    QLineEdit::setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    showValue();
}

double TNumEdit::Value() const {
    return rules_.parse(text());
}

void TNumEdit::setValue(double value) {
    value_ = value;
    showValue();
}

void TNumEdit::setDecimals(int decimals) {
    value_ = Value();
    rules_.setDecimals(decimals);
    showValue();
}

void TNumEdit::setAlignment(Qt::Alignment alignment) {
    QLineEdit::setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

void TNumEdit::setShowSeparator(bool show) {
    value_ = Value();
    showSeparator_ = show;
    showValue();
}

void TNumEdit::setSeparators(QChar decimalSeparator, QChar groupSeparator) {
    value_ = Value();
    rules_.setSeparators(decimalSeparator, groupSeparator);
    showValue();
}

// Focused: plain fixed-point text to type over; unfocused: grouped when asked.
void TNumEdit::showValue() {
    setText(rules_.format(value_, showSeparator_ && !hasFocus()));
}

void TNumEdit::beep() {
    QApplication::beep();
    emit beeped();
}

bool TNumEdit::outOfRange(double value) const {
    if (minValue_ == 0 && maxValue_ == 0) return false;
    return value < minValue_ || value > maxValue_;
}

EditState TNumEdit::state() const {
    EditState s;
    s.text = text();
    s.caret = cursorPosition();
    if (hasSelectedText()) {
        s.selectionStart = selectionStart();
        s.selectionLength = static_cast<int>(selectedText().size());
    } else {
        s.selectionStart = s.caret;
    }
    return s;
}

void TNumEdit::apply(const EditState& s) {
    if (s.text != text()) setText(s.text);
    if (s.hasSelection()) {
        // setSelection leaves the caret at the far end of the given range.
        if (s.caret == s.selectionStart) {
            setSelection(s.selectionStart + s.selectionLength, -s.selectionLength);
        } else {
            setSelection(s.selectionStart, s.selectionLength);
        }
    } else {
        setCursorPosition(s.caret);
    }
}

void TNumEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Paste) ||
        event->matches(QKeySequence::Cut)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString typed = event->text();
    const bool backspace = event->key() == Qt::Key_Backspace;
    const bool character = typed.size() == 1 && typed.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!backspace && !character) {
        // Navigation, Enter, Tab, Delete and other shortcuts keep their usual meaning.
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    EditState s = state();
    if (rules_.typeKey(s, backspace ? QChar(8) : typed.at(0)) == NumEditRules::KeyResult::Refused) {
        beep();
    } else {
        apply(s);
    }
    event->accept();
}

void TNumEdit::focusInEvent(QFocusEvent* event) {
    value_ = Value();
    QLineEdit::focusInEvent(event);
    setText(rules_.format(value_, false));
    selectAll();
}

void TNumEdit::mousePressEvent(QMouseEvent* event) {
    const bool hadFocus = hasFocus();
    QLineEdit::mousePressEvent(event);
    // The first click into the field selects all, like entering it by Tab.
    if (!hadFocus && hasFocus()) selectAll();
}

void TNumEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    value_ = Value();
    // Only a move of the focus inside the window is checked; switching to
    // another window or opening a popup is not leaving the field.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        outOfRange(value_)) {
        if (isSignalConnected(QMetaMethod::fromSignal(&TNumEdit::OnOutOfRange))) {
            emit OnOutOfRange();
        } else {
            beep();
        }
        setFocus(Qt::OtherFocusReason);
        selectAll();
        return;
    }
    showValue();
}
