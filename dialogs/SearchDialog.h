// SearchDialog: the window shared by the module's filter-based lookups
// (TF_PesquisaGlobal2, TF_PesquisaGlobal5, TF_PesquisaGlobal5Report). It wraps
// the caller's SELECT between marker lines (see SearchStatement.h), lists the
// rows in a grid, narrows them with a field/operator/value filter, and hands
// the chosen rows to the member that opened it.
//
// Window: tool bar "&OK", "&Cancela", the search button and a hidden
// "&Tabela"; the filter panel (field list ComboBox1, operator list ComboBox2,
// search text Word_Search, case options "&Maiúsculas", "Mi&núsculas",
// "&Idêntico"); the boxes "Ativos" and "Inativos" (pnlAtivo); the grid
// cxGrid1; the buttons "Selecionar Todos", "Desmarcar Todos" and "Inverter
// Seleção" (pnlMultiplasSelecao). Keys: F3 searches, Enter in the search text
// searches, Enter elsewhere is OK, Esc cancels.
//
// Each handler is a public method (Localizar, Aceita, ...) that the window's
// events call and tests call directly. A statement error in a handler goes to
// the application exception handler and leaves the dialog open.
//
// User-interface thread only. The dialog borrows the database component
// (reached through the function given, so it may be created before the
// component exists); Qt parents own the widgets.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "dialogs/SearchResult.h"
#include "dialogs/SearchStatement.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableView;
class QWidget;

// Kind of dialog a caller asks for: the filter panel shown (pgWordSearch) or not.
enum pgStyle { pgSingle, pgWordSearch };

namespace search {

// How a member of the family differs.
struct SearchVariant {
    QString head;  // first line of the wrapped statement
    QString tail;  // the line after the caller's statement
    QList<SearchOperator> operators;
    QString searchCaption;           // "&Localizar" or "&Pesquisar"
    bool searchNeedsText = false;    // the search button is off while the text is empty
    bool acceptSingleMatch = false;  // a search finding one row accepts it
    bool titleClickOrders = false;   // a title click orders by that column
    bool hideRowId = false;          // a column ROWID is hidden and not a filter field
    bool searchOnShow = false;       // on show: "Ativos" on, "Inativos" off, search
};

// One opening of the dialog, as its member sets it up. Indexes are zero-based.
struct SearchSetup {
    QString sql;
    int resultField = 0;      // result column of the returned value
    int defaultField = 0;     // entry of the field list
    int defaultOperator = 0;  // entry of the operator list
    bool showFilter = true;
    bool multiSelection = false;  // first result column SEL is the check-box column
    // Column marking active rows: named by the caller (must exist), or taken
    // as ATIVO when the statement mentions it and the result has that column.
    QString activeColumn;
    bool detectActiveColumn = false;
    QString orderField;  // optional: ORDER BY this column from the start
};

class SearchDialog : public QDialog {
    Q_OBJECT
public:
    using DatabaseRef = std::function<db::Database&()>;
    SearchDialog(DatabaseRef database, SearchVariant variant, QWidget* parent = nullptr);

    // Rows a search fetches at most (kDefaultRowLimit unless set).
    void setRowLimit(int rows) { rowLimit_ = rows; }
    int rowLimit() const { return rowLimit_; }

    // How the dialog tells the operator something (an information box unless set).
    std::function<void(const QString&)> informa;

    // Handlers.
    void Localizar();
    void Aceita();
    void Cancela() { reject(); }
    void GridDoubleClick(int row);
    void TitleClick(int column);
    void SelecionarTodos() { bulk(SearchResultModel::Bulk::SelectAll); }
    void DesmarcarTodos() { bulk(SearchResultModel::Bulk::UnselectAll); }
    void InverterSelecao() { bulk(SearchResultModel::Bulk::Invert); }

    // The window's parts, by the names the operator's manual uses.
    QComboBox* ComboBox1() const { return comboBox1_; }
    QComboBox* ComboBox2() const { return comboBox2_; }
    QLineEdit* Word_Search() const { return wordSearch_; }
    QRadioButton* Maiusculas() const { return maiusculas_; }
    QRadioButton* Minusculas() const { return minusculas_; }
    QRadioButton* Identico() const { return identico_; }
    QCheckBox* Ativos() const { return ativos_; }
    QCheckBox* Inativos() const { return inativos_; }
    QWidget* pnlFiltro() const { return pnlFiltro_; }
    QWidget* pnlAtivo() const { return pnlAtivo_; }
    QWidget* pnlMultiplasSelecao() const { return pnlMultiplasSelecao_; }
    QTableView* cxGrid1() const { return grid_; }
    QAction* actionOk() const { return ok_; }
    QAction* actionLocalizar() const { return localizar_; }
    QLabel* rowLimitNote() const { return limitNote_; }
    const SearchResultModel& model() const { return *model_; }
    // The statement as last run (without the row limit line).
    QString statementText() const { return statement_ ? statement_->text() : QString(); }
    int currentRow() const;

signals:
    // Emitted once the dialog is shown and its show-time search has run.
    void opened();

protected:
    // Builds and opens the statement, fills the lists, empties the search
    // text and shows the dialog modally. Returns the accepted rows (copies, in result order), or
    // nothing when the operator cancels. Errors before the dialog is shown are thrown.
    std::optional<std::vector<std::vector<db::Value>>> execSearch(const SearchSetup& setup);

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SearchStatement baseStatement() const;
    void discoverColumns();
    void fillFieldList();
    void fitColumns();
    void runStatement(const std::optional<QString>& value);
    void showRows(SearchResult result);
    void bulk(SearchResultModel::Bulk how);
    void onShown();
    CaseMode caseMode() const;

    const DatabaseRef database_;
    const SearchVariant variant_;
    int rowLimit_ = kDefaultRowLimit;

    // One opening.
    SearchSetup setup_;
    QStringList columns_;
    int activeColumn_ = -1;
    int rowIdColumn_ = -1;
    QString orderLine_;
    std::optional<SearchStatement> statement_;
    std::optional<QString> boundValue_;
    std::vector<std::vector<db::Value>> accepted_;

    QAction* ok_;
    QAction* cancela_;
    QAction* localizar_;
    QAction* tabela_;
    QWidget* pnlFiltro_;
    QComboBox* comboBox1_;
    QComboBox* comboBox2_;
    QLineEdit* wordSearch_;
    QRadioButton* maiusculas_;
    QRadioButton* minusculas_;
    QRadioButton* identico_;
    QWidget* pnlAtivo_;
    QCheckBox* ativos_;
    QCheckBox* inativos_;
    QTableView* grid_;
    QLabel* limitNote_;
    QWidget* pnlMultiplasSelecao_;
    SearchResultModel* model_;
};

}  // namespace search
