// The station window's event grid model (MainTable): the event rows of one
// production day (24 hours from its first moment) and one line ("TODAS" = every line), newest
// first, for a read-only QTableView. Rows are loaded in pages: refresh() loads the first page and
// the view asks for the next one (canFetchMore/fetchMore) as the operator
// scrolls, so a day of tens of thousands of events opens at once.
//
// Also the grid's column table (captions, fields, widths, display formats,
// alignment) and the row colouring from the event code in "Mensagem", whose
// colours the model asks of the window's legend swatches.
//
// Window's thread only: the model runs its statements on the data module's
// database from the window's thread. It borrows the database.
#pragma once

#include "window/GridColours.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDateTime>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace db {
class Database;
class Query;
}  // namespace db

class EventGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Display { Text, DateTime, Weight, Integer };
    struct Column {
        const char* caption;
        const char* field;
        int width;
        Display display;
        bool headerRight;
    };
    // The grid's columns, left to right; only the last ("Mensagem") stretches.
    static const std::vector<Column>& columns();

    // Rows per page: enough to fill a maximised window several times over.
    static constexpr int kPageSize = 200;

    // swatchColour gives the current colour of the legend swatch for a colour
    // class (GeneralError -> pnERROR_9999, BoxAlreadyUsed -> pnERROR_0005).
    EventGridModel(db::Database& database,
                   std::function<QColor(GridColours::RowColour)> swatchColour,
                   QObject* parent = nullptr);
    ~EventGridModel() override;

    // Closes and reopens the selection for the 24 hours from `dayFrom` (the
    // production day's first moment) and the line (0 = every line): the first
    // page is loaded. Throws db::DatabaseError; the grid then keeps the rows
    // it had when they are of the same day and line, else is empty.
    void refresh(const QDateTime& dayFrom, qint64 idLinhaProducao);
    // Shows the rows greyed (their page is older than the database's).
    void setStale(bool stale);
    bool stale() const { return stale_; }
    // Forgets the rows (the grid is empty until the first refresh).
    void clear();
    bool isOpen() const { return open_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // The raw value of a field of a loaded row (id_producao_automatica,
    // id_lote_entrada, mensagem, ...).
    QVariant value(int row, const char* field) const;
    // Display text of a value in a column's format (used by data()).
    static QString displayText(const QVariant& value, Display display);

private:
    struct Row {
        qint64 id = 0;
        QVariant entry;               // id_lote_entrada of the box; null for a row without one
        std::vector<QVariant> cells;  // in columns() order
        GridColours::RowColour colour = GridColours::RowColour::Normal;
    };
    std::vector<Row> loadPage(qint64 belowId);

    db::Database& database_;
    std::function<QColor(GridColours::RowColour)> swatchColour_;
    std::unique_ptr<db::Query> query_;
    std::vector<Row> rows_;
    QDateTime dayFrom_;
    qint64 line_ = 0;
    // The day's first and last event id at the refresh: pages walk the id
    // index between them (a day viewed later does not pass the newer days).
    qint64 firstId_ = 0, lastId_ = 0;
    bool open_ = false;
    bool more_ = false;
    bool stale_ = false;
};
