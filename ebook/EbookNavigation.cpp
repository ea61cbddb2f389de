// Moving through the book: the page arrows, the start page, the reopening
// after a layout change, page links and the back link, the "_ebook_" keys
// with the help pages, and the font size.

#include "ebook/Ebook.h"

#include "anatomy/ACmd.h"
#include "anatomy/Img.h"
#include "app/kit/CommandTokens.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Msg.h"
#include "app/kit/Settings.h"
#include "ebook/PageNavigation.h"
#include "ebook/PageText.h"

#include <algorithm>
#include <string_view>

namespace {

// Default of "pagelast=".
constexpr int DefaultLastPage = 1;
// "_nxt_" clicks this far inside the next arrow's top left corner, px.
constexpr int NextClickInset_px = 8;
// Link names of this many characters or fewer open nothing.
constexpr size_t MinLinkNameChars = 4;

bool Has(std::wstring_view text, std::wstring_view word)
{
    return text.find(word) != std::wstring_view::npos;
}

// The number after key's "=" (0 without the key).
int NumberAfter(std::wstring_view text, std::wstring_view key)
{
    // key ends in "=", and the parser is given the index of that character: for "_chp=" found at 0
    // it is 0 + 5 - 1 = 4.
    const size_t at = text.find(key);
    return at == std::wstring_view::npos ? 0 : ParseIntAfterEq(text, static_cast<int>(at + key.size()) - 1);
}

}  // namespace

BOOL CEbook::OnPageArrowClick(int x, int y)
{
    if (ContentsShown)
        return FALSE;
    // The arrow rectangles are in window coordinates, as the arrows do not scroll with the page,
    // so the point is not sent through ToPage.
    const CPoint point(x, y);
    const int p = CurrentPosition;
    if (PrevArrowRect.PtInRect(point) && p > Catalogue.FirstPagePosition &&
        !(HeaderFlags & PageHeaderNoPrevious)) {
        StepPage(PreviousArrowStep(Catalogue, p));
        return TRUE;
    }
    if (NextArrowRect.PtInRect(point) && !(HeaderFlags & PageHeaderNoNext)) {
        StepPage(NextArrowStep(Catalogue, p));
        return TRUE;
    }
    return FALSE;
}

void CEbook::StepPage(int step)
{
    const PageStep s = StepCatalogue(Catalogue, CurrentPosition, step);
    CurrentPosition = s.position;
    if (s.open >= 0) {
        const std::wstring name = Catalogue.Entries[s.open].FileName;
        OpenPage(name.c_str());
    }
}

void CEbook::OpenStartPage()
{
    int last = DefaultLastPage;
    IniReadInt("pagelast=", &last);
    const int position = StartPagePosition(Catalogue, last);
    if (position < 0)
        return;
    BackLinkName = Catalogue.Entries[position].FileName;
    const std::wstring name = BackLinkName;
    OpenPage(name.c_str());
}

void CEbook::RelayoutPage(int reopen)
{
    // LayoutPage sets SplitX, which UpdateLayout takes next, so it has to run first.
    if (reopen)
        LayoutPage();
    if (m_pACmd && g_pDrawKit)
        m_pACmd->UpdateLayout(g_pDrawKit->SplitX);
    if (reopen) {
        // Stays 0 while the shown page is reopened. The last line sets it back to 1, so a return
        // in between would leave it off.
        PageInitEnabled = 0;
        const std::wstring name = ShownPageName();
        if (!name.empty())
            OpenPage(name.c_str());
        else
            DrawBlankPage();  // the header follows the new width
    }
    if (g_pActiveImg)
        g_pActiveImg->FullRedrawRequest = 1;
    if (m_pACmd && g_pDrawKit)
        m_pACmd->Bottom = g_pDrawKit->PaneBottom;
    PageInitEnabled = 1;
}

void CEbook::OnPageLinkCommand(const wchar_t* command)
{
    const std::wstring_view text = command ? command : L"";
    size_t at = text.find(L"_txt_");
    if (at == std::wstring_view::npos)
        at = text.find(L"_toc_");
    if (Has(text, L"_nxt_")) {
        // Acts as a click 8 px inside the arrow, so the header flag and the contents page block
        // this command just as they block the arrow.
        OnPageArrowClick(NextArrowRect.left + NextClickInset_px, NextArrowRect.top + NextClickInset_px);
        return;
    }
    if (Has(text, ContentsPageName)) {
        OpenPage(ContentsPageName);
        return;
    }
    if (Has(text, L"page_backlink")) {
        BackLink = 1;
        // A copy, as OpenPage may give BackLinkName a new value while it still reads the name
        // passed in. BackLink is 1 for the length of this call alone.
        const std::wstring name = BackLinkName;
        OpenPage(name.c_str());
        BackLink = 0;
        return;
    }
    if (at == std::wstring_view::npos)
        return;
    const std::wstring name = PageLinkName(text, at);
    if (name.size() <= MinLinkNameChars)
        return;
    // On the contents page a link into another chapter first shows the contents at that chapter; a
    // link into the current one goes on to its page. If the span were 100, CurrentIndex 305 would
    // be chapter 3, and a link to chapter 5 would set 500.
    if (ContentsShown && Has(text, L"_chp=")) {
        const int chapter = NumberAfter(text, L"_chp=");
        if (chapter != CurrentIndex / ChapterIndexSpan) {
            CurrentIndex = chapter * ChapterIndexSpan;
            OpenPage(ContentsPageName);
            return;
        }
    }
    OpenPage(name.c_str());
}

void CEbook::OnEbookCommand(const wchar_t* command)
{
    // The words are tested one after another without an else, so a command holding several acts on
    // each, in this order.
    const std::wstring_view text = command ? command : L"";
    if (Has(text, L"_font-_"))
        ChangeFontSize(-1);
    if (Has(text, L"_font+_"))
        ChangeFontSize(+1);
    if (Has(text, L"_clicksound_"))
        g_ClickSoundOn = !g_ClickSoundOn;
    if (Has(text, L"_yoffset=") && g_pDrawKit) {
        // The column starts lower (the design dialog above it); never past its bottom.
        CDrawKit& kit = *g_pDrawKit;
        // The inner max keeps the upper limit at 0 or more, as std::clamp needs its limits in
        // order. With PageBottom 900 and an offset of 200 the column is 700 high.
        kit.PageTop = std::clamp(NumberAfter(text, L"_yoffset="), 0, std::max(0, kit.PageBottom));
        ColumnHeight = kit.PageBottom - kit.PageTop;
        RedrawPage();
    }
    // The pulsed-wave demonstration of the active anatomy view.
    if (CImg* img = g_pActiveImg) {
        if (Has(text, L"_demopwd="))
            img->SetPwDemoMode(m_pWindow ? m_pWindow->GetDC() : nullptr, NumberAfter(text, L"_demopwd="));
        if (Has(text, L"_pwdprf="))
            img->SetDemoRangePercent(NumberAfter(text, L"_pwdprf="));
        if (Has(text, L"_pwfreeze"))
            img->ToggleDemoFreeze();
        if (Has(text, L"_pwstop="))
            img->SetDemoParticleStop(NumberAfter(text, L"_pwstop="));
    }
    if (Has(text, L"_savesetup_") && m_pMsg)
        m_pMsg->AskConfirmation(MsgActionSaveDisplay);
    if (Has(text, L"_help")) {
        // The loop does not stop at the first hit: with several matching words, the page of the
        // last in table order is opened last.
        for (const HelpContext& help : HelpContextTable)
            if (Has(text, help.word))
                OpenPage(help.page);
    }
}

void CEbook::ChangeFontSize(int delta)
{
    // Height and fonts are renewed before the page is reopened, as reopening is what brings the
    // new size onto the page. At the smallest or largest step the page is still reopened.
    FontStep = std::clamp(FontStep + delta, MinFontStep, MaxFontStep);
    FontHeight = TextSizeToHeight(FontStep);
    if (g_pDrawKit)
        g_pDrawKit->CreateTextFonts(FontHeight);
    const std::wstring name = CurrentPageName;
    OpenPage(name.c_str());
}
