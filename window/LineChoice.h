// What the station window shows of the operator's choices, as plain
// functions: the captions of the line list (a description shared by lines of
// two companies names the company) and the warning for a production date
// after the server's day. Pure functions; any thread.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

struct LineListEntry {
    QString descricao;
    qint64 codigoEmpresa = 0;
    QString nomeEmpresa;  // may be empty when unknown
};

// One caption per entry, in order: the description, followed by " - Empresa
// <code> <name>" when another entry of another company has the same
// description (compared trimmed, case-insensitively).
QStringList lineListCaptions(const std::vector<LineListEntry>& entries);

// The question asked before starting with a production date after the
// server's day; empty when the date is not in the future (or either date is
// invalid). Dates are written dd/MM/yyyy.
QString futureProductionDateQuestion(const QDate& chosen, const QDate& serverDay);
