// Number texts with the host's decimal separator, and the small text routines.
#include "equipment/Cp1252.h"
#include "equipment/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace equipment;

namespace {

TEST(NumberText, TextToFloatFollowsThePlatformFormat) {
    struct Case {
        const char* text;
        QChar sep;
        bool ok;
        double value;
    } cases[] = {
        {"  1250 ", u',', true, 1250}, {"12,5", u',', true, 12.5}, {"12.5", u',', false, 0},
        {"12.5", u'.', true, 12.5},    {"-3", u',', true, -3},     {"1 250", u',', false, 0},
        {"", u',', false, 0},          {",", u',', false, 0},      {"1E3", u'.', true, 1000},
        {"1e", u'.', false, 0},        {"1e999", u'.', false, 0},  {"1.2.3", u'.', false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -1;
        EXPECT_EQ(textToFloat(QString::fromLatin1(c.text), c.sep, v), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
}

TEST(NumberText, FloatToTextIsShortestWithTheHostSeparator) {
    EXPECT_EQ(floatToText(1.25, u','), QStringLiteral("1,25"));
    EXPECT_EQ(floatToText(1.25, u'.'), QStringLiteral("1.25"));
    EXPECT_EQ(floatToText(0.1 + 0.2, u','), QStringLiteral("0,3"));
    EXPECT_EQ(floatToText(12, u','), QStringLiteral("12"));
    EXPECT_EQ(floatToText(0, u','), QStringLiteral("0"));
    EXPECT_EQ(floatToText(-0.85, u','), QStringLiteral("-0,85"));
    EXPECT_EQ(floatToText(0.00001, u','), QStringLiteral("1E-5"));
}

TEST(NumberText, TextoParaRealAndSomenteNumeros) {
    EXPECT_EQ(TextoParaReal(u"1.234", 0, u','), 1234);
    EXPECT_EQ(TextoParaReal(u"1.234", 0, u'.'), 0);
    EXPECT_EQ(TextoParaReal(u"1.234,5", 0, u','), 1234.5);
    EXPECT_EQ(TextoParaReal(u"abc", 9, u','), 9);
    EXPECT_EQ(SomenteNumeros(u" -1,2a3\t4"), QStringLiteral("1234"));
    EXPECT_EQ(trimControl(u"\x02 abc \r\n"), QStringLiteral("abc"));
}

// A Brazilian station runs with LANG=pt_BR.UTF-8 (the Qt application sets the
// C library's locale from it): numbers must read the same way there.
TEST(NumberText, ReadsTheSameUnderABrazilianProcessLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "pt_BR.UTF-8"))
        GTEST_SKIP() << "locale pt_BR.UTF-8 is not installed (./station installs it)";
    double v = 0;
    EXPECT_TRUE(textToFloat(u"12,5", u',', v));
    EXPECT_EQ(v, 12.5);
    EXPECT_TRUE(textToFloat(u"12.5", u'.', v));
    EXPECT_EQ(v, 12.5);
    EXPECT_EQ(TextoParaReal(u"1.234,5", 0, u','), 1234.5);
    EXPECT_EQ(floatToText(1.25, u','), QStringLiteral("1,25"));
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(Cp1252, RoundTripsEveryByteAndMapsTheHighRange) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    EXPECT_EQ(toCp1252(fromCp1252(all)), all);
    EXPECT_EQ(toCp1252(u"200: Transação OK"), QByteArray("200: Transa\xE7\xE3o OK"));
    EXPECT_EQ(fromCp1252("\x80"), QString(QChar(0x20AC)));
    EXPECT_EQ(toCp1252(u"\u4E2D"), QByteArray("?"));
}

}  // namespace
