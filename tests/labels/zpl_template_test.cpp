// Filling ZPL templates (placeholders, unicode, command characters in values)
// and the pure helpers of record layouts.
#include "labels/RecordLayout.h"
#include "labels/TParametrosEtiqueta.h"
#include "labels/ZplTemplate.h"

#include <gtest/gtest.h>

namespace {

using db::Value;
using labels::TemplateColumn;

// `what` names the case in a failure message; `row` pairs column names with the values put into
// the template.
struct FillCase {
    const char* what;
    QString templ;
    std::vector<TemplateColumn> row;
    QString expected;
};

// Values from UTF-8 text, so non-ASCII test strings survive.
Value t(const char* s) {
    return Value::text(QString::fromUtf8(s));
}

TEST(ZplTemplate, FillsPlaceholders) {
    // A value goes in only when the exact upper-case placeholder appears in the template. Once it
    // does, every case variant of it is replaced, and inserted values are not scanned again. A
    // caret or tilde in ^FD/^FV data is written as hex after an added ^FH. The indicator is '_'
    // unless the field's own text uses it, in which case it is '\\'. A field that already has ^FH
    // keeps its own indicator. Outside field data these characters are removed.
    const FillCase cases[] = {
        {"value as text",
         "^FD<<CODIGO_PRODUTO>>^FS",
         {{"CODIGO_PRODUTO", Value::integer(1234)}},
         "^FD1234^FS"},
        {"lower-case placeholder only: containment is case-sensitive",
         "^FD<<codigo_produto>>^FS",
         {{"CODIGO_PRODUTO", Value::integer(1234)}},
         "^FD<<codigo_produto>>^FS"},
        {"exact one present: every case is replaced",
         "<<PESO>> <<peso>>",
         {{"PESO", t("12,5")}},
         "12,5 12,5"},
        {"same placeholder twice", "^FD<<A>>^FS^FD<<A>>^FS", {{"A", t("x")}}, "^FDx^FS^FDx^FS"},
        {"unicode placeholder", "^FD<<UNICODE NOME>>^FS", {{"NOME", t("41004200")}}, "^FDAB^FS"},
        {"plain and unicode of one column",
         "<<NOME>>|<<UNICODE NOME>>",
         {{"NOME", t("41004200")}},
         "41004200|AB"},
        {"unknown placeholder stays", "^FD<<OUTRO>>^FS", {{"A", t("x")}}, "^FD<<OUTRO>>^FS"},
        {"null gives empty text", "^FD[<<A>>]^FS", {{"A", Value()}}, "^FD[]^FS"},
        {"float and date as text",
         "<<P>> <<D>>",
         {{"P", Value::real(12.5)}, {"D", Value::dateTime(QDateTime(QDate(2026, 3, 4), QTime()))}},
         "12.5 04/03/2026"},
        {"a value is not read again as a placeholder",
         "<<A>>-<<B>>",
         {{"A", t("<<B>>")}, {"B", t("b")}},
         "<<B>>-b"},
        {"placeholder after a stray <<", "<<<<A>>", {{"A", t("x")}}, "<<x"},
        // Command characters: field data gets ^FH and the characters as hex.
        {"caret in field data",
         "^FO10,10^FD<<M>>^FS",
         {{"M", t("a^XZb")}},
         "^FO10,10^FH_^FDa_5EXZb^FS"},
        {"tilde and indicator in the value",
         "^FD<<M>>^FS",
         {{"M", t("~JA_1")}},
         "^FH_^FD_7EJA_5F1^FS"},
        {"indicator chosen outside the field's own text",
         "^FDCX_<<M>>^FS",
         {{"M", t("^")}},
         "^FH\\^FDCX_\\5E^FS"},
        {"field with its own ^FH keeps it",
         "^FH#^FD<<M>> #41^FS",
         {{"M", t("a#^")}},
         "^FH#^FDa#23#5E #41^FS"},
        {"other fields untouched",
         "^FD<<A>>^FS^FD_<<M>>^FS",
         {{"A", t("ok_1")}, {"M", t("^")}},
         "^FDok_1^FS^FH\\^FD_\\5E^FS"},
        {"two values in one field share one ^FH",
         "^FD<<A>>/<<B>>^FS",
         {{"A", t("^")}, {"B", t("~")}},
         "^FH_^FD_5E/_7E^FS"},
        {"outside field data the characters are dropped",
         "^BY<<W>>^FD1^FS",
         {{"W", t("2^XZ")}},
         "^BY2XZ^FD1^FS"},
        {"^FV field data", "^FV<<A>>^FS", {{"A", t("^")}}, "^FH_^FV_5E^FS"},
    };
    for (const FillCase& c : cases)
        EXPECT_EQ(labels::fillZplTemplate(c.templ, c.row), c.expected) << c.what;
}

// Columns sharing a key (the name without its "_n" suffix) are joined and then trimmed. "^XA" and
// "100101    " give "^XA100101", and " a " with "b " gives "a b". A null value gives an empty
// line.
TEST(RecordLayoutHelpers, GroupsColumnsIntoLinesByKey) {
    const QStringList names = {"X1", "X1_1", "X2", "X3", "X3_1"};
    const std::vector<Value> row = {t("^XA"), t("100101    "), t("^XZ"), t(" a "), t("b ")};
    EXPECT_EQ(labels::labelLines(names, row), (QStringList{"^XA100101", "^XZ", "a b"}));
    EXPECT_EQ(labels::labelLines({"LINHA"}, {Value()}), QStringList{""});
    EXPECT_EQ(labels::columnKey("X1UNICODE_2"), "X1UNICODE");
}

// Slashes, backslashes and spaces become '_'. Dots in a longer name stay, but ".." alone becomes
// "__". An empty part stays empty.
TEST(RecordLayoutHelpers, BoxNumberStaysAPlainFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"000123", "000123"},    {"../../etc/x", ".._.._etc_x"}, {"..", "__"},
        {"a b/c\\d", "a_b_c_d"}, {"ISENTO", "ISENTO"},           {"", ""}};
    for (const auto& [in, out] : cases) EXPECT_EQ(labels::fileNamePart(in), out) << in;
}

TEST(TParametrosEtiqueta, LookupIgnoresCaseAndKeepsTheFirst) {
    labels::TParametrosEtiquetaList list;
    // Add returns the new index and also accepts a name that differs only in case.
    EXPECT_EQ(list.Add({"id_lote_entrada", Value::integer(7), labels::kTipoReal}), 0);
    EXPECT_EQ(list.Add({"ID_LOTE_ENTRADA", Value::integer(8), labels::kTipoReal}), 1);
    ASSERT_NE(list.Params("ID_LOTE_ENTRADA"), nullptr);
    // The lookup ignores case and returns the first match, so the value is 7, not 8.
    EXPECT_EQ(list.Params("Id_Lote_Entrada")->valor, Value::integer(7));
    EXPECT_EQ(list.Params("NUMERO_CAIXA"), nullptr);

    EXPECT_EQ(labels::valueOfType(t("12"), labels::kTipoReal), Value::real(12));
    // A real becomes an integer by rounding: 2.6 gives 3, not 2.
    EXPECT_EQ(labels::valueOfType(Value::real(2.6), labels::kTipoInteiro), Value::integer(3));
    EXPECT_EQ(labels::valueOfType(Value::integer(5), labels::kTipoTexto), t("5"));
    EXPECT_EQ(labels::valueOfType(Value(), labels::kTipoDataHora), Value());
    // Text that does not parse as the type throws, and so does an unknown type code such as 99.
    EXPECT_ANY_THROW(labels::valueOfType(t("abc"), labels::kTipoReal));
    EXPECT_ANY_THROW(labels::valueOfType(t("x"), 99));
}

}  // namespace
