// The statement the search dialogs run: marker lines, the filter line with its
// bound value for every operator and case option, quoting of column names.
#include "dialogs/SearchResult.h"
#include "dialogs/SearchStatement.h"

#include <gtest/gtest.h>

using namespace search;

namespace {

// The statement is the three given parts followed by two marker lines. Setting WHERE and ORDER BY
// twice still leaves one line under each marker, and the line added by appendLine does not survive
// the later setOrderBy.
TEST(SearchStatement, WhereAndOrderLinesReplaceWhatTheMarkersHold) {
    SearchStatement s(QStringLiteral("SELECT T.*  FROM ("), QStringLiteral("SELECT 1 A FROM DUAL"),
                      QStringLiteral(") T "));
    // With nothing set, lines() ends with the two markers and has nothing between them or after
    // them.
    EXPECT_EQ(s.lines().join(u'|').toStdString(),
              "SELECT T.*  FROM (|SELECT 1 A FROM DUAL|) T |/* Clausula WHERE */|"
              "/* Clausula ORDER BY */");
    s.setWhere(QStringLiteral("WHERE 1 = 1"));
    s.setOrderBy(QStringLiteral("ORDER BY \"A\""));
    s.setWhere(QStringLiteral("WHERE \"A\" = :PESQUISA"));
    s.appendLine(QStringLiteral(" AND \"ATIVO\" = 1 "));
    s.setOrderBy(QStringLiteral("ORDER BY \"B\""));
    EXPECT_EQ(s.lines().mid(3).join(u'|').toStdString(),
              "/* Clausula WHERE */|WHERE \"A\" = :PESQUISA|/* Clausula ORDER BY */|"
              "ORDER BY \"B\"");
    // An empty ORDER BY leaves the marker as the last line, so clearing removes the old clause
    // rather than writing a blank line.
    s.setOrderBy({});
    EXPECT_EQ(s.lines().last().toStdString(), "/* Clausula ORDER BY */");
}

// quotedName wraps the name in double quotes and doubles any quote inside it, so a name containing
// a quote and semicolons stays one quoted identifier.
TEST(SearchStatement, ColumnNamesAreQuotedWithInnerQuotesDoubled) {
    EXPECT_EQ(quotedName(QStringLiteral("NOME")).toStdString(), "\"NOME\"");
    EXPECT_EQ(quotedName(QStringLiteral("A\"; DROP TABLE X; --")).toStdString(),
              "\"A\"\"; DROP TABLE X; --\"");
}

// buildCondition returns the WHERE line with the :PESQUISA placeholder and, separately, the value
// to bind. The typed text is trimmed, and Contendo, Iniciado and Finalizado put % around it, after
// it or before it. Maiusculas and Minusculas wrap the column in Upper or Lower and change the
// value's case to match. The value is never written into the line, so "d'avila" needs no escaping.
TEST(SearchStatement, ConditionForEveryOperatorAndCase) {
    using O = SearchOperator;
    using C = CaseMode;
    struct Case {
        O op;
        C mode;
        const char* typed;
        db::Dialect dialect;
        const char* line;
        const char* value;  // nullptr: nothing bound
    };
    const auto pg = db::Dialect::Postgres, lite = db::Dialect::Sqlite;
    // The GLOB case traced: "a_b*[c]%" becomes "*a?b[*][[]c]**". The LIKE wildcards _ and % turn
    // into GLOB's ? and *, the GLOB specials * and [ are bracketed, and Contendo adds a * at each
    // end.
    const Case cases[] = {
        {O::Contendo, C::Maiusculas, " abc ", pg, "WHERE Upper(\"NOME\" || '') LIKE :PESQUISA",
         "%ABC%"},
        {O::Iniciado, C::Minusculas, "AbC", pg, "WHERE Lower(\"NOME\" || '') LIKE :PESQUISA",
         "abc%"},
        {O::Finalizado, C::Identico, "AbC", pg, "WHERE \"NOME\" LIKE :PESQUISA", "%AbC"},
        {O::Igual, C::Maiusculas, "d'avila", pg, "WHERE Upper(\"NOME\" || '') = :PESQUISA",
         "D'AVILA"},
        {O::MenorIgual, C::Identico, "5", lite, "WHERE \"NOME\" <= :PESQUISA", "5"},
        {O::Diferente, C::Identico, "x", lite, "WHERE \"NOME\" <> :PESQUISA", "x"},
        // SQLite's LIKE ignores case: the exact match uses GLOB, its specials taken literally.
        {O::Contendo, C::Identico, "a_b*[c]%", lite, "WHERE \"NOME\" GLOB :PESQUISA",
         "*a?b[*][[]c]**"},
        {O::Contendo, C::Maiusculas, "abc", lite, "WHERE Upper(\"NOME\" || '') LIKE :PESQUISA",
         "%ABC%"},
        // No text: no condition on the field.
        {O::Igual, C::Maiusculas, "  ", pg, "WHERE 1 = 1", nullptr},
    };
    for (const Case& c : cases) {
        const SearchCondition got = buildCondition(QStringLiteral("NOME"), c.op, c.mode,
                                                   QString::fromUtf8(c.typed), c.dialect);
        EXPECT_EQ(got.line.toStdString(), c.line) << c.typed;
        // The assertion ends the case when a value's presence differs from the expectation, so an
        // absent value is never dereferenced below.
        ASSERT_EQ(got.value.has_value(), c.value != nullptr) << c.typed;
        if (c.value) {
            EXPECT_EQ(got.value->toStdString(), c.value) << c.typed;
        }
    }
}

// columnCaption turns an uppercase underscored name into a sentence-case caption with spaces and
// accents, e.g. "RAZAO_SOCIAL" gives "Razão social". Names with lowercase letters, SIF and the
// empty name come back as given.
TEST(SearchResult, ColumnsShowCaptionsNotRawNames) {
    const struct {
        const char* name;
        const char* caption;
    } cases[] = {
        {"CODIGO_EMPRESA", "Código empresa"},
        {"RAZAO_SOCIAL", "Razão social"},
        {"ID_LINHA_PRODUCAO", "Id linha produção"},
        {"NOME", "Nome"},
        {"codigo_produto", "codigo_produto"},  // an alias as written stays
        {"Descrição", "Descrição"},
        {"Peso Líquido", "Peso Líquido"},
        {"SIF", "SIF"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(search::columnCaption(QString::fromUtf8(c.name)), QString::fromUtf8(c.caption))
            << c.name;
}

// Each operator text maps to an operator and back to the same text. An unknown text such as "LIKE"
// gives an empty result.
TEST(SearchStatement, OperatorTextsRoundTrip) {
    for (const char* text : {"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"})
        EXPECT_EQ(operatorText(*operatorFromText(QString::fromLatin1(text))).toStdString(), text);
    EXPECT_FALSE(operatorFromText(QStringLiteral("LIKE")));
}

}  // namespace
