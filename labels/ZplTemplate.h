// Filling a ZPL template with one row of its layout's data statement.
//
// Placeholders: "<<NAME>>" takes the column NAME's value as text,
// "<<UNICODE NAME>>" the column's value decoded from hexadecimal UTF-16 LE
// (HexParaTexto). A column fills its placeholders only when the template
// holds its placeholder written exactly as the column is named; every
// occurrence is then replaced, whatever its case. Placeholders that name no
// column stay as written; a null value leaves an empty text. The template is
// read once from left to right, so text a value brings in is never taken for
// a placeholder.
//
// Values print as text. A value carrying ZPL's command characters (^ and ~)
// inside field data (after ^FD or ^FV) is written with the field hexadecimal
// indicator: the field gets ^FH with an indicator character that its own
// text does not use (or keeps the ^FH it has), and ^, ~ and the indicator in
// the values become the indicator and two hex digits. Outside field data
// (a value inside a command's parameters) the two characters are dropped.
// Fields whose values hold none of these characters are left exactly as
// before, so templates and values that printed correctly print the same bytes.
//
// Pure functions; safe from any thread.
#pragma once

#include "database/Value.h"

#include <QString>

#include <vector>

namespace labels {

struct TemplateColumn {
    QString name;
    db::Value value;
};

// Where a value went: the placeholder it replaced in the template (">>"
// included) and the value as the row gave it, before any escaping.
struct PlacedValue {
    qsizetype start = 0, end = 0;
    QString column;
    QString value;
};

// The filled template; `placed`, when given, receives every value put in, in
// template order.
QString fillZplTemplate(const QString& zplTemplate, const std::vector<TemplateColumn>& row,
                        std::vector<PlacedValue>* placed = nullptr);

}  // namespace labels
