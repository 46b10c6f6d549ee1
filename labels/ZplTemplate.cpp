/*
 * Fills a ZPL template's <<NAME>> and <<UNICODE NAME>> placeholders from one row in a single
 * left-to-right scan, first recording every match with its template span. It then neutralises ZPL
 * command characters in the values and assembles the output. The helpers find the ^FD/^FV whose
 * data holds a placeholder, where that data ends, and any ^FH indicator already present. Matches
 * are grouped by their ^FD position, so a field's values are escaped together, and at most one ^FH
 * is spliced in before that ^FD while the template slices between the matches are copied.
 */
#include "labels/ZplTemplate.h"

#include "plant/SharedRoutines.h"

#include <algorithm>
#include <map>
#include <optional>

namespace labels {

namespace {

struct Match {
    qsizetype start, end;  // the placeholder in the template, ">>" included
    size_t column;
    QString value;
    qsizetype fieldData = -1;  // position of the ^FD/^FV that holds it; -1 outside field data
};

bool isCommandChar(QChar c) {
    return c == u'^' || c == u'~';
}

// The ^FD or ^FV whose data holds position `at`, or -1.
qsizetype fieldDataCommand(const QString& t, qsizetype at) {
    // Walks back to the nearest ^ or ~. Only a ^FD/^FV there means the placeholder is in field
    // data. Any other command in between means it sits in parameters. In "^FO10,10^FD<<LOTE>>^FS"
    // the walk stops at the ^ of ^FD.
    for (qsizetype i = at - 1; i >= 0; --i) {
        if (!isCommandChar(t[i])) continue;
        // A ~ command, or a ^ without two following characters, also counts as "not field data".
        if (t[i] != u'^' || i + 2 >= t.size()) return -1;
        const QString command = t.mid(i + 1, 2).toUpper();
        return command == u"FD" || command == u"FV" ? i : -1;
    }
    return -1;
}

// Where the field data beginning at the ^FD at `fd` ends.
qsizetype fieldDataEnd(const QString& t, qsizetype fd) {
    // The data starts three characters after ^FD. It ends at the next command character, normally
    // ^FS, or at the end of the template.
    for (qsizetype i = fd + 3; i < t.size(); ++i)
        if (isCommandChar(t[i])) return i;
    return t.size();
}

// The indicator of a ^FH among the field's commands before its ^FD, if any.
std::optional<QChar> fieldHexIndicator(const QString& t, qsizetype fd) {
    // The field begins after the last ^FS before its ^FD, so a ^FH belonging to an earlier field
    // is not taken.
    const qsizetype fieldStart =
        std::max<qsizetype>(0, t.lastIndexOf(QLatin1String("^FS"), fd - 1, Qt::CaseInsensitive));
    const qsizetype fh = t.lastIndexOf(QLatin1String("^FH"), fd - 1, Qt::CaseInsensitive);
    if (fh < fieldStart) return std::nullopt;
    const qsizetype next = fh + 3;
    // The character right after ^FH is the indicator, unless it is a command character, a blank or
    // a comma. In that case the default '_' applies: "^FH\^FD" gives '\', while "^FH^FD" gives
    // '_'.
    if (next < fd && !isCommandChar(t[next]) && !t[next].isSpace() && t[next] != u',')
        return t[next];
    return QChar(u'_');
}

// Each command character, and the indicator itself, becomes the indicator plus two uppercase hex
// digits per UTF-8 byte. With '_', a '^' becomes "_5E" and a '~' becomes "_7E".
QString hexEscaped(const QString& value, QChar indicator) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (isCommandChar(c) || c == indicator) {
            for (const char byte : QString(c).toUtf8())
                out +=
                    indicator + QStringLiteral("%1")
                                    .arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'))
                                    .toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

bool holdsCommandChar(const QString& v) {
    return v.contains(u'^') || v.contains(u'~');
}

}  // namespace

QString fillZplTemplate(const QString& t, const std::vector<TemplateColumn>& row,
                        std::vector<PlacedValue>* placed) {
    // Which columns fill placeholders: those whose placeholder the template
    // holds written exactly as the column is named.
    std::vector<bool> plain(row.size()), unicode(row.size());
    for (size_t i = 0; i < row.size(); ++i) {
        // For a column named "Lote", a template holding "<<Lote>>" and "<<LOTE>>" fills both. A
        // template holding only "<<LOTE>>" fills neither.
        plain[i] = t.contains(QStringLiteral("<<") + row[i].name + QStringLiteral(">>"));
        unicode[i] = t.contains(QStringLiteral("<<UNICODE ") + row[i].name + QStringLiteral(">>"));
    }

    std::vector<Match> matches;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = t.indexOf(QLatin1String("<<"), pos);
        if (open < 0) break;
        // A "<<" with no ">>" after it ends the scan, and the rest is copied unchanged.
        const qsizetype close = t.indexOf(QLatin1String(">>"), open + 2);
        if (close < 0) break;
        const QString inner = t.mid(open + 2, close - open - 2);
        std::optional<QString> value;
        size_t column = 0;
        // If two columns' names differ only in case, the first in row order wins.
        for (size_t i = 0; i < row.size() && !value; ++i)
            if (plain[i] && inner.compare(row[i].name, Qt::CaseInsensitive) == 0) {
                value = row[i].value.toText();
                column = i;
            }
        if (!value && inner.startsWith(QLatin1String("UNICODE "), Qt::CaseInsensitive)) {
            const QString name = inner.mid(8);
            for (size_t i = 0; i < row.size() && !value; ++i)
                if (unicode[i] && name.compare(row[i].name, Qt::CaseInsensitive) == 0) {
                    // The column's text is taken as Latin-1 bytes and passed to
                    // zenir::HexParaTexto.
                    value = zenir::HexParaTexto(row[i].value.toText().toLatin1());
                    column = i;
                }
        }
        if (!value) {
            // Resuming just past the '<' lets a later "<<" inside an unmatched span start a match,
            // as in "<<<<LOTE>>". The unmatched text itself stays as written.
            pos = open + 1;
            continue;
        }
        matches.push_back({open, close + 2, column, *value, fieldDataCommand(t, open)});
        pos = close + 2;
    }

    if (placed) {
        // The recorded values are taken before escaping, and their positions are template
        // positions, not output positions.
        placed->clear();
        for (const Match& m : matches)
            placed->push_back({m.start, m.end, row[m.column].name, m.value});
    }

    // Command characters in values: hex-escaped in field data, dropped elsewhere.
    std::map<qsizetype, QString> insertions;  // template position -> text put before it
    // Keyed by ^FD position. The map's ascending order matches the order in which insertions are
    // later consumed.
    std::map<qsizetype, std::vector<Match*>> fields;
    for (Match& m : matches) {
        if (m.fieldData >= 0)
            fields[m.fieldData].push_back(&m);
        else if (holdsCommandChar(m.value))
            m.value.remove(u'^').remove(u'~');
    }
    for (auto& [fd, inField] : fields) {
        // A field is escaped only when one of its values holds ^ or ~, or holds the indicator of
        // an existing ^FH. Otherwise its bytes stay exactly as before.
        const std::optional<QChar> existing = fieldHexIndicator(t, fd);
        bool escape = false;
        for (const Match* m : inField)
            escape =
                escape || holdsCommandChar(m->value) || (existing && m->value.contains(*existing));
        if (!escape) continue;
        QChar indicator = existing.value_or(QChar(u'_'));
        if (!existing) {
            // The field's own text must not hold the indicator: it would be read as an escape.
            QString literal;
            // The literal is the field's own text with the placeholders cut out, from after ^FD to
            // the field end. The first of "_\|#`@" missing from it becomes the indicator. If all
            // six occur, '_' remains.
            qsizetype from = fd + 3;
            for (const Match* m : inField) {
                literal += t.mid(from, m->start - from);
                from = m->end;
            }
            literal += t.mid(from, fieldDataEnd(t, fd) - from);
            for (const QChar candidate : QStringLiteral("_\\|#`@"))
                if (!literal.contains(candidate)) {
                    indicator = candidate;
                    break;
                }
            insertions[fd] = QStringLiteral("^FH") + indicator;
        }
        // An existing ^FH keeps its indicator, and occurrences of that indicator in the values are
        // escaped too.
        for (Match* m : inField) m->value = hexEscaped(m->value, indicator);
    }

    QString out;
    out.reserve(t.size() + 64);
    qsizetype from = 0;
    auto insertion = insertions.begin();
    // Copies the template up to `to`, emitting each pending ^FH insertion at its ^FD position on
    // the way. An insertion always precedes a placeholder of its own field, so it never falls
    // inside a replaced span.
    const auto copyUpTo = [&](qsizetype to) {
        for (; insertion != insertions.end() && insertion->first < to; ++insertion) {
            out += QStringView(t).mid(from, insertion->first - from);
            out += insertion->second;
            from = insertion->first;
        }
        out += QStringView(t).mid(from, to - from);
        from = to;
    };
    for (const Match& m : matches) {
        copyUpTo(m.start);
        out += m.value;
        // Skips the placeholder in the template, since the value has replaced it.
        from = m.end;
    }
    copyUpTo(t.size());
    return out;
}

}  // namespace labels
