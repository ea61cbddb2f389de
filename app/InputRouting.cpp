// Mouse and wheel routing of the main view: each handler finds the screen
// region of the point by a fixed sequence of tests and calls the component
// there, or leaves a request for the next tick. Also the split-handle drag
// and the cursors.

#include "app/ChildView.h"

#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace {

// A click during the splash wait (these countdown values) shortens it.
bool InSplashWait(int countdown) { return countdown == 2 || countdown == 3; }

// Split limits as shares of the client width (the split drag and its release).
constexpr float MinDopplerShare = 0.5f;
// On a client 1920 pixels wide, the two shares hold the split between x = 960 and x = 1632.
constexpr float MaxDopplerShare = 0.85f;
// Vertical change before a drag on the waveform display changes its vertical range.
constexpr int WaveHeightDragStep_px = 20;
// Ticks below which a diagram press counts as a click (0.8 s).
constexpr int DiagramShortClickTicks = 16;
// Diagram wheel: delta per pixel (30 pixels a notch) and the band above its picture.
constexpr int DiagramWheelDivisor = 4;
// Counted into the wheel range of the diagram, because the band takes height from the picture
// below it.
constexpr int DiagramHeaderBand_px = 32;
// Cursor kinds of m_cursorMode.
constexpr int CursorModeArrow = 0, CursorModeHand = 1, CursorModeSize = 2;

// Dereferences the global without a test, so a caller must have checked g_pDrawKit first.
CDrawKit& Kit() { return *g_pDrawKit; }

}  // namespace

// Changes the pointer shape but not m_cursorMode; a caller that wants the shape remembered sets
// that field itself. A kind other than hand or size gives the arrow.
void CChildView::SetViewCursor(int kind)
{
    if (!m_pWindow)
        return;
    m_pWindow->SetCursor(kind == CursorModeHand       ? CursorKind::Hand
                             : kind == CursorModeSize ? CursorKind::SizeWE
                                                      : CursorKind::Arrow);
}

// Tells whether a press may go on to the normal routing. The countdown is tested after a possible
// shortening, so the result reflects the new value, and a missing drawing kit also blocks the
// press.
bool CChildView::PressPassesStartup()
{
    if (InSplashWait(m_startupCountdown)) {
        m_startupCountdown = StartupPhase2Due;
        ++m_splashClicks;
    }
    return m_startupCountdown <= 0 && g_pDrawKit;
}

void CChildView::PressDiagram(CDC* dc, int x, int y, int split)
{
    if (!(x < split && y > m_acmd.Top && x > m_acmd.Left && m_acmd.Shown))
        return;
    // The press is stored relative to the diagram's corner, and the hold count starts at zero so
    // that ReleaseDiagramHold can tell a click from a hold.
    m_acmd.Pressed = 1;
    m_acmd.PressX = x - m_acmd.Left;
    m_acmd.PressY = y - m_acmd.Top;
    m_acmd.HoldCount = 0;
    m_acmd.HandleClick(dc, m_acmd.PressX, m_acmd.PressY);
}

// The page hit test numbers the fixed buttons directly after the page's own items. With 5 items, 0
// to 4 are items, 5 is help, 6 is contents and 7 is back. Other numbers, negative ones included,
// give None and are left to the caller.
CChildView::PageButton CChildView::PressPageButton(int item)
{
    const int n = m_ebook.Items.Count;
    if (item == n) {
        OnEbookCommand(L"_helpmain_");
        return PageButton::Help;
    }
    if (item == n + 1) {
        OpenPage(L"_TOC_");
        return PageButton::Contents;
    }
    if (item == n + 2) {
        OnPageLinkCommand(L"_page_backlink_");
        return PageButton::Back;
    }
    return PageButton::None;
}

void CChildView::BeginPageDrag(int y)
{
    // The last y advances with the scrolling in OnMouseMove, while the start y keeps the press
    // position until the button goes up.
    m_pageDragActive = 1;
    m_pageDragLastY = y;
    m_pageDragStartY = y;
}

// The split follows the pointer, held within the limits that its release
// applies, and the page is reflowed at the new width.
void CChildView::DragSplit(int x)
{
    if (!g_pDrawKit)
        return;
    const int width = std::max(1, Kit().ClientWidth);
    const int lo = static_cast<int>(static_cast<float>(width) * MinDopplerShare);
    const int hi = static_cast<int>(static_cast<float>(width) * MaxDopplerShare);
    // The offset keeps the grabbed point of the handle under the pointer. Grabbed at x = 1003 with
    // the split at 1000, the offset is -3, so a move to 1103 puts the split at 1100.
    MoveSplit(std::clamp(x + m_splitDragOffset, lo, hi));
}

// Applies the split as given, without limits; DragSplit clamps before it calls. The page measures
// must be set before the page is opened again, since its text is laid out for them.
void CChildView::MoveSplit(int splitX)
{
    if (!g_pDrawKit)
        return;
    CDrawKit& kit = Kit();
    const int width = std::max(1, kit.ClientWidth);
    kit.PageRight = width;
    kit.SplitX = splitX;
    // For example, a client of 1920 with the split at 1200 leaves 720 for the page; a scaled
    // margin of 20 then puts the right edge at 700.
    m_ebook.TextWidth = width - kit.SplitX;
    m_ebook.Margin = static_cast<int>(static_cast<float>(m_ebook.MarginUnscaled) * kit.PageLineFactor);
    m_ebook.RightEdge = m_ebook.TextWidth - m_ebook.Margin;
    // A local copy keeps the name valid while OpenPage replaces the page's state.
    const std::wstring name = m_ebook.ShownPageName();
    OpenPage(name.c_str());
}

// A split move begins (the handle pressed, two fingers in the page column): the
// spectrum is frozen meanwhile, unless the trend is shown or it is frozen already.
void CChildView::BeginSplitMove(CDC* dc)
{
    m_splitDragStart = g_pDrawKit ? Kit().SplitX : m_splitDragStart;
    m_gestureActive = 1;
    // Records whether this move made the freeze. EndSplitDrag reads it to decide whether to
    // unfreeze.
    m_splitFroze = 0;
    if (!m_trd.Shown && !m_dopplerView.Frozen) {
        m_dopplerView.SetFreeze(dc, 1);
        m_splitFroze = 1;
    }
}

// A vertical drag on the waveform display changes its vertical range in steps.
void CChildView::DragWaveRange(CDC* dc, int y)
{
    CWaveDisplay& wave = m_waveDisplay;
    // A move of exactly 20 pixels still does nothing; at 21 the whole 21 is applied, not just the
    // part beyond the threshold.
    if (!wave.Shown || !wave.HeightDrag || std::abs(y - wave.LastDragY) <= WaveHeightDragStep_px)
        return;
    wave.ClickPending = 0;
    const int change = y - wave.LastDragY;
    // The next step is measured from here. Moving down raises the range and moving up lowers it,
    // within the two limits.
    wave.LastDragY = y;
    wave.VerticalRange =
        std::clamp(wave.VerticalRange + static_cast<float>(change), WaveRangeMin, WaveRangeMax);
    wave.DrawFrame(dc);
}

// Turns the dragged position into a share of the client width, so the split can be restored at
// another window size: 1200 of 1920 is stored as 0.625. It leaves m_gestureActive set, which
// OnLButtonUp still needs afterwards.
void CChildView::EndSplitDrag(CDC* dc)
{
    if (g_pDrawKit) {
        CDrawKit& kit = Kit();
        const float share = static_cast<float>(kit.SplitX) / static_cast<float>(std::max(1, kit.ClientWidth));
        kit.DopplerShare = std::clamp(share, MinDopplerShare, MaxDopplerShare);
    }
    m_dopplerView.Layout(false);
    m_dopplerView.RelayoutRequest = 1;
    m_dopplerView.PageRelayoutRequest = 1;
    // The split settles at the panel's new width: every pane is laid out again for it.
    if (g_pDrawKit)
        Kit().RelayoutRequest = 1;
    // Only a freeze that the drag made is undone; a spectrum frozen by the user stays frozen.
    if (m_splitFroze)
        m_dopplerView.SetFreeze(dc, 0);
    // Cleared so that a later call does not undo a freeze it did not make.
    m_splitFroze = 0;
    m_trd.Layout(TrendAllStrips);
}

void CChildView::OnLButtonDown(UINT /*flags*/, CPoint point)
{
    const int x = point.x, y = point.y;
    // Set before the start-up and touch tests, so the button state is right even when the press
    // itself is dropped.
    m_buttonDown = 1;
    m_movesSinceClick = 0;
    if (!PressPassesStartup())
        return;
    if (m_dopplerView.Frozen)
        m_dopplerView.CursorActive = 1;
    if (m_touchLockout != 0)
        return;  // a mouse message made from a touch
    g_MouseMode = 1;

    // The reload request comes before the region tests and uses up the press. The flag is cleared
    // first, so the next press is routed normally.
    if (m_ebook.PointerOverReload) {
        m_ebook.PointerOverReload = 0;
        const std::wstring name = m_ebook.CurrentPageName;
        OpenPage(name.c_str());
        return;
    }
    m_acmd.PressScrollOffset = m_acmd.ScrollOffset;

    CDC* dc = GetViewDC();
    const CDrawKit& kit = Kit();
    const int split = kit.SplitX;
    CImg* img = g_pActiveImg;

    // The tool panel is tested before the page column because both lie to the right of the split.
    if (y > m_toolPanelTop && x > split) {
        OnToolPanelClick(x, y);
        return;
    }
    // A nonzero result means the view took the press and the routing stops; otherwise the later
    // regions still get their turn.
    if (img && y > m_dopplerView.ButtonBottom && img->Shown && img->HandleLButtonDown(dc, x, y))
        return;

    // A press in the page column ends inside this block, so the simulator components below do not
    // see it.
    if (x > split && y > kit.PageTop) {
        if (OnPageArrowClick(x, y))
            return;
        if (m_ebook.Items.HasSliders) {
            const int slider = HitTestSlider(x, y);
            if (slider >= 0) {
                m_ebook.Items.GrabbedSlider = slider;
                return;
            }
            // A press beside the sliders drops an old grab; otherwise OnMouseMove would go on
            // dragging that slider.
            m_ebook.Items.GrabbedSlider = -1;
        }
        // The handle's rectangle is in page coordinates, so the scroll offset is added. With the
        // split at 1200, the page top at 40 and a scroll of 300, a press at (1210, 100) is tested
        // as (10, 360).
        if (m_ebook.SplitHandleRect.PtInRect(CPoint(x - split, y - kit.PageTop + m_ebook.ScrollOffset))) {
            m_splitDragOffset = split - x;
            BeginSplitMove(dc);
            return;
        }
        const int n = m_ebook.Items.Count;
        const int i = HitTestPage(x, y);
        // The buttons must be tried first, since their numbers lie beyond the item range checked
        // below.
        if (const PageButton button = PressPageButton(i); button != PageButton::None) {
            if (button == PageButton::Back)
                BeginPageDrag(y);
        } else if (i >= 0 && i < n && i < PageItemCapacity) {
            m_ebook.Items.HoveredItem = i;
            const PageItem& item = m_ebook.Items.Items[i];
            if (item.Kind[PageKindPageLink]) {
                // Copied because following the link can replace the page's items, and with them
                // the string the command came from.
                const std::wstring command = item.Command;
                OnPageLinkCommand(command.c_str());
                BeginPageDrag(y);
            } else if (!item.Kind[PageKindSlider]) {
                OnPageItemClick(i);
            }
        } else if (i < 0) {
            // A press on an empty part of the page starts scrolling by drag.
            BeginPageDrag(y);
        }
        return;
    }

    // Simulator column and the rest.
    m_dopplerView.HandleLButtonDown(dc, x, y);
    if (m_trd.Shown)
        m_trd.HandleLButtonDown(dc, x, y);
    if (m_emb.RawShown)
        m_emb.HandleLButtonDown(dc, x, y);
    // On a frozen spectrum the press picks a time position: the raw signal, if shown, is drawn for
    // that x, and the diagram and waveform tests are skipped.
    if (m_dopplerView.Frozen && y >= 0 && y <= m_dopplerView.Channel1Bottom &&
        x >= m_dopplerView.SpectrumLeft && x <= m_dopplerView.PanelRight) {
        if (m_emb.RawShown)
            m_emb.DrawRawSignal(dc, x);
        return;
    }
    PressDiagram(dc, x, y, split);
    const CWaveDisplay& wave = m_waveDisplay;
    if (wave.Shown && x > wave.Left && x < wave.Right && y > wave.Top && y < wave.Bottom)
        m_waveDisplay.HandleLButtonDown(dc, x, y);
    if (img && img->DesignOpen && x > split && y < kit.PageTop)
        img->HandleLButtonDown(dc, x, y);
}

// Windows sends a double click in place of the second press, so it is handled as a press and quick
// clicking loses none.
void CChildView::OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }

void CChildView::OnMouseMove(UINT /*flags*/, CPoint point)
{
    const int x = point.x, y = point.y;
    ++m_movesSinceClick;
    // Kept for OnMouseWheel, which finds its region from this point.
    m_lastMouse = point;
    if (!g_pDrawKit)
        return;
    CDC* dc = GetViewDC();

    if (ToolPanelHolds(x, y)) {
        OnToolPanelMouseMove(dc, x, y);
    } else if (m_hoverTool >= 0 || m_toolHandCursor) {
        // Left the panel: no tool is hovered any more (the tick removes a shown hint).
        m_hoverTool = -1;
        m_hoverTicks = 0;
        if (m_toolHandCursor)
            SetViewCursor(CursorModeArrow);
        m_toolHandCursor = 0;
    }
    if (m_touchActive)
        return;

    // Done before the split is read below, so the region tests use the moved split.
    if (m_gestureActive)
        DragSplit(x);

    if (m_dopplerView.DopplerShown) {
        m_dopplerView.HandleMouseMove(dc, x, y);
        if (m_dopplerView.MModeDisplay && m_buttonDown)
            m_dopplerView.HandleDrag(dc, x, y);
    }

    const CDrawKit& kit = Kit();
    const int split = kit.SplitX;
    if (x > split) {
        // A grabbed slider takes the move before any hover test, so the pointer may leave the
        // slider's height during the drag.
        if (m_ebook.Items.GrabbedSlider >= 0) {
            OnSliderDrag(x);
            return;
        }
        bool overSlider = false;
        if (m_ebook.Items.HasSliders) {
            const int s = HitTestSlider(x, y);
            if (s >= 0) {
                SetViewCursor(CursorModeSize);
                m_cursorMode = CursorModeSize;
                if (s < m_ebook.Items.Count)
                    m_ebook.Items.HoveredItem = s;
                m_pageSliderHover = 1;
                overSlider = true;
            } else if (m_cursorMode == CursorModeSize) {
                SetViewCursor(CursorModeArrow);
                m_cursorMode = CursorModeArrow;
                m_ebook.Items.HoveredItem = -1;
                m_pageSliderHover = 0;
            }
        }
        if (!overSlider) {
            const int i = HitTestPage(x, y);
            // The cursor changes just when the hovered item does. The hand is set here on coming
            // from no item to a clickable one; going directly between items sets the arrow, and
            // OnSetCursor picks the hand again if the new item is clickable.
            if (i != m_ebook.Items.HoveredItem) {
                if (m_ebook.Items.HoveredItem < 0 && IsPageItemClickable(i)) {
                    SetViewCursor(CursorModeHand);
                    m_cursorMode = CursorModeHand;
                } else {
                    SetViewCursor(CursorModeArrow);
                    m_cursorMode = CursorModeArrow;
                }
                // Numbers of the fixed buttons are not stored, which keeps HoveredItem a valid
                // item index or negative.
                if (i < m_ebook.Items.Count)
                    m_ebook.Items.HoveredItem = i;
            }
        }
        if (m_pageDragActive) {
            // The part of the page that does not fit the column is the largest scroll offset; a
            // page that fits has nothing to drag.
            const int excess = m_ebook.ContentHeight - m_ebook.ColumnHeight;
            if (excess > 0 && y != m_pageDragLastY) {
                // The content follows the pointer: from offset 100, a move up from y = 300 to 280
                // gives 120.
                m_ebook.ScrollOffset = std::clamp(m_ebook.ScrollOffset + m_pageDragLastY - y, 0, excess);
                RedrawPage();
                // Advanced even when the offset was held at a limit, so reversing the direction
                // scrolls at once.
                m_pageDragLastY = y;
            }
            if (x < split || y < kit.PageTop)
                m_pageDragActive = 0;
        }
        return;
    }

    // Simulator column.
    m_ebook.Items.HoveredItem = -1;
    if (m_cursorMode == CursorModeHand) {
        SetViewCursor(CursorModeArrow);
        m_cursorMode = CursorModeArrow;
    }
    // While a panel button is held down, moves in this column reach no further component.
    if (m_dopplerView.PressedButton >= 0)
        return;
    DragWaveRange(dc, y);
    if (m_emb.RawShown && y > m_emb.RawTop)
        m_emb.HandleMouseMove(dc, x, y);
    if (m_dopplerView.DopplerShown && m_dopplerView.Frozen)
        m_dopplerView.HandleMouseMove(dc, x, y);
    CImg* img = g_pActiveImg;
    if (img && img->Created) {
        if (img->Shown)
            img->HandleMouseMove(dc, x, y);
        if (img->ProbeGrabbed)
            img->DragProbe(x, y);
    }
    // The diagram scrolls with the button down, unless a pane resize or a pinch is using the same
    // movement.
    if (m_buttonDown && img && !img->PaneResize && !img->PinchBeside && x < split && y > m_acmd.Top &&
        x > m_acmd.Left && m_acmd.Shown)
        m_acmd.Scroll(dc, y);
    if (m_trd.Shown && x < split)
        m_trd.HandleMouseMove(dc, x, y);
}

// Finishes what the press and moves began. The layout work comes first because it reads the drag
// flags that EndPointerDrags then clears. After a touch, the drags still end but the click actions
// at the bottom are skipped.
void CChildView::OnLButtonUp(UINT /*flags*/, CPoint point)
{
    const int x = point.x, y = point.y;
    m_buttonDown = 0;
    m_emb.ScaleDrag = 0;
    m_dopplerView.CursorActive = 0;
    m_dopplerView.ImageDrag = 0;
    CDC* dc = GetViewDC();
    CImg* img = g_pActiveImg;

    if (m_waveDisplay.HeightDrag) {
        m_waveDisplay.HandleLButtonUp(dc, x);
        m_waveDisplay.HeightDrag = 0;
    }
    if (m_dopplerView.ImageZoomDrag)
        m_dopplerView.RelayoutRequest = 1;
    if (m_dopplerView.SpectrumSizeDrag) {
        RelayoutBelowSpectrum(dc);
    }
    if (img && img->PaneResize) {
        RedrawAll(1);
        m_acmd.ReloadRequest = 1;
        g_ToolRefresh = 1;
    }
    if (m_gestureActive)
        EndSplitDrag(dc);
    // PaneResize and m_gestureActive are still set here, although their own work above is done.
    if (img && (img->PaneResize || m_gestureActive || img->PinchBeside))
        ReloadActiveViewLayout(dc);

    // Every drag ends here, whoever started it.
    EndPointerDrags();
    m_pageDragStartY = 0;
    m_pageDragActive = 0;

    if (m_touchLockout != 0)
        return;
    // A panel button acts on release, with the number and direction stored at the press; -1 then
    // marks that none is held.
    if (m_dopplerView.PressedButton >= 0) {
        m_dopplerView.CursorActive = 0;
        if (m_dopplerView.DopplerShown)
            m_dopplerView.HandleButton(dc, m_dopplerView.PressedButton, m_dopplerView.PressedDirection);
        m_dopplerView.PressedButton = -1;
        m_dopplerView.PressedDirection = 0;
    }
    if (img && img->Created && img->Shown) {
        // The diagram's segments are matched to the new position once, when the knob or probe is
        // let go.
        if (img->KnobGrabbed || img->ProbeGrabbed)
            m_acmd.SelectNearestSegments(dc);
        img->KnobGrabbed = 0;
        img->ProbeGrabbed = 0;
        img->PictureScrollGrabbed = 0;
        img->ClickFlag = 0;
    }
    ReleaseDiagramHold(dc, x, y);
}

// The active view laid out again at its size (after a pane resize, a split move or a pinch).
void CChildView::ReloadActiveViewLayout(CDC* dc)
{
    CImg* img = g_pActiveImg;
    if (!img)
        return;
    // Set before LoadView, which is given the view's own code again.
    img->RelayoutOnly = 1;
    wchar_t code[ViewCodeChars];
    std::wcsncpy(code, img->ViewCode(), ViewCodeChars - 1);
    // wcsncpy writes no terminator when the source fills the count, so the last place is set by
    // hand.
    code[ViewCodeChars - 1] = L'\0';
    img->LoadView(code, dc);
}

// The drags of the components and of the view that a button-up or a lift ends.
void CChildView::EndPointerDrags()
{
    // Clears state without drawing or layout, so work that depends on these flags must run before
    // the call. Index fields get -1, since 0 is a valid strip or slider.
    m_dopplerView.ImageZoomDrag = 0;
    m_dopplerView.SpectrumSizeDrag = 0;
    if (CImg* img = g_pActiveImg) {
        img->PaneResize = 0;
        img->PinchBeside = 0;
    }
    m_emb.ScaleDrag = 0;
    m_trd.SelectedStrip = -1;
    m_trd.DragStarted = 0;
    m_trd.PlotDrag = 0;
    m_trd.AvgGrabbed = -1;
    m_gestureActive = 0;
    m_ebook.Items.GrabbedSlider = -1;
}

// A diagram press ends: a short one was a click on a vessel; a held compression is released.
void CChildView::ReleaseDiagramHold(CDC* dc, int x, int y)
{
    if (!m_acmd.Pressed)
        return;
    // A count of 15 is still a click and 16 is a hold. The compression is released in both cases.
    if (m_acmd.HoldCount < DiagramShortClickTicks)
        m_acmd.HitTestInsonation(dc, x - m_acmd.Left, y - m_acmd.Top);
    m_acmd.SetCompression(0, 0);
    m_acmd.Pressed = 0;
    m_acmd.HoldCount = 0;
}

void CChildView::OnRButtonDown(UINT /*flags*/, CPoint point)
{
    const int x = point.x, y = point.y;
    m_movesSinceClick = 0;
    g_MouseMode = 1;
    // Unlike a left press, a right press does not shorten the splash wait.
    if (m_startupCountdown > 0 || !g_pDrawKit)
        return;
    CDC* dc = GetViewDC();
    const int split = Kit().SplitX;
    if (x < split && y > m_acmd.Top && x > m_acmd.Left && m_acmd.Shown && m_acmd.IndicatorsOn &&
        !m_acmd.MenuDrawn) {
        m_acmd.PressX = x - m_acmd.Left;
        m_acmd.PressY = y - m_acmd.Top;
        m_acmd.Pressed = 1;
        m_acmd.HoldCount = 0;
        const wchar_t* r = m_acmd.HitTestMenu(dc, 0, m_acmd.PressX, m_acmd.PressY);
        // Stops here so that a menu just brought up by this press does not also receive it as a
        // click in the test below.
        if (r && std::wcsstr(r, L"menu"))
            return;
    }
    if (x > m_acmd.Left && x < split && y > m_acmd.Top && m_acmd.MenuDrawn)
        m_acmd.HandleClick(dc, x - m_acmd.Left, y - m_acmd.Top);
}

void CChildView::OnRButtonUp(UINT /*flags*/, CPoint /*point*/)
{
    if (g_pActiveImg)
        g_pActiveImg->ProbeGrabbed = 0;
    m_acmd.SetCompression(0, 0);
}

BOOL CChildView::OnSetCursor()
{
    // The size cursor goes first, then the tool hand, then the page item. The tool branch leaves
    // m_cursorMode alone, since m_toolHandCursor holds that state.
    if (m_cursorMode == CursorModeSize) {
        SetViewCursor(CursorModeSize);
    } else if (m_toolHandCursor) {
        SetViewCursor(CursorModeHand);  // a tool is hovered
    } else if (m_ebook.Items.HoveredItem >= 0 && IsPageItemClickable(m_ebook.Items.HoveredItem)) {
        SetViewCursor(CursorModeHand);
        m_cursorMode = CursorModeHand;
    } else {
        SetViewCursor(CursorModeArrow);
        m_cursorMode = CursorModeArrow;
    }
    return TRUE;  // the cursor is set
}

BOOL CChildView::OnMouseWheel(UINT /*flags*/, short zDelta, CPoint /*point*/)
{
    if (m_startupCountdown > 0 || !g_pDrawKit)
        return FALSE;
    // Windows gives wheel positions in screen coordinates, so the client position of the last move
    // is used instead.
    const int x = m_lastMouse.x, y = m_lastMouse.y;
    const int delta = zDelta;
    const int split = Kit().SplitX;
    CDC* dc = GetViewDC();

    if (x > split) {
        const int excess = m_ebook.ContentHeight - m_ebook.ColumnHeight;
        if (excess > 0) {
            // The wheel delta is used as pixels: a notch down, -120, takes offset 100 to 220 if
            // the page is long enough, and a notch up takes it to 0.
            m_ebook.ScrollOffset = std::clamp(m_ebook.ScrollOffset - delta, 0, excess);
            RedrawPage();
            return TRUE;
        }
        // A page that now fits can still carry an old offset; it is brought back to the top.
        if (m_ebook.ScrollOffset > 0) {
            m_ebook.ScrollOffset = 0;
            RedrawPage();
        }
    }
    if (x > m_acmd.Left && x < split && y > m_acmd.Top && y < m_acmd.Bottom && m_acmd.Shown) {
        const int content = static_cast<int>(static_cast<float>(m_acmd.ContentHeight) * m_acmd.Zoom);
        // With top 500, bottom 900 and 600 pixels of zoomed content, the range is 500 + 32 + 600 -
        // 900 = 232. Content that fits gives 0, which keeps the clamp's limits in order.
        const int range = std::max(0, m_acmd.Top + DiagramHeaderBand_px + content - m_acmd.Bottom);
        m_acmd.ScrollOffset = std::clamp(m_acmd.ScrollOffset - delta / DiagramWheelDivisor, 0, range);
        m_acmd.Draw(dc);
        m_acmd.ScrollRedrawArmed = 0;
        return TRUE;
    }
    CImg* img = g_pActiveImg;
    const bool overPicture = img && x < img->PicRight && y > img->PicTop && img->Shown;
    const bool overPanel = x < split && y < m_dopplerView.AnatomyTop && m_dopplerView.DopplerShown;
    if (overPicture || overPanel) {
        // The sign of the delta alone counts, so a fast turn reported in one message is still one
        // depth step.
        m_dopplerView.StepDepth(dc, delta > 0 ? 1 : -1);
        if (img && img->InvertedPicture)
            img->DrawView(dc);
    }
    return FALSE;
}
