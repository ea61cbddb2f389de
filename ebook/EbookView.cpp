// The page column: its geometry, the page bitmap, the header with its
// buttons and the chapter text, the page arrows, and the copy to the window.

#include "ebook/Ebook.h"

#include "anatomy/ACmd.h"
#include "anatomy/Img.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/IconStrip.h"
#include "app/kit/Settings.h"
#include "doppler/DopplerView.h"
#include "monitoring/WaveDisplay.h"
#include "platform/Window.h"

#include <algorithm>

namespace {

// Gap of the waveform display to the page column, px.
constexpr int WaveSplitGap_px = 7;
// Tool set whose panel is taller (the arrows centre on the column above it).
constexpr int WaveToolSet = 7;
// Arrow sizes at page line factor 1, px.
constexpr int ArrowHalfHeight_px = 48;
constexpr int ArrowHitWidth_px = 28;
constexpr int ArrowDrawWidth_px = 27;
constexpr int NextArrowDrawWidth_px = 25;
constexpr int ArrowDrawHeight_px = 48;
constexpr int ArrowDrawRise_px = 24;
// Header: top of the buttons, the narrower back and reload buttons, the gap
// before reload, the split handle's inset, px.
constexpr int HeaderTop_px = 3;
constexpr int HeaderNarrowing_px = 15;
constexpr int ReloadGap_px = 4;
constexpr int SplitHandleInset_px = 2;
// Extra columns copied right of the text width, px.
constexpr int ColumnCopyExtra_px = 8;

// The automatic font step for a screen width: the smallest step whose height
// is at least width x 20 / 1800, 10 when none is.
int AutomaticFontStep(int screenWidth)
{
    // A width of 1920 asks for 1920 x 20 / 1800 = 21 in whole numbers, so the first step with a
    // height of 21 or more is taken.
    for (int s = 1; s <= 10; ++s)
        if (TextSizeToHeight(s) >= screenWidth * 20 / 1800)
            return s;
    return 10;
}

void CopyCut(CDC* dc, const IconStrip::Cut& cut, int x, int y)
{
    // Without the strip nothing is drawn, yet DrawPageHeader still sets the button rectangles, so
    // the buttons react.
    if (g_pDrawKit && g_pDrawKit->IconStripLoaded())
        dc->BitBlt(x, y, cut.width, cut.height, &g_pDrawKit->IconStripDC, cut.x, cut.y);
}

}  // namespace

void CEbook::InitPageView()
{
    int click = 1;
    IniReadInt("clicksound=", &click);
    // 0 and 1 set the sound, a larger number flips it, and a negative one leaves it as it was.
    if (click == 0 || click == 1)
        g_ClickSoundOn = click;
    else if (click > 1)
        g_ClickSoundOn = !g_ClickSoundOn;

    int step = DefaultFontStep;
    IniReadInt("font=", &step);
    // 0 is let through because it selects the automatic step; a negative entry ends up there too.
    step = std::clamp(step, 0, MaxFontStep);
    if (step == 0)
        step = AutomaticFontStep(g_pDrawKit ? g_pDrawKit->ScreenWidth : 0);
    FontStep = step;
    FontHeight = TextSizeToHeight(step);

    // Must come before SetRightEdge, which is given the SplitX computed there.
    LayoutPage();
    if (g_pDrawKit && m_pWaveDisplay)
        m_pWaveDisplay->SetRightEdge(g_pDrawKit->SplitX - WaveSplitGap_px);

    Catalogue.Count = 0;
    Catalogue.FirstPagePosition = 0;
    CurrentPosition = 0;
    HeaderFlags = 1;
    Items.GrabbedSlider = -1;

    // One bitmap for the view's life: a second call keeps (and clears) it.
    if (!BitmapExists || !PageBitmap.GetSafeHandle()) {
        // The bitmap takes its colour format from the window's DC. Made compatible with a fresh
        // memory DC it would be monochrome.
        CDC* viewDC = m_pWindow ? m_pWindow->GetDC() : nullptr;
        PageBitmap.CreateCompatibleBitmap(viewDC, PageBitmapWidth, PageBitmapHeight);
    }
    BitmapExists = PageBitmap.GetSafeHandle() ? 1 : 0;
    ClearPageItems();
    for (PageCatalogueEntry& e : Catalogue.Entries)
        e = PageCatalogueEntry{};
    if (g_pDrawKit)
        g_pDrawKit->CreateTextFonts(FontHeight);
    ComputeTextGeometry();

    DrawBlankPage();
}

// Blank paper with the header, while no page is open.
void CEbook::DrawBlankPage()
{
    // Changes the bitmap only; the window shows it after the next CopyColumnToWindow.
    if (!BitmapExists || !g_pDrawKit)
        return;
    CDC pageDC;
    pageDC.CreateCompatibleDC(m_pWindow ? m_pWindow->GetDC() : nullptr);
    CBitmap* old = pageDC.SelectObject(&PageBitmap);
    ClearPageBitmap(pageDC);
    DrawPageHeader(&pageDC);
    pageDC.SelectObject(old);
}

void CEbook::LayoutPage()
{
    if (!g_pDrawKit)
        return;
    CDrawKit& kit = *g_pDrawKit;
    MarginUnscaled = PageMarginUnscaled;
    kit.PageRight = kit.ClientWidth;
    const bool designShown = g_pActiveImg && g_pActiveImg->DesignOpen;
    // With the design dialog open, PageTop keeps the offset set by "_yoffset="; otherwise the
    // column starts at the top again.
    if (!designShown)
        kit.PageTop = 0;
    // PageTop cancels out when PageBottom is formed below, which is ClientHeight + 2 for any
    // PageTop.
    ColumnHeight = kit.ClientHeight + 2 - kit.PageTop;
    // ClientWidth 1800 and a panel of 700 give 1800 - 700 - 8 = 1092 for the text and 708 for
    // SplitX: the column begins 8 px right of the panel's width.
    TextWidth = kit.ClientWidth - (m_pDopplerView ? m_pDopplerView->PanelWidth : 0) - 8;
    kit.SplitX = kit.PageRight - TextWidth;
    kit.PageBottom = kit.PageTop + ColumnHeight;
    kit.PaneBottom = kit.PageTop + ColumnHeight;
    if (m_pACmd)
        m_pACmd->Bottom = kit.PaneBottom;
    ScrollOffset = 0;
    ContentHeight = 0;
    SliderLeftEdge = 128;
    SliderGrabOffset = 0;
    // Reads SplitX, PageRight, PageTop and PageBottom, so it has to follow them.
    LayoutPageArrows();
    Margin = static_cast<int>(static_cast<float>(PageMarginUnscaled) * kit.PageLineFactor);
    RightEdge = TextWidth - Margin;
}

void CEbook::LayoutPageArrows()
{
    if (!g_pDrawKit)
        return;
    const CDrawKit& kit = *g_pDrawKit;
    const float s = kit.PageLineFactor;
    // Straight after LayoutPage the two centres are 1 px apart; they part further once PageBottom
    // is moved.
    ArrowCentreY = (g_ToolSetIndex & 0xff) == WaveToolSet ? (kit.PageTop + kit.PageBottom) / 2
                                                          : (kit.ClientHeight + kit.PageTop) / 2;
    const int half = static_cast<int>(ArrowHalfHeight_px * s);
    const int width = static_cast<int>(ArrowHitWidth_px * s);
    PrevArrowRect = CRect(kit.SplitX + 1, ArrowCentreY - half, kit.SplitX + 1 + width, ArrowCentreY + half);
    NextArrowRect = CRect(kit.PageRight - width, ArrowCentreY - half, kit.PageRight, ArrowCentreY + half);
}

// The visible rows of the page bitmap to the window (nothing is read past the
// bitmap, whatever the scroll offset or the window's size).
void CEbook::CopyColumnToWindow()
{
    CDC* dc = m_pWindow ? m_pWindow->GetDC() : nullptr;
    if (!BitmapExists || !g_DrawingEnabled || !dc || !g_pDrawKit)
        return;
    const int width = std::min(TextWidth + ColumnCopyExtra_px, PageBitmapWidth);
    // With 3000 bitmap rows and an offset of 2600, at most 400 rows are copied. An offset at or
    // past the end leaves no height and the method returns.
    const int top = std::clamp(ScrollOffset, 0, PageBitmapHeight);
    const int height = std::min(ColumnHeight, PageBitmapHeight - top);
    if (width <= 0 || height <= 0)
        return;
    CDC pageDC;
    pageDC.CreateCompatibleDC(dc);
    CBitmap* old = pageDC.SelectObject(&PageBitmap);
    dc->BitBlt(g_pDrawKit->SplitX, g_pDrawKit->PageTop, width, height, &pageDC, 0, top);
    pageDC.SelectObject(old);
}

void CEbook::RedrawPage()
{
    // The arrows are painted on the window, not into the bitmap, so they stay put while the page
    // scrolls. Copying second would paint over them.
    CopyColumnToWindow();
    DrawPageArrows();
}

void CEbook::DrawPageHeader(CDC* dc)
{
    if (!dc || !g_pDrawKit)
        return;
    // Buttons are placed from the right edge leftwards, in page coordinates, and each rectangle is
    // recorded for HitTestPage. With a text width of 1092 and a button size of 40, contents starts
    // at 1092 - 80 - 6 = 1006 and back at 1006 - 25 = 981.
    const int b = HeaderButtonSize;
    const int w = TextWidth;
    const int narrow = b - HeaderNarrowing_px;

    const int x1 = w - 2 * b - 6;
    CopyCut(dc, IconStrip::PageContents, x1, HeaderTop_px);
    ContentsRect = CRect(x1, HeaderTop_px, x1 + b, b + 2);

    int x2 = 0;
    // Pages from HelpThreshold on and the contents page offer back, other pages reload; the unused
    // rectangle is emptied so that an old one cannot be hit.
    if (CurrentIndex >= HelpThreshold || ContentsShown) {
        x2 = x1 - narrow;
        CopyCut(dc, IconStrip::PageBack, x2, HeaderTop_px);
        BackRect = CRect(x2, HeaderTop_px, x1, b + 2);
        ReloadRect.SetRectEmpty();
    } else {
        x2 = x1 - narrow - ReloadGap_px;
        CopyCut(dc, IconStrip::PageReload, x2, HeaderTop_px);
        ReloadRect = CRect(x2, HeaderTop_px, x1 - ReloadGap_px, b + 2);
        BackRect.SetRectEmpty();
    }

    if (g_MouseMode) {
        const IconStrip::Cut& handle =
            g_pDrawKit->HighResolution ? IconStrip::PageSplitLarge : IconStrip::PageSplitSmall;
        CopyCut(dc, handle, SplitHandleInset_px, SplitHandleInset_px);
        SplitHandleRect = CRect(SplitHandleInset_px, SplitHandleInset_px, handle.width + SplitHandleInset_px,
                                handle.height + SplitHandleInset_px);
    } else {
        SplitHandleRect.SetRectEmpty();
    }

    dc->SelectObject(PageFont(PageFontTimesSmall));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    const UINT oldAlign = dc->SetTextAlign(TA_CENTER | TA_TOP);
    // Centred between the column's left edge and the leftmost button: x2 981 gives 490.
    dc->TextOut(x2 / 2, b / 2 - 8, ChapterText);
    dc->SetTextAlign(oldAlign);

    const int x3 = w - b - 2;
    CopyCut(dc, IconStrip::PageSettings, x3, HeaderTop_px);
    SettingsRect = CRect(x3, HeaderTop_px, w - 2, b + 2);
}

void CEbook::DrawPageArrows()
{
    if (!g_pDrawKit)
        return;
    const CDrawKit& kit = *g_pDrawKit;
    const float s = kit.PageLineFactor;
    const int half = static_cast<int>(ArrowHalfHeight_px * s);
    const int width = static_cast<int>(ArrowDrawWidth_px * s);
    // Replaces the slightly wider rectangles of LayoutPageArrows. This happens before the early
    // return below, so clicks and the "_nxt_" command have current rectangles even when no arrow
    // is drawn.
    PrevArrowRect = CRect(kit.SplitX + 1, ArrowCentreY - half, kit.SplitX + 1 + width, ArrowCentreY + half);
    NextArrowRect = CRect(kit.PageRight - width, ArrowCentreY - half, kit.PageRight, ArrowCentreY + half);
    CDC* dc = m_pWindow ? m_pWindow->GetDC() : nullptr;
    if (ContentsShown || !dc || !g_DrawingEnabled || !kit.IconStripLoaded())
        return;
    CDC& skin = g_pDrawKit->IconStripDC;
    const int height = static_cast<int>(ArrowDrawHeight_px * s);
    const int top = ArrowCentreY - ArrowDrawRise_px;
    // The same flag stops OnPageArrowClick, so a hidden arrow does not react.
    if (!(HeaderFlags & PageHeaderNoPrevious)) {
        const IconStrip::Cut& c = IconStrip::PagePrevious;
        dc->StretchBlt(kit.SplitX + 1, top, width, height, &skin, c.x, c.y, c.width, c.height);
    }
    if (!(HeaderFlags & PageHeaderNoNext)) {
        const IconStrip::Cut& c = IconStrip::PageNext;
        const int nextWidth = static_cast<int>(NextArrowDrawWidth_px * s);
        // At line factor 1 the picture starts at PageRight - 27 + 2 and is 25 wide, so it ends on
        // the column's right edge.
        dc->StretchBlt(kit.PageRight - width + 2, top, nextWidth, height, &skin, c.x, c.y, c.width, c.height);
    }
}

CPoint CEbook::ToPage(int x, int y) const
{
    const int left = g_pDrawKit ? g_pDrawKit->SplitX : 0;
    const int top = g_pDrawKit ? g_pDrawKit->PageTop : 0;
    // With SplitX 708, PageTop 0 and a scroll offset of 300, the window point (800, 50) becomes
    // (92, 350). The result is not limited to the page: y can be negative above it, which
    // HitTestSlider checks.
    return CPoint(x - left, y + ScrollOffset - top);
}
