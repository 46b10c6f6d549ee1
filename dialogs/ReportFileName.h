// The file name a report is offered under (PDF export, print to file, the
// print job's name): its title made into one valid file name. The error
// table's title "Tabela de Erros do PLC / ERP" must not become a folder
// "Tabela de Erros do PLC " and a file " ERP.pdf".
//
// Pure functions; any thread.
#pragma once

#include <QString>

// The title with every character a file name cannot or should not hold
// (path separators, control characters, the characters Windows refuses)
// replaced by " - " or dropped, runs of blanks and dashes collapsed, no blank,
// dash or dot at either end; "relatorio" when nothing is left. No extension.
QString reportFileName(const QString& title);

// reportFileName(title) + ".pdf" in folder (no trailing separator needed).
QString reportPdfPath(const QString& folder, const QString& title);
