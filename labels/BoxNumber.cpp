/*
 * Builds the printed box number of a label. drawBoxNumber reads the line's factory code and its
 * company's numbering parameters, then takes the next value of the box-number sequence. It lays
 * that value into the company's picture with formatBoxNumber, adding the factory code as three
 * more digits when the company prints it. Refused statements become a failure text on the result,
 * while outages propagate. ObterNumeroCaixa, the label thread's entry, turns any database failure
 * into an empty number and a monitoring line, and stores the factory code back on the label.
 */
#include "labels/BoxNumber.h"

#include "labels/LabelDatabase.h"

#include "database/DatabaseError.h"
#include "database/QueryHelpers.h"

#include <cmath>

namespace labels {

// Lays the absolute value's digits into a picture of '0' and '#' placeholders and literal text,
// with the sign placed before everything; e.g. 42 with "00000000" gives "00000042", 5 with "##0"
// gives "5", and -7 with "00" gives "-07".
QString formatBoxNumber(std::int64_t value, const QString& format) {
    const QString digits = QString::number(value < 0 ? -value : value);
    // Pieces of the picture, left to right: placeholders and literal text.
    struct Piece {
        QChar placeholder;  // '0' or '#', or null for literal text
        QString text;
    };
    std::vector<Piece> pieces;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'0' || c == u'#') {
            pieces.push_back({c, {}});
        } else if (c == u'"' || c == u'\'') {
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            pieces.push_back({QChar(), format.mid(i + 1, stop - i - 1)});
            i = stop;
        } else {
            pieces.push_back({QChar(), QString(c)});
        }
    }
    qsizetype firstPlaceholder = -1;
    for (qsizetype i = 0; i < qsizetype(pieces.size()); ++i)
        if (!pieces[size_t(i)].placeholder.isNull()) {
            firstPlaceholder = i;
            break;
        }
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    // A picture without placeholders keeps its text whole and gets the number appended, so "N"
    // with 12 gives "N12".
    if (firstPlaceholder < 0) return format + sign + digits;

    // Fill placeholders from the right with the value's digits.
    QString out;
    qsizetype next = digits.size();  // digits[0, next) are still to place
    // Walking right to left, each placeholder takes one digit. The leftmost takes all that remain,
    // so a number wider than the picture is never cut: 12345 with "000" gives "12345". A '#' left
    // without a digit prints nothing, while a '0' prints 0.
    for (qsizetype i = qsizetype(pieces.size()) - 1; i >= 0; --i) {
        const Piece& p = pieces[size_t(i)];
        if (p.placeholder.isNull()) {
            out.prepend(p.text);
            continue;
        }
        if (i == firstPlaceholder) {
            // The leftmost placeholder takes every digit still unplaced.
            if (next > 0)
                out.prepend(digits.left(next));
            else if (p.placeholder == u'0')
                out.prepend(u'0');
            next = 0;
        } else if (next > 0) {
            out.prepend(digits[--next]);
        } else if (p.placeholder == u'0') {
            out.prepend(u'0');
        }
    }
    return sign + out;
}

namespace {

// Accepts only a finite, non-negative whole value, read from text (trimmed, so "12.0" gives 12 and
// "3.5" fails) or from a number; a null value fails.
bool readWholeNumber(const db::Value& v, std::int64_t& out) {
    if (v.isNull()) return false;
    bool ok = true;
    double d = 0;
    if (const QString* t = v.asTextPtr())
        d = t->trimmed().toDouble(&ok);
    else
        d = v.toFloat();
    if (!ok || !std::isfinite(d) || d < 0 || d != std::floor(d)) return false;
    out = static_cast<std::int64_t>(d);
    return true;
}

}  // namespace

// The result carries either boxNumber or failure; factoryCode starts as the caller's and is
// replaced only when the line's row is found.
DrawnBoxNumber drawBoxNumber(db::Session& session, double idLinhaProducao,
                             const QString& currentFactoryCode) {
    DrawnBoxNumber r;
    r.factoryCode = currentFactoryCode;
    const auto s = session.shared_from_this();
    const db::Value line = db::num(idLinhaProducao);
    // A refused statement makes no number (or, for the factory code, keeps the
    // code given); a failure of the database itself is the caller's to handle.
    try {
        const db::RowValues row =
            db::firstRow(s,
                         QStringLiteral("select codigo_fabrica from zenir_pcp.linha_producao "
                                        "where id_linha_producao = :id_linha_producao"),
                         {{"id_linha_producao", line}});
        if (!row.isEmpty()) r.factoryCode = db::col(row, "codigo_fabrica").toText();
    } catch (const db::DatabaseError& e) {
        if (e.isOutage()) throw;
        // Whether the factory code is needed is decided below.
    }
    try {
        const db::Value empresa = db::col(
            db::firstRow(s,
                         QStringLiteral("SELECT CODIGO_EMPRESA FROM ZENIR_PCP.LINHA_PRODUCAO"
                                        " WHERE ID_LINHA_PRODUCAO = :1"),
                         {{"1", line}}),
            "CODIGO_EMPRESA");
        const db::RowValues parameters =
            db::firstRow(s,
                         QStringLiteral("select p.*, e.sif, p.imprime_empresa"
                                        " from zenir_pcp.parametro_numero_etiqueta p"
                                        " join zenir_fis.empresa e"
                                        " on e.codigo_empresa = p.codigo_empresa"
                                        " where e.codigo_empresa = :codigo_empresa"),
                         {{"codigo_empresa", empresa}});
        QString format = db::col(parameters, "formato_numero_caixa").toText();
        const db::Value printsCompany = db::col(parameters, "imprime_empresa");
        // Only an imprime_empresa equal to 1 appends the factory code; null or any other value
        // leaves the number as formatted.
        const bool withFactoryCode = !printsCompany.isNull() && printsCompany.toFloat() == 1;
        // An empty picture falls back to eight zero placeholders.
        if (format.isEmpty()) format = QStringLiteral("00000000");

        const db::RowValues next = db::firstRow(
            s, QStringLiteral("SELECT ZENIR_PCP.SQ_NUMERO_CAIXA.NEXTVAL SEQUENCIAL FROM DUAL"));
        std::int64_t value = 0;
        if (!readWholeNumber(db::col(next, "SEQUENCIAL"), value)) {
            r.failure = QStringLiteral("a sequência ZENIR_PCP.SQ_NUMERO_CAIXA não deu um número");
            return r;
        }
        QString number = formatBoxNumber(value, format);
        if (withFactoryCode) {
            std::int64_t factory = 0;
            if (!readWholeNumber(db::Value::text(r.factoryCode), factory)) {
                r.failure = QStringLiteral("a linha %1 não tem código de fábrica numérico (\"%2\")")
                                .arg(QString::number(idLinhaProducao, 'f', 0), r.factoryCode);
                return r;
            }
            // The factory code is padded to at least three digits and appended, e.g. sequence 1234
            // and factory "7" give "00001234007"; a code of four or more digits is kept whole.
            number += formatBoxNumber(factory, QStringLiteral("000"));
        }
        r.boxNumber = number;
    } catch (const db::DatabaseError& e) {
        // An outage goes to the caller; any other refused statement becomes the failure text, and
        // boxNumber is left unset.
        if (e.isOutage()) throw;
        r.failure = QString::fromStdString(e.what());
    }
    return r;
}

QString ObterNumeroCaixa(LabelRun& run) {
    // The line id is written without decimals for the log lines.
    const QString line = QString::number(static_cast<double>(run.etiqueta.idLinhaProducao), 'f', 0);
    // The label thread has no outage handling of its own: any failure of the
    // database is a label without a box number, and the reason is logged.
    try {
        const DrawnBoxNumber n =
            drawBoxNumber(*run.session, static_cast<double>(run.etiqueta.idLinhaProducao),
                          run.etiqueta.codigoFabricaCodBar);
        // The factory code is stored back even when no number was drawn, so a code read from the
        // line stays on the label.
        run.etiqueta.codigoFabricaCodBar = n.factoryCode;
        if (!n.ok())
            run.logMonitoring(
                QStringLiteral("Número da caixa não gerado (linha %1): %2").arg(line, n.failure));
        return n.boxNumber;
    } catch (const db::DatabaseError& e) {
        run.logMonitoring(QStringLiteral("Número da caixa não gerado (linha %1): %2")
                              .arg(line, failureMessage(e)));
        return {};
    }
}

}  // namespace labels
