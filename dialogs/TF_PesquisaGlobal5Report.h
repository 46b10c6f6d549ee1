// TF_PesquisaGlobal5Report: the multi-selection lookup. The caller fills
// parametrosPesquisa and calls Open; the dialog lists the rows of the
// caller's SELECT (wrapped as "SELECT T.*  FROM (" ... ") T " with the marker
// lines), filters them by field, operator and case option, and by the
// "Ativos"/"Inativos" boxes when the rows have an active flag, and returns the
// chosen values as texts.
//
// One instance lives for the module's life (created at load, released by
// LibExit) and is reused for every lookup. User-interface thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

#include "dialogs/SearchDialog.h"

// The search parameters, set by the caller before Open.
struct TParametrosPesquisa {
    QString Sql;
    QVariant ResultField = 1;      // zero-based column of the returned value
    QVariant DefaultField = 2;     // zero-based entry of the field list
    QVariant DefaultOperator = 3;  // zero-based entry of the operator list (3 is "=")
    QString nomeCampoAtivo;        // column marking active (1) / inactive (0) rows; empty: none
    pgStyle Style = pgWordSearch;  // not read: this dialog always shows its filter
    bool utilizaMultiplasSelecao = false;
};

class TF_PesquisaGlobal5Report : public search::SearchDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(DatabaseRef database, QWidget* parent = nullptr);

    TParametrosPesquisa parametrosPesquisa;

    // Shows the dialog modally. OK returns the texts of column ResultField:
    // in multi-selection mode those of the ticked rows in result order (the
    // only row when the result has one), otherwise that of the current row.
    // Cancel returns nothing. An error (bad statement, a parameter naming no
    // column) goes to the application exception handler and returns nothing.
    // The parameters are reset in every case.
    std::optional<QStringList> Open();

    void ResetParametros() { parametrosPesquisa = TParametrosPesquisa{}; }

    static search::SearchVariant variant();
};
