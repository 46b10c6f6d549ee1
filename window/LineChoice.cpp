/*
 * Builds the station window's line-list captions and its warning for a future production date,
 * both from plain values passed in.
 */
#include "window/LineChoice.h"

#include <map>
#include <set>

QStringList lineListCaptions(const std::vector<LineListEntry>& entries) {
    // The companies of each description.
    std::map<QString, std::set<qint64>> companies;
    // First pass: the set of companies behind each trimmed, case-folded description, so the second
    // pass can tell a description shared across companies; repeats within one company count once.
    for (const LineListEntry& e : entries)
        companies[e.descricao.trimmed().toCaseFolded()].insert(e.codigoEmpresa);
    QStringList captions;
    captions.reserve(static_cast<qsizetype>(entries.size()));
    for (const LineListEntry& e : entries) {
        QString caption = e.descricao;
        // E.g. "Linha 1" for companies 3 and 5 becomes "Linha 1 - Empresa 3 <name>" and "Linha 1 -
        // Empresa 5 <name>".
        if (companies[e.descricao.trimmed().toCaseFolded()].size() > 1) {
            caption += QStringLiteral(" - Empresa %1").arg(e.codigoEmpresa);
            if (!e.nomeEmpresa.trimmed().isEmpty())
                caption += QLatin1Char(' ') + e.nomeEmpresa.trimmed();
        }
        captions << caption;
    }
    return captions;
}

QString futureProductionDateQuestion(const QDate& chosen, const QDate& serverDay) {
    // A date equal to the server's day asks nothing.
    if (!chosen.isValid() || !serverDay.isValid() || chosen <= serverDay) return {};
    const QString format = QStringLiteral("dd/MM/yyyy");
    return QStringLiteral(
               "A Data de Produção %1 é posterior à data do servidor (%2): a grade mostrará "
               "os eventos desse dia, e não as caixas produzidas hoje.\n\nIniciar mesmo assim?")
        .arg(chosen.toString(format), serverDay.toString(format));
}
