// The station window's size rule (no widgets): window heights and zooms to
// text, row, touch-target, progress, notice and status-line sizes, and the zoom's accepted texts.
#include "window/ScreenScale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ScreenScale, SizesFollowTheHeightAndTheZoomWithTheirFloors) {
    const struct {
        int height;
        double zoom;
        ScreenScale::Sizes expected;  // font, row, touch, icon, progress, notice, status
    } cases[] = {
        {768, 1.0, {15, 36, 48, 24, 32, 16, 18}},   // 1366x768 and 1024x768: the reference
        {1080, 1.0, {21, 50, 68, 34, 45, 23, 25}},  // 1920x1080 grows
        {2160, 1.0, {42, 101, 135, 67, 90, 45, 51}},
        {768, 1.5, {23, 55, 72, 36, 48, 24, 27}},  // the zoom multiplies
        {600, 1.0, {12, 29, 48, 24, 32, 16, 18}},  // floors: 12 px text, 48 px targets
        {1080, 0.5, {12, 29, 48, 24, 32, 16, 18}},
        {0, 1.0, {15, 36, 48, 24, 32, 16, 18}},  // no height yet: the reference
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " px, zoom " << c.zoom);
        const ScreenScale::Sizes s = ScreenScale::forHeight(c.height, c.zoom);
        EXPECT_EQ(s.fontPx, c.expected.fontPx);
        EXPECT_EQ(s.rowPx, c.expected.rowPx);
        EXPECT_EQ(s.touchPx, c.expected.touchPx);
        EXPECT_EQ(s.iconPx, c.expected.iconPx);
        EXPECT_EQ(s.progressPx, c.expected.progressPx);
        EXPECT_EQ(s.noticePx, c.expected.noticePx);
        EXPECT_EQ(s.statusPx, c.expected.statusPx);
    }
}

TEST(ScreenScale, TheDescriptionGivesWayForTheMessageDownToEightCharacters) {
    // The grid's widths at 13 px: Registro ... Número, then Mensagem;
    // Descrição (250) is the one that gives way.
    const std::vector<int> spec = {145, 64, 66, 250, 79, 56, 79, 49, 80, 98, 400};
    const struct {
        int font, available;
        int descricao;  // the description's width; every other column is spec x font / 13
    } cases[] = {
        {13, 2000, 250},  // room enough: as given
        {15, 1900, 288},  // 1920 wide at 15 px: grown with the text
        {15, 1330, 144},  // 1366: 1114 px of other columns + 360 for the message
        {15, 990, 120},   // 1024: down to 8 characters, no further
        {21, 1880, 220},  // 1920x1080
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.font << " px in " << c.available);
        const std::vector<int> w = ScreenScale::gridColumnWidths(spec, c.font, c.available, 10, 3);
        ASSERT_EQ(w.size(), spec.size());
        for (size_t i = 0; i < spec.size(); ++i)
            if (i != 3)
                EXPECT_EQ(w[i], static_cast<int>(std::lround(spec[i] * c.font / 13.0))) << i;
        EXPECT_EQ(w[3], c.descricao);
    }
}

TEST(ScreenScale, ZoomIsADecimalNumberFromHalfToThree) {
    const struct {
        const char* text;
        std::optional<double> zoom;
    } cases[] = {
        {"1.25", 1.25},
        {"1,5", 1.5},
        {" 2 ", 2.0},
        {"0.5", 0.5},
        {"3", 3.0},
        {"0.49", std::nullopt},
        {"3.01", std::nullopt},
        {"", std::nullopt},
        {"grande", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenScale::parseZoom(QString::fromUtf8(c.text)), c.zoom) << c.text;
}

TEST(ScreenScale, TheWindowTakesTheZoomFromTheEnvironment) {
    qunsetenv(ScreenScale::kZoomVariable);
    EXPECT_EQ(ScreenScale::zoomFromEnvironment(), 1.0);
    qputenv(ScreenScale::kZoomVariable, "1,75");
    EXPECT_EQ(ScreenScale::zoomFromEnvironment(), 1.75);
    qputenv(ScreenScale::kZoomVariable, "9");
    EXPECT_EQ(ScreenScale::zoomFromEnvironment(), 1.0);
    qunsetenv(ScreenScale::kZoomVariable);
}

}  // namespace
