#include "database/OracleDialect.h"

#include "database/AdaptedTokens.h"

#include "database/DatabaseError.h"
#include "database/SqlTokenizer.h"
#include "database/SqliteArithmetic.h"

#include <QHash>
#include <QSet>

namespace db {
namespace {

using adapted::isKeyword;
using adapted::OutTok;

// Oracle constructs that the backends would run with another meaning, or
// refuse with a confusing message; refused here with a hint.
const char* unsupportedHint(const QString& upperWord, bool followedByParen) {
    struct Entry {
        const char* word;
        bool needsParen;
        const char* hint;
    };
    static const Entry entries[] = {
        {"ROWNUM", false, "number rows with ROW_NUMBER() OVER (...) or use LIMIT"},
        {"DECODE", true, "write a CASE expression"},
        {"NVL2", true, "write a CASE expression"},
        {"MINUS", false, "write EXCEPT"},
        {"SYSTIMESTAMP", false, "use SYSDATE"},
        {"ADD_MONTHS", true, "compute the date in the program"},
        {"MONTHS_BETWEEN", true, "compute the interval in the program"},
        {"LAST_DAY", true, "compute the date in the program"},
        {"INSTR", true, "compare with LIKE or compute in the program"},
        {"TO_NUMBER", true, "bind the value as a number"},
        {"LISTAGG", true, "aggregate in the program"},
        {"DECLARE", false, "write the block as statements run in one transaction"},
        {"MERGE", false, "write INSERT and UPDATE statements in one transaction"},
        {"PRIOR", false, "hierarchical queries are not translated"},
    };
    for (const auto& e : entries)
        if (upperWord == QLatin1StringView(e.word) && (!e.needsParen || followedByParen))
            return e.hint;
    return nullptr;
}

[[noreturn]] void unsupported(const QString& construct, const char* hint, QStringView sql) {
    throw DatabaseError(DatabaseError::Kind::Unsupported,
                        QStringLiteral("Oracle construct %1 is not supported by the data-access "
                                       "layer: %2")
                            .arg(construct, QLatin1String(hint)),
                        DatabaseError::firstLine(sql.toString()));
}

[[noreturn]] void malformed(const QString& what, QStringView sql) {
    throw DatabaseError(DatabaseError::Kind::Misuse, what,
                        DatabaseError::firstLine(sql.toString()));
}

bool allUpper(QStringView s) {
    bool letter = false;
    for (QChar c : s) {
        if (c.isLower()) return false;
        letter = letter || c.isLetter();
    }
    return letter;
}

class Adapter {
public:
    Adapter(QStringView sql, Dialect dialect) : sql_(sql), d_(dialect), toks_(tokenize(sql)) {
        for (int i = 0; i < static_cast<int>(toks_.size()); ++i)
            if (toks_[i].significant()) sig_.push_back(i);
        for (const Token& t : toks_) {
            if (t.kind != TokenKind::Bind) continue;
            const QString name = t.text.sliced(1).toString();
            if (!names_.contains(name, Qt::CaseInsensitive)) names_.append(name);
        }
        // The plant tables the statement names (schema.table, not followed
        // by a further part or an argument list): their names may qualify
        // columns (TABLE.COLUMN, SCHEMA.TABLE.COLUMN).
        const int e = static_cast<int>(sig_.size());
        for (int k = 0; k + 2 < e; ++k) {
            if (!isSchemaToken(k) || !tok(k + 1).isPunct(u".") || !isNameToken(k + 2, e)) continue;
            if (k > 0 && tok(k - 1).isPunct(u".")) continue;
            if (k + 3 < e && (tok(k + 3).isPunct(u".") || tok(k + 3).isPunct(u"("))) continue;
            const QString schema = bareName(tok(k)).toUpper(),
                          table = bareName(tok(k + 2)).toUpper();
            tables_.insert(table, schema);
            int alias = k + 3;
            if (alias < e && tok(alias).isWord(QLatin1StringView("AS"))) ++alias;
            if (alias < e && tok(alias).kind == TokenKind::Word &&
                !isKeyword(tok(alias).text.toString().toUpper()))
                aliases_.insert(tok(alias).text.toString().toUpper());
        }
        // A subquery's own name ("(SELECT ...) produto", "WITH produto AS
        // (SELECT ...)") qualifies the subquery's columns, even where it
        // equals the bare name of a table the statement reads.
        std::vector<int> open;
        for (int k = 0; k < e; ++k) {
            if (tok(k).isPunct(u"(")) {
                open.push_back(k);
                continue;
            }
            if (!tok(k).isPunct(u")") || open.empty()) continue;
            const int o = open.back();
            open.pop_back();
            if (o + 1 >= e || !tok(o + 1).isWord(QLatin1StringView("SELECT"))) continue;
            int alias = k + 1;
            if (alias < e && tok(alias).isWord(QLatin1StringView("AS"))) ++alias;
            if (alias < e && isAliasToken(alias))
                aliases_.insert(tok(alias).text.toString().toUpper());
            if (o >= 2 && tok(o - 1).isWord(QLatin1StringView("AS")) && isAliasToken(o - 2))
                aliases_.insert(tok(o - 2).text.toString().toUpper());
        }
    }

    AdaptedStatement run() {
        AdaptedStatement result;
        result.parameterNames = names_;
        int b = 0, e = static_cast<int>(sig_.size());
        if (e > 0 && tok(0).isWord(QLatin1StringView("BEGIN"))) {
            result.block = true;
            adaptBlock(result);
            return result;
        }
        if (e > 0 && tok(e - 1).isPunct(u";")) --e;
        for (int k = b; k < e; ++k) {
            if (tok(k).isPunct(u";"))
                malformed(QStringLiteral("more than one statement in one query"), sql_);
        }
        result.parts.push_back(adaptPart(b, e, false));
        return result;
    }

private:
    const Token& tok(int k) const { return toks_[sig_[k]]; }
    QString leadOf(int k) const {
        const int from = k == 0 ? 0 : sig_[k - 1] + 1;
        QString lead;
        for (int i = from; i < sig_[k]; ++i) lead += toks_[i].text;
        return lead;
    }
    bool sqlite() const { return d_ == Dialect::Sqlite; }
    // A name without its quotes ("A""B" -> A"B).
    static QString bareName(const Token& t) {
        if (t.kind != TokenKind::QuotedIdent) return t.text.toString();
        return t.text.sliced(1, t.text.size() - 2)
            .toString()
            .replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    // A plant schema: a word in any case, or a quoted name in upper case.
    bool isSchemaToken(int k) const {
        const Token& t = tok(k);
        if (t.kind == TokenKind::Word) return isPlantSchema(t.text);
        return t.kind == TokenKind::QuotedIdent && allUpper(bareName(t)) &&
               isPlantSchema(bareName(t));
    }
    bool isAliasToken(int k) const {
        return tok(k).kind == TokenKind::Word && !isKeyword(tok(k).text.toString().toUpper());
    }
    bool isNameToken(int k, int e) const {
        return k < e && (tok(k).kind == TokenKind::Word || tok(k).kind == TokenKind::QuotedIdent);
    }

    void adaptBlock(AdaptedStatement& result) {
        int e = static_cast<int>(sig_.size());
        if (tok(e - 1).isPunct(u";")) --e;
        if (e < 2 || !tok(e - 1).isWord(QLatin1StringView("END")))
            malformed(QStringLiteral("anonymous block without END"), sql_);
        --e;
        int depth = 0, start = 1;
        for (int k = 1; k <= e; ++k) {
            if (k < e) {
                if (tok(k).isPunct(u"(")) ++depth;
                if (tok(k).isPunct(u")")) --depth;
                if (!(tok(k).isPunct(u";") && depth == 0)) continue;
            }
            if (k > start) adaptBlockStatement(result, start, k);
            start = k + 1;
        }
    }

    void adaptBlockStatement(AdaptedStatement& result, int b, int e) {
        const Token& first = tok(b);
        static const char* const dml[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "WITH"};
        for (const char* w : dml) {
            if (first.isWord(QLatin1StringView(w))) {
                result.parts.push_back(adaptPart(b, e, false));
                return;
            }
        }
        if (first.isWord(QLatin1StringView("NULL")) && e == b + 1) return;
        for (int k = b; k < e; ++k)
            if (tok(k).isPunct(u":="))
                unsupported(QStringLiteral(":="),
                            "PL/SQL assignments (pkg.variable := value) are not translated; "
                            "call a procedure that sets the value",
                            sql_);
        // A call: a (qualified) name, optionally followed by one argument list.
        int k = b;
        bool ok = isNameToken(k, e);
        if (ok) {
            ++k;
            while (k + 1 < e && tok(k).isPunct(u".") && isNameToken(k + 1, e)) k += 2;
            if (k < e && tok(k).isPunct(u"(")) {
                int depth = 0;
                for (; k < e; ++k) {
                    if (tok(k).isPunct(u"(")) ++depth;
                    if (tok(k).isPunct(u")") && --depth == 0) {
                        ++k;
                        break;
                    }
                }
            }
            ok = k == e;
        }
        if (!ok) {
            QString words;
            for (int i = b; i < e && i < b + 3; ++i) words += tok(i).text.toString() + u' ';
            unsupported(QStringLiteral("'%1' in an anonymous block").arg(words.trimmed()),
                        "blocks may hold procedure calls and INSERT, UPDATE, DELETE or SELECT "
                        "statements only; write the rest as statements in one transaction",
                        sql_);
        }
        result.parts.push_back(adaptPart(b, e, true));
    }

    // Oracle names a select-list item without an alias by its text, upper
    // case and without blanks (SYSDATE, NVL(MAX(ID),0)+1); the backends would
    // name the rewritten text. Items that are plain column names keep theirs.
    void nameSelectListItems(int b, int e) {
        columnNames_.clear();
        if (b >= e || !tok(b).isWord(QLatin1StringView("SELECT"))) return;
        int k = b + 1;
        if (k < e && (tok(k).isWord(QLatin1StringView("DISTINCT")) ||
                      tok(k).isWord(QLatin1StringView("ALL"))))
            ++k;
        int depth = 0, start = k;
        for (; k <= e; ++k) {
            const bool endList = k == e || (depth == 0 && tok(k).isWord(QLatin1StringView("FROM")));
            const bool endItem = endList || (depth == 0 && tok(k).isPunct(u","));
            if (!endItem) {
                if (tok(k).isPunct(u"(")) ++depth;
                if (tok(k).isPunct(u")")) --depth;
                continue;
            }
            if (k > start) nameSelectListItem(start, k);
            start = k + 1;
            if (endList) break;
        }
    }

    void nameSelectListItem(int b, int e) {
        const auto isName = [&](int k) { return isNameToken(k, e); };
        bool plainColumn = true;  // NAME, A.NAME, S.T.NAME, *, A.*
        for (int k = b; k < e; ++k) {
            const bool even = (k - b) % 2 == 0;
            if (even ? !(isName(k) || tok(k).isPunct(u"*")) : !tok(k).isPunct(u".")) {
                plainColumn = false;
                break;
            }
        }
        if (plainColumn && (e - b) % 2 == 1) {
            const QString upper = tok(e - 1).text.toString().toUpper();
            const int parts = (e - b + 1) / 2;
            const bool rewritten =
                (parts == 1 && tok(b).kind == TokenKind::Word &&
                 (upper == u"SYSDATE" || upper == u"USER" || upper == u"NULL")) ||
                (parts >= 2 && (upper == u"NEXTVAL" || upper == u"CURRVAL")) ||
                (parts == 3 && tables_.value(bareName(tok(b + 2)).toUpper()) !=
                                   bareName(tok(b)).toUpper());  // a program unit
            if (!rewritten) return;
        }
        if (e - b >= 2) {
            const Token& last = tok(e - 1);
            const Token& before = tok(e - 2);
            const bool aliasWord =
                last.kind == TokenKind::QuotedIdent ||
                (last.kind == TokenKind::Word && !isKeyword(last.text.toString().toUpper()));
            const bool beforeEndsValue =
                before.isWord(QLatin1StringView("AS")) || before.isWord(QLatin1StringView("END")) ||
                before.isPunct(u")") || before.kind == TokenKind::Number ||
                before.kind == TokenKind::String || before.kind == TokenKind::Bind ||
                before.kind == TokenKind::QuotedIdent ||
                (before.kind == TokenKind::Word && !isKeyword(before.text.toString().toUpper()));
            if (aliasWord && beforeEndsValue) return;  // the item has an alias
        }
        QString name;
        const QString lastUpper = tok(e - 1).text.toString().toUpper();
        if (plainColumn && (lastUpper == u"NEXTVAL" || lastUpper == u"CURRVAL")) {
            name = lastUpper;  // Oracle names seq.NEXTVAL "NEXTVAL"
        } else {
            for (int k = b; k < e; ++k)
                name += tok(k).kind == TokenKind::QuotedIdent ? bareName(tok(k))
                                                              : tok(k).text.toString().toUpper();
        }
        columnNames_.insert(e - 1, name.left(60));
    }

    AdaptedPart adaptPart(int b, int e, bool call) {
        if (!call) nameSelectListItems(b, e);
        AdaptedPart part;
        std::vector<OutTok> out = translate(b, e, call, part.params);
        if (!out.empty() && out.front().lead.trimmed().isEmpty()) out.front().lead.clear();
        QString text = call ? QStringLiteral("SELECT ") : QString();
        text += rewriteOperators(out, sql_, d_);
        part.sql = text.toStdString();
        return part;
    }

    QString placeholder(QStringView bindText, std::vector<int>& params) {
        const QString name = bindText.sliced(1).toString();
        int global = 0;
        while (global < names_.size() && names_[global].compare(name, Qt::CaseInsensitive) != 0)
            ++global;
        int local = -1;
        for (int i = 0; i < static_cast<int>(params.size()); ++i)
            if (params[i] == global) local = i;
        if (local < 0) {
            params.push_back(global);
            local = static_cast<int>(params.size()) - 1;
        }
        return (sqlite() ? QStringLiteral("?%1") : QStringLiteral("$%1")).arg(local + 1);
    }

    QString nameText(const Token& t) const {
        if (t.kind == TokenKind::QuotedIdent) {
            if (!sqlite() && allUpper(t.text)) return t.text.toString().toLower();
            return t.text.toString();
        }
        return sqlite() ? t.text.toString().toUpper() : t.text.toString();
    }

    static bool endsOperand(const std::vector<OutTok>& out) {
        if (out.empty()) return false;
        const OutTok& last = out.back();
        if (last.kind == OutTok::Keyword) return last.text.compare(u"AS", Qt::CaseInsensitive) == 0;
        return last.kind == OutTok::Atom || last.kind == OutTok::Word || last.kind == OutTok::Close;
    }

    std::vector<OutTok> translate(int b, int e, bool call, std::vector<int>& params) {
        std::vector<OutTok> out;
        for (int k = b; k < e; ++k) {
            const Token& t = tok(k);
            QString lead = leadOf(k);
            switch (t.kind) {
                case TokenKind::Bind:
                    out.push_back({OutTok::Atom, placeholder(t.text, params), lead});
                    break;
                case TokenKind::String:
                case TokenKind::Number:
                    out.push_back({OutTok::Atom, t.text.toString(), lead});
                    break;
                case TokenKind::Punct:
                    if (t.text == u"(") {
                        if (k + 2 < e && tok(k + 1).isPunct(u"+") && tok(k + 2).isPunct(u")"))
                            unsupported(QStringLiteral("(+)"), "write an ANSI JOIN", sql_);
                        out.push_back({OutTok::Open, QStringLiteral("("), lead});
                    } else if (t.text == u")") {
                        out.push_back({OutTok::Close, QStringLiteral(")"), lead});
                    } else if (t.text == u":=") {
                        unsupported(QStringLiteral(":="), "PL/SQL assignments are not translated",
                                    sql_);
                    } else {
                        out.push_back({OutTok::Punct, t.text.toString(), lead});
                    }
                    break;
                case TokenKind::Word:
                case TokenKind::QuotedIdent: {
                    const int from = k;
                    k = translateName(k, e, call && k == b, lead, out);
                    for (int i = from; i < k; ++i) addColumnName(i, out);
                    break;
                }
                case TokenKind::Space:
                case TokenKind::Comment:
                    break;
            }
            addColumnName(k, out);
        }
        columnNames_.clear();
        return out;
    }

    // Writes the Oracle column name after the last token of an item that needs it.
    void addColumnName(int k, std::vector<OutTok>& out) const {
        const auto it = columnNames_.constFind(k);
        if (it == columnNames_.constEnd()) return;
        QString quoted = *it;
        quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        out.push_back({OutTok::Keyword, QStringLiteral("AS"), QStringLiteral(" ")});
        out.push_back({OutTok::Word, u'"' + quoted + u'"', QStringLiteral(" ")});
    }

    // Translates the name (possibly qualified) starting at k; returns the index
    // of its last token.
    int translateName(int k, int e, bool callName, const QString& lead, std::vector<OutTok>& out) {
        QStringList parts{tok(k).text.toString()};
        std::vector<int> at{k};
        int last = k;
        while (last + 2 < e && tok(last + 1).isPunct(u".") && isNameToken(last + 2, e) &&
               parts.size() < 3) {
            last += 2;
            parts.append(tok(last).text.toString());
            at.push_back(last);
        }
        const bool parenNext = last + 1 < e && tok(last + 1).isPunct(u"(");
        const QString lastUpper = parts.back().toUpper();

        if (parts.size() >= 2 && (lastUpper == u"NEXTVAL" || lastUpper == u"CURRVAL")) {
            QStringList seq = parts.mid(0, parts.size() - 1);
            const QString name = seq.join(u'.');
            if (sqlite()) {
                out.push_back({OutTok::Atom,
                               QStringLiteral("ORA_%1('%2')").arg(lastUpper, name.toUpper()),
                               lead});
            } else {
                out.push_back({OutTok::Atom,
                               QStringLiteral("%1('%2')").arg(lastUpper.toLower(), name), lead});
            }
            return last;
        }

        const bool schema = parts.size() >= 2 && isSchemaToken(k);
        QStringList bare;
        for (int i : at) bare << bareName(tok(i));
        if (schema && parts.size() == 3 && !parenNext && !callName &&
            tables_.value(bare[1].toUpper()) == bare[0].toUpper()) {
            // SCHEMA.TABLE.COLUMN of a table the statement names
            const QString table = sqlite() ? sqliteObjectName(bare.mid(0, 2))
                                           : nameText(tok(at[0])) + u'.' + nameText(tok(at[1]));
            out.push_back({OutTok::Word, table + u'.' + nameText(tok(at[2])), lead});
            return last;
        }
        if (sqlite() && parts.size() == 2 && !schema && tok(k).kind == TokenKind::Word &&
            tables_.contains(bare[0].toUpper()) && !aliases_.contains(bare[0].toUpper())) {
            // TABLE.COLUMN of a plant table the statement names: SQLite knows
            // the table by its long name.
            out.push_back({OutTok::Word,
                           sqliteObjectName({tables_.value(bare[0].toUpper()), bare[0]}) + u'.' +
                               nameText(tok(at[1])),
                           lead});
            return last;
        }
        const bool unit = callName || parts.size() == 3 || (schema && parenNext);
        if (unit && (schema || callName)) {
            QString name = sqlite() ? sqliteObjectName(bare) : postgresUnitName(parts);
            if (!parenNext) {
                out.push_back({OutTok::Atom, name + QStringLiteral("()"), lead});
            } else {
                out.push_back({OutTok::Word, name, lead});
            }
            return last;
        }
        if (schema) {  // a table of one of the plant's schemas
            QString name;
            if (sqlite()) {
                name = sqliteObjectName(bare);
                if (tok(at.back()).kind == TokenKind::QuotedIdent) name = u'"' + name + u'"';
            } else {
                name = nameText(tok(at[0])) + u'.' + nameText(tok(at[1]));
            }
            out.push_back({OutTok::Word, name, lead});
            return last;
        }
        if (parts.size() > 1) {
            QString text;
            for (size_t i = 0; i < at.size(); ++i) {
                if (i) text += u'.';
                text += nameText(tok(at[i]));
            }
            out.push_back({OutTok::Word, text, lead});
            return last;
        }

        // A single word.
        const Token& t = tok(k);
        if (t.kind == TokenKind::QuotedIdent) {
            out.push_back({OutTok::Word, nameText(t), lead});
            return k;
        }
        const QString upper = t.text.toString().toUpper();
        if (const char* hint = unsupportedHint(upper, parenNext)) unsupported(upper, hint, sql_);
        if (upper == u"INTERVAL" && k + 1 < e && tok(k + 1).kind == TokenKind::String)
            unsupported(QStringLiteral("INTERVAL"),
                        "add a number of days instead (date + 1/24 is one hour later)", sql_);
        if (upper == u"CONNECT" && k + 1 < e && tok(k + 1).isWord(QLatin1StringView("BY")))
            unsupported(QStringLiteral("CONNECT BY"), "hierarchical queries are not translated",
                        sql_);

        if (upper == u"SYSDATE") {
            out.push_back({OutTok::Atom,
                           sqlite() ? QStringLiteral("ORA_SYSDATE()")
                                    : QStringLiteral("zenir_compat.sysdate()"),
                           lead});
            return k;
        }
        if (upper == u"USER" && !parenNext) {
            if (endsOperand(out)) {  // a column alias named USER
                out.push_back({OutTok::Word, sqlite() ? upper : QStringLiteral("\"user\""), lead});
            } else {
                out.push_back({OutTok::Atom,
                               sqlite() ? QStringLiteral("ORA_USER()")
                                        : QStringLiteral("UPPER(CAST(SESSION_USER AS TEXT))"),
                               lead});
            }
            return k;
        }
        if (upper == u"DUAL" && !out.empty() &&
            (out.back().text.compare(u"FROM", Qt::CaseInsensitive) == 0 ||
             out.back().text == u",")) {
            out.push_back(
                {OutTok::Word, sqlite() ? upper : QStringLiteral("zenir_compat.dual"), lead});
            return k;
        }
        if (upper == u"NULL") {
            out.push_back({OutTok::Atom, upper, lead});
            return k;
        }
        if (upper == u"DELETE") {
            out.push_back({OutTok::Keyword, sqlite() ? upper : t.text.toString(), lead});
            if (!(k + 1 < e && tok(k + 1).isWord(QLatin1StringView("FROM"))))
                out.push_back({OutTok::Keyword, QStringLiteral("FROM"), QStringLiteral(" ")});
            return k;
        }
        if (parenNext) {
            if (upper == u"NVL") {
                out.push_back({OutTok::Word, QStringLiteral("COALESCE"), lead});
                return k;
            }
            if (upper == u"TRIM" && k + 2 < e &&
                (tok(k + 2).isWord(QLatin1StringView("LEADING")) ||
                 tok(k + 2).isWord(QLatin1StringView("TRAILING")) ||
                 tok(k + 2).isWord(QLatin1StringView("BOTH"))))
                unsupported(QStringLiteral("TRIM(LEADING|TRAILING|BOTH ...)"),
                            "use TRIM, LTRIM or RTRIM of blanks", sql_);
            static const char* const oracleFunctions[] = {"TRUNC", "ROUND", "TO_CHAR", "TO_DATE",
                                                          "RPAD",  "LPAD",  "SUBSTR",  "TRIM",
                                                          "LTRIM", "RTRIM"};
            for (const char* f : oracleFunctions) {
                if (upper == QLatin1StringView(f)) {
                    out.push_back({OutTok::Word,
                                   sqlite() ? QStringLiteral("ORA_") + upper
                                            : QStringLiteral("zenir_compat.ora_") + upper.toLower(),
                                   lead});
                    return k;
                }
            }
            if (sqlite() && (upper == u"UPPER" || upper == u"LOWER")) {
                out.push_back({OutTok::Word, QStringLiteral("ORA_") + upper, lead});
                return k;
            }
        }
        const bool keyword = isKeyword(upper);
        out.push_back({keyword ? OutTok::Keyword : OutTok::Word, nameText(t), lead});
        return k;
    }

    QStringView sql_;
    Dialect d_;
    std::vector<Token> toks_;
    std::vector<int> sig_;
    QStringList names_;
    QHash<QString, QString> tables_;  // upper-case table -> its schema
    QSet<QString> aliases_;           // upper-case aliases given to those tables
    // Select-list items without an alias whose value is rewritten: the index
    // of the item's last token and the column name Oracle gives it.
    QHash<int, QString> columnNames_;
};

}  // namespace

bool isPlantSchema(QStringView name) {
    static const char* const schemas[] = {"ZENIR",     "ZENIR_PCP", "ZENIR_FIS",
                                          "ZENIR_VEN", "ZENIR_MAT", "ZENIR_PEC"};
    for (const char* s : schemas)
        if (name.compare(QLatin1StringView(s), Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString sqliteObjectName(const QStringList& parts) {
    return parts.join(QStringLiteral("__")).toUpper();
}

QString postgresUnitName(const QStringList& parts) {
    if (parts.size() == 3) return parts[0] + u'.' + parts[1] + QStringLiteral("__") + parts[2];
    return parts.join(u'.');
}

AdaptedStatement adaptStatement(QStringView oracleSql, Dialect dialect) {
    return Adapter(oracleSql, dialect).run();
}

}  // namespace db
