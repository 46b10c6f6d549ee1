#include "database/DatabaseError.h"

namespace db {
namespace {

std::string compose(const QString& message, const QString& statement) {
    if (statement.isEmpty()) return message.toStdString();
    return (message + QStringLiteral("\nStatement: ") + statement).toStdString();
}

}  // namespace

DatabaseError::DatabaseError(Kind kind, const QString& message, const QString& statementFirstLine)
    : std::runtime_error(compose(message, statementFirstLine)),
      kind_(kind),
      message_(message),
      statement_(statementFirstLine) {}

bool DatabaseError::isOutage() const {
    switch (kind_) {
        case Kind::ConnectionLost:
        case Kind::Connect:
        case Kind::LockTimeout:
        case Kind::Timeout:
        case Kind::ReadOnly:
        case Kind::Full:
        case Kind::Io:
            return true;
        case Kind::Statement:
        case Kind::Unsupported:
        case Kind::Misuse:
        case Kind::Constraint:
            return false;
    }
    return false;
}

QString DatabaseError::firstLine(const QString& sql) {
    qsizetype start = 0;
    while (start <= sql.size()) {
        qsizetype end = sql.indexOf(u'\n', start);
        if (end < 0) end = sql.size();
        const QStringView line = QStringView(sql).sliced(start, end - start).trimmed();
        if (!line.isEmpty()) return line.toString();
        start = end + 1;
    }
    return {};
}

}  // namespace db
