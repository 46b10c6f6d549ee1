// TNumEdit: single-line numeric edit field. Shows Value in fixed-point form
// with Decimals digits (with group separators while it does not have the
// focus), filters typed keys through NumEditRules, and keeps the focus when it
// is left with a value outside [MinValue, MaxValue].
//
// User-interface thread only. The widget is owned by its Qt parent.
//
// Separators: the decimal separator defaults to the Brazilian "," with "." as
// group separator; setSeparators() changes both (e.g. from a locale setting).
// A refused key gives the system beep (QApplication::beep()) and emits
// beeped(), so that callers and tests can observe it.
#pragma once

#include "dialogs/NumEditRules.h"

#include <QLineEdit>

class TNumEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumEdit(QWidget* parent = nullptr);

    // The number shown, read from the text as typed so far.
    double Value() const;
    void setValue(double value);  // rewrites the text

    int Decimals() const { return rules_.decimals(); }
    void setDecimals(int decimals);  // 0..255; rewrites the text

    // Where the text stands: QLineEdit's alignment (left, right or centre;
    // right by default).
    Qt::Alignment Alignment() const { return alignment(); }
    void setAlignment(Qt::Alignment alignment);

    bool ShowSeparator() const { return showSeparator_; }
    void setShowSeparator(bool show);

    // Allowed range; both 0 means no range.
    double MinValue() const { return minValue_; }
    void setMinValue(double value) { minValue_ = value; }
    double MaxValue() const { return maxValue_; }
    void setMaxValue(double value) { maxValue_ = value; }

    void setSeparators(QChar decimalSeparator, QChar groupSeparator);
    const NumEditRules& rules() const { return rules_; }

signals:
    // Leaving the field with a value out of range. When nothing is connected
    // the field beeps instead. Either way the field keeps the focus.
    void OnOutOfRange();
    // Emitted with every system beep the field gives.
    void beeped();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void beep();
    void showValue();
    bool outOfRange(double value) const;
    EditState state() const;
    void apply(const EditState& state);

    NumEditRules rules_;
    double value_ = 0;
    bool showSeparator_ = true;
    double minValue_ = 0;
    double maxValue_ = 0;
};
