// The electronic book: wiring, opening a page, the item table and the catalogue.

#include "ebook/Ebook.h"

#include "anatomy/Img.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Settings.h"
#include "doppler/DopplerChannel.h"
#include "ebook/PageText.h"
#include "model/CirculationModel.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include <algorithm>

namespace {

// Pages below this index are not remembered as the last or back-link page.
constexpr int RememberedIndexMin = 512;
// Characters of the page text buffer (the mark included).
constexpr size_t PageTextMaxChars = PageFileMaxBytes / 2;

constexpr COLORREF PageColour = RGB(248, 232, 216);
constexpr COLORREF BackgroundPenColour = RGB(128, 128, 128);
constexpr COLORREF DarkRed = RGB(128, 0, 0);
constexpr COLORREF CommandBrushColour = RGB(248, 240, 240);
constexpr COLORREF LinkColour = RGB(0, 0, 144);
constexpr COLORREF WebColour = RGB(0, 80, 0);
constexpr COLORREF TrackPenColour = RGB(80, 80, 80);
constexpr COLORREF RadioOnPenColour = RGB(255, 48, 0);
constexpr COLORREF RadioOffPenColour = RGB(160, 160, 160);
constexpr COLORREF RadioOffBrushColour = RGB(224, 224, 224);

bool IsDeveloperPage(const std::wstring& name)
{
    return name.find(L"dev\\") != std::wstring::npos || name.find(L"dev/") != std::wstring::npos;
}

}  // namespace

CEbook::CEbook()
{
    // The drawing objects live as long as the book, so drawing code selects them without creating
    // any per page.
    m_backgroundPen.CreatePen(PS_SOLID, 1, BackgroundPenColour);
    m_erasePen.CreatePen(PS_SOLID, 1, PageColour);
    m_commandPen.CreatePen(PS_SOLID, 1, DarkRed);
    m_linkPen.CreatePen(PS_SOLID, 1, LinkColour);
    m_webPen.CreatePen(PS_SOLID, 1, WebColour);
    m_rulePen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    m_trackPen.CreatePen(PS_SOLID, 1, TrackPenColour);
    m_tickPen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    m_radioOnPen.CreatePen(PS_SOLID, 2, RadioOnPenColour);
    m_radioOffPen.CreatePen(PS_SOLID, 2, RadioOffPenColour);
    m_switchPen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    m_switchTickPen.CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    m_pageBrush.CreateSolidBrush(PageColour);
    m_commandBrush.CreateSolidBrush(CommandBrushColour);
    m_whiteBrush.CreateSolidBrush(RGB(255, 255, 255));
    m_radioOffBrush.CreateSolidBrush(RadioOffBrushColour);
    PageText.reserve(PageTextMaxChars);
}

// Stores plain pointers without taking ownership, so the objects must outlive their use here.
// Opening a page tolerates a null host, model or channel.
void CEbook::SetSiblings(CPageHost* host, CCirculationModel* model, CDopplerView* dopplerView,
                         CDopplerChannel* channel1, CDopplerChannel* channel2, CACmd* acmd, CEmb* emb,
                         CWaveDisplay* waveDisplay, CMsg* msg)
{
    m_pHost = host;
    m_pModel = model;
    m_pDopplerView = dopplerView;
    m_pChannel1 = channel1;
    m_pChannel2 = channel2;
    m_pACmd = acmd;
    m_pEmb = emb;
    m_pWaveDisplay = waveDisplay;
    m_pMsg = msg;
}

// ---------------------------------------------------------------- items

void CEbook::ClearPageItems()
{
    // Resets the whole table, not just the first Count items, so no state of the previous page
    // shows through when the layout fills it again.
    for (PageItem& item : Items.Items) {
        item = PageItem{};
        item.KnobX = SliderLeftEdge;
    }
    Items.Count = 0;
    Items.HoveredItem = -1;
    Items.HasSliders = 0;
    Items.HasSwitches = 0;
    Items.HasRadioItems = 0;
    Items.HasLiveValues = 0;
    Items.RadioRedraw = 1;
}

// ---------------------------------------------------------------- catalogue

void CEbook::ScanPageFiles()
{
    // Rejected files are gathered into one message instead of one box per file. The contents text
    // is built afterwards because it is made from the catalogue.
    const int rejected = ScanPageCatalogue(GetProgramFolder() + L"Txt/", FirstPageThreshold, &Catalogue);
    if (rejected > 0) {
        ++BadFileMessages;
        MessageBox(Catalogue.BadFiles, BadPageFilesCaption, MB_OK | MB_ICONERROR);
    }
    BuildContentsPage();
}

void CEbook::BuildContentsPage()
{
    // One character less than the buffer size leaves room for the mark. The text also depends on
    // the current and back-link indices, so it is rebuilt whenever the contents page opens.
    ContentsText = BuildContentsText(Catalogue, CurrentIndex, BackLinkIndex, PageTextMaxChars - 1);
}

// First catalogue entry whose file name begins with the name: forward from
// the current position minus 1, then backward from the current position.
int CEbook::FindCatalogueEntry(const std::wstring& name) const
{
    auto matches = [&](int i) { return Catalogue.Entries[i].FileName.compare(0, name.size(), name) == 0; };
    // Starting near the current position favours a close neighbour when several names share the
    // prefix. At position 10 of 50, entries 9 to 49 are tried, then 10 down to 0.
    for (int i = std::max(0, CurrentPosition - 1); i < Catalogue.Count; ++i)
        if (matches(i))
            return i;
    // The limit keeps the index valid if the catalogue is now shorter than the position; an empty
    // one starts at -1 and finds nothing.
    for (int i = std::min(CurrentPosition, Catalogue.Count - 1); i >= 0; --i)
        if (matches(i))
            return i;
    return -1;
}

// ---------------------------------------------------------------- opening

BOOL CEbook::OpenPage(const wchar_t* name)
{
    const std::wstring pageName = name ? name : L"";
    if (m_runningInit) {
        // A page's own lines asking for it again: it is being opened already.
        if (pageName == CurrentPageName && pageName.find(ContentsPageName) == std::wstring::npos)
            return TRUE;
        // There is one slot, so the last request made by a page wins. TRUE here means accepted,
        // not shown.
        m_deferredPending = 1;
        m_deferredName = pageName;
        // Kept with the request, since BackLink may have changed by the time the page opens.
        m_deferredBackLink = BackLink;
        return TRUE;
    }
    BOOL shown = OpenPageNow(pageName);
    // An opened page may queue another in turn, so two pages that name each other would loop
    // without this limit. One call opens at most nine pages: the first and eight queued.
    for (int chain = 0; m_deferredPending && chain < MaxDeferredPageOpens; ++chain) {
        // Cleared before the opening, which may set it again. The name is copied for the same
        // reason.
        m_deferredPending = 0;
        const std::wstring next = m_deferredName;
        const int savedBackLink = BackLink;
        BackLink = m_deferredBackLink;
        shown = OpenPageNow(next);
        BackLink = savedBackLink;
    }
    // Drops a request still waiting once the limit is reached, so it cannot surface at a later,
    // unrelated opening.
    m_deferredPending = 0;
    return shown;
}

BOOL CEbook::OpenPageNow(const std::wstring& name)
{
    // The marker may stand anywhere in the name. The contents page has no file, so the path checks
    // below do not apply to it.
    const bool contents = name.find(ContentsPageName) != std::wstring::npos;
    std::wstring path;
    if (contents) {
        BuildContentsPage();
    } else {
        // A page that cannot be opened leaves the shown page as it is.
        path = GetProgramFolder() + L"Txt/" + name;
        // These tests come before any page state changes; the name is checked before it is used to
        // reach the disk.
        if (name.empty() || !IsPlainDataName(name) || !IsRegularFile(path))
            return FALSE;
    }
    ContentsShown = contents ? 1 : 0;
    Items.RadioRedraw = 1;

    // Puts back what the previous page may have set. This must precede RenderPage, whose "_init_"
    // lines can then apply the new page's own values. The contents page leaves these settings
    // alone.
    if (!contents) {
        if (m_pModel) {
            m_pModel->Stenosis[Compartment::Cca3R] = 0.0f;
            m_pModel->Stenosis[Compartment::Cca3L] = 0.0f;
        }
        if (m_pChannel1)
            m_pChannel1->WindowGain = 1.0f;
        if (m_pChannel2)
            m_pChannel2->WindowGain = 1.0f;
        if (g_pActiveImg)
            g_pActiveImg->ClipOverlay = 0;
    }

    if (contents) {
        ChapterText = L" TABLE OF CONTENTS ";
        HeaderFlags = 1;
    } else {
        // Set before the "_init_" lines run, as OpenPage compares against it to ignore a page
        // asking for itself. The contents page does not change it.
        CurrentPageName = name;
        // A page missing from the catalogue keeps the position, chapter and header flags of the
        // page before it.
        const int entry = FindCatalogueEntry(name);
        if (entry >= 0) {
            CurrentPosition = entry;
            ChapterText = Catalogue.Entries[entry].Chapter;
            HeaderFlags = Catalogue.Entries[entry].HeaderFlags;
        }
    }

    // The state has already moved to the new page, so a failed load is shown as an empty page
    // rather than undone.
    if (contents)
        PageText = ContentsText;
    else if (!LoadPageText(path, PageFileMaxBytes, &PageText))
        PageText.clear();

    CurrentIndex = ReadPageIndex(PageText);
    // Pages from HelpThreshold upward count as the last page but do not replace the back link, so
    // going back from help returns to the page read before.
    if (CurrentIndex >= RememberedIndexMin && !IsDeveloperPage(name)) {
        LastIndex = CurrentIndex;
        if (CurrentIndex < HelpThreshold) {
            BackLinkIndex = CurrentIndex;
            BackLinkName = name;
        }
    }

    // Both must come before rendering: the layout fills the cleared item table and relies on the
    // new margins.
    ClearPageItems();
    ComputeTextGeometry();
    // Without a bitmap or draw kit the page is still current, with its text loaded, but nothing is
    // drawn, no "_init_" line runs and PagesShown stays the same.
    if (!BitmapExists || !g_pDrawKit) {
        RefreshSliders(1);
        return TRUE;
    }

    CDC* viewDC = m_pWindow ? m_pWindow->GetDC() : nullptr;
    CDC pageDC;
    pageDC.CreateCompatibleDC(viewDC);
    CBitmap* old = pageDC.SelectObject(&PageBitmap);
    RenderPage(pageDC);
    // A bitmap can be selected into only one device context at a time, so it is released here for
    // later drawing.
    pageDC.SelectObject(old);
    ++PagesShown;
    // Comes after rendering, because "_init_" lines may have changed what the tools show.
    if (m_pHost)
        m_pHost->UpdateToolStates();
    RefreshSliders(1);
    return TRUE;
}

// With a text width of 800, a factor of 1.5 and the default sizes: margin 48, right edge 752,
// header edge 800 - 222 + 4 = 582, slider end 712.
void CEbook::ComputeTextGeometry()
{
    const float s = g_pDrawKit ? g_pDrawKit->PageLineFactor : 1.0f;
    Margin = static_cast<int>(static_cast<float>(MarginUnscaled) * s);
    RightEdge = TextWidth - Margin;
    HeaderRightEdge = TextWidth - 3 * HeaderButtonSize + 4;
    SliderRightEnd = RightEdge - 40;
}

// The page into its bitmap: paper, caption, "_init_" lines, body, header, and
// the visible part to the window.
void CEbook::RenderPage(CDC& dc)
{
    ClearPageBitmap(dc);
    dc.SetBkMode(TRANSPARENT);
    dc.SelectObject(PageFont(PageFontRegular));
    if (m_pWindow) {
        const std::wstring title = ExtractPageTitle(PageText);
        m_pWindow->SetTitle(L" Kyv : " + title);
    }
    const PageBodyBounds body = FindPageBody(PageText);
    if (body.found) {
        // Runs before the layout, so that fonts or values changed by these lines are in place when
        // the body is drawn. A page without a body skips them.
        RunInitLines(m_pWindow ? m_pWindow->GetDC() : nullptr);
        LayOutBody(dc);
    } else {
        FinishLayout(dc, 0, 0);
    }
}

void CEbook::ClearPageBitmap(CDC& dc)
{
    dc.SelectObject(&m_backgroundPen);
    dc.SelectObject(&m_pageBrush);
    // Right and bottom are exclusive, so the outline and paper cover columns 0 to 2043 and rows 0
    // to 4093.
    dc.Rectangle(0, 0, PageBitmapWidth - 4, PageBitmapHeight - 2);
}

void CEbook::RunInitLines(CDC* /*viewDC*/)
{
    // Without a host there is no dispatcher, and during a gesture the lines are skipped, not
    // postponed.
    if (!PageInitEnabled || (m_pHost && m_pHost->IsGestureActive()) || !m_pHost)
        return;
    // The bounds are offsets into PageText; they hold for the copy below because both have the
    // same content.
    const PageLinkBounds link = FindLinkSection(PageText);
    // The dispatcher may open pages (they wait) and change the fonts, but
    // not this text: each line is handed over as a copy.
    const std::wstring text = PageText;
    size_t from = 0, begin = 0, end = 0;
    // While this is above 0, OpenPage queues requests instead of opening them.
    ++m_runningInit;
    while (NextInitLine(text, link, from, &begin, &end)) {
        const std::wstring line = text.substr(begin, end - begin);
        ++InitLinesRun;
        m_pHost->ExecuteCommand(line.c_str());
        // Continues behind the line just run, so the search moves forward through the section.
        from = end;
    }
    // Must be undone before control returns to OpenPage, which opens the queued page; otherwise
    // later requests would only be queued.
    --m_runningInit;
}

// which indexes the font array unchecked, so callers must pass a valid font number. Without a draw
// kit the result is null.
CFont* CEbook::PageFont(int which) const { return g_pDrawKit ? &g_pDrawKit->FontPage[which] : nullptr; }
