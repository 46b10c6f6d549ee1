/*
 * Builds the SQL select expression for each layout field, and turns one row of the wrapped
 * statement back into label lines; it also gives the label folder and a file-name-safe box number.
 * MontarColunaLayout aliases every expression as X followed by the record's ordem, so the fields
 * of one record share that prefix. labelLines then regroups consecutive columns by the part of
 * their name before the first underscore.
 */
#include "labels/RecordLayout.h"

#include "database/Query.h"
#include "plant/SharedRoutines.h"

#include <QDir>

namespace labels {

namespace {

// Doubles the embedded quotes: D'AVILA becomes 'D''AVILA'.
QString sqlLiteral(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QLatin1String("''"));
    return u'\'' + quoted + u'\'';
}

// Passed to TO_CHAR so that numbers use a comma as decimal separator and a dot for grouping,
// whatever the session's settings.
const QString kNumericCharacters = QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");

}  // namespace

QString MontarColunaLayout(const LayoutField& f, const db::Query& dados, bool& unicode) {
    const QString Q = sqlLiteral(f.conteudo), C = f.conteudo, F = sqlLiteral(f.formato),
                  T = f.tamanho, R = f.ordemRegistro;
    const bool trim = f.eliminaEspacoVazio;
    const bool variable = f.tipo == u"V" || f.tipo == u"U";
    // A constant is emitted as its own quoted text. With conteudo LOTE and ordem 3 it gives "
    // TRIM('LOTE') AS X3" when trimmed and " RPAD('LOTE', 10) AS X3" when fixed at width 10;
    // trimming wins over fixed width.
    if (!variable) {
        if (trim) return QStringLiteral(" TRIM(") + Q + QStringLiteral(") AS X") + R;
        if (f.fixo)
            return QStringLiteral(" RPAD(") + Q + QStringLiteral(", ") + T +
                   QStringLiteral(") AS X") + R;
        return Q + QStringLiteral(" AS X") + R;
    }
    if (f.tipo == u"U") unicode = true;
    // A unicode field's alias gets a suffix, for example X3UNICODE.
    const QString U = f.tipo == u"U" ? QStringLiteral("UNICODE") : QString();
    const QString alias = QStringLiteral(" AS X") + R + U;
    const QString column = u'"' + C + u'"';

    switch (dados.FieldByName(C).kind()) {
        case db::FieldKind::Number: {
            const QString toChar = QStringLiteral("TO_CHAR(") + column + QStringLiteral(", ") + F +
                                   QStringLiteral(", ") + kNumericCharacters + u')';
            // A fixed, untrimmed number is trimmed and then padded to the width; a fixed, trimmed
            // number is only trimmed.
            if (f.fixo && !trim)
                return QStringLiteral(" RPAD(TRIM(") + toChar + QStringLiteral("), ") + T + u')' +
                       alias;
            if (f.fixo) return QStringLiteral(" TRIM(") + toChar + u')' + alias;
            if (trim) return QStringLiteral(" TRIM( ") + toChar + u')' + alias;
            return u' ' + toChar + alias;
        }
        case db::FieldKind::Date: {
            const QString toChar =
                QStringLiteral("TO_CHAR(") + column + QStringLiteral(" , ") + F + u')';
            if (f.fixo && !trim)
                return QStringLiteral(" RPAD(") + toChar + QStringLiteral(", ") + T + u')' + alias;
            if (f.fixo) return QStringLiteral(" TRIM(") + toChar + u')' + alias;
            if (trim) return QStringLiteral(" TRIM( ") + toChar + u')' + alias;
            return u' ' + toChar + alias;
        }
        case db::FieldKind::Text:
            if (f.fixo && !trim)
                return QStringLiteral(" RPAD(") + column + QStringLiteral(", ") + T + u')' + alias;
            if (trim) return QStringLiteral(" TRIM(") + column + u')' + alias;
            return u' ' + column + alias;
        // A bytes column yields the empty expression.
        case db::FieldKind::Bytes:
            break;
    }
    return {};
}

QString columnKey(const QString& name) {
    const qsizetype underscore = name.indexOf(u'_');
    return underscore < 0 ? name : name.left(underscore);
}

// Precondition: row holds a value for each column name. For example, columns X1_1, X1_2 and X2
// with values "AB", "C " and " D" give ["ABC", "D"].
QStringList labelLines(const QStringList& columnNames, const std::vector<db::Value>& row) {
    QStringList lines;
    if (columnNames.isEmpty()) return lines;
    QString line;
    QString previous = columnKey(columnNames.front());
    for (int c = 0; c < columnNames.size(); ++c) {
        const QString key = columnKey(columnNames[c]);
        const QString value = row[static_cast<size_t>(c)].toText();
        if (key == previous) {
            line += value;
        } else {
            lines << line.trimmed();
            line = value;
        }
        previous = key;
    }
    lines << line.trimmed();
    return lines;
}

QString labelFolder() {
    return QDir::tempPath() + QStringLiteral("/ZENIR");
}

QString fileNamePart(const QString& numeroCaixa) {
    QString part;
    part.reserve(numeroCaixa.size());
    for (const QChar c : numeroCaixa)
        part += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_' || c == u'.'
                    ? c
                    : QChar(u'_');
    // A name made only of dots would point at a folder, so it becomes underscores: ".." gives
    // "__". An empty box number stays empty.
    if (!part.isEmpty() && part.count(u'.') == part.size()) part.fill(u'_');
    return part;
}

}  // namespace labels
