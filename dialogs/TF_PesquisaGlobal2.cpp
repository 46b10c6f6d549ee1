#include "dialogs/TF_PesquisaGlobal2.h"

#include "dialogs/TF_PesquisaGlobal5Report.h"
#include "support/ExceptionHandler.h"

search::SearchVariant TF_PesquisaGlobal2::variant() {
    using search::SearchOperator;
    search::SearchVariant v;
    v.head = QStringLiteral("SELECT * FROM (");
    // PostgreSQL wants a name for a subquery in FROM; Oracle and SQLite take one.
    v.tail = QStringLiteral(") T");
    v.operators = {SearchOperator::Contendo, SearchOperator::Iniciado,   SearchOperator::Finalizado,
                   SearchOperator::Igual,    SearchOperator::Menor,      SearchOperator::MenorIgual,
                   SearchOperator::Maior,    SearchOperator::MaiorIgual, SearchOperator::Diferente};
    v.searchCaption = QStringLiteral("&Pesquisar");
    v.titleClickOrders = true;
    return v;
}

TF_PesquisaGlobal2::TF_PesquisaGlobal2(DatabaseRef database, QWidget* parent)
    : TF_PesquisaGlobal2(std::move(database), variant(), parent) {}

TF_PesquisaGlobal2::TF_PesquisaGlobal2(DatabaseRef database, search::SearchVariant variant,
                                       QWidget* parent)
    : SearchDialog(std::move(database), std::move(variant), parent) {}

QVariant TF_PesquisaGlobal2::Open(const QString& sql, int resultField, int defaultField,
                                  int defaultOperator, pgStyle style) {
    return openSearch(sql, resultField, defaultField, defaultOperator, style, {});
}

QVariant TF_PesquisaGlobal2::openSearch(const QString& sql, int resultField, int defaultField,
                                        int defaultOperator, pgStyle style,
                                        const QString& orderField) {
    try {
        search::SearchSetup setup;
        setup.sql = sql;
        setup.resultField = resultField - 1;
        setup.defaultField = defaultField - 1;
        setup.defaultOperator = defaultOperator - 1;
        setup.showFilter = style != pgSingle;
        setup.orderField = orderField;
        const auto rows = execSearch(setup);
        if (!rows || rows->empty()) return {};
        return search::toVariant(rows->front()[static_cast<size_t>(setup.resultField)]);
    } catch (...) {
        module::handleApplicationException(std::current_exception());
        return {};
    }
}

search::SearchVariant TF_PesquisaGlobal5::variant() {
    search::SearchVariant v = TF_PesquisaGlobal2::variant();
    v.operators = TF_PesquisaGlobal5Report::variant().operators;
    v.searchCaption = QStringLiteral("&Localizar");
    v.acceptSingleMatch = true;
    v.hideRowId = true;
    return v;
}

TF_PesquisaGlobal5::TF_PesquisaGlobal5(DatabaseRef database, QWidget* parent)
    : TF_PesquisaGlobal2(std::move(database), variant(), parent) {}

QVariant TF_PesquisaGlobal5::Open(const QString& sql, int resultField, int defaultField,
                                  int defaultOperator, pgStyle style, const QString& orderField) {
    return openSearch(sql, resultField, defaultField, defaultOperator, style, orderField);
}
