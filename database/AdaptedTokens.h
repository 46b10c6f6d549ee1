// The tokens of a statement being adapted, shared by the Oracle dialect
// adapter and the SQLite arithmetic rewrite. Internal to the data-access layer.
#pragma once

#include <QString>
#include <QStringView>

namespace db::adapted {

// A token of the adapted text. Atoms are complete operands (literals,
// placeholders, rewritten calls such as ORA_SYSDATE()); words are names that
// may be followed by an argument list.
struct OutTok {
    enum Kind { Atom, Word, Keyword, Punct, Open, Close };
    Kind kind;
    QString text;
    QString lead;  // blanks and comments written before the token
};

// Words that never start or continue an operand. Used to find operands for
// the arithmetic rewrite and to tell a column alias from a value.
bool isKeyword(QStringView w);

}  // namespace db::adapted
