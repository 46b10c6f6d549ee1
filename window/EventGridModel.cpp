/*
 * Serves one production day's events for one line to a read-only view, newest first, in pages of
 * kPageSize rows. refresh() first reads the day's first and last event ids and then loads the page
 * below lastId_ + 1. fetchMore() loads each further page below the id of the last row held. Each
 * row keeps its raw values in columns() order, together with its id, its entry id and a colour
 * class taken from its message. data() formats these values on demand and colours backgrounds
 * through the swatch callback, greying them while the model is stale. The page statement is
 * prepared once and then reused for every page.
 */
#include "window/EventGridModel.h"

#include "support/ExceptionHandler.h"
#include "database/Query.h"
#include "window/StationStatements.h"

#include <QDateTime>
#include <QFont>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// Compares field names without regard to case and returns -1 when no column reads the field.
int fieldIndex(const char* field) {
    const auto& cols = EventGridModel::columns();
    for (size_t i = 0; i < cols.size(); ++i)
        if (qstricmp(cols[i].field, field) == 0) return static_cast<int>(i);
    return -1;
}

// A null field becomes an invalid QVariant, which displayText() shows as empty. Numbers always
// come back as double, so integer columns are doubles here.
QVariant toVariant(const db::Field& f) {
    if (f.IsNull()) return {};
    switch (f.kind()) {
        case db::FieldKind::Date:
            return f.AsDateTime();
        case db::FieldKind::Number:
            return f.AsFloat();
        default:
            return f.AsString();
    }
}

// ",0.000": thousands grouped, three decimals, the station's separators.
QString weightText(double v) {
    const QLocale locale;
    QString text = locale.toString(std::fabs(v), 'f', 3);
    // A locale that omits group separators gets them back, so 1234.5 shows as "1,234.500" in
    // English or "1.234,500" in Portuguese.
    if (locale.numberOptions() & QLocale::OmitGroupSeparator) {
        QLocale grouped = locale;
        grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
        text = grouped.toString(std::fabs(v), 'f', 3);
    }
    // The magnitude is formatted on its own, and "-" is added only when the value still rounds to
    // a nonzero number at three decimals. So -0.0004 shows as "0.000", not "-0.000".
    return (v < 0 && std::round(std::fabs(v) * 1000) > 0 ? QStringLiteral("-") : QString()) + text;
}

}  // namespace

// Built once on first use. A column's position is also the index of its cell in Row::cells. The
// last column must stay "mensagem", because loadPage() takes each row's colour from cells.back().
const std::vector<EventGridModel::Column>& EventGridModel::columns() {
    static const std::vector<Column> cols = {
        {"Registro", "data_criacao", 145, Display::DateTime, false},
        {"Serial", "id_pre_etiqueta", 64, Display::Text, false},
        {"Produto", "codigo_produto", 66, Display::Text, false},
        {"Descrição", "descproduto", 250, Display::Text, false},
        {"Peso Bruto", "peso", 79, Display::Weight, true},
        {"Tara", "tara", 56, Display::Weight, true},
        {"Peso Liquido", "peso_liquido", 79, Display::Weight, true},
        {"Qtd", "qtd_pecas", 49, Display::Integer, true},
        {"OP", "op", 80, Display::Integer, true},
        {"Número", "numero_caixa", 98, Display::Text, false},
        {"2ª Via", "segundas_vias", 49, Display::Integer, true},
        {"Mensagem", "mensagem", 400, Display::Text, false},
    };
    return cols;
}

EventGridModel::EventGridModel(db::Database& database,
                               std::function<QColor(GridColours::RowColour)> swatchColour,
                               QObject* parent)
    : QAbstractTableModel(parent), database_(database), swatchColour_(std::move(swatchColour)) {}

EventGridModel::~EventGridModel() = default;

void EventGridModel::clear() {
    beginResetModel();
    rows_.clear();
    open_ = false;
    more_ = false;
    endResetModel();
}

void EventGridModel::refresh(const QDateTime& dayFrom, qint64 idLinhaProducao) {
    // The rows shown stay until the new page is read: a database out of reach
    // leaves the operator the last page of the same day and line.
    const bool sameSelection = open_ && dayFrom == dayFrom_ && idLinhaProducao == line_;
    std::vector<Row> page;
    try {
        // loadPage() reads the selection from these members, so they are set before any statement
        // runs.
        dayFrom_ = dayFrom;
        line_ = idLinhaProducao;
        more_ = false;
        {
            db::Query bounds(database_);
            bounds.setSql(StationStatements::mainTableDayIds());
            bounds.ParamByName(QStringLiteral("data_criacao")).setDateTime(dayFrom_);
            bounds.Open();
            // A day with no events returns a null minimum. Then firstId_ is 0 and lastId_ is -1,
            // so the test below fails, no page is read and the grid opens empty.
            const bool none = bounds.Fields(0).IsNull();
            firstId_ = none ? 0 : bounds.Fields(0).AsInteger();
            lastId_ = none ? -1 : bounds.Fields(1).AsInteger();
        }
        // fetchMore() passes the id of a row already held, so the bound is exclusive. The first
        // page therefore starts at lastId_ + 1 so that it includes lastId_. For example, for ids
        // 1000 to 1450 it passes 1451.
        if (lastId_ >= firstId_) page = loadPage(lastId_ + 1);
    } catch (...) {
        // The error is rethrown to the caller. Rows are kept only when they belong to the same day
        // and line as the failed refresh.
        if (!sameSelection) clear();
        throw;
    }
    beginResetModel();
    // A full page means more rows may follow, and a short page stops fetching. For example, 200
    // rows leave more_ true and 137 set it false. A day that ends exactly on a page boundary costs
    // one extra empty fetch, which fetchMore() ignores.
    more_ = static_cast<int>(page.size()) == kPageSize;
    rows_ = std::move(page);
    open_ = true;
    endResetModel();
}

std::vector<EventGridModel::Row> EventGridModel::loadPage(qint64 belowId) {
    // Created and prepared on first use, then reused by every later page and refresh.
    if (!query_) {
        query_ = std::make_unique<db::Query>(database_);
        query_->setSql(StationStatements::mainTablePage());
    }
    db::Query& q = *query_;
    // Closed before its parameters are rebound, in case an earlier page left it open.
    q.Close();
    q.ParamByName(QStringLiteral("data_criacao")).setDateTime(dayFrom_);
    q.ParamByName(QStringLiteral("id_linha_producao")).setInteger(line_);
    q.ParamByName(QStringLiteral("ultimo_id")).setInteger(belowId);
    q.ParamByName(QStringLiteral("primeiro_id")).setInteger(firstId_);
    q.ParamByName(QStringLiteral("tamanho_pagina")).setInteger(kPageSize);
    q.Open();
    const auto& cols = columns();
    // Maps each column to the result set's field, or to -1 when the statement does not return that
    // field, in which case the cell stays null.
    std::vector<int> source(cols.size());
    for (size_t c = 0; c < cols.size(); ++c)
        source[c] = q.FieldIndex(QString::fromLatin1(cols[c].field));
    const int idField = q.FieldIndex(QStringLiteral("id_producao_automatica"));
    // id_lote_entrada is optional. Without it, each row's entry stays null.
    const int entryField = q.FieldIndex(QStringLiteral("id_lote_entrada"));
    std::vector<Row> page;
    // RecordCount() serves only as a size hint for reserve().
    page.reserve(static_cast<size_t>(q.RecordCount()));
    for (q.First(); !q.Eof(); q.Next()) {
        Row row;
        row.id = q.Fields(idField).AsInteger();
        if (entryField >= 0) row.entry = toVariant(q.Fields(entryField));
        row.cells.resize(cols.size());
        for (size_t c = 0; c < cols.size(); ++c)
            if (source[c] >= 0) row.cells[c] = toVariant(q.Fields(source[c]));
        // The colour comes from the message, which is the last column. A null message counts as
        // Normal.
        const QVariant& message = row.cells.back();
        row.colour = message.isNull() ? GridColours::RowColour::Normal
                                      : GridColours::rowColourOf(message.toString());
        page.push_back(std::move(row));
    }
    q.Close();
    return page;
}

// Changing the state repaints only the background and foreground roles of every row. Setting the
// same value again does nothing.
void EventGridModel::setStale(bool stale) {
    if (stale == stale_) return;
    stale_ = stale;
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
}

int EventGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int EventGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns().size());
}

// Integer columns print whole numbers without decimals or grouping, so 12.0 becomes "12", and a
// fractional number goes through the locale. In text columns a whole double also loses its ".0",
// so a numeric serial 4521 shows as "4521".
QString EventGridModel::displayText(const QVariant& value, Display display) {
    if (value.isNull()) return {};
    switch (display) {
        case Display::DateTime:
            return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        case Display::Weight:
            return weightText(value.toDouble());
        case Display::Integer: {
            const double v = value.toDouble();
            return v == std::floor(v) ? QString::number(static_cast<qint64>(v))
                                      : QLocale().toString(v);
        }
        case Display::Text:
            break;
    }
    if (value.typeId() == QMetaType::Double) {
        const double v = value.toDouble();
        if (v == std::floor(v)) return QString::number(static_cast<qint64>(v));
    }
    return value.toString();
}

QVariant EventGridModel::data(const QModelIndex& index, int role) const {
    // Guards against a view asking for a row after a reset shrank rows_.
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    const Column& col = columns()[static_cast<size_t>(index.column())];
    switch (role) {
        case Qt::DisplayRole:
            return displayText(row.cells[static_cast<size_t>(index.column())], col.display);
        // Without a swatch callback, a coloured row that is not stale returns no background, and
        // the delegate then draws it white. Otherwise Normal rows are white and coloured rows take
        // the swatch's current colour. Greying moves each channel halfway to 200, so white becomes
        // 227 and (255,117,117) becomes (227,158,158).
        case Qt::BackgroundRole: {
            // Only the background changes; the text keeps its colour.
            if (row.colour != GridColours::RowColour::Normal && !swatchColour_ && !stale_)
                return {};
            QColor c = row.colour == GridColours::RowColour::Normal || !swatchColour_
                           ? QColor(Qt::white)
                           : swatchColour_(row.colour);
            // A stale page is greyed: its colours halfway to grey.
            if (stale_)
                c = QColor((c.red() + 200) / 2, (c.green() + 200) / 2, (c.blue() + 200) / 2);
            return c;
        }
        case Qt::ForegroundRole:
            // Stale rows get grey text. Otherwise the view uses its default text colour.
            return stale_ ? QVariant(QColor(96, 96, 96)) : QVariant();
        case Qt::TextAlignmentRole:
            // Numeric columns, weights and integers, are right-aligned in their cells. The header
            // follows headerRight instead.
            return col.display == Display::Weight || col.display == Display::Integer
                       ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                       : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant EventGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const Column& col = columns()[static_cast<size_t>(section)];
    // Captions are decoded as UTF-8 because some of them hold accented letters, such as
    // "Descrição".
    if (role == Qt::DisplayRole) return QString::fromUtf8(col.caption);
    if (role == Qt::TextAlignmentRole)
        return col.headerRight ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                               : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags EventGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Fetching is possible only after a refresh opened the selection and the last page read was full.
bool EventGridModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && open_ && more_;
}

void EventGridModel::fetchMore(const QModelIndex& parent) {
    // The next page is keyed on the last row's id, so there must be at least one row.
    if (!canFetchMore(parent) || rows_.empty()) return;
    std::vector<Row> page;
    try {
        page = loadPage(rows_.back().id);
    } catch (...) {
        // The view asks from its painting: the failure goes to the error
        // window and the grid keeps what it has.
        more_ = false;
        module::handleApplicationException(std::current_exception());
        return;
    }
    // The same full-page rule as in refresh(). An empty page only ends fetching and inserts
    // nothing.
    more_ = static_cast<int>(page.size()) == kPageSize;
    if (page.empty()) return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    for (Row& r : page) rows_.push_back(std::move(r));
    endInsertRows();
}

// The id and the entry are kept outside the cells, so they are answered first. Other names go
// through the column table. An unknown field or a row out of range gives null.
QVariant EventGridModel::value(int row, const char* field) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
    const Row& r = rows_[static_cast<size_t>(row)];
    if (qstricmp(field, "id_producao_automatica") == 0) return r.id;
    if (qstricmp(field, "id_lote_entrada") == 0) return r.entry;
    const int c = fieldIndex(field);
    return c < 0 ? QVariant() : r.cells[static_cast<size_t>(c)];
}
