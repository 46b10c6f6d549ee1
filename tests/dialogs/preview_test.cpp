// Report preview: page field navigation on a five-page report, scrolling
// keys, and PDF export.
#include "dialogs/Report.h"
#include "dialogs/TF_Preview.h"
#include "dialogs/TNumEdit.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Five A4 pages, each with its number in large type.
class FivePages : public Report {
public:
    QString title() const override { return QStringLiteral("Cinco páginas"); }
    QPageLayout pageLayout() const override {
        return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                           QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    }
    void beforePrint() override { ++beforePrintCalls; }
    int pageCount(QPrinter&) override { return 5; }
    void paintPage(QPainter& painter, QPrinter& printer, int page) override {
        const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
        QFont font = painter.font();
        font.setPointSize(48);
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, area.width(), area.height()), Qt::AlignCenter,
                         QStringLiteral("Página %1").arg(page));
        painted.append(page);
    }
    int beforePrintCalls = 0;
    QList<int> painted;
};

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        preview.setReport(report);
        preview.resize(900, 700);
        preview.show();
        preview.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
        ASSERT_EQ(preview.pageCount(), 5);
        preview.NumEdit1()->setFocus(Qt::TabFocusReason);
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(preview.NumEdit1(), static_cast<Qt::Key>(key), modifiers);
    }

    FivePages report;
    TF_Preview preview;
};

TEST_F(PreviewTest, PageFieldGoesToTypedAndLastPage) {
    EXPECT_TRUE(preview.Executed());  // the field's first focus generated the report again
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_EQ(preview.NumEdit1()->text().toStdString(), "1");

    QTest::keyClicks(preview.NumEdit1(), QStringLiteral("3"));
    key(Qt::Key_Return);
    EXPECT_EQ(preview.currentPage(), 3);
    EXPECT_EQ(preview.L_Status()->text().toStdString(), "Página 3 de 5");

    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(preview.currentPage(), 5);
    EXPECT_EQ(preview.NumEdit1()->text().toStdString(), "5");

    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(preview.currentPage(), 1);

    // A page beyond the report leaves the current one.
    preview.NumEdit1()->selectAll();
    QTest::keyClicks(preview.NumEdit1(), QStringLiteral("9"));
    key(Qt::Key_Return);
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_EQ(preview.NumEdit1()->text().toStdString(), "1");
}

TEST_F(PreviewTest, PageDownScrollsThroughThePageBeforeTurningIt) {
    // Fitted to the width, an A4 page is taller than the view.
    int presses = 0;
    while (preview.currentPage() == 1 && presses < 100) {
        key(Qt::Key_PageDown);
        ++presses;
    }
    EXPECT_EQ(preview.currentPage(), 2);
    EXPECT_GT(presses, 1);
    EXPECT_LT(presses, 100);

    // Page Up at the top of page 2 turns back to page 1.
    key(Qt::Key_Home);
    key(Qt::Key_PageUp);
    EXPECT_EQ(preview.currentPage(), 1);
}

TEST_F(PreviewTest, ExportWritesFivePagePdf) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tabela.pdf"));
    report.painted.clear();
    preview.exportPdf(path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(
        QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))),
        5);
    EXPECT_EQ(report.painted, (QList<int>{1, 2, 3, 4, 5}));

    EXPECT_THROW(preview.exportPdf(dir.filePath(QStringLiteral("nao/existe/x.pdf"))),
                 std::runtime_error);
}

}  // namespace
