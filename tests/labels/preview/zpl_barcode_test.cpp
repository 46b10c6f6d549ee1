// The barcodes of the label preview read back as the ZPL gave them: every
// kind zbarimg reads (Code 128, GS1-128, EAN-13, interleaved 2 of 5, QR), at
// the three printer resolutions and in the four orientations; Data Matrix
// module for module as libzint encodes it.
#include "labels/preview/ZplRenderer.h"

#include "tests/labels/preview/PreviewSupport.h"

#include <zint.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using labels::preview::ZplPictures;
using labels::preview::ZplRenderer;

// zbarimg returns FNC1 inside GS1-128 as this GS byte.
const QString GS = QStringLiteral("\x1d");

struct ReadCase {
    const char* name;
    const char* field;  // the barcode command and its field data
    QString read;       // what a scanner reads
};

class BarcodeReadTest : public ::testing::TestWithParam<int> {};

TEST_P(BarcodeReadTest, EveryBarcodeReadsAsItsFieldData) {
    const int dpi = GetParam();
    // m sets the bar height, as m·50 (100, 150 or 300 dots, half an inch), and the QR
    // magnification, as m·3.
    const int m = dpi / 100;  // dots per module: 2, 3, 6
    // Expected reads follow the ZPL rules. >: starts subset B, and >0, >= and >< give >, ~ and ^.
    // In subset C an odd trailing digit is dropped. >8 is FNC1 and >6 switches to B. Mode D drops
    // the parentheses and adds a GS after the variable lot. EAN-13 appends its check digit.
    // Interleaved 2 of 5 pads an odd count with a leading 0. HM's B0012 announces 12 bytes, which
    // is exactly the length of "Lote 26-12/A".
    const ReadCase cases[] = {
        {"code 128", "^BCN,%2,Y,N,N^FDAB-12 cd/x^FS", QStringLiteral("AB-12 cd/x")},
        {"code 128 invocation codes", "^BCN,%2,N,N,N^FD>:A>0B>=C><D^FS", QStringLiteral("A>B~C^D")},
        {"code 128 subset C, odd digit dropped", "^BCN,%2,Y,N,N^FD>;12345^FS",
         QStringLiteral("1234")},
        {"GS1-128 by start C and FNC1",
         "^BCN,%2,Y,N,N^FD>;>801078901001010033102001850102612>6A>821000123^FS",
         QStringLiteral("01078901001010033102001850102612A") + GS + QStringLiteral("21000123")},
        {"GS1-128 in UCC/EAN mode",
         "^BCN,%2,Y,N,N,D^FD(01)0789010010100(17)271216(10)26121601(21)7^FS",
         QStringLiteral("0107890100101003172712161026121601") + GS + QStringLiteral("217")},
        {"EAN-13 from 12 digits", "^BEN,%2,Y,N^FD789010010100^FS", QStringLiteral("7890100101003")},
        {"interleaved 2 of 5", "^B2N,%2,Y,N,N^FD00123456^FS", QStringLiteral("00123456")},
        {"interleaved 2 of 5, odd count", "^B2N,%2,Y,N,N^FD1234567^FS", QStringLiteral("01234567")},
        {"QR", "^BQN,2,%3^FDQA,https://example.com/caixa?n=000123^FS",
         QStringLiteral("https://example.com/caixa?n=000123")},
        {"QR manual byte mode", "^BQN,2,%3^FDHM,B0012Lote 26-12/A^FS",
         QStringLiteral("Lote 26-12/A")},
    };
    for (const ReadCase& c : cases) {
        for (const char* orientation : {"N", "R", "I", "B"}) {
            QString field = QString::fromLatin1(c.field);
            field.replace(QLatin1String("%2"), QString::number(m * 50));
            field.replace(QLatin1String("%3"), QString::number(m * 3));
            // Index 3 is the orientation letter right after the three-character command, as in
            // "^BCN".
            field.replace(3, 1, QLatin1String(orientation));
            // The label is a four-inch square with the field half an inch in. At 300 dpi, for
            // example, this gives ^PW1200^LL1200^BY3,2.5^FO150,150.
            const QString zpl = QStringLiteral("^XA^PW%1^LL%1^BY%2,2.5^FO%3,%3%4^XZ")
                                    .arg(dpi * 4)
                                    .arg(m)
                                    .arg(dpi / 2)
                                    .arg(field);
            const ZplPictures pictures = ZplRenderer(dpi).render(zpl.toLatin1());
            ASSERT_EQ(pictures.labels.size(), 1u) << c.name;
            EXPECT_TRUE(pictures.warnings.isEmpty())
                << c.name << ": " << pictures.warnings.join(u'\n').toStdString();
            // Exactly one symbol must be read, in every orientation.
            EXPECT_EQ(testsupport::zbarRead(pictures.labels.front()), QStringList{c.read})
                << c.name << ", orientation " << orientation << ", " << dpi << " dpi";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, BarcodeReadTest, ::testing::Values(203, 300, 600));

// The modules of libzint's own Data Matrix for `data`, row by row.
std::vector<bool> zintDataMatrix(const QByteArray& data, int inputMode, int* size) {
    zint_symbol* s = ZBarcode_Create();
    s->symbology = BARCODE_DATAMATRIX;
    s->input_mode = inputMode;
    // DM_SQUARE restricts libzint to square symbols, which the row-equals-width check below relies
    // on.
    s->option_3 = DM_SQUARE;
    // libzint return codes below ZINT_ERROR are warnings, so these are accepted and only a real
    // error fails.
    EXPECT_LT(ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(data.constData()),
                              static_cast<int>(data.size())),
              ZINT_ERROR);
    std::vector<bool> modules;
    // Row r keeps column c in bit c&7 of byte c>>3 of encoded_data.
    for (int r = 0; r < s->rows; ++r)
        for (int c = 0; c < s->width; ++c)
            modules.push_back((s->encoded_data[r][c >> 3] >> (c & 7)) & 1);
    *size = s->width;
    EXPECT_EQ(s->rows, s->width);
    ZBarcode_Delete(s);
    return modules;
}

TEST(DataMatrixTest, ModulesAreLibzintsEncodingAtTheGivenModuleSize) {
    // The ZPL field uses _ as its escape character, set by ^BX's last parameter. _1 is FNC1, so
    // the second case matches libzint's GS1 mode with bracketed AIs. The escapes in the third case
    // become the bytes that libzint is given directly.
    const struct {
        const char* fieldData;
        QByteArray zintData;
        int zintMode;
    } cases[] = {
        {"CAIXA 000123 LOTE 26121601", "CAIXA 000123 LOTE 26121601", DATA_MODE},
        {"_10107890100101003310200185010L0T_121000123",
         "[01]07890100101003[3102]001850[10]L0T[21]000123", GS1_MODE},
        {"A_d065_GB",
         QByteArray("AA\x07"
                    "B"),
         DATA_MODE},
    };
    for (const int dpi : {203, 300, 600}) {
        // Each module is dpi/50 dots wide: 4, 6 or 12.
        const int unit = dpi / 50;
        for (const auto& c : cases) {
            const QString zpl = QStringLiteral("^XA^FO40,40^BXN,%1,200,,,,_^FD%2^FS^XZ")
                                    .arg(unit)
                                    .arg(QLatin1String(c.fieldData));
            const ZplPictures pictures = ZplRenderer(dpi).render(zpl.toLatin1());
            ASSERT_EQ(pictures.labels.size(), 1u);
            EXPECT_TRUE(pictures.warnings.isEmpty()) << pictures.warnings.join(u'\n').toStdString();
            int size = 0;
            const std::vector<bool> expected = zintDataMatrix(c.zintData, c.zintMode, &size);
            const QImage& picture = pictures.labels.front();
            std::vector<bool> drawn;
            // Each module is sampled at its centre. At 300 dpi, for example, module (0,0) is read
            // at (43,43).
            for (int r = 0; r < size; ++r)
                for (int col = 0; col < size; ++col)
                    drawn.push_back(qGray(picture.pixel(40 + col * unit + unit / 2,
                                                        40 + r * unit + unit / 2)) < 128);
            EXPECT_EQ(drawn, expected) << c.fieldData << " at " << dpi << " dpi";
            // Nothing beyond the symbol.
            EXPECT_GT(qGray(picture.pixel(40 + size * unit + 1, 40 + unit / 2)), 128);
        }
    }
}

}  // namespace
