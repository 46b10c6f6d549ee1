// Numeric field: typing rules as a table of key sequences, value text and
// parsing, and the widget's beep, focus and range behaviour.
#include "dialogs/NumEditRules.h"
#include "dialogs/TNumEdit.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Edit states are written as text with "|" for the caret and "[...]" for a
// selection (the caret at its end): "1,|57", "[12,50]".
EditState parseState(const QString& marked) {
    EditState s;
    for (QChar c : marked) {
        if (c == QLatin1Char('|')) {
            s.caret = s.text.size();
        } else if (c == QLatin1Char('[')) {
            s.selectionStart = s.text.size();
        } else if (c == QLatin1Char(']')) {
            s.selectionLength = s.text.size() - s.selectionStart;
            s.caret = s.text.size();
        } else {
            s.text += c;
        }
    }
    if (!s.hasSelection()) s.selectionStart = s.caret;
    return s;
}

QString markState(const EditState& s) {
    QString out = s.text;
    if (s.hasSelection()) {
        out.insert(s.selectionStart + s.selectionLength, QLatin1Char(']'));
        out.insert(s.selectionStart, QLatin1Char('['));
    } else {
        out.insert(s.caret, QLatin1Char('|'));
    }
    return out;
}

struct TypingCase {
    const char* name;
    int decimals;
    const char* before;
    const char* keys;  // "\b" is Backspace
    const char* after;
    int refused;  // keys refused with a beep
};

const TypingCase kTypingCases[] = {
    {"FullDecimalsAtEndRefuseDigit", 2, "1,57|", "3", "1,57|", 1},
    {"FullDecimalsBeforeEndDropLastDigit", 2, "1,|57", "3", "1,3|5", 0},
    {"FullDecimalsBackspaceAtEnd", 2, "1,57|", "\b", "1,5|", 0},
    {"MinusFlipsSignKeepingCaret", 2, "12|,50", "-", "-12|,50", 0},
    {"MinusTwiceRestores", 2, "12|,50", "--", "12|,50", 0},
    {"MinusOnZeroChangesNothing", 2, "0,0|0", "-", "0,0|0", 0},
    {"MinusWithAllSelectedReplaces", 2, "[12,50]", "-", "-|", 0},
    {"DigitWithAllSelectedReplaces", 2, "[12,50]", "7", "7|", 0},
    {"TypingIntoEmptyField", 2, "|", "-12.5", "-12,5|", 0},
    {"DigitBeforeMinusRefused", 2, "|-5", "3", "|-5", 1},
    {"PointBecomesCommaAndCutsDecimals", 2, "1|2345", ".", "1,|23", 0},
    {"SecondSeparatorMovesCaret", 2, "12,5|0", ",", "12,|50", 0},
    {"SeparatorWithAllSelectedReplaces", 2, "[12,50]", ",", ",|", 0},
    {"SeparatorRefusedWithoutDecimals", 0, "12|", ",", "12|", 1},
    {"LettersAndSignsRefused", 2, "12|", "a+ ", "12|", 3},
    {"BackspaceDeletesSelection", 2, "1[23]", "\b", "1|", 0},
};

TEST(NumEditRules, KeySequencesGiveTexts) {
    for (const TypingCase& c : kTypingCases) {
        SCOPED_TRACE(c.name);
        NumEditRules rules(c.decimals);
        EditState state = parseState(QString::fromUtf8(c.before));
        int refused = 0;
        for (QChar key : QString::fromUtf8(c.keys)) {
            if (rules.typeKey(state, key) == NumEditRules::KeyResult::Refused) ++refused;
        }
        EXPECT_EQ(markState(state).toStdString(), c.after);
        EXPECT_EQ(refused, c.refused);
    }
}

TEST(NumEditRulesText, FormatAndParse) {
    NumEditRules rules(2);
    EXPECT_EQ(rules.format(1234567.5, true).toStdString(), "1.234.567,50");
    EXPECT_EQ(rules.format(-1234.5, false).toStdString(), "-1234,50");
    EXPECT_EQ(rules.format(-0.001, true).toStdString(), "0,00");
    EXPECT_EQ(rules.format(999.999, true).toStdString(), "1.000,00");
    EXPECT_DOUBLE_EQ(rules.parse(QStringLiteral("-1.234,56")), -1234.56);
    EXPECT_DOUBLE_EQ(rules.parse(QStringLiteral("1,2,3")), 1.23);  // only the first separator
    EXPECT_DOUBLE_EQ(rules.parse(QStringLiteral("")), 0);
    EXPECT_DOUBLE_EQ(rules.parse(QStringLiteral("-")), 0);

    NumEditRules dot(0, QLatin1Char('.'), QLatin1Char(','));
    EXPECT_EQ(dot.format(1234567, true).toStdString(), "1,234,567");
    EXPECT_DOUBLE_EQ(dot.parse(QStringLiteral("1,234.5")), 1234.5);
    EXPECT_THROW(dot.setSeparators(QLatin1Char(','), QLatin1Char(',')), std::invalid_argument);
}

// A window with the field and a second control to move the focus to.
struct FieldWindow {
    QWidget window;
    TNumEdit* field = new TNumEdit(&window);
    QLineEdit* other = new QLineEdit(&window);

    FieldWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST(NumEditWidget, FocusShowsPlainTextAndRefusedKeyBeeps) {
    FieldWindow w;
    w.field->setValue(1234.5);
    w.other->setFocus();
    EXPECT_EQ(w.field->text().toStdString(), "1.234,50");  // grouped while unfocused

    w.field->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w.field->text().toStdString(), "1234,50");
    EXPECT_EQ(w.field->selectedText(), w.field->text());

    QSignalSpy beeps(w.field, &TNumEdit::beeped);
    QTest::keyClick(w.field, Qt::Key_End);
    QTest::keyClicks(w.field, QStringLiteral("9"));  // decimals full at the end
    EXPECT_EQ(beeps.count(), 1);
    QTest::keyClick(w.field, Qt::Key_Home);
    QTest::keyClicks(w.field, QStringLiteral("-"));
    EXPECT_EQ(w.field->text().toStdString(), "-1234,50");
    EXPECT_EQ(w.field->cursorPosition(), 1);  // still in front of the first digit
    EXPECT_DOUBLE_EQ(w.field->Value(), -1234.5);
    EXPECT_EQ(beeps.count(), 1);
}

TEST(NumEditWidget, OutOfRangeKeepsFocus) {
    FieldWindow w;
    w.field->setMinValue(1);
    w.field->setMaxValue(10);
    QSignalSpy beeps(w.field, &TNumEdit::beeped);

    w.field->setFocus(Qt::TabFocusReason);
    w.field->setValue(11);
    w.other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(w.field->hasFocus());
    EXPECT_EQ(beeps.count(), 1);  // no handler connected: beep

    int raised = 0;
    QObject::connect(w.field, &TNumEdit::OnOutOfRange, [&] { ++raised; });
    w.other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(w.field->hasFocus());
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(beeps.count(), 1);  // the handler replaces the beep

    w.field->selectAll();
    QTest::keyClicks(w.field, QStringLiteral("10"));
    w.other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(w.other->hasFocus());
    EXPECT_EQ(w.field->text().toStdString(), "10,00");
}

}  // namespace
