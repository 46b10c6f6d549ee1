/*
 * Loads the accounting-inconsistency rows from the database into a table model shown in a grid,
 * and prints them as a paged A4 report. AbreInconsistencias reads the query into Inconsistencia
 * values and hands them to InconsistenciaModel. InconsistenciaReport reads the same model's rows:
 * pageCount splits them into pages, and paintPage draws one page at a time from the row heights
 * and page starts that pageCount stored. The window's imprime sends that report to the printer,
 * with the company name and period set in the constructor from server lookups.
 */
#include "dialogs/TF_ProcessarContabilizacaoInconsistencia.h"

#include "database/Query.h"
#include "plant/SharedRoutines.h"

#include <QAction>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

const char* const kShortDate = "dd/MM/yyyy";

// Grid column order; ColumnCount is both the number of columns and the size of the header title
// table.
enum Column { Empresa, Data, Chave, Especie, Documento, Descricao, ColumnCount };

// Report columns, left to right, with their widths in millimetres (A4 with
// 10 mm margins leaves 190 mm).
struct ReportColumn {
    const char* title;
    double widthMm;
};
// The printed column order differs from the grid's, and reportCell indexes by position in this
// array; the widths add up to 190 mm.
const std::array<ReportColumn, 6> kReportColumns = {{
    {"Empresa", 16},
    {"Espécie", 22},
    {"Documento", 28},
    {"Descrição", 88},
    {"Data", 18},
    {"Chave", 18},
}};

// Text of one report cell by its position in kReportColumns; the description column prints the
// full descricaoErro, while the grid shows descricao, the first 250 characters taken by the query.
QString reportCell(const Inconsistencia& row, int column) {
    switch (column) {
        case 0:
            return row.codigoEmpresa;
        case 1:
            return row.especie;
        case 2:
            return row.documento;
        case 3:
            return row.descricaoErro;
        case 4:
            // An invalid date prints as an empty cell.
            return row.data.isValid() ? row.data.toString(QLatin1String(kShortDate)) : QString();
        default:
            return row.chave;
    }
}

QFont reportFont(int pointSize, bool bold = false) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace

// ---------------------------------------------------------------- model

void InconsistenciaModel::setRows(std::vector<Inconsistencia> rows) {
    // A full reset tells views that every row changed, so the grid reloads all of them.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int InconsistenciaModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int InconsistenciaModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant InconsistenciaModel::data(const QModelIndex& index, int role) const {
    // Only display text is provided; every other role gets an empty QVariant.
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
    const Inconsistencia& row = rows_[static_cast<size_t>(index.row())];
    switch (index.column()) {
        case Empresa:
            return row.codigoEmpresa;
        case Data:
            return row.data.isValid() ? row.data.toString(QLatin1String(kShortDate)) : QString();
        case Chave:
            return row.chave;
        case Especie:
            return row.especie;
        case Documento:
            return row.documento;
        case Descricao:
            return row.descricao;
        default:
            return {};
    }
}

QVariant InconsistenciaModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const titles[ColumnCount] = {"Empresa", "Data",      "Chave",
                                                    "Espécie", "Documento", "Descrição"};
    if (section < 0 || section >= ColumnCount) return {};
    return QString::fromUtf8(titles[section]);
}

// ---------------------------------------------------------------- report

// Geometry of one rendering, in device pixels.
struct InconsistenciaReport::Layout {
    // Computed afresh for each printer, so every size follows that printer's resolution; at 600
    // dpi mm is about 23.6 pixels. header reserves the title plus three text lines plus 6 mm, and
    // body is the space left for detail rows between header and footer.
    explicit Layout(QPrinter& printer)
        : mm(printer.resolution() / 25.4),
          area(printer.pageLayout().paintRectPixels(printer.resolution())),
          title(reportFont(14, true)),
          label(reportFont(9, true)),
          text(reportFont(8)),
          titleHeight(QFontMetricsF(title, &printer).height()),
          line(QFontMetricsF(text, &printer).height()),
          header(titleHeight + 2 * line + 4 * mm + line + 2 * mm),
          footer(line + 3 * mm),
          body(area.height() - header - footer) {}

    // Left edge of a column is the sum of the widths before it; column 3 (Descrição) starts at 16
    // + 22 + 28 = 66 mm.
    double columnX(int column) const {
        double x = 0;
        for (int i = 0; i < column; ++i) x += kReportColumns[static_cast<size_t>(i)].widthMm * mm;
        return x;
    }
    double columnWidth(int column) const {
        return kReportColumns[static_cast<size_t>(column)].widthMm * mm;
    }

    double mm;
    QRect area;
    QFont title, label, text;
    double titleHeight, line, header, footer, body;
};

QString InconsistenciaReport::title() const {
    return QStringLiteral("Relação Inconsistências Contabilização");
}

QString InconsistenciaReport::legendaProduto() {
    return QStringLiteral("Produção Automática - Inconsistências Contábeis");
}

QPageLayout InconsistenciaReport::pageLayout() const {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

void InconsistenciaReport::beforePrint() {
    empresa_ = empresaFonte_;
    periodo_ = periodoFonte_;
    emissao_ = QDate::currentDate().toString(QLatin1String(kShortDate));
}

// Measures every row at the printer's resolution and splits the rows into pages, filling
// rowHeights_ and firstRowOfPage_ for paintPage, so it must run before paintPage for the same
// printer. firstRowOfPage_ holds each page's first row plus an end marker, so the page count is
// its size minus one.
int InconsistenciaReport::pageCount(QPrinter& printer) {
    const Layout layout(printer);
    const QFontMetricsF metrics(layout.text, &printer);
    const auto& rows = model_.rows();
    rowHeights_.clear();
    firstRowOfPage_.assign(1, 0);
    double used = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        double height = layout.line;
        for (int c = 0; c < static_cast<int>(kReportColumns.size()); ++c) {
            // An effectively unlimited height measures the whole wrapped text; 1 mm of the column
            // width is left as a gap.
            const QRectF box(0, 0, layout.columnWidth(c) - layout.mm, 1e9);
            height = std::max(
                height,
                metrics.boundingRect(box, Qt::TextWordWrap, reportCell(rows[i], c)).height());
        }
        // Adds 1 mm below each row and caps a row at one page body, so an oversized row gets a
        // page to itself and is clipped when painted.
        height = std::min(height + layout.mm, layout.body);
        // A row that does not fit starts a new page, unless it would be the page's first row. With
        // body 1000 and rows of 400: rows 0 and 1 use 800, row 2 would need 1200, so
        // firstRowOfPage_ becomes 0, 2, and 0, 2, 3 after the end marker, giving 2 pages.
        if (used > 0 && used + height > layout.body) {
            firstRowOfPage_.push_back(static_cast<int>(i));
            used = 0;
        }
        rowHeights_.push_back(height);
        used += height;
    }
    // With no rows the list is 0, 0: one page holding only the header and the footer.
    firstRowOfPage_.push_back(static_cast<int>(rows.size()));
    return static_cast<int>(firstRowOfPage_.size()) - 1;
}

void InconsistenciaReport::paintPage(QPainter& painter, QPrinter& printer, int page) {
    const Layout layout(printer);
    const double width = layout.area.width();
    const double mm = layout.mm;
    // The pen is 0.2 mm wide but never thinner than one device pixel.
    painter.setPen(QPen(Qt::black, std::max(1.0, 0.2 * mm)));

    // Header: title, company, period, column titles between two lines.
    double y = 0;
    painter.setFont(layout.title);
    painter.drawText(QRectF(0, y, width, layout.titleHeight), Qt::AlignHCenter | Qt::AlignTop,
                     title());
    y += layout.titleHeight + 2 * mm;
    painter.setFont(layout.label);
    painter.drawText(QRectF(0, y, width, layout.line), Qt::AlignLeft,
                     QStringLiteral("Empresa: ") + empresa_);
    y += layout.line;
    painter.drawText(QRectF(0, y, width, layout.line), Qt::AlignLeft,
                     QStringLiteral("Período: ") + periodo_);
    y += layout.line + mm;
    painter.drawLine(QPointF(0, y), QPointF(width, y));
    y += mm / 2;
    for (int c = 0; c < static_cast<int>(kReportColumns.size()); ++c) {
        painter.drawText(QRectF(layout.columnX(c), y, layout.columnWidth(c), layout.line),
                         Qt::AlignLeft,
                         QString::fromUtf8(kReportColumns[static_cast<size_t>(c)].title));
    }
    // The lower rule sits half a millimetre above the body start; the column titles end at
    // titleHeight + 3 lines + 3.5 mm, leaving 2 mm between them and this rule.
    y = layout.header - mm / 2;
    painter.drawLine(QPointF(0, y), QPointF(width, y));

    // Detail rows of this page.
    y = layout.header;
    painter.setFont(layout.text);
    const auto& rows = model_.rows();
    const size_t p = static_cast<size_t>(page - 1);
    // A page number beyond the stored page starts gets only the header and the footer.
    if (p + 1 < firstRowOfPage_.size()) {
        for (int i = firstRowOfPage_[p]; i < firstRowOfPage_[p + 1]; ++i) {
            const double height = rowHeights_[static_cast<size_t>(i)];
            for (int c = 0; c < static_cast<int>(kReportColumns.size()); ++c) {
                // Each cell is clipped to its box, so wrapped text taller than a capped row does
                // not spill into the cells around it.
                const QRectF cell(layout.columnX(c), y, layout.columnWidth(c) - mm, height);
                painter.save();
                painter.setClipRect(cell);
                painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                 reportCell(rows[static_cast<size_t>(i)], c));
                painter.restore();
            }
            y += height;
        }
    }

    // Footer: product caption, issue date, page number.
    const double footerTop = layout.area.height() - layout.line;
    // The footer text sits on the last line of the printable area with a rule 1 mm above it; the
    // body ends 3 mm above the footer text, so the rule stays at least 2 mm under the last detail
    // row.
    painter.drawLine(QPointF(0, footerTop - mm), QPointF(width, footerTop - mm));
    const QRectF footer(0, footerTop, width, layout.line);
    painter.drawText(footer, Qt::AlignLeft, legendaProduto());
    painter.drawText(footer, Qt::AlignHCenter, QStringLiteral("Emissão: ") + emissao_);
    painter.drawText(footer, Qt::AlignRight, QStringLiteral("Pag.: %1").arg(page));
}

// ---------------------------------------------------------------- window

QString TF_ProcessarContabilizacaoInconsistencia::sqlInconsistencia() {
    // Rows come ordered by date, then species, and the grid and the report keep that order;
    // DESCRICAO, the first 250 characters of the error text, is what the grid shows.
    return QStringLiteral(
        "SELECT I.*, SUBSTR(I.DESCRICAO_ERRO, 1, 250) DESCRICAO"
        " FROM ZENIR_FIS.INCONSISTENCIA_CONTABILIZACAO I"
        " ORDER BY I.DATA, I.ESPECIE");
}

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(
    db::Database& database, QWidget* parent)
    : TF_Single_Form5(parent),
      database_(database),
      model_(new InconsistenciaModel(this)),
      grid_(new QTableView(this)),
      relatorio_(*model_, sEmpresaContabil_, sPeriodoContabil_) {
    setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
    resize(800, 450);

    QAction* imprime =
        addToolButton(QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"),
                      QIcon::fromTheme(QStringLiteral("document-print"),
                                       style()->standardIcon(QStyle::SP_DialogSaveButton)));
    connect(imprime, &QAction::triggered, this, &TF_ProcessarContabilizacaoInconsistencia::imprime);

    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->hide();
    contentLayout()->addWidget(grid_);

    // The company name is looked up from the connection's current company code.
    sEmpresaContabil_ = zenir::NomeEmpresa(database_, zenir::EmpresaAtual(database_).toFloat());
    // One reading of the server's clock for both ends, so that they cannot
    // straddle midnight.
    const QString hoje = zenir::DataHoraServidor(database_).toString(QLatin1String(kShortDate));
    sPeriodoContabil_ = hoje + QStringLiteral(" a ") + hoje;
}

void TF_ProcessarContabilizacaoInconsistencia::AbreInconsistencias() {
    db::Query q(database_);
    q.setSql(sqlInconsistencia());
    q.Open();
    std::vector<Inconsistencia> rows;
    // Reserves the query's record count up front; rows are then read from the first to the end of
    // file.
    rows.reserve(static_cast<size_t>(q.RecordCount()));
    for (q.First(); !q.Eof(); q.Next()) {
        Inconsistencia row;
        const db::Field empresa = q.FieldByName(QStringLiteral("CODIGO_EMPRESA"));
        // A null company code becomes an empty cell instead of 0.
        row.codigoEmpresa = empresa.IsNull() ? QString() : QString::number(empresa.AsInteger());
        row.data = q.FieldByName(QStringLiteral("DATA")).AsDateTime();
        row.chave = q.FieldByName(QStringLiteral("CHAVE")).AsString();
        row.especie = q.FieldByName(QStringLiteral("ESPECIE")).AsString();
        row.documento = q.FieldByName(QStringLiteral("DOCUMENTO")).AsString();
        row.descricao = q.FieldByName(QStringLiteral("DESCRICAO")).AsString();
        row.descricaoErro = q.FieldByName(QStringLiteral("DESCRICAO_ERRO")).AsString();
        rows.push_back(std::move(row));
    }
    model_->setRows(std::move(rows));
    // Column widths follow the loaded text, so they are recomputed after each load.
    grid_->resizeColumnsToContents();
}

void TF_ProcessarContabilizacaoInconsistencia::imprime() {
    // Straight to the default printer, without preview or dialog.
    QPrinter printer(QPrinter::HighResolution);
    // renderReport drives the report's paging and painting; an exception surfaces as a warning
    // instead of leaving the window.
    try {
        renderReport(relatorio_, printer);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, QStringLiteral(".:: Advertência ::."),
                             QString::fromStdString(e.what()));
    }
}
