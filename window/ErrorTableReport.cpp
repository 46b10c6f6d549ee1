/*
 * Prints the error table as an A4 report through the Report interface. beforePrint stamps the
 * print time and loads the logo, pageCount measures the rows and splits them into pages, and
 * paintPage draws one page from what pageCount stored. pageCount must therefore run with the same
 * printer before paintPage, and again after the rows change. All lengths are kept in millimetres
 * and converted to device pixels through Layout.
 */
#include "window/ErrorTableReport.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

namespace {

constexpr double kMarginMm = 6.35;
constexpr double kLogoWidthMm = 47.9;
constexpr double kLogoHeightMm = 16.0;
constexpr double kCodeColumnMm = 25.8;
constexpr double kDescriptionColumnMm = 83.8;
constexpr double kHeaderMm = 30.0;
constexpr double kFooterMm = 10.0;
constexpr double kRowPaddingMm = 1.5;

QFont arial(double points, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

}  // namespace

struct ErrorTableReport::Layout {
    double mm;
    QRectF area;  // printable area, origin at the top-left of the margins
    explicit Layout(QPrinter& printer)
        : mm(printer.resolution() / 25.4),
          area(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size()) {}
    double codeX() const { return 0; }
    double descX() const { return kCodeColumnMm * mm; }
    // The example column starts after the code and description columns plus a 2 mm gap, and takes
    // whatever width is left.
    double exampleX() const { return (kCodeColumnMm + kDescriptionColumnMm + 2) * mm; }
    double exampleW() const { return area.width() - exampleX(); }
    double bodyTop() const { return kHeaderMm * mm; }
    double bodyBottom() const { return area.height() - kFooterMm * mm; }
};

ErrorTableReport::ErrorTableReport(LogoSource logoSource) : logoSource_(std::move(logoSource)) {}

QString ErrorTableReport::title() const {
    return QStringLiteral("Tabela de Erros do PLC / ERP");
}

QString ErrorTableReport::makerCaption() {
    return QStringLiteral("ZENIR Sistemas - Produção Automática");
}

QPageLayout ErrorTableReport::pageLayout() const {
    // A4, the plants' paper.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                       QPageLayout::Millimeter);
}

// The print time is taken on every rendering, so each printout shows its own time. The tag is set
// before the source is asked, so a source that throws or returns nothing is not asked again. While
// logoVisible is false the tag stays 0, so a later rendering with the logo visible still loads it.
void ErrorTableReport::beforePrint() {
    printedAt_ = QDateTime::currentDateTime();
    if (!logoVisible || logoTag_ != 0) return;
    logoTag_ = 1;
    // A missing logo, or one that cannot be read, leaves the logo area empty.
    try {
        if (logoSource_) logo_ = logoSource_();
    } catch (...) {
        logo_.reset();
    }
}

// Measures each row with the same fonts and description width that paintPage uses, so wrapped text
// fits its row. A row is as tall as the tallest of three things: its wrapped description, one body
// line, or two small lines when it has example labels. Padding above and below is then added.
// firstRowOfPage_ always starts with row 0, so an empty table still yields one page with a header
// and footer.
int ErrorTableReport::pageCount(QPrinter& printer) {
    const Layout l(printer);
    QFont body = arial(9);
    const QFontMetricsF fm(body, &printer);
    const QFontMetricsF small(arial(7), &printer);
    rowHeights_.clear();
    firstRowOfPage_ = {0};
    double y = l.bodyTop();
    for (size_t i = 0; i < rows_.size(); ++i) {
        const QRectF desc =
            fm.boundingRect(QRectF(0, 0, kDescriptionColumnMm * l.mm - 2 * l.mm, 1e6),
                            Qt::TextWordWrap, rows_[i].descricao);
        const double examples =
            rows_[i].label1.isEmpty() && rows_[i].label2.isEmpty() ? 0 : 2 * small.height();
        const double h =
            std::max({desc.height(), fm.height(), examples}) + 2 * kRowPaddingMm * l.mm;
        rowHeights_.push_back(h);
        // A row that would cross the footer starts a new page, unless it is already the first row
        // on its page. Such a row stays put and runs past the body's bottom, instead of producing
        // pages with no rows.
        if (y + h > l.bodyBottom() && y > l.bodyTop()) {
            firstRowOfPage_.push_back(static_cast<int>(i));
            y = l.bodyTop();
        }
        y += h;
    }
    return static_cast<int>(firstRowOfPage_.size());
}

// page is 1-based. Any number outside the count from the last pageCount call draws nothing. The
// painter's state is saved and restored, so the caller's pen and font are unchanged.
void ErrorTableReport::paintPage(QPainter& painter, QPrinter& printer, int page) {
    const Layout l(printer);
    const int pages = static_cast<int>(firstRowOfPage_.size());
    if (page < 1 || page > pages) return;
    painter.save();
    painter.setPen(Qt::black);

    // Header: logo at the left, title at the right, lines around the column titles.
    const QRectF logoBox(0, 0, kLogoWidthMm * l.mm, kLogoHeightMm * l.mm);
    // With no logo, or an image that failed to decode, the box stays blank and the title keeps its
    // place.
    if (logo_ && !logo_->isNull()) painter.drawImage(logoBox, *logo_);
    painter.setFont(arial(14, true));
    painter.drawText(QRectF(logoBox.right(), 0, l.area.width() - logoBox.right(), logoBox.height()),
                     Qt::AlignRight | Qt::AlignVCenter, title());
    double y = logoBox.bottom() + 2 * l.mm;
    painter.setPen(QPen(Qt::black, 0.3 * l.mm));
    painter.drawLine(QPointF(0, y), QPointF(l.area.width(), y));
    painter.setFont(arial(9, true));
    const QRectF titles(0, y + l.mm, l.area.width(), l.bodyTop() - y - 3 * l.mm);
    painter.drawText(QRectF(l.codeX(), titles.top(), kCodeColumnMm * l.mm, titles.height()),
                     Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Código DataMatrix"));
    painter.drawText(
        QRectF(l.descX() + l.mm, titles.top(), kDescriptionColumnMm * l.mm, titles.height()),
        Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Descrição do Erro"));
    y = l.bodyTop() - l.mm;
    painter.drawLine(QPointF(0, y), QPointF(l.area.width(), y));

    // Detail rows.
    const int first = firstRowOfPage_[static_cast<size_t>(page - 1)];
    const int last =
        page < pages ? firstRowOfPage_[static_cast<size_t>(page)] : static_cast<int>(rows_.size());
    y = l.bodyTop();
    painter.setPen(QPen(QColor(200, 200, 200), 0.1 * l.mm));
    for (int i = first; i < last; ++i) {
        const auto& r = rows_[static_cast<size_t>(i)];
        const double h = rowHeights_[static_cast<size_t>(i)];
        const double pad = kRowPaddingMm * l.mm;
        painter.setPen(Qt::black);
        painter.setFont(arial(9, true));
        painter.drawText(QRectF(l.codeX(), y, kCodeColumnMm * l.mm, h), Qt::AlignCenter, r.codigo);
        painter.setFont(arial(9));
        painter.drawText(
            QRectF(l.descX() + l.mm, y + pad, kDescriptionColumnMm * l.mm - 2 * l.mm, h - 2 * pad),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, r.descricao);
        const QRectF ex(l.exampleX(), y + pad, l.exampleW(), h - 2 * pad);
        painter.setFont(arial(7));
        // The first label sits at the bottom of the upper half. The second, bold and red, sits at
        // the top of the lower half, so the two lines meet at the row's middle.
        painter.drawText(QRectF(ex.left(), ex.top(), ex.width(), ex.height() / 2),
                         Qt::AlignHCenter | Qt::AlignBottom, r.label1);
        painter.setFont(arial(7, true));
        painter.setPen(Qt::red);
        painter.drawText(QRectF(ex.left(), ex.center().y(), ex.width(), ex.height() / 2),
                         Qt::AlignHCenter | Qt::AlignTop, r.label2);
        y += h;
        painter.setPen(QPen(QColor(190, 190, 190), 0.1 * l.mm));
        painter.drawLine(QPointF(0, y), QPointF(l.area.width(), y));
    }

    // Footer: page of pages, print date and time, maker's caption.
    const double fy = l.area.height() - kFooterMm * l.mm + 2 * l.mm;
    painter.setPen(QPen(Qt::black, 0.2 * l.mm));
    painter.drawLine(QPointF(0, fy), QPointF(l.area.width(), fy));
    painter.setFont(arial(8));
    const QRectF foot(0, fy + l.mm, l.area.width(), kFooterMm * l.mm - 3 * l.mm);
    painter.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, makerCaption());
    painter.drawText(foot, Qt::AlignHCenter | Qt::AlignVCenter,
                     printedAt_.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    painter.drawText(foot, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Página %1 de %2").arg(page).arg(pages));
    painter.restore();
}
