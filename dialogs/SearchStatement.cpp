#include "dialogs/SearchStatement.h"

#include <array>

namespace search {

namespace {

struct OperatorInfo {
    SearchOperator op;
    const char* text;
};
constexpr std::array<OperatorInfo, 9> kOperators = {{
    {SearchOperator::Iniciado, "Iniciado"},
    {SearchOperator::Finalizado, "Finalizado"},
    {SearchOperator::Contendo, "Contendo"},
    {SearchOperator::Igual, "="},
    {SearchOperator::Menor, "<"},
    {SearchOperator::MenorIgual, "<="},
    {SearchOperator::Maior, ">"},
    {SearchOperator::MaiorIgual, ">="},
    {SearchOperator::Diferente, "<>"},
}};

}  // namespace

SearchStatement::SearchStatement(const QString& head, const QString& sql, const QString& tail)
    : lines_{head, sql, tail, QString::fromLatin1(kWhereMarker),
             QString::fromLatin1(kOrderMarker)} {}

qsizetype SearchStatement::indexOf(const char* marker) const {
    return lines_.indexOf(QString::fromLatin1(marker));
}

void SearchStatement::setWhere(const QString& line) {
    const qsizetype where = indexOf(kWhereMarker);
    const qsizetype order = indexOf(kOrderMarker);
    lines_.remove(where + 1, order - where - 1);
    lines_.insert(where + 1, line);
}

void SearchStatement::setOrderBy(const QString& line) {
    const qsizetype order = indexOf(kOrderMarker);
    lines_.resize(order + 1);
    if (!line.isEmpty()) lines_.append(line);
}

QString quotedName(const QString& column) {
    QString inner = column;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString operatorText(SearchOperator op) {
    for (const OperatorInfo& info : kOperators)
        if (info.op == op) return QString::fromLatin1(info.text);
    return {};
}

std::optional<SearchOperator> operatorFromText(const QString& text) {
    for (const OperatorInfo& info : kOperators)
        if (text == QLatin1String(info.text)) return info.op;
    return std::nullopt;
}

namespace {

// A LIKE pattern as a GLOB pattern: the wildcards translated, GLOB's own
// special characters taken literally.
QString globPattern(const QString& like) {
    QString glob;
    glob.reserve(like.size());
    for (QChar c : like) {
        if (c == u'%')
            glob += u'*';
        else if (c == u'_')
            glob += u'?';
        else if (c == u'*' || c == u'?' || c == u'[')
            glob += QLatin1Char('[') + c + QLatin1Char(']');
        else
            glob += c;
    }
    return glob;
}

}  // namespace

SearchCondition buildCondition(const QString& field, SearchOperator op, CaseMode mode,
                               const QString& typed, db::Dialect dialect) {
    QString value = typed.trimmed();
    if (value.isEmpty()) return {QStringLiteral("WHERE 1 = 1"), std::nullopt};

    QString column = quotedName(field);
    switch (mode) {
        case CaseMode::Maiusculas:
            column = QStringLiteral("Upper(%1 || '')").arg(column);
            value = value.toUpper();
            break;
        case CaseMode::Minusculas:
            column = QStringLiteral("Lower(%1 || '')").arg(column);
            value = value.toLower();
            break;
        case CaseMode::Identico:
            break;
    }
    QString predicate;
    switch (op) {
        case SearchOperator::Contendo:
            value = QLatin1Char('%') + value + QLatin1Char('%');
            predicate = QStringLiteral("LIKE");
            break;
        case SearchOperator::Iniciado:
            value += QLatin1Char('%');
            predicate = QStringLiteral("LIKE");
            break;
        case SearchOperator::Finalizado:
            value.prepend(QLatin1Char('%'));
            predicate = QStringLiteral("LIKE");
            break;
        default:
            predicate = operatorText(op);
            break;
    }
    if (predicate == u"LIKE" && mode == CaseMode::Identico && dialect == db::Dialect::Sqlite) {
        predicate = QStringLiteral("GLOB");
        value = globPattern(value);
    }
    return {QStringLiteral("WHERE %1 %2 :%3")
                .arg(column, predicate, QString::fromLatin1(kSearchParameter)),
            value};
}

}  // namespace search
