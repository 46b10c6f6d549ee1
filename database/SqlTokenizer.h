// Splits statement text written in Oracle's dialect into tokens, and finds
// its bind parameters. Every other step of the layer that looks inside a
// statement works on these tokens, so string literals, quoted identifiers and
// comments are recognised in exactly one place and never taken apart.
//
// Pure functions; safe from any thread. Tokens are views into the text given,
// which must outlive them.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace db {

enum class TokenKind {
    Space,
    Comment,      // -- to end of line, or /* ... */
    String,       // '...' with '' inside
    QuotedIdent,  // "..." with "" inside
    Word,         // identifier or keyword: letter or _ first, then letters, digits, _ $ #
    Number,       // 12, 1.5, .5, 1e10
    Bind,         // :name or :1 (the text includes the colon)
    Punct,        // one operator or punctuation mark: ( ) , ; . || :: <= >= <> != := =>
};

struct Token {
    TokenKind kind;
    QStringView text;

    bool isPunct(QStringView p) const { return kind == TokenKind::Punct && text == p; }
    bool isWord(QLatin1StringView w) const {
        return kind == TokenKind::Word && text.compare(w, Qt::CaseInsensitive) == 0;
    }
    bool significant() const { return kind != TokenKind::Space && kind != TokenKind::Comment; }
};

// Throws DatabaseError (Misuse) naming an unterminated literal, identifier or comment.
std::vector<Token> tokenize(QStringView sql);

// The bind parameters of a statement, in order of first appearance, each name
// once (names compare case-insensitively; the first spelling is kept), without
// the colon. ":1" is the parameter named "1". Colons inside literals, quoted
// identifiers and comments, and "::", are not parameters.
QStringList parameterNames(QStringView sql);

}  // namespace db
