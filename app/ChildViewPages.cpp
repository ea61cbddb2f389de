// The page column: its geometry, the page bitmap, the catalogue of page files,
// and the opening of a page with its "_init_" lines. The page body's layout,
// its controls and the navigation commands come with the electronic book.

#include "app/ChildView.h"

#include "app/kit/CommandTokens.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Settings.h"
#include "platform/Files.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <vector>

namespace {

// Bytes of a page file that are used.
constexpr size_t PageFileMaxBytes = 128 * 1024;
// Bytes of the head that the catalogue reads.
constexpr size_t PageHeadBytes = 512;
// Page index of the generated contents page.
constexpr int ContentsPageIndex = 10;
// Pages below this index are not remembered.
constexpr int RememberedIndexMin = 512;
// Default of "pagelast=".
constexpr int DefaultLastPage = 1;
// Default of "font=".
constexpr int DefaultFontStep = 2;
constexpr int MaxFontStep = 11;
// Gap of the waveform display to the page column, px.
constexpr int WaveSplitGap_px = 7;
// Name of the generated contents page.
constexpr const wchar_t* ContentsPageName = L"_TOC_";

std::wstring ReadPageText(const std::wstring& path, size_t maxBytes)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, maxBytes))
        return {};
    std::wstring text = Utf16LeToWide(bytes);
    const size_t zero = text.find(L'\0');
    if (zero != std::wstring::npos)
        text.resize(zero);
    return text;
}

// Text between an opening and a closing tag, with up to two control
// characters trimmed at each end.
std::wstring ExtractTagged(const std::wstring& text, const wchar_t* open, const wchar_t* close)
{
    size_t start = text.find(open);
    start = (start == std::wstring::npos) ? 6 : start + 7;
    if (start > text.size())
        return {};
    size_t end = text.find(close, start);
    if (end == std::wstring::npos)
        return {};
    for (int i = 0; i < 2 && start < end && text[start] < 32; ++i)
        ++start;
    for (int i = 0; i < 2 && end > start && text[end - 1] < 32; ++i)
        --end;
    return text.substr(start, end - start);
}

int HeaderFlagsOf(const std::wstring& head)
{
    int flags = 0;
    if (head.find(L"<notbm>") != std::wstring::npos)
        flags |= 1;
    if (head.find(L"<notdn>") != std::wstring::npos)
        flags |= 2;
    if (head.find(L"<notup>") != std::wstring::npos)
        flags |= 4;
    return flags;
}

}  // namespace

// ---------------------------------------------------------------- geometry

void CChildView::InitPageView()
{
    int click = 1;
    IniReadInt("clicksound=", &click);
    if (click == 0 || click == 1)
        g_ClickSoundOn = click;
    else if (click > 1)
        g_ClickSoundOn = !g_ClickSoundOn;

    int step = DefaultFontStep;
    IniReadInt("font=", &step);
    step = std::clamp(step, 0, MaxFontStep);
    if (step == 0) {
        const int screenWidth = g_pDrawKit ? g_pDrawKit->ScreenWidth : 1920;
        step = 10;
        for (int s = 1; s <= 10; ++s) {
            if (TextSizeToHeight(s) >= screenWidth * 20 / 1800) {
                step = s;
                break;
            }
        }
    }
    m_fontStep = step;
    m_pageFontHeight = TextSizeToHeight(step);

    LayoutPage();
    if (g_pDrawKit) {
        m_waveDisplay.Right = g_pDrawKit->SplitX - WaveSplitGap_px;
        m_waveDisplay.Width = m_waveDisplay.Right - m_waveDisplay.Left;
    }

    m_pageCatalogue.Count = 0;
    m_pageCatalogue.FirstPagePosition = 0;
    m_currentPosition = 0;
    m_headerFlags = 1;
    m_pageItems.GrabbedSlider = -1;

    if (m_pageBitmapExists && m_startupCountdown == 0)
        m_pageBitmap.DeleteObject();
    if (!m_pageBitmapExists) {
        m_pageBitmap.CreateCompatibleBitmap(GetViewDC(), m_pageBitmapWidth, m_pageBitmapHeight);
        m_pageBitmapExists = m_pageBitmap.GetSafeHandle() ? 1 : 0;
        ClearPageBitmap();
    }
    ClearPageItems();
    for (PageCatalogueEntry& e : m_pageCatalogue.Entries)
        e = PageCatalogueEntry{};
    if (g_pDrawKit)
        g_pDrawKit->CreateTextFonts(m_pageFontHeight);
}

// Blank paper until a page is laid out into the bitmap.
void CChildView::ClearPageBitmap()
{
    if (!m_pageBitmapExists || !g_pDrawKit)
        return;
    CDC pageDC;
    pageDC.CreateCompatibleDC(GetViewDC());
    CBitmap* old = pageDC.SelectObject(&m_pageBitmap);
    pageDC.FillRect(CRect(0, 0, m_pageBitmapWidth, m_pageBitmapHeight), &g_pDrawKit->BrushPagePaper);
    pageDC.SelectObject(old);
}

void CChildView::LayoutPage()
{
    if (!g_pDrawKit)
        return;
    CDrawKit& kit = *g_pDrawKit;
    m_pageMarginUnscaled = 32;
    m_pageBitmapWidth = 2048;
    m_pageBitmapHeight = 4096;
    kit.PageRight = kit.ClientWidth;
    const bool designShown = g_pActiveImg && g_pActiveImg->DesignOpen;
    if (!designShown)
        kit.PageTop = 0;
    m_pageColumnHeight = kit.ClientHeight + 2 - kit.PageTop;
    m_pageTextWidth = kit.ClientWidth - m_dopplerView.PanelWidth - 8;
    kit.SplitX = kit.PageRight - m_pageTextWidth;
    kit.PageBottom = kit.PageTop + m_pageColumnHeight;
    kit.PaneBottom = kit.PageTop + m_pageColumnHeight;
    m_acmd.Bottom = kit.PaneBottom;
    m_pageScrollOffset = 0;
    m_pageContentHeight = 0;
    m_sliderLeftEdge = 128;
    m_sliderGrabOffset = 0;
    LayoutPageArrows();
    PlaceSplitHandle();
    m_pageMargin = static_cast<int>(32 * kit.PageLineFactor);
    m_pageRightEdge = m_pageTextWidth - m_pageMargin;
}

void CChildView::LayoutPageArrows()
{
    if (!g_pDrawKit)
        return;
    const CDrawKit& kit = *g_pDrawKit;
    const float s = kit.PageLineFactor;
    m_arrowCentreY = ((g_ToolSetIndex & 0xff) == 7) ? (kit.PageTop + kit.PageBottom) / 2
                                                    : (kit.ClientHeight + kit.PageTop) / 2;
    const int halfHeight = static_cast<int>(48 * s);
    const int width = static_cast<int>(28 * s);
    m_prevArrowRect = CRect(kit.SplitX + 1, m_arrowCentreY - halfHeight, kit.SplitX + 1 + width,
                            m_arrowCentreY + halfHeight);
    m_nextArrowRect =
        CRect(kit.PageRight - width, m_arrowCentreY - halfHeight, kit.PageRight, m_arrowCentreY + halfHeight);
}

void CChildView::RelayoutPage(int pageFlag)
{
    if (pageFlag)
        LayoutPage();
    m_acmd.UpdateLayout(g_pDrawKit ? g_pDrawKit->SplitX : 0);
    if (pageFlag) {
        m_pageInitEnabled = 0;
        const std::wstring name = m_currentPageName;
        if (!name.empty())
            OpenPage(name.c_str());
    }
    if (g_pActiveImg)
        g_pActiveImg->FullRedrawRequest = 1;
    // The diagram panel lies in the simulator column: it reaches the pane
    // bottom (the page column's bottom stops above the tool panel).
    if (g_pDrawKit)
        m_acmd.Bottom = g_pDrawKit->PaneBottom;
    m_dopplerView.PageRelayoutRequest = 0;
    m_pageInitEnabled = 1;
}

void CChildView::RedrawPage()
{
    CDC* dc = GetViewDC();
    if (m_pageBitmapExists && g_DrawingEnabled && dc && g_pDrawKit) {
        CDC pageDC;
        pageDC.CreateCompatibleDC(dc);
        CBitmap* old = pageDC.SelectObject(&m_pageBitmap);
        dc->BitBlt(g_pDrawKit->SplitX, g_pDrawKit->PageTop, m_pageTextWidth + 8, m_pageColumnHeight, &pageDC,
                   0, m_pageScrollOffset);
        pageDC.SelectObject(old);
        DrawSplitHandle(dc);
    }
    DrawPageArrows();
}

// The split handle sits at the page column's top left while the mouse is the pointer; with touch
// the whole header edge is dragged instead, so its rectangle is empty.
void CChildView::PlaceSplitHandle()
{
    constexpr CSize largeHandle{80, 50};  // screens wider than 2500 px
    constexpr CSize smallHandle{53, 30};
    constexpr int handleInset_px = 2;
    const CSize size = g_pDrawKit && g_pDrawKit->HighResolution ? largeHandle : smallHandle;
    if (g_MouseMode == 1)
        m_splitHandleRect =
            CRect(handleInset_px, handleInset_px, size.cx + handleInset_px, size.cy + handleInset_px);
    else
        m_splitHandleRect = CRect(0, 0, 0, 0);
}

// A grip with a double arrow, drawn over the page at the handle's place (page coordinates).
void CChildView::DrawSplitHandle(CDC* dc)
{
    if (!g_pDrawKit || m_splitHandleRect.Width() <= 0)
        return;
    constexpr COLORREF gripColour = RGB(70, 82, 94);
    constexpr COLORREF markColour = RGB(255, 190, 40);
    const CDrawKit& kit = *g_pDrawKit;
    CRect r = m_splitHandleRect;
    r.OffsetRect(kit.SplitX, kit.PageTop - m_pageScrollOffset);
    dc->FillSolidRect(r, gripColour);
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int half = r.Width() / 2 - 4, arm = r.Height() / 4;
    for (int dx = -4; dx <= 4; dx += 4)
        dc->FillSolidRect(cx + dx - 1, r.top + 4, 2, r.Height() - 8, markColour);
    CPen pen(PS_SOLID, 1, markColour);
    CBrush brush;
    brush.CreateSolidBrush(markColour);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);
    const CPoint left[3] = {{cx - half, cy}, {cx - half + arm, cy - arm}, {cx - half + arm, cy + arm}};
    const CPoint right[3] = {{cx + half, cy}, {cx + half - arm, cy - arm}, {cx + half - arm, cy + arm}};
    dc->Polygon(left, 3);
    dc->Polygon(right, 3);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

void CChildView::DrawPageArrows() { LayoutPageArrows(); }

// ---------------------------------------------------------------- items

void CChildView::ClearPageItems()
{
    for (PageItem& item : m_pageItems.Items) {
        item = PageItem{};
        item.KnobX = m_sliderLeftEdge;
    }
    m_pageItems.Count = 0;
    m_pageItems.HoveredItem = -1;
    m_pageItems.HasSliders = 0;
    m_pageItems.HasSwitches = 0;
    m_pageItems.HasRadioItems = 0;
    m_pageItems.HasLiveValues = 0;
    m_pageItems.RadioRedraw = 1;
}

void CChildView::DrawSwitchItem(CDC* /*dc*/, int /*item*/) { }

void CChildView::RefreshRadioItems() { }

void CChildView::RefreshSliders(int /*force*/) { }

void CChildView::RefreshValueItems() { }

// ---------------------------------------------------------------- catalogue

void CChildView::ScanPageFiles()
{
    namespace fs = std::filesystem;
    PageCatalogue& cat = m_pageCatalogue;
    cat.Count = 0;
    cat.BadFiles.clear();
    const fs::path folder(ToNativePath(GetProgramFolder() + L"Txt/"));
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    std::vector<PageCatalogueEntry> found;
    for (const fs::directory_entry& de : fs::directory_iterator(folder, ec)) {
        if (!de.is_regular_file(ec) || de.path().extension() != ".txt")
            continue;
        const std::wstring name = Utf8ToWide(de.path().filename().string());
        std::vector<uint8_t> bytes;
        if (!ReadFileBytes(GetProgramFolder() + L"Txt/" + name, bytes, PageHeadBytes) || bytes.size() < 4 ||
            bytes[0] != 0xFF || bytes[1] != 0xFE || bytes[2] != '<' || bytes[3] != 0) {
            cat.BadFiles += name + L"\r\n";
            continue;
        }
        const std::wstring head = Utf16LeToWide(bytes);
        PageCatalogueEntry e;
        e.FileName = name;
        e.Title = ExtractTagged(head, L"<title>", L"</title>");
        e.Chapter = ExtractTagged(head, L"<chapt>", L"</chapt>");
        e.Index = ReadPageIndex(head.c_str());
        e.Flags = (head.find(L"<start>") != std::wstring::npos) ? 2 : 0;
        e.HeaderFlags = HeaderFlagsOf(head);
        found.push_back(std::move(e));
        if (static_cast<int>(found.size()) >= PageCatalogueMaxCount)
            break;
    }
    std::stable_sort(
        found.begin(), found.end(),
        [](const PageCatalogueEntry& a, const PageCatalogueEntry& b) { return a.Index < b.Index; });
    for (size_t i = 0; i < found.size(); ++i) {
        if (i > 0 && found[i].Index == found[i - 1].Index + 1)
            found[i].Flags |= 1;
        cat.Entries[i] = std::move(found[i]);
    }
    cat.Count = static_cast<int>(found.size());
    cat.FirstPagePosition = 0;
    for (int i = 0; i < cat.Count; ++i) {
        if (cat.Entries[i].Index >= m_firstPageThreshold) {
            cat.FirstPagePosition = i;
            break;
        }
    }
}

int CChildView::ReadPageIndex(const wchar_t* text)
{
    const std::wstring t = text ? text : L"";
    size_t start = t.find(L"<index>");
    start = (start == std::wstring::npos) ? 6 : start + 7;
    if (start >= t.size())
        return 0;
    std::wstring digits = t.substr(start, 10);
    const size_t lt = digits.find(L'<');
    if (lt != std::wstring::npos)
        digits.resize(lt);
    return static_cast<int>(std::wcstol(digits.c_str(), nullptr, 10));
}

// ---------------------------------------------------------------- opening

BOOL CChildView::OpenPage(const wchar_t* name)
{
    const std::wstring pageName = name ? name : L"";
    const bool contents = pageName.find(ContentsPageName) != std::wstring::npos;
    m_contentsShown = contents ? 1 : 0;
    m_pageItems.RadioRedraw = 1;

    std::wstring text;
    if (contents) {
        m_chapterText = L" TABLE OF CONTENTS ";
        m_headerFlags = 1;
        m_currentIndex = ContentsPageIndex;
    } else {
        const std::wstring path = GetProgramFolder() + L"Txt/" + pageName;
        if (!IsRegularFile(path))
            return FALSE;
        m_model.Stenosis[Compartment::Cca3R] = 0.0f;
        m_model.Stenosis[Compartment::Cca3L] = 0.0f;
        m_channel1.WindowGain = 1.0f;
        m_channel2.WindowGain = 1.0f;
        if (g_pActiveImg)
            g_pActiveImg->ClipOverlay = 0;
        m_currentPageName = pageName;
        for (int i = std::max(0, m_currentPosition - 1); i < m_pageCatalogue.Count; ++i) {
            if (m_pageCatalogue.Entries[i].FileName.rfind(pageName, 0) == 0) {
                m_currentPosition = i;
                m_chapterText = m_pageCatalogue.Entries[i].Chapter;
                m_headerFlags = m_pageCatalogue.Entries[i].HeaderFlags;
                break;
            }
        }
        text = ReadPageText(path, PageFileMaxBytes);
        m_currentIndex = ReadPageIndex(text.c_str());
    }

    const bool developerPage =
        pageName.find(L"dev\\") != std::wstring::npos || pageName.find(L"dev/") != std::wstring::npos;
    if (m_currentIndex >= RememberedIndexMin && !developerPage) {
        m_lastIndex = m_currentIndex;
        if (m_currentIndex < m_helpThreshold) {
            m_backLinkIndex = m_currentIndex;
            m_backLinkName = pageName;
        }
    }

    ClearPageItems();
    if (!m_pageBitmapExists) {
        RefreshSliders(1);
        return TRUE;
    }

    // Render: blank paper and the page title in the window caption.
    ClearPageBitmap();
    if (m_pWindow) {
        const std::wstring title =
            contents ? std::wstring(L"Table of Contents ") : ExtractTagged(text, L"<title>", L"</title>");
        m_pWindow->SetTitle(L" Kyv : " + title);
    }

    // "_init_" lines of the link section.
    const size_t link = text.find(L"<link>");
    if (link != std::wstring::npos && m_pageInitEnabled && !m_gestureActive) {
        size_t endLink = text.find(L"</link>", link);
        if (endLink == std::wstring::npos)
            endLink = text.size();
        size_t pos = text.find(L"_init_", link);
        while (pos != std::wstring::npos && pos < endLink) {
            size_t end = text.find_first_of(L"\r\n", pos);
            if (end == std::wstring::npos || end > endLink)
                end = endLink;
            const std::wstring line = text.substr(pos, end - pos);
            ExecuteCommand(line.c_str());
            pos = text.find(L"_init_", end);
        }
    }

    ++m_pagesOpened;
    RedrawPage();
    UpdateToolStates();
    RefreshSliders(1);
    return TRUE;
}

void CChildView::OpenStartPage()
{
    int last = DefaultLastPage;
    IniReadInt("pagelast=", &last);
    const int wanted = (last / 100) * 100 + 2;
    for (int i = m_pageCatalogue.FirstPagePosition; i < m_pageCatalogue.Count; ++i) {
        if (m_pageCatalogue.Entries[i].Index >= wanted) {
            m_backLinkName = m_pageCatalogue.Entries[i].FileName;
            const std::wstring name = m_backLinkName;
            OpenPage(name.c_str());
            return;
        }
    }
}

void CChildView::OnPageLinkCommand(const wchar_t* part)
{
    const std::wstring text = part ? part : L"";
    size_t pos = text.find(L"_txt_");
    if (pos == std::wstring::npos)
        pos = text.find(L"_toc_");
    if (pos == std::wstring::npos)
        return;
    const std::wstring name = GetTokenText(text, static_cast<int>(pos) + 5, 1);
    if (name.size() <= 4)
        return;
    OpenPage(name.c_str());
}

void CChildView::OnEbookCommand(const wchar_t* /*part*/) { }
