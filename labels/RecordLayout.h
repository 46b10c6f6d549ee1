// Record layouts: a label assembled from record rows (its lines) and field
// rows (the pieces of a line). Each field becomes one select expression over
// the layout's data statement (MontarColunaLayout); the wrapped statement's
// columns are then grouped back into lines by their name's key.
//
// Pure helpers of ImprimirLayout; safe from any thread.
#pragma once

#include "database/Value.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace db {
class Query;
}

namespace labels {

// One row of the layout's field query.
struct LayoutField {
    QString ordemRegistro;  // the record's ordem, as text
    QString tipo;           // "V" value, "U" unicode value, else constant
    QString formato;        // TO_CHAR format (Null: empty)
    QString tamanho;        // width as stored, as text
    QString conteudo;       // constant text, or the data statement's column
    bool eliminaEspacoVazio = false;
    bool fixo = false;
};

// The select expression of one field over the opened data statement `dados`
// (its column types decide number, date or text). Empty for a value field on
// a column of another type. Sets `unicode` for a unicode field. Throws
// db::DatabaseError when `dados` has no such column.
QString MontarColunaLayout(const LayoutField& field, const db::Query& dados, bool& unicode);

// The key of a result column: its name up to the first "_".
QString columnKey(const QString& name);

// The lines of one label from one row of the wrapped statement (file mode):
// consecutive columns with the same key form a line, trimmed of blanks.
QStringList labelLines(const QStringList& columnNames, const std::vector<db::Value>& row);

// The label file's folder: ZENIR under the system's temporary folder.
QString labelFolder();

// A box number as a plain file-name part: path separators and characters
// outside letters, digits, '-', '_' and '.' become '_', and a name of dots only
// becomes underscores, so the label file stays inside its folder.
QString fileNamePart(const QString& numeroCaixa);

}  // namespace labels
