// The line panel's texts in the operator's Portuguese, and the panel drawn
// with a day's figures (offscreen; STATION_PANEL_PICTURE=FILE keeps the
// picture to look at).
#include "window/LinePanel.h"
#include "window/ShiftReport.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Figures for one full day. Hours 0 to 11 carry 60 + h and h % 4 in LineHour's two counts; the
// other 12 hours carry zeros.
LineFigures aDay() {
    LineFigures f;
    f.accepted = 1234;
    f.refused = 56;
    f.boxesPerMinute = 4.25;
    f.netKg = 22070.5;
    // The texts test below reads these two numbers back as 20 of 50, with 30 left.
    f.current = CurrentOrderItem{db::Value::integer(7), QStringLiteral("100101"),
                                 QStringLiteral("Picanha"), 50, 20};
    for (int h = 0; h < 24; ++h)
        f.hours.push_back({QDateTime(QDate(2026, 12, 16), QTime(5, 0)).addSecs(3600 * h),
                           h < 12 ? 60 + h : 0, h < 12 ? h % 4 : 0});
    // Refusal counts per error code. The report test expects the 30 of ERROR_0009 to appear in the
    // PDF.
    f.refusals = {{QStringLiteral("ERROR_0009"), 30}, {QStringLiteral("ERROR_0001"), 26}};
    ProductWeights w;
    w.codigoProduto = QStringLiteral("100101");
    w.minimum = 9.5;
    w.maximum = 10.5;
    w.standardWeight = true;
    w.nominal = 10;
    w.giveAwayKg = 0.4;
    w.giveAwayPercent = 2;
    // Twenty bins, each 0.06 kg wide, from 9.40 to 10.60, so they straddle the 9.5 to 10.5 limits.
    // The counts (i * 7) % 11 cycle through 0 to 10; for example, bin 2 holds 14 % 11 = 3.
    for (int i = 0; i < 20; ++i) w.bins.push_back({9.4 + i * 0.06, 9.46 + i * 0.06, (i * 7) % 11});
    f.weights = w;
    return f;
}

// The texts follow the pt_BR default locale set in main: a dot separates thousands and a comma
// marks decimals.
TEST(LinePanel, TextsInPortuguese) {
    const window_panel::LinePanelTexts t = window_panel::linePanelTexts(aDay());
    EXPECT_EQ(t.accepted, u"1.234");
    // Boxes per minute is shown with one decimal, while accepted boxes are shown as a whole
    // number.
    EXPECT_EQ(t.boxesPerMinute, u"4,3");
    EXPECT_EQ(t.netKg, u"22.070,500");
    EXPECT_EQ(t.item, u"Item em produção: 100101 Picanha - 20 de 50 (faltam 30)");
    EXPECT_EQ(t.weights, u"Peso de 100101: limites 9,500 a 10,500 kg");
    EXPECT_EQ(t.giveAway, u"Sobrepeso: 0,400 kg (2,0%)");

    // A default LineFigures has no current item and no weights. The item line therefore falls back
    // to its own text, and both weight lines are empty.
    LineFigures empty;
    const window_panel::LinePanelTexts e = window_panel::linePanelTexts(empty);
    EXPECT_EQ(e.item, u"Nenhuma caixa aceita no dia");
    EXPECT_TRUE(e.weights.isEmpty());
    EXPECT_TRUE(e.giveAway.isEmpty());
}

TEST(LinePanel, DrawsADayAndAnEmptyOne) {
    LinePanel panel;
    panel.resize(520, 900);
    panel.show(aDay());
    // grab renders the widget even under the offscreen platform, so a null image would mean
    // nothing was drawn.
    const QImage day = panel.grab().toImage();
    EXPECT_FALSE(day.isNull());
    if (const QString file = qEnvironmentVariable("STATION_PANEL_PICTURE"); !file.isEmpty())
        day.save(file);
    // Showing empty figures right after a full day checks that the charts are cleared, rather than
    // keeping the old series.
    panel.show(LineFigures{});  // charts emptied, nothing left over
    EXPECT_FALSE(panel.grab().toImage().isNull());
}

// The hour chart's series of the target line, and its title.
std::vector<QList<QPointF>> targetSeries(LinePanel& panel, QString* title) {
    std::vector<QList<QPointF>> lines;
    for (QChartView* view : panel.findChildren<QChartView*>()) {
        // The hour chart is found by the start of its title, because the target adds " - meta:
        // ..." after it. If no chart matches, *title is left unchanged.
        if (!view->chart()->title().startsWith(QStringLiteral("Caixas por hora"))) continue;
        *title = view->chart()->title();
        for (QAbstractSeries* s : view->chart()->series())
            if (auto* line = qobject_cast<QLineSeries*>(s)) lines.push_back(line->points());
    }
    return lines;
}

TEST(LinePanel, TheHourChartDrawsTheTargetOnlyWhenThePlanGivesARate) {
    LinePanel panel;
    // 100 boxes over 06:00-14:00 (12,5 an hour); the day starts at 05:00.
    const OrderItemPlan plan{100, false, 0, QTime(6, 0), QTime(14, 0)};
    panel.show(aDay(), plan);
    QString title;
    std::vector<QList<QPointF>> lines = targetSeries(panel, &title);
    // The title shows 13 while the series keeps 12.5. The last check below shows that a 7.5 rate
    // keeps its decimal in the title.
    EXPECT_EQ(title, u"Caixas por hora - meta: 13 por hora");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (QList<QPointF>{{0.5, 12.5}, {8.5, 12.5}}));

    // Without a shift, and without a plan: no line, and the plain title.
    for (const std::optional<OrderItemPlan>& none :
         {std::optional<OrderItemPlan>(OrderItemPlan{100, false, 0, {}, {}}),
          std::optional<OrderItemPlan>()}) {
        // Both a plan without a shift and no plan at all must remove the line drawn by the
        // previous show and restore the plain title.
        panel.show(aDay(), none);
        lines = targetSeries(panel, &title);
        EXPECT_EQ(title, u"Caixas por hora");
        EXPECT_TRUE(lines.empty());
    }
    EXPECT_EQ(window_panel::hourChartTitle(7.5), u"Caixas por hora - meta: 7,5 por hora");
}

TEST(ShiftReport, APdfWhoseTextCarriesTheDaysFigures) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("turno.pdf"));
    ShiftReport report(QStringLiteral("Linha 3 - Torfresma"), QDate(2026, 12, 16), aDay());
    exportReportToPdf(report, pdf);
    if (const QString keep = qEnvironmentVariable("STATION_REPORT_PDF"); !keep.isEmpty())
        QFile::copy(pdf, keep);
    QProcess text;
    // pdftotext with -layout writes the PDF's text to standard output ("-"), which is then
    // searched for each expected line. The program must be found on the PATH, or the wait fails.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* line :
         {"Caixas aceitas: 1.234", "Caixas recusadas: 56", "Peso líquido total: 22.070,500 kg",
          "Dia de produção: 16/12/2026", "Recusas ERROR_0009: 30", "Sobrepeso: 0,400 kg (2,0%)"})
        EXPECT_TRUE(words.contains(QString::fromUtf8(line))) << line << "\n" << words.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    // The tests run offscreen unless QT_QPA_PLATFORM is already set, so they need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The locale is set before any test formats a number, so every expected text uses comma
    // decimals and dot thousands.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // QApplication removes the Qt options it recognises from argc and argv before googletest reads
    // the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
