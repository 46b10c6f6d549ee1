// The error table (Q_ListError, printed as "Tabela de Erros do PLC / ERP"):
// one row per catalogued code the table lists, with the catalogue's table
// description and an example of what the scale or PLC sends in that case, in
// two notations; and the statement on DUAL that returns those rows.
// Pure functions over constant data; any thread.
#pragma once

#include <QString>

#include <vector>

namespace ErrorTable {

struct Row {
    QString codigo;     // "ERROR_0001"
    QString descricao;  // ErrorCatalogue::tableText()
    QString label1;     // e.g. "CB1_Balanza = 0000000000000000000000 Peso = 12345g"
    QString label2;     // e.g. "0000000000000000000000%12345g"
};

// The 30 rows in code order: ERROR_0001 to ERROR_0022, then ERROR_9992 to ERROR_9999.
std::vector<Row> rows();
// Q_ListError's statement: one SELECT ... FROM DUAL per row joined by UNION
// ALL, columns CODIGO, DESCRICAO, LABEL1, LABEL2, ordered by CODIGO.
QString sql();

}  // namespace ErrorTable
