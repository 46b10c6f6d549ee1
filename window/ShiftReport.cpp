/*
 * Builds the single A4 page of a line's shift report. `textLines` turns the figures into words
 * through `window_panel::linePanelTexts`, and `title` names the line and day. `paintPage` draws a
 * heading, then those lines, then a picture of a `LinePanel` showing the same figures, scaled into
 * the room left below the text. `pageCount` is fixed at 1, so `paintPage` ignores its page index.
 */
#include "window/ShiftReport.h"

#include "window/LinePanel.h"

#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>

ShiftReport::ShiftReport(QString line, QDate productionDay, LineFigures figures)
    : line_(std::move(line)), day_(productionDay), figures_(std::move(figures)) {}

// Order: line, day, accepted, refused, net weight, the item line, then one line for each refusal
// code in `figures_.refusals` order. The weights and give-away lines come last and are left out
// when empty.
QStringList ShiftReport::textLines() const {
    const QLocale pt;
    const window_panel::LinePanelTexts t = window_panel::linePanelTexts(figures_);
    QStringList lines;
    lines << QStringLiteral("Linha: %1").arg(line_)
          << QStringLiteral("Dia de produção: %1")
                 .arg(pt.toString(day_, QStringLiteral("dd/MM/yyyy")))
          << QStringLiteral("Caixas aceitas: %1").arg(t.accepted)
          << QStringLiteral("Caixas recusadas: %1").arg(t.refused)
          << QStringLiteral("Peso líquido total: %1 kg").arg(t.netKg) << t.item;
    for (const RefusalCount& r : figures_.refusals)
        lines << QStringLiteral("Recusas %1: %2").arg(r.code, pt.toString(r.count));
    if (!t.weights.isEmpty()) lines << t.weights;
    if (!t.giveAway.isEmpty()) lines << t.giveAway;
    return lines;
}

QString ShiftReport::title() const {
    return QStringLiteral("Relatório do turno - %1 - %2")
        .arg(line_, QLocale().toString(day_, QStringLiteral("dd/MM/yyyy")));
}

QPageLayout ShiftReport::pageLayout() const {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                       QPageLayout::Millimeter);
}

int ShiftReport::pageCount(QPrinter&) {
    return 1;
}

void ShiftReport::paintPage(QPainter& painter, QPrinter& printer, int) {
    // The paint rectangle in device pixels at the printer's resolution. Font metrics below are
    // taken against the printer, so heights and positions share these units.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int width = page.width();
    QFont titleFont(QStringLiteral("DejaVu Sans"), 16, QFont::Bold);
    QFont textFont(QStringLiteral("DejaVu Sans"), 10);
    painter.setFont(titleFont);
    // `drawText(x, y, …)` places y on the text baseline, so the heading sits one title-font height
    // below the top.
    int y = QFontMetrics(titleFont, &printer).height();
    painter.drawText(0, y, QStringLiteral("Relatório do turno"));
    y += QFontMetrics(titleFont, &printer).height() / 2;
    painter.setFont(textFont);
    const int lineHeight = QFontMetrics(textFont, &printer).height();
    for (const QString& text : textLines()) {
        // Advancing before each draw puts every baseline one text-font height under the previous
        // one.
        y += lineHeight;
        painter.drawText(0, y, text);
    }
    y += lineHeight;
    // The panel's charts, drawn at screen size and scaled to the page's width.
    LinePanel panel;
    panel.resize(760, 980);
    panel.show(figures_);
    const QPixmap charts = panel.grab();
    const int room = page.height() - y;
    // Fits the grab into the page width and the remaining height. For example, with a 2000 px
    // width and 1500 px of room, 760×980 scales by min(2.63, 1.53) to 1163×1500.
    QSize size = charts.size().scaled(width, room, Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(QPoint(0, y), size), charts);
}
