// The file names reports are offered under.
#include "dialogs/ReportFileName.h"

#include <gtest/gtest.h>

namespace {

// Each title is checked against its expected name. Slashes, backslashes and colons become " - ",
// the characters <>"?* are dropped, and tabs and newlines become spaces. Outer blanks and
// separators are trimmed, and a title that is empty or only dots falls back to "relatorio".
TEST(ReportFileName, TitlesBecomeOneValidFileName) {
    const struct {
        const char* title;
        const char* name;
    } cases[] = {
        {"Tabela de Erros do PLC / ERP", "Tabela de Erros do PLC - ERP"},
        {"Relação Inconsistências Contabilização", "Relação Inconsistências Contabilização"},
        {"  a\\b:c  ", "a - b - c"},
        {"x <y> \"z\"? *", "x y z"},
        {"/ERP/", "ERP"},
        {"..", "relatorio"},
        {"", "relatorio"},
        {"Pré-etiqueta\tlinha\n02", "Pré-etiqueta linha 02"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reportFileName(QString::fromUtf8(c.title)), QString::fromUtf8(c.name)) << c.title;
    // reportPdfPath joins the directory to the cleaned title and adds ".pdf", so the slash in the
    // title does not create another path level.
    EXPECT_EQ(reportPdfPath(QStringLiteral("/home/op/Documentos"),
                            QStringLiteral("Tabela de Erros do PLC / ERP")),
              QStringLiteral("/home/op/Documentos/Tabela de Erros do PLC - ERP.pdf"));
}

}  // namespace
