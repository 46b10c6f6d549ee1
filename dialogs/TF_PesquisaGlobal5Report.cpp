/*
 * Turns the caller's parametrosPesquisa into a search setup, runs the shared search dialog with
 * the multi-selection variant, and converts the chosen rows into texts of the result column. The
 * three numeric parameters are checked before the dialog opens. The parameters are reset whether
 * the lookup returns rows, is cancelled or fails.
 */
#include "dialogs/TF_PesquisaGlobal5Report.h"

#include <stdexcept>

#include "support/ExceptionHandler.h"

namespace {

// Converts a parameter to int or throws with the parameter's name in the message; a text such as
// "2" passes, while "abc" fails the check and the exception reaches Open's catch.
int wholeNumber(const QVariant& value, const char* name) {
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("%1 não é um número inteiro.").arg(QLatin1String(name)).toStdString());
    return n;
}

}  // namespace

search::SearchVariant TF_PesquisaGlobal5Report::variant() {
    using search::SearchOperator;
    search::SearchVariant v;
    v.head = QStringLiteral("SELECT T.*  FROM (");
    v.tail = QStringLiteral(") T ");
    v.operators = {SearchOperator::Iniciado, SearchOperator::Finalizado, SearchOperator::Contendo,
                   SearchOperator::Igual,    SearchOperator::Menor,      SearchOperator::MenorIgual,
                   SearchOperator::Maior,    SearchOperator::MaiorIgual, SearchOperator::Diferente};
    v.searchCaption = QStringLiteral("&Localizar");
    v.searchNeedsText = true;
    v.acceptSingleMatch = true;
    v.searchOnShow = true;
    return v;
}

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(DatabaseRef database, QWidget* parent)
    : SearchDialog(std::move(database), variant(), parent) {}

std::optional<QStringList> TF_PesquisaGlobal5Report::Open() {
    try {
        search::SearchSetup setup;
        setup.sql = parametrosPesquisa.Sql;
        setup.resultField = wholeNumber(parametrosPesquisa.ResultField, "ResultField");
        setup.defaultField = wholeNumber(parametrosPesquisa.DefaultField, "DefaultField");
        setup.defaultOperator = wholeNumber(parametrosPesquisa.DefaultOperator, "DefaultOperator");
        setup.multiSelection = parametrosPesquisa.utilizaMultiplasSelecao;
        setup.activeColumn = parametrosPesquisa.nomeCampoAtivo.trimmed();
        setup.detectActiveColumn = true;
        const auto rows = execSearch(setup);
        // Reset before the cancel check, so a returned selection and a cancel both leave default
        // parameters for the next lookup.
        ResetParametros();
        if (!rows) return std::nullopt;
        QStringList texts;
        // resultField indexes each row directly, so it is zero-based: ResultField 1 takes the
        // second column of every returned row.
        for (const auto& row : *rows) texts << row[static_cast<size_t>(setup.resultField)].toText();
        return texts;
    } catch (...) {
        // The error path resets too, so a failed lookup cannot leak its parameters into the next
        // one.
        ResetParametros();
        module::handleApplicationException(std::current_exception());
        return std::nullopt;
    }
}
