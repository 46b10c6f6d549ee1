/*
 * Splits a console script into statements and runs them one by one on a session, printing each
 * result as tab-separated text. splitStatements walks the tokenizer's output and cuts at a ";"
 * that ends its line, unless a BEGIN block is still open. runStatements first finds the last
 * COMMIT or ROLLBACK, then opens, commits or drops a Transaction as it meets them.
 */
#include "schema/SqlConsole.h"

#include "database/DatabaseError.h"
#include "database/Query.h"
#include "database/SqlTokenizer.h"

#include <memory>

namespace plant {
namespace {

// Only a statement that is the word alone matches, ignoring case and blanks, so "COMMIT WORK" does
// not match.
bool isWord(const QString& statement, QLatin1StringView word) {
    return statement.trimmed().compare(word, Qt::CaseInsensitive) == 0;
}

QString fieldText(const db::Value& v) {
    if (v.type() == db::ValueType::Bytes)
        return QStringLiteral("\\x") + QString::fromLatin1(v.asBytesPtr()->toHex());
    QString t = v.toText();
    // Backslashes are doubled first, so the backslashes added by the escapes below are not doubled
    // again.
    t.replace(u'\\', QStringLiteral("\\\\"));
    t.replace(u'\t', QStringLiteral("\\t"));
    t.replace(u'\n', QStringLiteral("\\n"));
    t.replace(u'\r', QStringLiteral("\\r"));
    return t;
}

void print(std::FILE* out, const QString& line) {
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), out);
    std::fputc('\n', out);
}

}  // namespace

QStringList splitStatements(const QString& script) {
    const std::vector<db::Token> tokens = db::tokenize(script);
    QStringList statements;
    qsizetype start = 0;          // offset of the current statement in `script`
    bool inBlock = false;         // the statement began with BEGIN
    bool sawSignificant = false;  // the statement has begun (more than blanks, comments, ";")
    QString previousWord;         // upper case, the last significant word
    // A block gets back the ";" that the cut left out. A stretch holding only blanks, comments or
    // ";" gives no statement.
    const auto finish = [&](qsizetype end, bool keepEnd) {
        QString text = script.mid(start, end - start).trimmed();
        if (keepEnd) text += u';';
        if (sawSignificant) statements << text;
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const db::Token& t = tokens[i];
        if (!t.significant()) continue;
        if (!sawSignificant && !t.isPunct(u";")) {
            sawSignificant = true;
            inBlock = t.isWord(QLatin1StringView("BEGIN"));
        }
        if (!t.isPunct(u";")) {
            if (t.kind == db::TokenKind::Word) previousWord = t.text.toString().toUpper();
            continue;
        }
        // A ";" separates when nothing but blanks or a line comment follows
        // on its line.
        bool lineEnds = true;
        for (size_t j = i + 1; j < tokens.size(); ++j) {
            const db::Token& n = tokens[j];
            if (n.kind == db::TokenKind::Space) {
                if (n.text.contains(u'\n')) break;
                continue;
            }
            if (n.kind == db::TokenKind::Comment && n.text.startsWith(u"--")) break;
            lineEnds = false;
            break;
        }
        // Inside a BEGIN block, a line-ending ";" separates only right after END: in BEGIN / x; /
        // END; the ";" after x stays inside and the one after END closes the statement. A ";"
        // followed by more code on its line, as in SELECT 1; SELECT 2, never separates.
        if (!lineEnds || (inBlock && previousWord != u"END")) continue;
        // Token texts point into script, so the pointer difference gives the offset of the ";",
        // and the next statement starts just after it.
        const qsizetype at = t.text.data() - script.data();
        finish(at, inBlock);
        start = at + 1;
        sawSignificant = false;
        previousWord.clear();
    }
    finish(script.size(), false);
    return statements;
}

QString resultLine(const std::vector<db::Value>& values) {
    QStringList fields;
    for (const db::Value& v : values) fields << fieldText(v);
    return fields.join(u'\t');
}

void runStatements(db::Session& session, const QStringList& statements, std::FILE* out) {
    // For A, B, COMMIT, C this finds 2. A opens a transaction that B joins, COMMIT commits it, and
    // C runs alone.
    qsizetype lastEnd = -1;  // the last COMMIT or ROLLBACK
    for (qsizetype i = 0; i < statements.size(); ++i)
        if (isWord(statements[i], QLatin1StringView("COMMIT")) ||
            isWord(statements[i], QLatin1StringView("ROLLBACK")))
            lastEnd = i;
    std::unique_ptr<db::Transaction> transaction;
    db::Query q(session.shared_from_this());
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const QString& sql = statements[i];
        if (isWord(sql, QLatin1StringView("COMMIT"))) {
            if (transaction) transaction->commit();
            transaction.reset();
            continue;
        }
        if (isWord(sql, QLatin1StringView("ROLLBACK"))) {
            transaction.reset();  // rolls back
            continue;
        }
        // A statement after a ROLLBACK but before a later COMMIT opens a fresh transaction. If a
        // statement throws, unwinding destroys the Transaction and its work is rolled back.
        if (i < lastEnd && !transaction) transaction = std::make_unique<db::Transaction>(session);
        q.setSql(sql);
        // The parameter check runs before Open, so a statement with a :name placeholder fails
        // before it reaches the database.
        if (q.ParamCount() > 0)
            throw db::DatabaseError(db::DatabaseError::Kind::Misuse,
                                    QStringLiteral("the console takes no parameter values; write "
                                                   "the value of :%1 in the statement")
                                        .arg(q.Params(0).name()),
                                    db::DatabaseError::firstLine(sql));
        q.Open();
        if (q.FieldCount() == 0) continue;
        print(out, q.FieldNames().join(u'\t'));
        for (q.First(); !q.Eof(); q.Next()) {
            std::vector<db::Value> row;
            for (int c = 0; c < q.FieldCount(); ++c) row.push_back(q.Fields(c).value());
            print(out, resultLine(row));
        }
    }
}

}  // namespace plant
