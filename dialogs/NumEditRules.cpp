#include "dialogs/NumEditRules.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {
const QChar kMinus = QLatin1Char('-');
const QChar kBackspace = QChar(8);
}  // namespace

NumEditRules::NumEditRules(int decimals, QChar decimalSeparator, QChar groupSeparator)
    : decimals_(0), decimalSeparator_(decimalSeparator), groupSeparator_(groupSeparator) {
    setDecimals(decimals);
    setSeparators(decimalSeparator, groupSeparator);
}

void NumEditRules::setDecimals(int decimals) {
    decimals_ = std::clamp(decimals, 0, 255);
}

void NumEditRules::setSeparators(QChar decimalSeparator, QChar groupSeparator) {
    if (decimalSeparator == groupSeparator || decimalSeparator.isDigit() ||
        decimalSeparator == kMinus) {
        throw std::invalid_argument(
            QStringLiteral("numeric field: decimal separator '%1' and group separator '%2' "
                           "must differ, and the decimal separator must not be a digit or '-'")
                .arg(decimalSeparator)
                .arg(groupSeparator)
                .toStdString());
    }
    decimalSeparator_ = decimalSeparator;
    groupSeparator_ = groupSeparator;
}

QString NumEditRules::format(double value, bool withGroups) const {
    if (!std::isfinite(value)) value = 0;
    QString digits = QString::number(std::fabs(value), 'f', decimals_);
    const int point = digits.indexOf(QLatin1Char('.'));
    QString integerPart = point < 0 ? digits : digits.left(point);
    const QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    if (withGroups) {
        for (int i = integerPart.size() - 3; i > 0; i -= 3) integerPart.insert(i, groupSeparator_);
    }
    QString text = integerPart;
    if (!fraction.isEmpty()) text += decimalSeparator_ + fraction;
    // A value that rounds to zero is shown without sign.
    const bool zero = std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return c == QLatin1Char('0') || c == QLatin1Char('.');
    });
    if (value < 0 && !zero) text.prepend(kMinus);
    return text;
}

double NumEditRules::parse(const QString& text) const {
    QString number;
    bool separatorTaken = false;
    for (QChar c : text) {
        if (c.isDigit()) {
            number += c;
        } else if (c == decimalSeparator_ && !separatorTaken) {
            number += QLatin1Char('.');
            separatorTaken = true;
        }
    }
    bool ok = false;
    const double magnitude = number.toDouble(&ok);
    if (!ok) return 0;  // no digits at all
    return text.startsWith(kMinus) ? -magnitude : magnitude;
}

void NumEditRules::replaceSelection(EditState& state, const QString& with) {
    if (state.hasSelection()) {
        state.text.remove(state.selectionStart, state.selectionLength);
        state.caret = state.selectionStart;
        state.selectionLength = 0;
    }
    state.caret = std::clamp(state.caret, 0, static_cast<int>(state.text.size()));
    state.text.insert(state.caret, with);
    state.caret += with.size();
    state.selectionStart = state.caret;
}

NumEditRules::KeyResult NumEditRules::flipSign(EditState& state) const {
    if (parse(state.text) == 0) return KeyResult::Changed;  // zero has no sign to flip
    if (state.text.startsWith(kMinus)) {
        state.text.remove(0, 1);
        state.caret = std::max(0, state.caret - 1);
        if (state.hasSelection() && state.selectionStart == 0) {
            --state.selectionLength;  // the selection held the removed sign
        } else {
            state.selectionStart = std::max(0, state.selectionStart - 1);
        }
    } else {
        state.text.prepend(kMinus);
        ++state.caret;
        ++state.selectionStart;
    }
    if (!state.hasSelection()) state.selectionStart = state.caret;
    return KeyResult::Changed;
}

NumEditRules::KeyResult NumEditRules::typeSeparator(EditState& state) const {
    if (decimals_ == 0) return KeyResult::Refused;
    const int existing = state.text.indexOf(decimalSeparator_);
    if (existing >= 0 && !state.allSelected()) {
        // A second separator is never inserted: the key jumps to the decimals.
        state.caret = existing + 1;
        state.selectionStart = state.caret;
        state.selectionLength = 0;
        return KeyResult::Changed;
    }
    replaceSelection(state, QString());
    // Keep at most `decimals` characters after the new separator.
    if (state.text.size() > state.caret + decimals_) state.text.truncate(state.caret + decimals_);
    replaceSelection(state, QString(decimalSeparator_));
    return KeyResult::Changed;
}

NumEditRules::KeyResult NumEditRules::typeKey(EditState& state, QChar key) const {
    state.caret = std::clamp(state.caret, 0, static_cast<int>(state.text.size()));
    if (key == kBackspace) {
        if (state.hasSelection()) {
            replaceSelection(state, QString());
        } else if (state.caret > 0) {
            state.text.remove(--state.caret, 1);
            state.selectionStart = state.caret;
        }
        return KeyResult::Changed;
    }
    if (key == QLatin1Char(',') || key == QLatin1Char('.')) key = decimalSeparator_;

    if (key == kMinus) {
        if (state.allSelected()) {
            replaceSelection(state, QString(kMinus));
            return KeyResult::Changed;
        }
        return flipSign(state);
    }
    if (key == decimalSeparator_) return typeSeparator(state);
    if (!key.isDigit() || key.unicode() > 0x7f) return KeyResult::Refused;

    // A digit in front of the minus sign would make the text unreadable.
    if (!state.hasSelection() && state.caret == 0 && state.text.startsWith(kMinus)) {
        return KeyResult::Refused;
    }
    const int separator = state.text.indexOf(decimalSeparator_);
    if (!state.hasSelection() && separator >= 0 && state.caret > separator &&
        state.text.size() - separator - 1 >= decimals_) {
        // The decimals are full: at the end nothing more fits; before the end
        // the last digit makes room for the new one.
        if (state.caret >= state.text.size()) return KeyResult::Refused;
        state.text.truncate(std::max(separator + decimals_, 0));
        state.caret = std::min(state.caret, static_cast<int>(state.text.size()));
    }
    replaceSelection(state, QString(key));
    return KeyResult::Changed;
}
