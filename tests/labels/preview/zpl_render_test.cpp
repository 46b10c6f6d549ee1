// The label preview's pictures: size and placement in printer dots, boxes,
// reversed fields and the printer-wide settings; what it cannot draw is
// named in a warning; broken ZPL still gives a picture.
#include "labels/preview/Gs1ElementStrings.h"
#include "labels/preview/ZplRenderer.h"

#include <gtest/gtest.h>

namespace {

using labels::preview::ZplPictures;
using labels::preview::ZplRenderer;

bool dark(const QImage& picture, int x, int y) {
    return qGray(picture.pixel(x, y)) < 128;
}

// The bounding box of the dark dots.
QRect inked(const QImage& picture) {
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (dark(picture, x, y)) box = box.united(QRect(x, y, 1, 1));
    return box;
}

QImage one(const char* zpl, int dpi = 203) {
    const ZplPictures p = ZplRenderer(dpi).render(QByteArray(zpl));
    EXPECT_EQ(p.labels.size(), 1u) << zpl;
    EXPECT_TRUE(p.warnings.isEmpty()) << zpl << ": " << p.warnings.join(u'\n').toStdString();
    return p.labels.empty() ? QImage() : p.labels.front();
}

TEST(ZplRenderTest, PictureSizeFollowsPrintWidthAndLabelLength) {
    EXPECT_EQ(one("^XA^PW400^LL300^FO10,10^GB50,50,50^FS^XZ").size(), QSize(400, 300));
    // Without ^PW four inches; without ^LL an eighth of an inch below the lowest mark.
    EXPECT_EQ(one("^XA^FO10,10^GB50,100,3^FS^XZ", 300).size(), QSize(1200, 110 + 37));
    EXPECT_EQ(ZplRenderer(203).render("^XA^PW100000^LL100000^XZ").labels.front().size(),
              QSize(9 * 203, 12 * 203));
}

TEST(ZplRenderTest, BoxesLinesAndOriginsLandOnTheirDots) {
    const struct {
        const char* zpl;
        QRect ink;
    } cases[] = {
        {"^XA^PW300^LL200^FO20,30^GB100,50,4^FS^XZ", QRect(20, 30, 100, 50)},
        {"^XA^PW300^LL200^FO20,30^GB100,0,6^FS^XZ", QRect(20, 30, 100, 6)},  // a line
        {"^XA^PW300^LL200^LH10,5^FO20,30^GB10,10,10^FS^XZ", QRect(30, 35, 10, 10)},
        {"^XA^PW300^LL200^FT20,130^GB40,40,40^FS^XZ", QRect(20, 90, 40, 40)},  // ^FT: bottom-left
        {"^XA^PW300^LL200^FO20,30^GB100,50,4,B,4^FS^XZ", QRect(20, 30, 100, 50)},
    };
    for (const auto& c : cases) {
        const QImage picture = one(c.zpl);
        EXPECT_EQ(inked(picture), c.ink) << c.zpl;
    }
    // A box's inside stays white unless its lines fill it.
    const QImage frame = one("^XA^PW300^LL200^FO20,30^GB100,50,4^FS^XZ");
    EXPECT_TRUE(dark(frame, 21, 31));
    EXPECT_FALSE(dark(frame, 70, 55));
}

TEST(ZplRenderTest, ReversedFieldsInvertWhatLiesBeneath) {
    const QImage picture =
        one("^XA^PW300^LL200^FO20,20^GB200,100,100^FS^FO50,50^FR^GB50,20,20^FS"
            "^FO250,20^FR^GB20,20,20^FS^XZ");
    EXPECT_TRUE(dark(picture, 30, 30));
    EXPECT_FALSE(dark(picture, 60, 60));  // reversed on black: white
    EXPECT_TRUE(dark(picture, 255, 25));  // reversed on white: black
    const QImage white = one("^XA^PW300^LL200^FO20,20^GB200,100,100^FS^FO50,50^GB50,20,20,W^FS^XZ");
    EXPECT_FALSE(dark(white, 60, 60));
}

TEST(ZplRenderTest, TextSitsInItsCellAndTurnsWithItsOrientation) {
    // ^A0 height 40: the glyphs stay inside the 40-dot cell below ^FO.
    const QRect normal = inked(one("^XA^PW600^LL300^FO50,60^A0N,40,40^FDCAIXA 123^FS^XZ"));
    EXPECT_GE(normal.top(), 60);
    EXPECT_LE(normal.bottom(), 100);
    EXPECT_GT(normal.width(), normal.height() * 3);
    // Rotated: taller than wide, still starting at the field origin.
    const QRect turned = inked(one("^XA^PW600^LL600^FO50,60^A0R,40,40^FDCAIXA 123^FS^XZ"));
    EXPECT_GT(turned.height(), turned.width() * 3);
    EXPECT_GE(turned.left(), 50);
    EXPECT_GE(turned.top(), 60);
    // ^FT puts the baseline at y: the capitals end on it.
    const QRect typeset = inked(one("^XA^PW600^LL300^FT50,100^A0N,40,40^FDCAIXA^FS^XZ"));
    EXPECT_NEAR(typeset.bottom(), 100, 2);
    // A wider font draws wider text.
    const QRect wide = inked(one("^XA^PW900^LL300^FO50,60^A0N,40,80^FDCAIXA 123^FS^XZ"));
    EXPECT_NEAR(wide.width(), normal.width() * 2, normal.width() / 5);
}

TEST(ZplRenderTest, FieldBlocksWrapAndAlign) {
    // Three words in a block one word wide: three lines of 30 dots each.
    const QRect block =
        inked(one("^XA^PW600^LL400^FO50,50^FB120,3,0,L^A0N,30,30^FDCAIXA CAIXA CAIXA^FS^XZ"));
    EXPECT_GT(block.height(), 70);
    EXPECT_LE(block.bottom(), 50 + 90);
    const QRect right = inked(one("^XA^PW600^LL400^FO50,50^FB400,1,0,R^A0N,30,30^FDCAIXA^FS^XZ"));
    EXPECT_NEAR(right.right(), 450, 4);
    // "\&" breaks the line.
    const QRect broken = inked(one("^XA^PW600^LL400^FO50,50^FB400,2^A0N,30,30^FDA\\&B^FS^XZ"));
    EXPECT_GT(broken.height(), 45);
}

TEST(ZplRenderTest, HexEscapesAndCharacterSetsGiveTheSameText) {
    const QImage utf8 = one("^XA^PW400^LL100^CI28^FO10,10^A0N,40,40^FDPeça^FS^XZ");
    const QImage hex = one("^XA^PW400^LL100^CI28^FO10,10^A0N,40,40^FH^FDPe_C3_A7a^FS^XZ");
    const QImage cp1252 = one("^XA^PW400^LL100^CI27^FO10,10^A0N,40,40^FH\\^FDPe\\E7a^FS^XZ");
    EXPECT_EQ(utf8, hex);
    EXPECT_EQ(utf8, cp1252);
}

TEST(ZplRenderTest, WhatCannotBeDrawnIsNamedAndTheRestIsDrawn) {
    const struct {
        const char* zpl;
        size_t labels;
        const char* warning;  // a part of one of the warnings
    } cases[] = {
        {"^XA^FO10,10^GB20,20,20^FS^GFA,4,4,1,FFFF^FS^XZ", 1, "^GF not drawn"},
        {"^XA^FO10,10^GB20,20,20^FS~JA^XZ", 1, "~JA not drawn"},
        {"^XA^FO10,10^GB20,20,20^FS", 1, "no ^XZ"},
        {"^XA^FO10,10^GB20,20,20^XZ", 1, "not ended by ^FS"},
        {"^FO10,10^GB20,20,20^FS^XZ", 1, "before ^XA"},
        {"^XA^FO10,10^GB20,20,20^FS^XA^FO10,10^GB20,20,20^FS^XZ", 2, "^XA inside a label"},
        {"hello ^XA^FO10,10^GB20,20,20^FS^XZ", 1, "outside any command"},
        {"^XA^FO10,10^BEN,50^FD7890100101009^FS^XZ", 1, "check digit 9 replaced by 3"},
        {"^XA^FO10,10^BCN,50,Y,N,N^FDA>8B^FS^XZ", 1, "FNC1 after the first character"},
        {"^XA^FO10,10^BCN,50,Y,N,N^FD>;>80512^FS^XZ", 1, "^BC GS1"},
        {"^XA^FO10,10^BXN,4,200^FD^FS^XZ", 1, "^BX not drawn"},
        {"^XA^FO10,10^BQN,2,3^FDhello^FS^XZ", 1, "^BQ field data without"},
        {"", 0, "no ZPL command"},
        {"just text", 0, "no ZPL command"},
        {"^XZ", 0, "^XZ without ^XA"},
        // Cut to the largest label: the warning names the label cut.
        {"^XA^LL99999^FO10,10^GB20,20,20^FS^XZ", 1, "label 1: label of"},
    };
    for (const auto& c : cases) {
        const ZplPictures p = ZplRenderer(203).render(QByteArray(c.zpl));
        EXPECT_EQ(p.labels.size(), c.labels) << c.zpl;
        EXPECT_FALSE(p.warnings.filter(QLatin1String(c.warning)).isEmpty())
            << c.zpl << ": " << p.warnings.join(u'\n').toStdString();
        // What could be read is drawn.
        if (c.labels > 0 && QByteArray(c.zpl).contains("^GB")) {
            EXPECT_TRUE(dark(p.labels.front(), 15, 15)) << c.zpl;
        }
    }
}

TEST(ZplRenderTest, SettingsCarryOverToTheNextLabel) {
    const ZplPictures p = ZplRenderer(203).render(
        "^XA^PW300^LL100^LH50,0^FO0,0^GB10,10,10^FS^XZ^XA^FO0,0^GB10,10,10^FS^XZ");
    ASSERT_EQ(p.labels.size(), 2u);
    EXPECT_EQ(p.labels[1].size(), QSize(300, 100));
    EXPECT_EQ(inked(p.labels[1]), QRect(50, 0, 10, 10));
    const QImage turned = one("^XA^PW300^LL100^POI^FO0,0^GB10,10,10^FS^XZ");
    EXPECT_EQ(inked(turned), QRect(290, 90, 10, 10));
}

TEST(Gs1ElementStringsTest, RawElementStringsSplitByTheirApplicationIdentifiers) {
    using labels::preview::bracketRawElementStrings;
    const struct {
        QString raw;
        const char* bracketed;  // nullptr: refused
    } cases[] = {
        {QStringLiteral("0107890100101003310200185011261216"),
         "[01]07890100101003[3102]001850[11]261216"},
        {QStringLiteral("10L0T\x1d"
                        "21000123"),
         "[10]L0T[21]000123"},
        {QStringLiteral("00178901000000000125"), "[00]178901000000000125"},
        {QStringLiteral("7003261216143010ABC"), "[7003]261216143010ABC"},
        {QStringLiteral("0107890100101"), nullptr},  // (01) cut short
        {QStringLiteral("99"), "[99]"},
        {QStringLiteral("A1"), nullptr},
    };
    for (const auto& c : cases) {
        QString error;
        const auto got = bracketRawElementStrings(c.raw, &error);
        if (c.bracketed)
            EXPECT_EQ(got.value_or(error), QLatin1String(c.bracketed)) << c.raw.toStdString();
        else
            EXPECT_FALSE(got.has_value()) << c.raw.toStdString();
    }
    EXPECT_EQ(labels::preview::bracketParenthesisedElementStrings(
                  QStringLiteral("(01) 0789010010100 (10)A")),
              QStringLiteral("[01]07890100101003[10]A"));
}

TEST(ZplRenderTest, ResolutionsAreThePrintersOnes) {
    EXPECT_THROW(ZplRenderer(150), std::invalid_argument);
}

}  // namespace
