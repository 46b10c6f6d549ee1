// GS1 data from values in template barcodes: each element's format, GTINs,
// and template fields whose values would add or bend an element.
#include "labels/Gs1BarcodeData.h"
#include "labels/ZplTemplate.h"

#include <gtest/gtest.h>

namespace {

using labels::TemplateColumn;

TEST(Gs1BarcodeData, ElementDataIsHeldToItsIdentifiersFormat) {
    const struct {
        const char* ai;
        const char* data;
        const char* problem;  // a word of the message; nullptr: accepted
    } cases[] = {
        {"01", "07890100101003", nullptr},  // a GTIN-13 as a GTIN-14
        {"01", "17890100101000", nullptr},  // a GTIN-14
        {"01", "0789010010100", nullptr},   // the printer adds the check digit
        {"01", "07890100101004", "verificador"},
        {"01", "7890100101003(3102)099999", "parênteses"},
        {"01", "0789010010100A", "só dígitos"},
        {"01", "078901001010", "pede 14 dígitos"},
        {"01", "078901001010030", "pede 14 dígitos"},
        {"00", "178901000000000012", "verificador"},
        {"3102", "001850", nullptr},
        {"3102", "1850", "pede 6 dígitos"},
        {"3102", "18,50", "só dígitos"},
        {"17", "261231", nullptr},
        {"17", "261331", "data"},
        {"10", "2612160A-b", nullptr},
        {"10", "LOTE 1", "não aceita"},
        {"10", "", "vazio"},
        {"10", "123456789012345678901", "até 20 caracteres"},
        {"21", "000123", nullptr},
        {"30", "123456789", "até 8 dígitos"},
    };
    for (const auto& c : cases) {
        // Passing true accepts a 13-digit (01) because the printer adds the check digit. The check
        // after the loop shows the default refuses the same value.
        const QString problem = labels::gs1ElementProblem(c.ai, QString::fromUtf8(c.data), true);
        // A null problem means the data must pass with an empty message; otherwise the message
        // must contain the given word.
        if (!c.problem)
            EXPECT_TRUE(problem.isEmpty())
                << c.ai << " " << c.data << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem)))
                << c.ai << " " << c.data << ": \"" << problem.toStdString() << "\"";
    }
    // Without the printer's check digit, the short GTIN is refused.
    EXPECT_FALSE(labels::gs1ElementProblem("01", "0789010010100").isEmpty());
}

TEST(Gs1BarcodeData, GtinsHaveTheirLengthAndCheckDigit) {
    // Lengths 8, 12, 13 and 14 all pass when their check digit matches, and the 14-digit form may
    // carry a leading zero.
    for (const char* good : {"96385074", "036000291452", "7890100101003", "07890100101003"})
        EXPECT_TRUE(labels::isValidGtin(good)) << good;
    // These are refused in turn for a wrong check digit, a letter, 9 digits, an (01) prefix inside
    // the value, and an empty string.
    for (const char* bad : {"7890100101004", "789010010100A", "789010010", "(01)7890100101003", ""})
        EXPECT_FALSE(labels::isValidGtin(bad)) << bad;
}

// The demo case label's two GS1-128 symbols, filled from a row whose values
// are checked; a ZPL field that is no GS1 barcode takes any text.
TEST(Gs1BarcodeData, ValuesFillOnlyTheElementsTheTemplateAsksFor) {
    // Only the two ^BC fields with a final D hold GS1 elements in parentheses. The first ^FD is
    // plain text, and the last field takes its data from ^FV with > control sequences in the
    // template itself.
    const QString t = QStringLiteral(
        "^XA^FO10,10^FDGTIN <<GTIN>> (texto)^FS"
        "^FO10,50^BCN,140,Y,N,N,D^FD(01)<<GTIN>>(3102)<<PESO_3102>>(17)<<VALIDADE>>^FS"
        "^FO10,250^BCN,100,Y,N,N,D^FD(10)<<LOTE>> (21)<<CAIXA>>^FS"
        "^FO10,400^BCN,100,Y,N,N,N^FV>;>8<<RAW>>^FS^XZ");
    // Fills the template from one row, recording where each value was placed, then runs the GS1
    // check. It returns the error text, which is empty when every value is accepted.
    const auto check = [&t](const char* gtin, const char* lote,
                            const char* raw = "0107890100101003") {
        // Only GTIN, LOTE and RAW vary between calls; the weight, date and box values are fixed
        // valid ones.
        const std::vector<TemplateColumn> row{{"GTIN", db::Value::text(QString::fromUtf8(gtin))},
                                              {"PESO_3102", db::Value::text("001850")},
                                              {"VALIDADE", db::Value::text("270116")},
                                              {"LOTE", db::Value::text(QString::fromUtf8(lote))},
                                              {"CAIXA", db::Value::text("000123")},
                                              {"RAW", db::Value::text(QString::fromUtf8(raw))}};
        std::vector<labels::PlacedValue> placed;
        // The placements let the check tell template text from inserted values, so the > in the
        // template's ^FV is allowed while one inside RAW is not.
        labels::fillZplTemplate(t, row, &placed);
        try {
            labels::checkGs1Barcodes(t, placed);
            return QString();
        } catch (const labels::Gs1DataError& e) {
            return e.text();
        }
    };
    // The baseline of valid GTIN and lot gives no error at all.
    EXPECT_EQ(check("07890100101003", "26121601"), QString());
    // A GTIN carrying its own (3102); a wrong check digit; a lot that closes its element and opens
    // (3102); and a raw value that brings a > into the ^FV field. Each message names the fault
    // and, where the data has it, the field.
    const struct {
        const char* gtin;
        const char* lote;
        const char* raw;
        const char* words;
    } bad[] = {
        {"07890100101003(3102)099999", "26121601", "01", "traz parênteses no elemento (01)"},
        {"07890100101004", "26121601", "01", "dígito verificador de \"07890100101004\""},
        {"07890100101003", "2612)(3102)099999", "01", "de LOTE traz parênteses"},
        {"07890100101003", "26121601",
         "0107890100101003>8"
         "3102099999",
         "traz o caractere \">\""},
    };
    for (const auto& c : bad) {
        const QString problem = check(c.gtin, c.lote, c.raw);
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.words)))
            << c.gtin << " " << c.lote << ": \"" << problem.toStdString() << "\"";
    }
}

}  // namespace
