/*
 * Fetches rows for the lookup dialog and shows them in a table view. runSearch adds a LIMIT one
 * above the row limit, so it can tell when rows were cut off, and copies each row's values.
 * SearchResultModel keeps the check state of multiple selection in the SEL cells themselves, as 1
 * or 0. It draws rows whose active-column text is not "1" in red. columnCaption turns upper-case
 * names joined by underscores into readable headers.
 */
#include "dialogs/SearchResult.h"

#include "database/Database.h"
#include "database/Query.h"

#include <QHash>

#include <algorithm>

namespace search {

// With rowLimit 500 the query asks for LIMIT 501; if a 501st row arrives, the loop stops at 500
// and sets truncated. A limit of 0 or less gives LIMIT 0, which returns the column names and no
// rows; discoverColumns relies on this.
SearchResult runSearch(db::Database& database, const QString& sql, const Bindings& bindings,
                       int rowLimit) {
    db::Query q(database);
    // The limit is the dialog's own number, never outside text.
    q.setSql(sql + QStringLiteral("\nLIMIT %1").arg(rowLimit > 0 ? rowLimit + 1 : 0));
    // Parameters are set by name before Open; an empty list runs the statement unbound.
    for (const auto& [name, value] : bindings) q.ParamByName(name).setValue(value);
    q.Open();

    SearchResult result;
    result.columns = q.FieldNames();
    const int columns = q.FieldCount();
    result.rows.reserve(static_cast<size_t>(std::min(q.RecordCount(), rowLimit)));
    for (q.First(); !q.Eof(); q.Next()) {
        // Checked before a row is added, so exactly rowLimit rows are kept when more exist.
        if (static_cast<int>(result.rows.size()) == rowLimit) {
            result.truncated = true;
            break;
        }
        std::vector<db::Value> row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) row.push_back(q.Fields(c).value());
        result.rows.push_back(std::move(row));
    }
    return result;
}

// Null becomes an invalid QVariant and integers become qlonglong; text is the case that leaves the
// switch.
QVariant toVariant(const db::Value& value) {
    switch (value.type()) {
        case db::ValueType::Null:
            return {};
        case db::ValueType::Integer:
            return QVariant::fromValue<qlonglong>(*value.asIntegerPtr());
        case db::ValueType::Float:
            return *value.asFloatPtr();
        case db::ValueType::DateTime:
            return *value.asDateTimePtr();
        case db::ValueType::Bytes:
            return *value.asBytesPtr();
        case db::ValueType::Text:
            break;
    }
    return *value.asTextPtr();
}

// Case-insensitive, first match wins, so of two columns with the same name the earlier one is
// found; -1 means no match.
int columnIndex(const QStringList& columns, const QString& name) {
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A full model reset, so views drop their current index. A selectionColumn of -1 means no
// check-box column.
void SearchResultModel::setResult(SearchResult result, int selectionColumn, int activeColumn,
                                  bool colourInactive) {
    beginResetModel();
    result_ = std::move(result);
    selection_ = selectionColumn;
    active_ = activeColumn;
    colourInactive_ = colourInactive;
    endResetModel();
}

// at() throws std::out_of_range for a row or column outside the result.
const db::Value& SearchResultModel::value(int row, int column) const {
    return result_.rows.at(static_cast<size_t>(row)).at(static_cast<size_t>(column));
}

bool SearchResultModel::isSelected(int row) const {
    if (selection_ < 0) return false;
    const db::Value& v = value(row, selection_);
    // Only text equal to "1" counts as checked; null, "0" and any other value are unchecked.
    return !v.isNull() && v.toText() == u"1";
}

// Writes integer 1 or 0 into the SEL cell and does nothing when there is no selection column.
void SearchResultModel::setSelected(int row, bool selected) {
    if (selection_ < 0) return;
    result_.rows.at(static_cast<size_t>(row))[static_cast<size_t>(selection_)] =
        db::Value::integer(selected ? 1 : 0);
    const QModelIndex cell = index(row, selection_);
    emit dataChanged(cell, cell, {Qt::CheckStateRole, Qt::DisplayRole});
}

void SearchResultModel::setAllSelected(Bulk how) {
    if (selection_ < 0 || result_.rows.empty()) return;
    for (int row = 0; row < rowCount(); ++row) {
        // Invert reads each row's state before overwriting it. One dataChanged covers the whole
        // column afterwards.
        const bool selected = how == Bulk::SelectAll     ? true
                              : how == Bulk::UnselectAll ? false
                                                         : !isSelected(row);
        result_.rows[static_cast<size_t>(row)][static_cast<size_t>(selection_)] =
            db::Value::integer(selected ? 1 : 0);
    }
    emit dataChanged(index(0, selection_), index(rowCount() - 1, selection_),
                     {Qt::CheckStateRole, Qt::DisplayRole});
}

int SearchResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(result_.rows.size());
}

int SearchResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(result_.columns.size());
}

QVariant SearchResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const int row = index.row();
    // The check-box column shows only its check state, never the text of its cell.
    if (index.column() == selection_) {
        if (role == Qt::CheckStateRole) return isSelected(row) ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return text(row, index.column());
        case Qt::ForegroundRole:
            // Red marks rows whose active cell text is not "1" (for example 0 or null), but only
            // when colouring is on.
            if (colourInactive_ && active_ >= 0 && text(row, active_) != u"1")
                return QColor(Qt::red);
            return QColor(Qt::black);
        default:
            return {};
    }
}

bool SearchResultModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only a check-state change on the selection column is accepted, which lets clicks tick boxes
    // while editing stays off.
    if (!index.isValid() || index.column() != selection_ || role != Qt::CheckStateRole)
        return false;
    setSelected(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags SearchResultModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == selection_) f |= Qt::ItemIsUserCheckable;
    return f;
}

// Names that already contain a lower-case letter or a space are returned as they are. For example,
// DATA_EMISSAO gives "data emissão", which becomes "Data emissão", and ID_OP gives "Id OP".
QString columnCaption(const QString& name) {
    const bool caption =
        std::any_of(name.begin(), name.end(), [](QChar c) { return c.isLower() || c == u' '; });
    if (caption || name.isEmpty()) return name;
    // Words of the plant's column names that carry accents in Portuguese.
    static const QHash<QString, QString> accented = {
        {QStringLiteral("CODIGO"), QStringLiteral("código")},
        {QStringLiteral("DESCRICAO"), QStringLiteral("descrição")},
        {QStringLiteral("RAZAO"), QStringLiteral("razão")},
        {QStringLiteral("PRODUCAO"), QStringLiteral("produção")},
        {QStringLiteral("NUMERO"), QStringLiteral("número")},
        {QStringLiteral("PECAS"), QStringLiteral("peças")},
        {QStringLiteral("PECA"), QStringLiteral("peça")},
        {QStringLiteral("SITUACAO"), QStringLiteral("situação")},
        {QStringLiteral("ESTACAO"), QStringLiteral("estação")},
        {QStringLiteral("LIQUIDO"), QStringLiteral("líquido")},
        {QStringLiteral("EMISSAO"), QStringLiteral("emissão")},
        {QStringLiteral("PROGRAMACAO"), QStringLiteral("programação")},
        {QStringLiteral("OPERACAO"), QStringLiteral("operação")},
        {QStringLiteral("VALIDACAO"), QStringLiteral("validação")},
        {QStringLiteral("CRIACAO"), QStringLiteral("criação")},
        {QStringLiteral("ALTERACAO"), QStringLiteral("alteração")},
        {QStringLiteral("OBSERVACAO"), QStringLiteral("observação")},
        {QStringLiteral("MEDIA"), QStringLiteral("média")},
        {QStringLiteral("MAXIMO"), QStringLiteral("máximo")},
        {QStringLiteral("MINIMO"), QStringLiteral("mínimo")},
        {QStringLiteral("MAXIMA"), QStringLiteral("máxima")},
        {QStringLiteral("MINIMA"), QStringLiteral("mínima")},
        {QStringLiteral("ORCAMENTO"), QStringLiteral("orçamento")},
        {QStringLiteral("PRECO"), QStringLiteral("preço")},
        {QStringLiteral("ENDERECO"), QStringLiteral("endereço")},
        {QStringLiteral("USUARIO"), QStringLiteral("usuário")},
        {QStringLiteral("VEICULO"), QStringLiteral("veículo")},
        {QStringLiteral("ID"), QStringLiteral("id")},
        {QStringLiteral("SIF"), QStringLiteral("SIF")},
        {QStringLiteral("OP"), QStringLiteral("OP")},
    };
    QStringList words;
    for (const QString& word : name.split(u'_', Qt::SkipEmptyParts))
        words << accented.value(word.toUpper(), word.toLower());
    QString text = words.join(u' ');
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

QVariant SearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The check-box column gets an empty caption, and vertical headers get none.
    if (section < 0 || section >= columnCount() || section == selection_) return QString();
    return columnCaption(result_.columns[section]);
}

}  // namespace search
