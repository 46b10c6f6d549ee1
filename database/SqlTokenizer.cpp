/*
 * Splits statement text into tokens that are slices of the input, with each character in exactly
 * one token. Joined together, the tokens' texts give back the input, and the tokens stay valid
 * only while that input lives. Literals, quoted identifiers and comments each become a single
 * token, so a colon inside them is never read as a parameter. parameterNames collects the Bind
 * tokens.
 */
#include "database/SqlTokenizer.h"

#include "database/DatabaseError.h"

namespace db {
namespace {

bool isWordStart(QChar c) {
    return c.isLetter() || c == u'_';
}
// $ and # may continue a word but cannot start one, nor start a bind name.
bool isWordPart(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

[[noreturn]] void unterminated(const char* what, QStringView sql) {
    throw DatabaseError(DatabaseError::Kind::Misuse,
                        QStringLiteral("unterminated %1 in statement").arg(QLatin1String(what)),
                        DatabaseError::firstLine(sql.toString()));
}

// Index just past a quoted run starting at `from` (which holds the quote),
// where a doubled quote stands for one.
qsizetype skipQuoted(QStringView s, qsizetype from, QChar quote, const char* what) {
    // Example: for 'it''s', the doubled quote is stepped over as one character, and the call
    // returns 7, just past the closing quote.
    qsizetype i = from + 1;
    for (;;) {
        if (i >= s.size()) unterminated(what, s);
        if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
}

}  // namespace

std::vector<Token> tokenize(QStringView s) {
    std::vector<Token> out;
    out.reserve(s.size() / 3 + 4);
    const qsizetype n = s.size();
    qsizetype i = 0;
    auto push = [&](TokenKind k, qsizetype from, qsizetype to) {
        out.push_back(Token{k, s.sliced(from, to - from)});
    };
    while (i < n) {
        const QChar c = s[i];
        const QChar next = i + 1 < n ? s[i + 1] : QChar();
        const qsizetype start = i;
        if (c.isSpace()) {
            while (i < n && s[i].isSpace()) ++i;
            push(TokenKind::Space, start, i);
        } else if (c == u'-' && next == u'-') {
            while (i < n && s[i] != u'\n') ++i;
            // The newline is left for the following Space token; a comment that runs to the end of
            // the text needs none.
            push(TokenKind::Comment, start, i);
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = s.indexOf(u"*/", i + 2);
            if (end < 0) unterminated("comment", s);
            i = end + 2;
            push(TokenKind::Comment, start, i);
        } else if (c == u'\'') {
            i = skipQuoted(s, i, u'\'', "string literal");
            push(TokenKind::String, start, i);
        } else if (c == u'"') {
            i = skipQuoted(s, i, u'"', "quoted identifier");
            push(TokenKind::QuotedIdent, start, i);
        } else if (isDigit(c) || (c == u'.' && isDigit(next))) {
            while (i < n && isDigit(s[i])) ++i;
            if (i < n && s[i] == u'.') {
                ++i;
                while (i < n && isDigit(s[i])) ++i;
            }
            // An exponent is taken only when a digit follows. 2E5 is one Number, while 2Ex gives
            // Number 2 and then Word Ex.
            if (i < n && (s[i] == u'e' || s[i] == u'E')) {
                qsizetype j = i + 1;
                if (j < n && (s[j] == u'+' || s[j] == u'-')) ++j;
                if (j < n && isDigit(s[j])) {
                    i = j;
                    while (i < n && isDigit(s[i])) ++i;
                }
            }
            push(TokenKind::Number, start, i);
        } else if (isWordStart(c)) {
            while (i < n && isWordPart(s[i])) ++i;
            push(TokenKind::Word, start, i);
        } else if (c == u':' && (isWordPart(next) && next != u'$' && next != u'#')) {
            i += 1;
            while (i < n && isWordPart(s[i])) ++i;
            push(TokenKind::Bind, start, i);
        } else {
            static const char16_t* const pairs[] = {u"::", u"||", u"<=", u">=",
                                                    u"<>", u"!=", u":=", u"=>"};
            // Any other character is a token by itself, unless it and the next one form one of the
            // listed pairs.
            qsizetype len = 1;
            for (const auto* p : pairs) {
                if (c == QChar(p[0]) && next == QChar(p[1])) {
                    len = 2;
                    break;
                }
            }
            i += len;
            push(TokenKind::Punct, start, i);
        }
    }
    return out;
}

QStringList parameterNames(QStringView sql) {
    QStringList names;
    for (const Token& t : tokenize(sql)) {
        if (t.kind != TokenKind::Bind) continue;
        // The colon is dropped. Names compare without case, and the first spelling and first
        // appearance decide the kept name and its place.
        const QString name = t.text.sliced(1).toString();
        if (!names.contains(name, Qt::CaseInsensitive)) names.append(name);
    }
    return names;
}

}  // namespace db
