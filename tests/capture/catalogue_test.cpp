// The event-code catalogue: row colouring from a message, the composed
// ERROR_0022 text, and the rows of the error table.
#include "capture/ErrorCatalogue.h"
#include "capture/ErrorTable.h"
#include "capture/ThousandsFormat.h"
#include "window/GridColours.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <set>
#include <stdexcept>

namespace {

using GridColours::RowColour;

// Each case checks two things on the same message: the code read from it, and the row colour,
// which follows from that code. Code 5 gives BoxAlreadyUsed, any other positive code gives
// GeneralError, and zero, a negative code or text that is not a number gives Normal.
TEST(ErrorCatalogue, RowColourFollowsTheCodeAtPositions7To10) {
    struct Case {
        QString message;
        int code;
        RowColour colour;
    };
    // Positions are counted from 1. In "Falha 0012ERROR" the first ten characters are "Falha
    // 0012", so positions 7 to 10 read "0012", which gives code 12. The "error_0005" case yields 0
    // even though positions 7 to 10 read "0005", so the expected codes require an uppercase
    // "ERROR" in the message.
    const Case cases[] = {
        {ErrorCatalogue::text(5), 5, RowColour::BoxAlreadyUsed},
        {ErrorCatalogue::text(1), 1, RowColour::GeneralError},
        {ErrorCatalogue::text(4), 4, RowColour::GeneralError},
        {ErrorCatalogue::text(6), 6, RowColour::GeneralError},
        {ErrorCatalogue::text(9999) + QStringLiteral("-divisão por zero"), 9999,
         RowColour::GeneralError},
        {ErrorCatalogue::error0022Text(123, 12.5), 22, RowColour::GeneralError},
        {ErrorCatalogue::text(27), 27, RowColour::GeneralError},
        {QStringLiteral("Gerado Lote Entrada"), 0, RowColour::Normal},
        {QString(), 0, RowColour::Normal},
        // One character before "ERROR": positions 7 to 10 are "_000", not a number.
        {QStringLiteral("xERROR_0005: Código com etiqueta de caixa gerada"), 0, RowColour::Normal},
        // Leading blanks are trimmed before the positions are taken.
        {QStringLiteral("   ERROR_0005: Código"), 5, RowColour::BoxAlreadyUsed},
        // "ERROR" further on: the first ten characters decide.
        {QStringLiteral("Falha 0012ERROR"), 12, RowColour::GeneralError},
        {QStringLiteral("ERROR_0000: nada"), 0, RowColour::Normal},
        {QStringLiteral("ERROR_-001"), -1, RowColour::Normal},
        {QStringLiteral("error_0005 em minúsculas"), 0, RowColour::Normal},
        {QStringLiteral("ERROR_12"), 12, RowColour::GeneralError},
    };
    for (const Case& c : cases) {
        // Streaming the message names the failing case in the test output.
        EXPECT_EQ(ErrorCatalogue::messageCode(c.message), c.code) << c.message.toStdString();
        EXPECT_EQ(GridColours::rowColourOf(c.message), c.colour) << c.message.toStdString();
    }
}

TEST(ErrorCatalogue, ComposedError0022UsesTheStationNumberFormat) {
    // A default-constructed QLocale is a copy of the current default, so it can be put back later.
    const QLocale saved;
    // Brazilian Portuguese groups with '.' and uses ',' for decimals, so 1234.5 is written
    // "1.234,50".
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(ErrorCatalogue::error0022Text(123, 1234.5),
              QStringLiteral("ERROR_0022: Operação não permitida! A O.P ( 123 ), falta pesar "
                             "1.234,50 Kg, é necessário concluir a mesma!"));
    // The default is restored before the remaining checks, so later tests see the original locale.
    QLocale::setDefault(saved);
    // The second argument is the thousands separator and the third the decimal separator. The
    // value is rounded to two decimals, so 1234567.125 becomes ".13".
    EXPECT_EQ(capture::formatThousands2(1234567.125, ',', '.'), QStringLiteral("1,234,567.13"));
    EXPECT_EQ(capture::formatThousands2(0.004, ',', '.'), QStringLiteral("0.00"));
    EXPECT_EQ(capture::formatThousands2(-12.5, '.', ','), QStringLiteral("-12,50"));
    // 999.999 rounds to 1000.00 and only then gains a separator, so rounding comes before
    // grouping.
    EXPECT_EQ(capture::formatThousands2(999.999, '.', ','), QStringLiteral("1.000,00"));
}

TEST(ErrorCatalogue, TextsAndTheErrorTable) {
    EXPECT_EQ(ErrorCatalogue::codes().size(), 35u);
    for (int code : ErrorCatalogue::codes())
        EXPECT_TRUE(ErrorCatalogue::text(code).startsWith(ErrorCatalogue::codeName(code) + ": "));
    EXPECT_EQ(ErrorCatalogue::text(ErrorCatalogue::ERROR_9999),
              QStringLiteral("ERROR_9999: Erro geral"));
    // 28 is not a catalogue code, so the lookup throws instead of returning text.
    EXPECT_THROW(ErrorCatalogue::text(28), std::invalid_argument);
    EXPECT_THROW(ErrorCatalogue::tableText(0), std::invalid_argument);

    const auto rows = ErrorTable::rows();
    // The catalogue has 35 codes but the table has 30 rows, because codes 23 to 27 never appear in
    // it (checked below).
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(rows.front().codigo, QStringLiteral("ERROR_0001"));
    EXPECT_EQ(rows[21].codigo, QStringLiteral("ERROR_0022"));
    // The row after ERROR_0022 is ERROR_9992, so the table jumps straight from 22 to the 999x
    // codes.
    EXPECT_EQ(rows[22].codigo, QStringLiteral("ERROR_9992"));
    EXPECT_EQ(rows.back().codigo, QStringLiteral("ERROR_9999"));
    std::set<QString> seen;
    for (const auto& r : rows) {
        // insert returns false as its second value for a duplicate, so a repeated code fails the
        // test.
        EXPECT_TRUE(seen.insert(r.codigo).second);
        // mid(6) skips the six characters "ERROR_", leaving the digits for toInt.
        const int code = r.codigo.mid(6).toInt();
        EXPECT_FALSE(code >= 23 && code <= 27) << r.codigo.toStdString();
        EXPECT_FALSE(r.descricao.isEmpty());
    }
    EXPECT_EQ(rows[19].descricao, QStringLiteral("Caixa selecionada para Coleta de Amostra."));
    EXPECT_EQ(rows[5].label2, QStringLiteral("CCCCCCCCCSSSSSSSSSSTPP"));
    EXPECT_EQ(rows[9].label2, QStringLiteral("CCCCCCCCCSSSSSSSSSST00%12345g"));
    EXPECT_TRUE(rows[10].label1.isEmpty());
}

}  // namespace
