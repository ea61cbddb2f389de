/*
 * Checks the drawing kit against worked numbers, first its sizes, fonts and pens, then its axes.
 * The first tests build a kit for one screen size and compare its public values. The axis tests
 * draw on a memory surface and read single pixels back, so tick positions are tested as well as
 * the returned pixels per unit. Their fixture starts each test with a new kit, and Prepare must
 * run before any drawing because it creates the surface and selects the brush, pen and font.
 */
#include "app/kit/DrawKit.h"

#include "app/kit/IconStrip.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DrawKitScale, ScreenSizesAndFonts)
{
    struct Case {
        int w, h;
        float scale;
        int smallCaptionWeight;
        int axisHeight;
    };
    // The scales fit (w + h) / 3000 with a floor of 0.75. The last row is not 16:9, so it tells
    // this sum (3470 / 3000 = 1.1567) from a scale by width alone (2235 / 1920 = 1.1641).
    const Case cases[] = {
        {1920, 1080, 1.0f, FW_BOLD, 23},
        {1280, 720, 0.75f, FW_BOLD, 20},    // 0.6667 raised to 0.75
        {3840, 2160, 2.0f, FW_NORMAL, 32},  // above 1.49: normal instead of bold
        {2235, 1235, 1.1567f, FW_BOLD, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        CDrawKit kit(c.w, c.h);
        EXPECT_NEAR(kit.Scale, c.scale, 1e-4);
        EXPECT_EQ(kit.FontSmallCaption.GetWeight(), c.smallCaptionWeight);
        EXPECT_EQ(kit.FontImageCaption.GetWeight(), c.smallCaptionWeight);
        EXPECT_EQ(kit.FontAxis.GetHeight(), c.axisHeight);
        // Sizes are cut to int, not rounded: at scale 0.75 the small label is 13.5 and becomes 13.
        // The expected value uses kit.Scale because the table holds only four decimals.
        EXPECT_EQ(kit.SmallLabelHeight, static_cast<int>(18.0f * kit.Scale));
        EXPECT_EQ(kit.LargeLabelHeight, static_cast<int>(32.0f * kit.Scale));
        EXPECT_EQ(kit.SplitX, static_cast<int>(c.w * 0.64f));
        EXPECT_EQ(kit.CbfAnchorX, kit.SplitX - 4);
        EXPECT_EQ(kit.HighResolution, c.w > 2500 ? 1 : 0);
        EXPECT_EQ(kit.FontTrendSmall.GetHeight(), static_cast<int>(11.0f * 1.25f * kit.Scale + 4.0f));
    }
}

TEST(DrawKitScale, DopplerShareAndTextSizes)
{
    struct ShareCase {
        int percent;
        float share;
    };
    // The edge cases put the accepted percents at 51 to 84; 50, 85 and a negative value fall back
    // to 0.64. The comparison is exact, so 51 must give the very float 0.51f.
    const ShareCase shares[] = {{0, 0.64f},  {50, 0.64f}, {51, 0.51f}, {60, 0.6f},
                                {84, 0.84f}, {85, 0.64f}, {-70, 0.64f}};
    for (const ShareCase& c : shares) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(DopplerShareFromPercent(c.percent), c.share);
    }
    // Steps 1 to 11 select heights from 16 to 60. Steps 0 and 12 lie just outside and give the
    // default 22, as -3 does below.
    const int heights[] = {22, 16, 18, 20, 22, 25, 28, 32, 36, 40, 48, 60, 22};
    for (int step = 0; step <= 12; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(TextSizeToHeight(step), heights[step]);
    }
    EXPECT_EQ(TextSizeToHeight(-3), 22);
}

TEST(DrawKitFonts, TextAndLabelFonts)
{
    CDrawKit kit(1920, 1080);
    kit.CreateTextFonts(22);
    EXPECT_EQ(kit.TextHeight, 22);
    EXPECT_FLOAT_EQ(kit.PageLineFactor, 1.0f);
    EXPECT_EQ(kit.FontPage[PageFontRegular].GetWeight(), FW_NORMAL);
    EXPECT_EQ(kit.FontPage[PageFontBold].GetWeight(), 800);

    // A second call on the same kit replaces the page fonts. The taller text gets lighter weights
    // and more line spacing, while the Times font stays at normal weight.
    kit.CreateTextFonts(28);
    EXPECT_FLOAT_EQ(kit.PageLineFactor, 1.15f);
    EXPECT_EQ(kit.FontPage[PageFontRegular].GetWeight(), FW_LIGHT);
    EXPECT_EQ(kit.FontPage[PageFontBold].GetWeight(), 600);
    EXPECT_TRUE(kit.FontPage[PageFontItalic].IsItalic());
    // The products are formed before the integer division: 112 / 5 gives 22, whereas 28 / 5 x 4
    // would give 20.
    EXPECT_EQ(kit.FontPage[PageFontSmall].GetHeight(), 22);       // 4 x 28 / 5
    EXPECT_EQ(kit.FontPage[PageFontTimesSmall].GetHeight(), 24);  // 8 x 28 / 9
    EXPECT_EQ(kit.FontPage[PageFontTimes].GetHeight(), 30);       // 11 x 28 / 10
    EXPECT_EQ(kit.FontPage[PageFontTimes].GetWeight(), FW_NORMAL);
    EXPECT_TRUE(kit.FontPage[PageFontTimesItalic].IsItalic());

    kit.CreateLabelFonts(1.0f, 0);
    EXPECT_FLOAT_EQ(kit.LabelFontScale, 1.0f);
    EXPECT_EQ(kit.FontLabel[0].GetHeight(), 15);
    EXPECT_EQ(kit.FontLabel[0].GetWeight(), FW_BOLD);
    EXPECT_EQ(kit.FontLabel[1].GetHeight(), 27);
    EXPECT_EQ(kit.FontLabel[2].GetHeight(), 19);
    kit.CreateLabelFonts(1.5f, 1);
    EXPECT_EQ(kit.FontLabel[0].GetWeight(), FW_NORMAL);
    // 16.5 + 5 = 21.5 is cut to 21.
    EXPECT_EQ(kit.FontLabel[2].GetHeight(), 21);  // compact: 11 x 1.5 + 5
}

TEST(DrawKitPens, RampsStayInRange)
{
    CDrawKit kit(1920, 1080);
    EXPECT_EQ(kit.PenBlueGreyRamp[0].m_color, RGB(54, 74, 114));
    EXPECT_EQ(kit.PenBlueGreyRamp[14].m_color, RGB(194, 214, 254));
    // Each step adds 10 to every channel, so blue would reach 114 + 150 = 264 here and must be
    // held at 255 instead of wrapping.
    EXPECT_EQ(kit.PenBlueGreyRamp[15].m_color, RGB(204, 224, 255));
    EXPECT_EQ(kit.PenBlueGreyRamp[15].m_width, 2);
    EXPECT_EQ(kit.RedRampColours[6], RGB(255, 112, 112));
    EXPECT_TRUE(kit.BrushHollow.m_hollow);
    EXPECT_FALSE(kit.PenPanel.m_created);  // made in start-up phase 1
    kit.CreatePanelObjects();
    EXPECT_EQ(kit.BrushPanel.m_color, RGB(34, 64, 79));
}

// An axis drawn on a small surface filled with a given brush.
class AxisSurface : public testing::Test {
protected:
    void SetUp() override { SetHeadlessMessages(true); }
    // The fill and the selected brush share one colour, so pixels and brush agree about the
    // background. A failed assertion here leaves only this helper, not the calling test.
    void Prepare(COLORREF background)
    {
        ASSERT_TRUE(dc.Create(Width, Height));
        dc.FillSolidRect(CRect(0, 0, Width, Height), background);
        brush.CreateSolidBrush(background);
        dc.SelectObject(&brush);
        dc.SelectObject(&kit.PenBlack);
        dc.SelectObject(&kit.FontAxis);
        dc.SetTextColor(RGB(0, 0, 0));
    }
    bool Dark(int x, int y) const
    {
        const COLORREF c = dc.GetPixel(x, y);
        // The panel colour (34, 64, 79) sums to 177 and counts as dark too, so this check tells
        // ink from background only on a light surface.
        return GetRValue(c) + GetGValue(c) + GetBValue(c) < 200;
    }
    bool Light(int x, int y) const
    {
        const COLORREF c = dc.GetPixel(x, y);
        return GetRValue(c) + GetGValue(c) + GetBValue(c) > 600;
    }
    static constexpr int Width = 100, Height = 230;
    CDrawKit kit{1920, 1080};  // axis font 23 px: e = 1.28
    CMemoryDC dc;
    CBrush brush;
};

TEST_F(AxisSurface, DrawScaleVTicksEvery10LabelsEvery20)
{
    Prepare(RGB(255, 255, 255));
    const int left = 10, top = 10, right = 90, bottom = 210;
    // The zero line is the bottom edge, and 200 px for 100 units gives 2 px per unit.
    const float d = kit.DrawScaleV(&dc, left, top, right, bottom, bottom, 100.0f);
    EXPECT_FLOAT_EQ(d, 2.0f);
    for (int v = 10; v <= 100; v += 10) {
        SCOPED_TRACE(v);
        const int y = bottom - 2 * v;
        EXPECT_TRUE(Dark(right - 3, y)) << "tick";
        EXPECT_EQ(Dark(right - 5, y), v % 20 == 0) << "label ticks are 2 px longer";
        EXPECT_FALSE(Dark(right - 3, y + 5)) << "nothing between ticks";
    }
    // Labels: 20 at y 170 is drawn; 100 at the top edge (within 8 px) is not.
    auto inkInRows = [&](int y0, int y1) {
        // The columns stop short of right - 8 to keep the ticks out of the count, so any ink found
        // belongs to a label.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = left + 2; x < right - 8; ++x)
                n += Dark(x, y) ? 1 : 0;
        return n;
    };
    EXPECT_GT(inkInRows(170 - 13, 170 + 8), 0);
    EXPECT_EQ(inkInRows(top + 1, 30), 0);
}

TEST_F(AxisSurface, TickColourFollowsTheBackground)
{
    Prepare(RGB(34, 64, 79));
    kit.DrawScaleV(&dc, 10, 10, 90, 210, 210, 100.0f);
    // Row 190 holds the tick for 10 units: 210 - 2 x 10.
    EXPECT_TRUE(Light(87, 190)) << "white ticks on a dark panel";
}

TEST_F(AxisSurface, DrawScaleVRefusesEmptyRanges)
{
    Prepare(RGB(255, 255, 255));
    // Pixels per unit is length over range: 0 would divide by zero, -5 would turn the sign, and
    // 1e30 would leave practically no distance between units.
    for (float range : {0.0f, -5.0f, 1e30f}) {
        SCOPED_TRACE(range);
        kit.DrawScaleV(&dc, 10, 10, 90, 210, 210, range);
        kit.DrawDepthScale(&dc, 10, 10, 90, 210, 110, range, 1.0f);
        kit.DrawScaleV2(&dc, 0, 0, 99, 40, 0, range);
    }
    EXPECT_FALSE(Dark(87, 100));
}

TEST_F(AxisSurface, DepthScaleAboveTwentyPixelsPerUnitCountsTenths)
{
    Prepare(RGB(255, 255, 255));
    const int top = 10, bottom = 210, right = 90, zeroY = 110;
    const float d = kit.DrawDepthScale(&dc, 10, top, right, bottom, zeroY, 5.0f, 1.0f);
    EXPECT_FLOAT_EQ(d, 40.0f);
    // q = 10: a tick every 4 px, a long one (labelled) every fifth.
    for (int v = -24; v <= 25; ++v) {
        SCOPED_TRACE(v);
        const int y = zeroY - 4 * v;
        // Top is inside and bottom outside: v = 25 lands on row 10 and v = -24 on row 206, so both
        // ends are checked.
        if (y < top || y >= bottom)
            continue;
        EXPECT_TRUE(Dark(right - 3, y));
        EXPECT_EQ(Dark(right - 5, y), v % 5 == 0);
    }
}

TEST_F(AxisSurface, DrawScaleV2TicksPointDown)
{
    Prepare(RGB(255, 255, 255));
    const int top = 5;
    const float d = kit.DrawScaleV2(&dc, 0, top, 99, 45, 0, 10.0f);
    EXPECT_FLOAT_EQ(d, 9.9f);
    // d between 2 and 10: ticks and labels every 10 units; only 0 fits, at the left edge.
    EXPECT_FALSE(Dark(50, top + 3));

    // Preparing again wipes the first axis, whose ink would otherwise be read as ticks of the
    // second.
    Prepare(RGB(255, 255, 255));
    kit.DrawScaleV2(&dc, 0, top, 99, 45, 0, 4.0f);  // d = 24.75: tenths, long tick every 5
    for (int v = 1; v < 40; ++v) {
        SCOPED_TRACE(v);
        // The position is cut twice, first to whole pixels and then by the division: v = 5 gives
        // 123.75, 123, then 12. Rounding once could miss the tick by a column.
        const int x = static_cast<int>(v * 24.75f) / 10;
        EXPECT_TRUE(Dark(x, top + 3));
        EXPECT_EQ(Dark(x, top + 5), v % 5 == 0);
    }
}

}  // namespace

namespace {

TEST_F(AxisSurface, DepthScaleShowsTheUnitPictureOfTheIconStrip)
{
    const std::wstring path = std::wstring(KYV_TEST_PROGRAM_DIR L"/") + IconStrip::FileNameW;
    // Stops the test on failure, since the size and pixel checks below need a loaded strip.
    ASSERT_TRUE(kit.LoadIconStrip(path));
    EXPECT_TRUE(kit.IconStripLoaded());
    EXPECT_EQ(kit.IconStrip.Width(), IconStrip::Width);
    EXPECT_EQ(kit.IconStrip.Height(), IconStrip::Height);
    Prepare(RGB(34, 64, 79));
    const int left = 2, top = 10;
    kit.DrawDepthScale(&dc, left, top, 90, 210, 110, 5.0f, 1.0f);
    // The 20 x 84 unit picture at (left + 1, top + 90): some of it differs from the panel.
    int changed = 0;
    // Only columns 3 to 22 are scanned, far from the ticks at the right edge, so these cannot pass
    // for the picture.
    for (int y = top + 90; y < top + 90 + IconStrip::DepthUnit.height && y < Height; ++y)
        for (int x = left + 1; x < left + 1 + IconStrip::DepthUnit.width; ++x)
            changed += dc.GetPixel(x, y) != RGB(34, 64, 79) ? 1 : 0;
    EXPECT_GT(changed, 0);
    EXPECT_FALSE(kit.LoadIconStrip(L"/no/such/strip.png"));
    EXPECT_TRUE(kit.IconStripLoaded()) << "a failed reload keeps the strip";
}

}  // namespace
