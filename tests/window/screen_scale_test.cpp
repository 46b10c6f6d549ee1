// The station window's size rule (no widgets): window heights and zooms to
// text, row, touch-target and progress sizes, and the zoom's accepted texts.
#include "window/ScreenScale.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenScale, SizesFollowTheHeightAndTheZoomWithTheirFloors) {
    const struct {
        int height;
        double zoom;
        ScreenScale::Sizes expected;  // font, row, touch, icon, progress
    } cases[] = {
        {768, 1.0, {15, 36, 48, 24, 32}},   // 1366x768 and 1024x768: the reference
        {1080, 1.0, {21, 50, 68, 34, 45}},  // 1920x1080 grows
        {2160, 1.0, {42, 101, 135, 67, 90}},
        {768, 1.5, {23, 55, 72, 36, 48}},  // the zoom multiplies
        {600, 1.0, {12, 29, 48, 24, 32}},  // floors: 12 px text, 48 px targets
        {1080, 0.5, {12, 29, 48, 24, 32}},
        {0, 1.0, {15, 36, 48, 24, 32}},  // no height yet: the reference
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " px, zoom " << c.zoom);
        const ScreenScale::Sizes s = ScreenScale::forHeight(c.height, c.zoom);
        EXPECT_EQ(s.fontPx, c.expected.fontPx);
        EXPECT_EQ(s.rowPx, c.expected.rowPx);
        EXPECT_EQ(s.touchPx, c.expected.touchPx);
        EXPECT_EQ(s.iconPx, c.expected.iconPx);
        EXPECT_EQ(s.progressPx, c.expected.progressPx);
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
