#include "database/SqliteArithmetic.h"

#include "database/DatabaseError.h"

namespace db {
namespace {

using adapted::OutTok;

[[noreturn]] void malformed(const QString& what, QStringView sql) {
    throw DatabaseError(DatabaseError::Kind::Misuse, what,
                        DatabaseError::firstLine(sql.toString()));
}

// Operands are found with the usual precedence: unary signs, then * / %, then
// + -, left to right; parenthesised groups, CASE ... END and function calls
// (with a window function's OVER (...)) are operands whose insides are
// rewritten in turn.
class ArithmeticRewriter {
public:
    ArithmeticRewriter(QStringView sql, Dialect dialect)
        : sql_(sql), sqlite_(dialect == Dialect::Sqlite) {}

    QString run(const std::vector<OutTok>& toks) {
        t_ = &toks;
        match_.assign(toks.size(), -1);
        std::vector<size_t> stack;
        for (size_t i = 0; i < toks.size(); ++i) {
            const OutTok& x = toks[i];
            const bool isCase =
                x.kind == OutTok::Keyword && x.text.compare(u"CASE", Qt::CaseInsensitive) == 0;
            const bool isEnd =
                x.kind == OutTok::Keyword && x.text.compare(u"END", Qt::CaseInsensitive) == 0;
            if (x.kind == OutTok::Open || isCase) {
                stack.push_back(i);
            } else if (x.kind == OutTok::Close || isEnd) {
                if (stack.empty() ||
                    (toks[stack.back()].kind == OutTok::Open) != (x.kind == OutTok::Close))
                    malformed(QStringLiteral("unbalanced parentheses or CASE ... END"), sql_);
                match_[stack.back()] = static_cast<int>(i);
                stack.pop_back();
            }
        }
        if (!stack.empty())
            malformed(QStringLiteral("unbalanced parentheses or CASE ... END"), sql_);
        size_t i = 0;
        return range(i, toks.size());
    }

    struct Expr {
        QString lead;
        QString body;
    };

    const OutTok& at(size_t i) const { return (*t_)[i]; }
    bool isPunct(size_t i, size_t e, QStringView p) const {
        return i < e && at(i).kind == OutTok::Punct && at(i).text == p;
    }
    bool isCase(size_t i) const {
        return at(i).kind == OutTok::Keyword &&
               at(i).text.compare(u"CASE", Qt::CaseInsensitive) == 0;
    }
    bool startsOperand(size_t i, size_t e) const {
        if (i >= e) return false;
        const OutTok& x = at(i);
        return x.kind == OutTok::Atom || x.kind == OutTok::Word || x.kind == OutTok::Open ||
               isCase(i) || isPunct(i, e, u"-") || isPunct(i, e, u"+");
    }

    QString range(size_t& i, size_t e) {
        QString s;
        while (i < e) {
            if (startsOperand(i, e)) {
                const Expr x = additive(i, e);
                s += x.lead + x.body;
            } else {
                s += at(i).lead + at(i).text;
                ++i;
            }
        }
        return s;
    }

    QString concatenation(const QStringList& operands) const {
        if (sqlite_) return QStringLiteral("ORA_CONCAT(") + operands.join(u',') + u')';
        QStringList wrapped;
        for (const QString& x : operands)
            wrapped << QStringLiteral("zenir_compat.ora_concat_operand(") + x + u')';
        return QStringLiteral("NULLIF(") + wrapped.join(QStringLiteral(" || ")) +
               QStringLiteral(", '')");
    }

    Expr additive(size_t& i, size_t e) {
        Expr lhs = multiplicative(i, e);
        QStringList chain;  // operands of the || chain being read
        while ((isPunct(i, e, u"+") || isPunct(i, e, u"-") || isPunct(i, e, u"||")) &&
               startsOperand(i + 1, e)) {
            const OutTok& op = at(i);
            ++i;
            const Expr rhs = multiplicative(i, e);
            if (op.text == u"||") {
                if (chain.isEmpty()) chain << lhs.body;
                chain << rhs.lead + rhs.body;
                continue;
            }
            if (!chain.isEmpty()) {
                lhs.body = concatenation(chain);
                chain.clear();
            }
            if (!sqlite_) {
                lhs.body += op.lead + op.text + rhs.lead + rhs.body;
                continue;
            }
            lhs.body = (op.text == u"+" ? QStringLiteral("ORA_ADD(") : QStringLiteral("ORA_SUB(")) +
                       lhs.body + QStringLiteral(",") + rhs.lead + rhs.body + QStringLiteral(")");
        }
        if (!chain.isEmpty()) lhs.body = concatenation(chain);
        return lhs;
    }

    Expr multiplicative(size_t& i, size_t e) {
        Expr lhs = unary(i, e);
        while ((isPunct(i, e, u"*") || isPunct(i, e, u"/") || isPunct(i, e, u"%")) &&
               startsOperand(i + 1, e)) {
            const OutTok& op = at(i);
            ++i;
            const Expr rhs = unary(i, e);
            if (op.text == u"/" && sqlite_) {
                lhs.body = QStringLiteral("ORA_DIV(") + lhs.body + QStringLiteral(",") + rhs.lead +
                           rhs.body + QStringLiteral(")");
            } else {
                lhs.body += op.lead + op.text + rhs.lead + rhs.body;
            }
        }
        return lhs;
    }

    // A parenthesised group starting at i, its inside rewritten; i moves past it.
    QString group(size_t& i) {
        const size_t close = static_cast<size_t>(match_[i]);
        size_t inner = i + 1;
        QString text =
            at(i).lead + at(i).text + range(inner, close) + at(close).lead + at(close).text;
        i = close + 1;
        return text;
    }

    Expr unary(size_t& i, size_t e) {
        if (isPunct(i, e, u"-") || isPunct(i, e, u"+")) {
            Expr x{at(i).lead, at(i).text};
            ++i;
            const Expr operand = unary(i, e);
            x.body += operand.lead + operand.body;
            return x;
        }
        return atom(i, e);
    }

    Expr atom(size_t& i, size_t e) {
        const OutTok& x = at(i);
        Expr r{x.lead, {}};
        if (x.kind == OutTok::Open || isCase(i)) {
            const size_t close = static_cast<size_t>(match_[i]);
            size_t inner = i + 1;
            r.body = x.text + range(inner, close) + at(close).lead + at(close).text;
            i = close + 1;
            return r;
        }
        r.body = x.text;
        ++i;
        if (x.kind == OutTok::Word && i < e && at(i).kind == OutTok::Open) {
            r.body += group(i);
            // A window function's OVER (...) belongs to its call.
            if (i + 1 < e && at(i).kind == OutTok::Keyword &&
                at(i).text.compare(u"OVER", Qt::CaseInsensitive) == 0 &&
                at(i + 1).kind == OutTok::Open) {
                r.body += at(i).lead + at(i).text;
                ++i;
                r.body += group(i);
            }
        }
        return r;
    }

private:
    QStringView sql_;
    const bool sqlite_;
    const std::vector<OutTok>* t_ = nullptr;
    std::vector<int> match_;
};

}  // namespace

QString rewriteOperators(const std::vector<adapted::OutTok>& tokens, QStringView sql,
                         Dialect dialect) {
    return ArithmeticRewriter(sql, dialect).run(tokens);
}

}  // namespace db
