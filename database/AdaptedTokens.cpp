#include "database/AdaptedTokens.h"

#include <QSet>

namespace db::adapted {

bool isKeyword(QStringView w) {
    static const QSet<QString> words = [] {
        const char* const list[] = {
            "SELECT",     "FROM",       "WHERE",  "AND",      "OR",        "NOT",     "AS",
            "ON",         "JOIN",       "INNER",  "LEFT",     "RIGHT",     "FULL",    "OUTER",
            "CROSS",      "NATURAL",    "GROUP",  "ORDER",    "BY",        "HAVING",  "UNION",
            "ALL",        "INTERSECT",  "EXCEPT", "DISTINCT", "SET",       "VALUES",  "INTO",
            "INSERT",     "UPDATE",     "DELETE", "WHEN",     "THEN",      "ELSE",    "END",
            "IS",         "IN",         "LIKE",   "GLOB",     "BETWEEN",   "ESCAPE",  "EXISTS",
            "ASC",        "DESC",       "NULLS",  "FIRST",    "LAST",      "LIMIT",   "OFFSET",
            "WITH",       "RETURNING",  "USING",  "OVER",     "PARTITION", "CASE",    "COLLATE",
            "ANY",        "SOME",       "CREATE", "TABLE",    "DEFAULT",   "PRIMARY", "KEY",
            "CONSTRAINT", "REFERENCES", "CHECK",  "UNIQUE",   "INDEX",     "DROP",    "ALTER",
            "ADD",        "VIEW",       "FOR",    "ROWS",     "ROW"};
        QSet<QString> set;
        for (const char* k : list) set.insert(QLatin1String(k));
        return set;
    }();
    if (w.size() > 10) return false;
    return words.contains(w.toString().toUpper());
}

}  // namespace db::adapted
