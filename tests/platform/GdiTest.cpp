/*
 * Checks the drawing layer by drawing on memory device contexts and reading the pixels back,
 * singly or counted by colour. The expected numbers follow GDI's geometry: right and bottom edges
 * and the end points of lines are left out. Pens, brushes, fonts and clips stay selected on a
 * context, so later steps of a test depend on earlier selections, and the surface is painted white
 * again before a new count. The font and text tests also need the expected font families to be
 * installed.
 */
#include "platform/Gdi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr COLORREF White = RGB(255, 255, 255);
constexpr COLORREF Black = RGB(0, 0, 0);
constexpr COLORREF Red = RGB(255, 0, 0);
constexpr COLORREF Blue = RGB(0, 0, 255);

// GoogleTest builds a new fixture object for each test, so every test starts with a white surface
// and the default pen, brush and clip.
class GdiSurface : public ::testing::Test {
protected:
    static constexpr int Size = 16;
    CMemoryDC dc{Size, Size};
    void SetUp() override { dc.FillSolidRect(CRect(0, 0, Size, Size), White); }
    // GetPixel answers CLR_INVALID outside the clip, so while a clip is set only the pixels within
    // it are counted.
    int Count(COLORREF c) const
    {
        int n = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
                n += dc.GetPixel(x, y) == c;
        return n;
    }
};

TEST(GdiColour, RgbPacksAsBgr)
{
    // Red lies in the lowest byte: 0x12 + (0x34 << 8) + (0x56 << 16) is 0x563412.
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x00563412u);
    EXPECT_EQ(GetRValue(RGB(1, 2, 3)), 1);
    EXPECT_EQ(GetGValue(RGB(1, 2, 3)), 2);
    EXPECT_EQ(GetBValue(RGB(1, 2, 3)), 3);
}

TEST(GdiRect, EdgesAndIntersection)
{
    const CRect r(2, 3, 10, 8);
    EXPECT_EQ(r.Width(), 8);
    EXPECT_EQ(r.Height(), 5);
    EXPECT_TRUE(r.PtInRect({2, 3}));
    EXPECT_FALSE(r.PtInRect({10, 5}));  // right edge excluded
    EXPECT_FALSE(r.PtInRect({5, 8}));   // bottom edge excluded
    CRect i;
    // The two rectangles only share the edge x = 10, which belongs to the second alone, so the
    // result is empty.
    EXPECT_FALSE(i.IntersectRect(r, CRect(10, 3, 12, 8)));
    EXPECT_TRUE(i.IsRectEmpty());
    // The overlap takes the larger left and top and the smaller right and bottom: 5, 3, 10 and 4.
    EXPECT_TRUE(i.IntersectRect(r, CRect(5, 0, 20, 4)));
    EXPECT_EQ(i, CRect(5, 3, 10, 4));
}

TEST_F(GdiSurface, LineExcludesEndPoint)
{
    struct Case {
        int x0, y0, x1, y1, pixels;
    };
    // The pixel count is the larger of the two distances: 7 for (2,2) to (2,9), 5 for the
    // diagonal, and 0 when start and end are the same.
    const Case cases[] = {
        {1, 1, 6, 1, 5}, {2, 2, 2, 9, 7}, {0, 0, 5, 5, 5}, {9, 4, 3, 4, 6}, {4, 4, 4, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
        dc.FillSolidRect(CRect(0, 0, Size, Size), White);
        dc.MoveTo(c.x0, c.y0);
        dc.LineTo(c.x1, c.y1);
        EXPECT_EQ(Count(Black), c.pixels);
        // A line without length has the same start and end, so these two checks would contradict
        // each other.
        if (c.pixels > 0) {
            EXPECT_EQ(dc.GetPixel(c.x0, c.y0), Black);
            EXPECT_EQ(dc.GetPixel(c.x1, c.y1), White);
        }
        // The position moves to the end point even though that pixel is not drawn.
        EXPECT_EQ(dc.GetCurrentPosition(), CPoint(c.x1, c.y1));
    }
}

TEST_F(GdiSurface, PolylineWidePensAndNullPen)
{
    const CPoint corner[3] = {{1, 1}, {6, 1}, {6, 5}};
    dc.Polyline(corner, 3);
    // The first segment gives x 1 to 5 on row 1, the second gives y 1 to 4 in column 6.
    EXPECT_EQ(Count(Black), 5 + 4);  // the last point is not drawn, the corner once
    EXPECT_EQ(dc.GetPixel(6, 5), White);
    EXPECT_EQ(dc.GetPixel(6, 1), Black);
    // Polyline neither starts from the current position nor moves it, unlike LineTo.
    EXPECT_EQ(dc.GetCurrentPosition(), CPoint(0, 0));

    dc.FillSolidRect(CRect(0, 0, Size, Size), White);
    CPen wide(PS_SOLID, 3, Red);
    dc.SelectObject(&wide);
    dc.MoveTo(2, 8);
    dc.LineTo(12, 8);
    // A pen of width 3 is centred on the line, so it covers one row on each side of row 8.
    for (int y : {7, 8, 9})
        EXPECT_EQ(dc.GetPixel(7, y), Red) << y;
    EXPECT_EQ(dc.GetPixel(7, 6), White);
    EXPECT_EQ(dc.GetPixel(7, 10), White);

    dc.FillSolidRect(CRect(0, 0, Size, Size), White);
    dc.SelectStockObject(NULL_PEN);
    dc.MoveTo(0, 0);
    dc.LineTo(10, 10);
    CBrush hollow;
    hollow.CreateHollowBrush();
    dc.FillRect(CRect(0, 0, 5, 5), &hollow);
    // Neither the null pen nor the hollow brush may touch a pixel, so all 256 stay white.
    EXPECT_EQ(Count(White), Size * Size);
}

TEST_F(GdiSurface, RectangleExcludesRightAndBottom)
{
    CPen pen(PS_SOLID, 1, Red);
    CBrush brush(Blue);
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    // Covers x 2 to 7 and y 2 to 5, which is 24 pixels: 4 by 2 inside in blue and the other 16 as
    // the red frame.
    dc.Rectangle(2, 2, 8, 6);
    EXPECT_EQ(dc.GetPixel(2, 2), Red);
    EXPECT_EQ(dc.GetPixel(7, 5), Red);
    EXPECT_EQ(dc.GetPixel(8, 3), White);
    EXPECT_EQ(dc.GetPixel(4, 6), White);
    EXPECT_EQ(dc.GetPixel(3, 3), Blue);
    EXPECT_EQ(Count(Blue), 4 * 2);
    EXPECT_EQ(Count(Red), 6 * 4 - 4 * 2);

    // Hollow brush: only the frame.
    dc.FillSolidRect(CRect(0, 0, Size, Size), White);
    dc.SelectStockObject(NULL_BRUSH);
    dc.Rectangle(CRect(1, 1, 5, 5));
    EXPECT_EQ(dc.GetPixel(2, 2), White);
    // The box covers 4 by 4 pixels and its 2 by 2 inside stays untouched, which leaves 12 for the
    // frame.
    EXPECT_EQ(Count(Red), 12);

    // Null pen: the fill is one pixel smaller.
    dc.FillSolidRect(CRect(0, 0, Size, Size), White);
    dc.SelectObject(&brush);
    dc.SelectStockObject(NULL_PEN);
    dc.Rectangle(0, 0, 5, 5);
    // With a pen the box would cover 5 by 5. Without one it loses its last row and column, leaving
    // 4 by 4.
    EXPECT_EQ(Count(Blue), 16);
}

TEST_F(GdiSurface, SelectObjectReturnsPrevious)
{
    CPen a(PS_SOLID, 1, Red), b(PS_SOLID, 2, Blue);
    CPen* original = dc.SelectObject(&a);
    EXPECT_NE(original, nullptr);
    EXPECT_EQ(dc.SelectObject(&b), &a);
    // Selecting the original pen again also keeps the context, which outlives the local pens, from
    // holding a destroyed one.
    EXPECT_EQ(dc.SelectObject(original), &b);
}

TEST_F(GdiSurface, ClippingLimitsEveryKindOfDrawing)
{
    // The fill below asks for the whole surface, but only the 4 by 4 pixels of the clip may
    // change.
    dc.IntersectClipRect(4, 4, 8, 8);
    dc.FillSolidRect(CRect(0, 0, Size, Size), Red);
    EXPECT_EQ(Count(Red), 16);
    EXPECT_EQ(dc.GetPixel(3, 3), CLR_INVALID);  // outside the clip
    // The clip has to go before the pixel outside it can be read and shown to be still white.
    dc.SelectClipRect(nullptr);
    EXPECT_EQ(dc.GetPixel(3, 3), White);

    CPen pen(PS_SOLID, 1, Blue);
    dc.SelectObject(&pen);
    // The state is saved after the pen is selected, so restoring it drops the small clip but keeps
    // the blue pen.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(0, 0, 2, 2);
    dc.MoveTo(0, 0);
    dc.LineTo(10, 0);
    EXPECT_EQ(Count(Blue), 2);
    dc.RestoreDC(saved);
    dc.MoveTo(0, 1);
    dc.LineTo(10, 1);
    // The 2 pixels of the clipped line and the full 10 of the second one.
    EXPECT_EQ(Count(Blue), 12);
}

TEST_F(GdiSurface, PixelAccessIsBoundsChecked)
{
    EXPECT_EQ(dc.SetPixel(3, 4, Red), Red);
    EXPECT_EQ(dc.GetPixel(3, 4), Red);
    // The points lie just outside each edge, and the last is so far out that y times the width
    // would overflow 32 bits.
    for (CPoint p :
         {CPoint(-1, 0), CPoint(0, -1), CPoint(Size, 0), CPoint(0, Size), CPoint(1 << 30, 1 << 30)}) {
        EXPECT_EQ(dc.GetPixel(p), CLR_INVALID);
        EXPECT_EQ(dc.SetPixel(p, Red), CLR_INVALID);
    }
    // A context with no surface must fail in an orderly way rather than draw.
    CDC empty;
    EXPECT_EQ(empty.GetPixel(0, 0), CLR_INVALID);
    EXPECT_FALSE(empty.LineTo(3, 3));
}

// Scrolling a strip onto itself: both directions, both axes.
TEST(GdiBlit, OverlappingSelfBlitIsCorrect)
{
    struct Case {
        int dx, dy;
    };
    // Source and target overlap in each case, so copying in the wrong order would overwrite pixels
    // before they are read.
    for (const Case c : {Case{-1, 0}, Case{1, 0}, Case{0, 1}, Case{0, -1}, Case{-3, 2}}) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        constexpr int W = 20, H = 10;
        CMemoryDC dc(W, H);
        // Every pixel gets a colour of its own, at most 190 and 180 per channel, so a misplaced
        // one shows up.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                dc.SetPixel(x, y, RGB(x * 10, y * 20, 0));
        dc.BitBlt(4 + c.dx, 3 + c.dy, 10, 4, &dc, 4, 3, SRCCOPY);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(dc.GetPixel(4 + c.dx + x, 3 + c.dy + y), RGB((4 + x) * 10, (3 + y) * 20, 0));
    }
}

TEST(GdiBlit, BlitAndStretchBetweenBitmaps)
{
    CMemoryDC src(4, 2), dst(8, 8);
    src.FillSolidRect(CRect(0, 0, 2, 2), Red);
    src.FillSolidRect(CRect(2, 0, 4, 2), Blue);
    dst.FillSolidRect(CRect(0, 0, 8, 8), White);
    // Source column 0 falls off the left edge, so column 1 (red) lands at x = 0 and column 3 at x
    // = 2, and x = 3 stays white.
    dst.BitBlt(-1, 0, 4, 2, &src, 0, 0);  // partly outside
    EXPECT_EQ(dst.GetPixel(0, 0), Red);
    EXPECT_EQ(dst.GetPixel(1, 1), Blue);
    EXPECT_EQ(dst.GetPixel(3, 0), White);
    // Doubles both directions: columns 0 to 3 are red and 4 to 7 blue, with no blended colour at
    // the border.
    dst.StretchBlt(0, 4, 8, 4, &src, 0, 0, 4, 2);
    EXPECT_EQ(dst.GetPixel(3, 4), Red);
    EXPECT_EQ(dst.GetPixel(4, 7), Blue);
}

TEST(GdiDib, BottomUpPaletteStretch)
{
    // 4 x 4 indices, row 0 of the data is the bottom row of the picture.
    const uint8_t bits[16] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
    BITMAPINFO info{};
    info.bmiHeader.biWidth = 4;
    // A positive height marks the rows as stored from the bottom up.
    info.bmiHeader.biHeight = 4;
    info.bmiHeader.biBitCount = 8;
    // RGBQUAD lists blue first, so index i has blue i, green 2i and red 3i. The casts wrap for
    // high indices, but the data uses only 1 to 4.
    for (int i = 0; i < 256; ++i)
        info.bmiColors[i] =
            RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(2 * i), static_cast<BYTE>(3 * i), 0};
    CMemoryDC dc(8, 16);
    dc.FillSolidRect(CRect(0, 0, 8, 16), White);
    // Source rows 1..2 from the bottom (indices 2 and 3), doubled vertically, columns 1..2 doubled.
    const int rows = dc.StretchDIBits(0, 0, 4, 4, 1, 1, 2, 2, bits, &info);
    // The result counts the target rows written, not the 2 source rows read.
    EXPECT_EQ(rows, 4);
    // The same palette colour in RGB order: index 3 gives RGB(9, 6, 3).
    auto colour = [](int i) { return RGB(3 * i, 2 * i, i); };
    EXPECT_EQ(dc.GetPixel(0, 0), colour(3));  // top of the destination = upper source row
    EXPECT_EQ(dc.GetPixel(3, 1), colour(3));
    EXPECT_EQ(dc.GetPixel(0, 2), colour(2));
    EXPECT_EQ(dc.GetPixel(3, 3), colour(2));
    EXPECT_EQ(dc.GetPixel(4, 0), White);
    EXPECT_EQ(dc.GetPixel(0, 4), White);

    // Unscaled full copy; out-of-range source rows are left alone.
    EXPECT_EQ(dc.StretchDIBits(0, 8, 4, 4, 0, 0, 4, 4, bits, &info), 4);
    EXPECT_EQ(dc.GetPixel(0, 8), colour(4));
    EXPECT_EQ(dc.GetPixel(0, 11), colour(1));
    // Source rows 2 to 5 are asked for, but only 2 and 3 exist, so two rows are drawn.
    EXPECT_EQ(dc.StretchDIBits(4, 0, 4, 4, 0, 2, 4, 4, bits, &info), 2);

    // Clipped.
    dc.IntersectClipRect(0, 0, 1, 1);
    dc.FillSolidRect(CRect(0, 0, 8, 16), White);
    // The clip leaves a single row, and the count follows it.
    EXPECT_EQ(dc.StretchDIBits(0, 0, 4, 4, 0, 0, 4, 4, bits, &info), 1);
}

TEST(GdiShapes, EllipsePieAndCurveStayInsideTheirBox)
{
    CMemoryDC dc(40, 40);
    dc.FillSolidRect(CRect(0, 0, 40, 40), White);
    CPen pen(PS_SOLID, 1, Red);
    CBrush brush(Blue);
    dc.SelectObject(&pen);
    dc.SelectObject(&brush);
    dc.Ellipse(10, 10, 20, 20);
    EXPECT_EQ(dc.GetPixel(15, 15), Blue);
    // Column 20 and row 20 are the excluded edges of the box and column 9 lies just before it, so
    // none may carry ink.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(dc.GetPixel(20, i), White);
        EXPECT_EQ(dc.GetPixel(i, 20), White);
        EXPECT_EQ(dc.GetPixel(9, i), White);
    }
    // The outline touches the first and last columns inside the box, 10 and 19.
    EXPECT_EQ(dc.GetPixel(10, 15), Red);
    EXPECT_EQ(dc.GetPixel(19, 15), Red);

    // Pie: counter-clockwise from the right (3 o'clock) to the top (12 o'clock) is the upper-right quarter.
    dc.FillSolidRect(CRect(0, 0, 40, 40), White);
    dc.SelectStockObject(NULL_PEN);
    // After the box come two points, (40,20) and (20,0), whose directions from the centre (20,20)
    // bound the slice.
    dc.Pie(0, 0, 40, 40, 40, 20, 20, 0);
    EXPECT_EQ(dc.GetPixel(30, 10), Blue);
    EXPECT_EQ(dc.GetPixel(10, 10), White);
    EXPECT_EQ(dc.GetPixel(30, 30), White);

    // GDI+ pie: clockwise from 0 degrees by 90 is the lower-right quarter.
    dc.FillSolidRect(CRect(0, 0, 40, 40), White);
    // This call takes a start angle and a sweep instead of points, and an ARGB colour that must
    // come out as the same red.
    dc.FillPie(MakeARGB(255, 255, 0, 0), 0, 0, 40, 40, 0, 90);
    EXPECT_EQ(dc.GetPixel(30, 30), Red);
    EXPECT_EQ(dc.GetPixel(30, 10), White);

    dc.FillSolidRect(CRect(0, 0, 40, 40), White);
    const PointF pts[4] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
    // The curve runs through the four points but may bulge between them, so only the centre and
    // far corners are checked.
    dc.FillClosedCurve(MakeARGB(255, 0, 0, 255), pts, 4);
    EXPECT_EQ(dc.GetPixel(20, 20), Blue);
    EXPECT_EQ(dc.GetPixel(1, 1), White);
    EXPECT_EQ(dc.GetPixel(38, 38), White);
}

TEST(GdiShapes, TranslucentFillBlends)
{
    CMemoryDC dc(4, 4);
    dc.FillSolidRect(CRect(0, 0, 4, 4), Black);
    dc.FillAlphaRect(CRect(0, 0, 2, 4), White, 128);
    const COLORREF c = dc.GetPixel(0, 0);
    // White at 128 of 255 over black gives about 128, and the tolerance allows for rounding in the
    // blend.
    EXPECT_NEAR(GetRValue(c), 128, 2);
    EXPECT_EQ(dc.GetPixel(2, 0), Black);
}

TEST(GdiFont, FacesResolveToMetricCompatibleFamilies)
{
    struct Case {
        const wchar_t* face;
        const char* family;
        int weight;
        bool italic;
    };
    const Case cases[] = {
        {L"Calibri", "Carlito", FW_NORMAL, false},       {L"Calibri", "Carlito", FW_BOLD, false},
        {L"Calibri", "Carlito", FW_LIGHT, true},         {L"Arial", "Liberation Sans", FW_SEMIBOLD, false},
        {L"Times", "Liberation Serif", FW_NORMAL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << " " << c.weight);
        CFont font;
        // A negative height sets the size of the characters without the internal leading, so the
        // cell measured below is at least 20 high.
        ASSERT_TRUE(font.Create(-20, c.weight, c.italic, c.face));
        EXPECT_EQ(font.GetResolvedFamily(), c.family);
        CMemoryDC dc(200, 40);
        dc.SelectObject(&font);
        const CSize ext = dc.GetTextExtent(L"Doppler 123");
        EXPECT_GT(ext.cx, 40);
        EXPECT_GE(ext.cy, 20);  // cell height includes the internal leading
        EXPECT_LT(ext.cy, 32);
    }
    // Weight matters: bold text is wider than light text.
    CFont light, bold;
    light.Create(-20, FW_LIGHT, false, L"Arial");
    bold.Create(-20, FW_BOLD, false, L"Arial");
    CMemoryDC dc(10, 10);
    dc.SelectObject(&light);
    const int wl = dc.GetTextExtent(L"Velocity").cx;
    dc.SelectObject(&bold);
    EXPECT_GT(dc.GetTextExtent(L"Velocity").cx, wl);
}

TEST(GdiFont, PositiveHeightIsTheCellHeight)
{
    // A positive height includes the internal leading, unlike the negative heights used in the
    // other tests.
    CFont font;
    font.Create(30, FW_NORMAL, false, L"Arial");
    CMemoryDC dc(10, 10);
    dc.SelectObject(&font);
    TEXTMETRIC tm;
    ASSERT_TRUE(dc.GetTextMetrics(&tm));
    EXPECT_NEAR(tm.tmHeight, 30, 1);
    EXPECT_GT(tm.tmInternalLeading, 0);
}

TEST(GdiText, AlignmentPlacesTheInk)
{
    CFont font;
    font.Create(-24, FW_BOLD, false, L"Arial");
    CMemoryDC dc(200, 60);
    // Any pixel that is not white counts as ink, including the grey edges of smoothed letters.
    // Right and bottom are one past the last ink pixel, as in CRect.
    auto inkBounds = [&](CRect* out) {
        // The bounds start inside out, so the first ink pixel sets all four. With no ink the width
        // stays negative and the width check fails.
        CRect r(1000, 1000, -1, -1);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 200; ++x)
                if (dc.GetPixel(x, y) != White) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        *out = r;
    };
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(Black);
    const int w = dc.GetTextExtent(L"HH").cx;
    struct Case {
        UINT align;
        int minLeft, maxRight, minTop, maxBottom;
    };
    // The limits are relative to the reference point (100, 30), with a pixel or two of slack for
    // rounding. "H" has no descender, so baseline text must end by row 30.
    const Case cases[] = {
        {TA_LEFT | TA_TOP, 100, 100 + w + 1, 30, 60},
        {TA_RIGHT | TA_TOP, 100 - w - 1, 100, 30, 60},
        {TA_CENTER | TA_BASELINE, 100 - w / 2 - 2, 100 + w / 2 + 2, 0, 31},
        {TA_LEFT | TA_BOTTOM, 100, 100 + w + 1, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        dc.FillSolidRect(CRect(0, 0, 200, 60), White);
        dc.SetTextAlign(c.align);
        dc.TextOut(100, 30, std::wstring(L"HH"));
        CRect ink;
        inkBounds(&ink);
        EXPECT_GE(ink.left, c.minLeft);
        EXPECT_LE(ink.right, c.maxRight);
        EXPECT_GE(ink.top, c.minTop);
        EXPECT_LE(ink.bottom, c.maxBottom);
        // Shows that both letters were drawn, since the position limits alone would accept a much
        // narrower mark.
        EXPECT_GT(ink.Width(), w / 2);
    }
}

// Texts longer than the glyph buffer kept on the stack: measured and drawn in full, and the counted
// form stops at its count.
TEST(GdiText, LongTextIsMeasuredAndDrawnInFull)
{
    CFont font;
    // In a monospaced font 600 characters are 60 times as wide as ten, which gives the expected
    // width without measuring each.
    font.Create(-12, FW_NORMAL, false, L"Liberation Mono");
    // Wide enough for 600 characters of up to 13 pixels, so the edge of the surface does not cut
    // off the text.
    CMemoryDC dc(8000, 20);
    dc.FillSolidRect(CRect(0, 0, 8000, 20), White);
    dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(Black);
    const std::wstring ten(10, L'H');
    const std::wstring many(600, L'H');
    const int tenWidth = dc.GetTextExtent(ten).cx;
    ASSERT_GT(tenWidth, 0);
    // The tolerance allows one pixel of rounding for each group of ten characters.
    EXPECT_NEAR(dc.GetTextExtent(many).cx, 60 * tenWidth, 60);
    EXPECT_EQ(dc.GetTextExtent(many.c_str(), 10).cx, tenWidth);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(0, 2, many);
    // Stays at -1 if nothing is drawn, which fails the check at the end.
    int rightmostInk = -1;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 8000; ++x)
            if (dc.GetPixel(x, y) != White)
                rightmostInk = std::max(rightmostInk, x);
    // Ink beyond 59 groups must come from the last ten characters.
    EXPECT_GT(rightmostInk, 59 * tenWidth);  // the last characters are there too
}

}  // namespace
