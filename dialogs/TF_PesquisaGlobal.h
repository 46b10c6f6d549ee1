// TF_PesquisaGlobal: the single-selection lookup over a caller's own
// statement. The caller sets SQL (a SELECT that may use the parameter
// :WordSearch), any other parameters in Params, ResultField (1-based) and
// WordSearch (show the search panel), then calls Open.
//
// The search text is upper-cased, trimmed, wrapped in % as the mode says
// ("Conteúdo": both sides, "Iniciado por": at the end, "Finalizado por": at
// the start) and bound to :WordSearch; the dialog stays open after a search.
// A title click orders the rows by that column, ascending on the first click
// and then alternating, keeping the statement's conditions and parameters.
// All columns of the chosen row are kept; GetResults reads them afterwards.
//
// One instance lives for the module's life. User-interface thread only; the
// dialog borrows the database component.
#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

#include "dialogs/SearchResult.h"

class QComboBox;
class QLineEdit;
class QTableView;
class QWidget;

class TF_PesquisaGlobal : public QDialog {
    Q_OBJECT
public:
    using DatabaseRef = std::function<db::Database&()>;
    explicit TF_PesquisaGlobal(DatabaseRef database, QWidget* parent = nullptr);

    // Set by the caller before Open.
    QString SQL;
    search::Bindings Params;  // parameters other than :WordSearch
    int ResultField = 1;
    bool WordSearch = true;

    // The value of column ResultField of the chosen row; Null on cancel and
    // after an error (which goes to the application exception handler).
    QVariant Open();
    // Column `index` (1-based) of the row chosen by the last Open; Null when
    // there is none.
    QVariant GetResults(int index) const;

    void setRowLimit(int rows) { rowLimit_ = rows; }

    // Handlers (the window's events call them; tests too).
    void Localizar();
    void TitleClick(int column);
    void Aceita();

    // How a failing sort is told ("Erro no filtro!" in a message box unless set).
    std::function<void(const QString&)> avisa;

    QComboBox* modo() const { return modo_; }
    QLineEdit* Word_Search() const { return wordSearch_; }
    QWidget* pnlPesquisa() const { return pnlPesquisa_; }
    QTableView* grid() const { return grid_; }
    const search::SearchResultModel& model() const { return *model_; }
    // The statement as last run (without the row limit line).
    const QString& statementText() const { return statement_; }

signals:
    void opened();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The caller's statement as a subquery, ordered when `order` is set.
    QString statementFor(const QString& order) const;
    void run(const QString& statement, const QString& wordSearch);
    QString pattern() const;

    const DatabaseRef database_;
    int rowLimit_ = search::kDefaultRowLimit;
    QString statement_;  // the statement last run
    QString orderText_;  // column and direction of the title-click order; empty: none
    QString boundWord_;  // the value bound to :WordSearch
    int orderColumn_ = -1;
    bool orderAscending_ = false;
    std::vector<db::Value> chosen_;

    QWidget* pnlPesquisa_;
    QComboBox* modo_;
    QLineEdit* wordSearch_;
    QTableView* grid_;
    search::SearchResultModel* model_;
};
