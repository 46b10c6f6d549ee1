// Base window: Enter moves through the controls and the grid's columns, Esc
// closes.
#include "dialogs/TF_Single_Form5.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// TF_Single_Form5 turns Return into a move to the next control, except in a plain-text memo, which
// keeps its newline. In a grid, Return and Enter move to the next column and wrap from the last
// column to the first in the same row, and Escape rejects the window.
TEST(SingleForm5, EnterMovesFocusAndGridColumnEscCloses) {
    TF_Single_Form5 window;
    auto* first = new QLineEdit(&window);
    auto* memo = new QPlainTextEdit(&window);
    auto* grid = new QTableView(&window);
    QStandardItemModel model(2, 3);
    grid->setModel(&model);
    window.contentLayout()->addWidget(first);
    window.contentLayout()->addWidget(memo);
    window.contentLayout()->addWidget(grid);
    window.show();
    window.activateWindow();
    // Key clicks reach the focused widget only once the window is active, so the test waits for
    // that before typing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(memo->hasFocus());
    EXPECT_EQ(first->text(), QString());  // swallowed, nothing typed

    QTest::keyClicks(memo, QStringLiteral("a"));
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_TRUE(memo->hasFocus());  // a memo keeps its Enter
    EXPECT_EQ(memo->toPlainText().toStdString(), "a\n");

    grid->setFocus();
    grid->setCurrentIndex(model.index(1, 1));
    QTest::keyClick(grid, Qt::Key_Return);
    // The current cell moves from (1,1) to (1,2). The next Enter wraps to (1,0) and the row does
    // not change.
    EXPECT_EQ(grid->currentIndex(), model.index(1, 2));
    QTest::keyClick(grid, Qt::Key_Enter);
    EXPECT_EQ(grid->currentIndex(), model.index(1, 0));  // wraps to the first column

    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    // Escape closes the window through reject, so the result is Rejected rather than the window
    // only being hidden.
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

}  // namespace
