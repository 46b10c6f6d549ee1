// The rows a search dialog shows: a statement run through the data layer with
// its bindings and a row limit, and the grid model over those rows.
//
// A lookup's statement may return a whole table. The dialogs fetch at most a
// row limit's worth (plus one row, to know that more exist) so that opening a
// lookup over a large table stays quick; the operator narrows the rows with
// the filter. The grid model keeps the fetched rows; ticking a row changes
// only them, never the database.
//
// User-interface thread only (the model belongs to its view).
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

#include "database/Value.h"

namespace db {
class Database;
}

namespace search {

// Rows fetched per search unless a dialog is told otherwise.
inline constexpr int kDefaultRowLimit = 5000;

struct SearchResult {
    QStringList columns;
    std::vector<std::vector<db::Value>> rows;
    bool truncated = false;  // the statement had more rows than the limit
};

using Bindings = std::vector<std::pair<QString, db::Value>>;

// Runs `sql` (a SELECT) with its parameters bound by name and returns at most
// `rowLimit` rows; rowLimit 0 fetches none and only reads the column names.
// Throws DatabaseError as the data layer does.
SearchResult runSearch(db::Database& database, const QString& sql, const Bindings& bindings,
                       int rowLimit);

// A fetched value as the callers of the dialogs receive it: Null, a number,
// a text or a date-time.
QVariant toVariant(const db::Value& value);

// The title a column shows: a statement's alias written as a caption
// ("Razão social", anything with a lower-case letter or a space) as it is;
// a bare column name ("CODIGO_EMPRESA") in readable Portuguese ("Código
// empresa"), the plant's usual words with their accents.
QString columnCaption(const QString& name);

// Index of the column called `name`, compared case-insensitively; -1 when none.
int columnIndex(const QStringList& columns, const QString& name);

// Colours of the grid: the selected row white on this blue (6956042 as the
// platform's BGR number), inactive rows red.
inline const QColor kSelectedRowColour{0x0A, 0x24, 0x6A};

class SearchResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SearchResultModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // Replaces the rows. selectionColumn: the column shown as a check box
    // with an empty title (values 1 and 0), -1 for none. activeColumn: the
    // column whose value "1" marks an active row, -1 for none; rows not
    // active are drawn in red when colourInactive is set.
    void setResult(SearchResult result, int selectionColumn, int activeColumn, bool colourInactive);
    const SearchResult& result() const { return result_; }
    int selectionColumn() const { return selection_; }

    const db::Value& value(int row, int column) const;
    QString text(int row, int column) const { return value(row, column).toText(); }

    bool isSelected(int row) const;
    void setSelected(int row, bool selected);
    enum class Bulk { SelectAll, UnselectAll, Invert };
    void setAllSelected(Bulk how);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    SearchResult result_;
    int selection_ = -1;
    int active_ = -1;
    bool colourInactive_ = false;
};

}  // namespace search
