/*
 * Builds the printed error table from the catalogue. rows() walks ErrorCatalogue::codes() in
 * order, keeps the codes whose table description is not empty, and attaches the two fixed example
 * strings that codes 1 to 10 have. sql() renders those rows as literal SELECTs on DUAL.
 */
#include "capture/ErrorTable.h"

#include "capture/ErrorCatalogue.h"

#include <QStringList>

namespace ErrorTable {
namespace {

// What the scale or PLC sends in each case.
constexpr char16_t kNoPreLabel1[] = u"CB1_Balanza = 0000000000000000000000 Peso = 12345g";
constexpr char16_t kNoPreLabel2[] = u"0000000000000000000000%12345g";
constexpr char16_t kNoWeight1[] = u"CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 00000g";
constexpr char16_t kNoWeight2[] = u"CCCCCCCCCSSSSSSSSSSTPP%00000g";
constexpr char16_t kBox1[] = u"CB1_Balanza = CCCCCCCCCSSSSSSSSSSTPP Peso = 12345g";
constexpr char16_t kBox2[] = u"CCCCCCCCCSSSSSSSSSSTPP%12345g";
constexpr char16_t kNoOrder2[] = u"CCCCCCCCCSSSSSSSSSSTPP";
constexpr char16_t kNoPieces2[] = u"CCCCCCCCCSSSSSSSSSST00%12345g";

struct Example {
    int code;
    const char16_t* label1;
    const char16_t* label2;
};

// The codes with an example; the others have none.
constexpr Example kExamples[] = {
    {1, kNoPreLabel1, kNoPreLabel2},
    {2, kNoWeight1, kNoWeight2},
    {3, kBox1, kBox2},
    {4, kBox1, kBox2},
    {5, kBox1, kBox2},
    {6, kBox1, kNoOrder2},
    {7, kBox1, kBox2},
    {8, kBox1, kBox2},
    {9, kBox1, kBox2},
    {10, kBox1, kNoPieces2},
};

// Quotes a value as an SQL string literal and doubles each single quote: O'x becomes 'O''x', and
// an empty label becomes ''.
QString sqlLiteral(const QString& s) {
    QString out = s;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

}  // namespace

std::vector<Row> rows() {
    std::vector<Row> out;
    for (int code : ErrorCatalogue::codes()) {
        const QString description = ErrorCatalogue::tableText(code);
        // Codes 23 to 27 have an empty table text and get no row, which leaves 30 rows.
        if (description.isEmpty()) continue;
        Row row{ErrorCatalogue::codeName(code), description, QString(), QString()};
        // A code with no entry in kExamples keeps both labels empty.
        for (const Example& e : kExamples) {
            if (e.code != code) continue;
            row.label1 = QString::fromUtf16(e.label1);
            row.label2 = QString::fromUtf16(e.label2);
        }
        out.push_back(std::move(row));
    }
    return out;
}

QString sql() {
    QStringList selects;
    for (const Row& r : rows()) {
        selects << QStringLiteral("SELECT %1 CODIGO, %2 DESCRICAO, %3 LABEL1, %4 LABEL2 FROM DUAL")
                       .arg(sqlLiteral(r.codigo), sqlLiteral(r.descricao), sqlLiteral(r.label1),
                            sqlLiteral(r.label2));
    }
    // Zero-padded code names make the text order of CODIGO match the numeric order, so ERROR_0022
    // sorts before ERROR_9992.
    return selects.join(QStringLiteral("\nUNION ALL\n")) + QStringLiteral("\nORDER BY CODIGO");
}

}  // namespace ErrorTable
