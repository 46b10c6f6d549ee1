// Typing and formatting rules of the numeric edit field (TNumEdit), kept free
// of widgets so that the widget only forwards keys and tests can drive the
// rules directly.
//
// NumEditRules holds the field's settings (decimals, separators) and works on
// an EditState value (text, caret, selection) that the caller owns and passes
// in; it keeps no state of its own between calls. Plain value type: any
// thread may use its own instance.
#pragma once

#include <QChar>
#include <QString>

// Text, caret and selection of a single-line edit. When selectionLength > 0
// the selection is [selectionStart, selectionStart + selectionLength) and the
// caret is at one of its ends.
struct EditState {
    QString text;
    int caret = 0;
    int selectionStart = 0;
    int selectionLength = 0;

    bool hasSelection() const { return selectionLength > 0; }
    // An empty text counts as wholly selected: whatever is typed replaces it.
    bool allSelected() const { return selectionLength == text.size(); }
};

class NumEditRules {
public:
    // What a key did to the state.
    enum class KeyResult {
        Changed,  // the key was applied (the state may be unchanged, e.g. "-" on zero)
        Refused,  // the key was dropped; the field gives the system beep
    };

    explicit NumEditRules(int decimals = 2, QChar decimalSeparator = QLatin1Char(','),
                          QChar groupSeparator = QLatin1Char('.'));

    int decimals() const { return decimals_; }
    void setDecimals(int decimals);  // clamped to 0..255
    QChar decimalSeparator() const { return decimalSeparator_; }
    QChar groupSeparator() const { return groupSeparator_; }
    // The two must differ; throws std::invalid_argument naming both otherwise.
    void setSeparators(QChar decimalSeparator, QChar groupSeparator);

    // Fixed-point text of value with decimals() digits, with group separators
    // every three integer digits when withGroups is set ("-1.234,50").
    QString format(double value, bool withGroups) const;

    // The number in text: its digits and its first decimal separator, in that
    // order; negative when the text starts with "-". No digits reads as 0.
    double parse(const QString& text) const;

    // Applies one typed character (Backspace is QChar(8)) to state.
    KeyResult typeKey(EditState& state, QChar key) const;

private:
    static void replaceSelection(EditState& state, const QString& with);
    KeyResult flipSign(EditState& state) const;
    KeyResult typeSeparator(EditState& state) const;

    int decimals_;
    QChar decimalSeparator_;
    QChar groupSeparator_;
};
