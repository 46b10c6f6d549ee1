// TF_PesquisaGlobal2 and TF_PesquisaGlobal5: single-value lookups. Open takes
// the caller's SELECT (wrapped as "SELECT * FROM (" ... ") T" with the marker
// lines), the 1-based column of the returned value, the 1-based entries of
// the field and operator lists to preselect, and the style (pgSingle hides
// the filter). A title click orders the rows by that column (ascending).
//
// TF_PesquisaGlobal2 stays open after a search ("&Pesquisar"); its operator
// list starts with "Contendo". TF_PesquisaGlobal5 accepts a search that finds
// one row, hides a column named ROWID (and leaves it out of the field list),
// can order by a column from the start, and lists the operators as the
// multi-selection lookup does.
//
// One instance of each lives for the module's life. User-interface thread only.
#pragma once

#include <QString>
#include <QVariant>

#include "dialogs/SearchDialog.h"

class TF_PesquisaGlobal2 : public search::SearchDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(DatabaseRef database, QWidget* parent = nullptr);

    // The value of column resultField of the chosen row; Null on cancel and
    // after an error (which goes to the application exception handler).
    QVariant Open(const QString& sql, int resultField, int defaultField, int defaultOperator,
                  pgStyle style);

    static search::SearchVariant variant();

protected:
    TF_PesquisaGlobal2(DatabaseRef database, search::SearchVariant variant, QWidget* parent);
    QVariant openSearch(const QString& sql, int resultField, int defaultField, int defaultOperator,
                        pgStyle style, const QString& orderField);
};

class TF_PesquisaGlobal5 : public TF_PesquisaGlobal2 {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(DatabaseRef database, QWidget* parent = nullptr);

    // As TF_PesquisaGlobal2; a non-empty orderField (a column of the result,
    // any case) orders the rows from the start.
    QVariant Open(const QString& sql, int resultField, int defaultField, int defaultOperator,
                  pgStyle style, const QString& orderField = {});

    static search::SearchVariant variant();
};
