// The book in the running simulator: every shipped page opens and each of its
// commands reaches a handler, the start page, back links, clicks on each
// control kind through the frame's mouse path, slider mapping both ways,
// switch and radio states from their owners, and pages that must not open.

#include "app/FrameFixture.h"

#include "app/CommandLanguage.h"
#include "app/kit/CommandTokens.h"
#include "ebook/PageNavigation.h"
#include "ebook/PageText.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool Has(const std::wstring& text, const wchar_t* word) { return text.find(word) != std::wstring::npos; }

class PageView : public FrameFixture {
protected:
    void StartAndPaint()
    {
        Open(1920, 1080);
        RunStartup();
        NormalTicks(FirstPaintTicks + 2);
        ASSERT_EQ(g_DrawingEnabled, 1);
    }

    CEbook& Book() { return View().m_ebook; }

    // Window point at the middle of an item's label (its first line when it wraps).
    CPoint ItemPoint(int i)
    {
        const PageItem& it = Book().Items.Items[i];
        const int x = (it.LeftX + it.RightX) / 2;
        const int y = it.LastLineY - Book().FontHeight / 3;
        return CPoint(g_pDrawKit->SplitX + x, g_pDrawKit->PageTop + y - Book().ScrollOffset);
    }

    int FindItem(const wchar_t* commandPart)
    {
        for (int i = 0; i < Book().Items.Count; ++i)
            if (Has(Book().Items.Items[i].Command, commandPart))
                return i;
        return -1;
    }

    void Click(CPoint p)
    {
        View().OnLButtonDown(MK_LBUTTON, p);
        View().OnLButtonUp(0, p);
    }

    std::vector<std::wstring> ShippedPages()
    {
        std::vector<std::wstring> names;
        for (const fs::directory_entry& e : fs::directory_iterator(fs::path(KYV_TEST_PROGRAM_DIR) / "Txt"))
            names.push_back(Utf8ToWide(e.path().filename().string()));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PageView, StartPageOpensInThePageColumn)
{
    StartAndPaint();
    EXPECT_EQ(Book().CurrentPageName, L"10-Start.txt");
    EXPECT_EQ(Book().CurrentIndex, 10000);
    EXPECT_EQ(Book().BadFileMessages, 0);
    EXPECT_GT(Book().Items.Count, 5);
    // The header's buttons lie right of the chapter text, the reload button shown.
    EXPECT_FALSE(Book().SettingsRect.IsRectEmpty());
    EXPECT_FALSE(Book().ReloadRect.IsRectEmpty());
    EXPECT_TRUE(Book().BackRect.IsRectEmpty());
    // The start page has no previous arrow: a click there does not step.
    const CPoint prev = Book().PrevArrowRect.CenterPoint();
    EXPECT_FALSE(View().OnPageArrowClick(prev.x, prev.y));

    // "pagelast=" picks the section of the page last shown.
    IniWriteInt("pagelast=", 70205);
    View().OpenStartPage();
    EXPECT_EQ(Book().CurrentPageName, L"33-Sah.txt");  // the first page at or after 70202
}

TEST_F(PageView, EveryShippedPageOpensAndItsCommandsReachAHandler)
{
    StartAndPaint();
    const int messages = GetMessageBoxCount();
    const std::wstring folder = GetProgramFolder();
    const std::vector<std::wstring> pages = ShippedPages();
    ASSERT_GE(pages.size(), 12u);
    for (const wchar_t* name :
         {L"20-Ctrl.txt", L"90-Txt.txt", L"90-Dop.txt", L"90-Ins.txt", L"90-Trd.txt", L"90-Trd-2.txt",
          L"32-Trd-3.txt", L"33-Sah.txt", L"34-CAR.txt", L"36-VMR.txt", L"90-Wav.txt", L"41-HITS.txt"})
        EXPECT_NE(std::find(pages.begin(), pages.end(), name), pages.end()) << WideToUtf8(name);

    for (const std::wstring& name : pages) {
        SCOPED_TRACE(WideToUtf8(name));
        const int initBefore = Book().InitLinesRun;
        ASSERT_TRUE(View().OpenPage(name.c_str()));
        EXPECT_EQ(Book().CurrentPageName, name);
        EXPECT_TRUE(FindPageBody(Book().PageText).found);
        EXPECT_LE(Book().ContentHeight, PageBitmapHeight);
        const PageLinkBounds link = FindLinkSection(Book().PageText);
        size_t from = 0, b = 0, e = 0;
        int initLines = 0;
        while (NextInitLine(Book().PageText, link, from, &b, &e)) {
            CommandGroup groups[CommandPrefixCount];
            EXPECT_GE(MatchCommandGroups(Book().PageText.substr(b, e - b), 0, groups), 1);
            ++initLines;
            from = e;
        }
        EXPECT_EQ(Book().InitLinesRun - initBefore, initLines);

        for (int i = 0; i < Book().Items.Count; ++i) {
            const PageItem& it = Book().Items.Items[i];
            SCOPED_TRACE(WideToUtf8(it.Command));
            CommandGroup groups[CommandPrefixCount];
            const int reached = MatchCommandGroups(it.Command, 0, groups);
            const int* k = it.Kind;
            if (k[PageKindCommand] || k[PageKindRadio] || k[PageKindSwitch] || k[PageKindToolSet] ||
                k[PageKindPageLink] || k[PageKindPdf] || k[PageKindWeb]) {
                EXPECT_GE(reached, 1) << "no handler takes this item";
            }
            if (k[PageKindPageLink] && !Has(it.Command, L"_TOC_") && !Has(it.Command, L"_nxt_") &&
                !Has(it.Command, L"page_backlink")) {
                const size_t at = it.Command.find(L"_txt_");
                EXPECT_TRUE(IsRegularFile(folder + L"Txt/" + PageLinkName(it.Command, at)));
            }
            if (k[PageKindSlider]) {
                ParamRange range;
                EXPECT_TRUE(View().m_model.GetParamRange(it.Command.c_str(), &range));
                EXPECT_GE(it.SliderStyle, 2);
            }
            if (k[PageKindLiveValue]) {
                EXPECT_NE(View().m_ebook.GetValueItemText(i), L"Not Found");
            }
            if (k[PageKindRadio]) {
                EXPECT_NE(it.RadioGroup & 0xC00, 0) << "a radio item follows a stenosis or an emboli region";
            }
            if (k[PageKindPicture]) {
                const size_t file = it.Command.find(L"_file:");
                const std::wstring picture = GetTokenText(it.Command, static_cast<int>(file) + 6, 1);
                EXPECT_NE(CPicture::FromFile(folder + L"Fig/" + picture, true), nullptr);
                EXPECT_GT(it.PictureBottom, it.PictureTop);
            }
            if (k[PageKindPdf]) {
                std::wstring path, doc;
                EXPECT_TRUE(ResolvePdfPath(it.Command, folder + L"Pdf/", &path, &doc));
            }
            if (k[PageKindWeb]) {
                std::wstring address;
                EXPECT_TRUE(ExtractWebAddress(it.Command, &address));
            }
        }
        NormalTicks(1);
    }
    EXPECT_EQ(GetMessageBoxCount(), messages);
    // The contents page lists the chapters.
    ASSERT_TRUE(View().OpenPage(L"_TOC_"));
    EXPECT_EQ(Book().CurrentIndex, ContentsPageIndex);
    EXPECT_FALSE(Book().BackRect.IsRectEmpty());
    EXPECT_NE(Book().PageText.find(L"_toc_10-Start.txt_chp=1"), std::wstring::npos);
}

TEST_F(PageView, HelpCommandsOpenTheirPagesAndTheBackLinkKeepsTheModel)
{
    StartAndPaint();
    CChildView& v = View();
    ASSERT_TRUE(v.OpenPage(L"11-Book.txt"));
    EXPECT_EQ(Book().BackLinkName, L"11-Book.txt");
    v.ExecuteCommand(L"_ebook_helpdop_");
    EXPECT_EQ(Book().CurrentPageName, L"90-Dop.txt");
    EXPECT_EQ(Book().BackLinkName, L"11-Book.txt");  // a help page is never the back-link page
    EXPECT_EQ(Book().LastIndex, 900102);
    // Back from the help page: the layout and the model groups of the lesson's lines are skipped,
    // its Doppler depth applies.
    v.ExecuteCommand(L"_layout=3_");
    v.ExecuteCommand(L"_dop_depth=70_");
    ASSERT_EQ(g_LayoutId, 3);
    v.OnPageLinkCommand(L"_page_backlink_");
    EXPECT_EQ(Book().CurrentPageName, L"11-Book.txt");
    EXPECT_EQ(g_LayoutId, 3);
    EXPECT_EQ(v.m_dopplerView.ActiveChannel()->Depth, 50.0f);
    EXPECT_EQ(Book().BackLink, 0);

    v.ExecuteCommand(L"_ebook_helptrd_vmr_");  // two context words: both open, the later stays
    EXPECT_EQ(Book().CurrentPageName, L"36-VMR.txt");
    v.ExecuteCommand(L"_ebook_helpmain_");
    EXPECT_EQ(Book().CurrentPageName, L"90-Txt.txt");
    EXPECT_EQ(Book().BackLinkName, L"36-VMR.txt");
}

TEST_F(PageView, ClicksOnEachControlKind)
{
    StartAndPaint();
    CChildView& v = View();
    ASSERT_TRUE(v.OpenPage(L"11-Book.txt"));
    NormalTicks(4);

    // A button runs its command.
    const int freeze = FindItem(L"_dop_freeze=2_");
    ASSERT_GE(freeze, 0);
    const int frozen = v.m_dopplerView.Frozen;
    Click(ItemPoint(freeze));
    EXPECT_NE(v.m_dopplerView.Frozen, frozen);
    Click(ItemPoint(freeze));
    EXPECT_EQ(v.m_dopplerView.Frozen, frozen);

    // A switch shows its owner's state and changes it.
    const int sound = FindItem(L"_ebook_clicksound_");
    ASSERT_GE(sound, 0);
    EXPECT_EQ(Book().GetSwitchState(sound), g_ClickSoundOn);
    const int before = g_ClickSoundOn;
    Click(ItemPoint(sound));
    EXPECT_NE(g_ClickSoundOn, before);
    EXPECT_EQ(Book().GetSwitchState(sound), g_ClickSoundOn);

    // A radio item sets the stenosis; the refresh lights the matching box only.
    const int r70 = FindItem(L"%s=70_");
    const int r0 = FindItem(L"%s=0_");
    ASSERT_GE(r70, 0);
    ASSERT_GE(r0, 0);
    NormalTicks(4);
    EXPECT_EQ(Book().Items.Items[r0].RadioOn, 1);
    Click(ItemPoint(r70));
    EXPECT_NEAR(v.m_model.DiameterStenosis[Compartment::IcasR], 70.0f, 0.01f);
    v.RefreshRadioItems();
    EXPECT_EQ(Book().Items.Items[r70].RadioOn, 1);
    EXPECT_EQ(Book().Items.Items[r0].RadioOn, 0);
    Click(ItemPoint(r0));

    // A live value and a heading are not clickable; a page link opens its page.
    const int value = FindItem(L"_HR_");
    ASSERT_GE(value, 0);
    EXPECT_FALSE(v.IsPageItemClickable(value));
    EXPECT_FALSE(v.IsPageItemClickable(FindItem(L"_heading_")));
    const int link = FindItem(L"_txt_10-Start.txt_");
    ASSERT_GE(link, 0);
    EXPECT_EQ(v.HitTestPage(ItemPoint(link).x, ItemPoint(link).y), link);
    Click(ItemPoint(link));
    EXPECT_EQ(Book().CurrentPageName, L"10-Start.txt");

    // A picture that is a link opens its page from anywhere in its rectangle.
    ASSERT_TRUE(v.OpenPage(L"11-Book-2.txt"));
    const int picture = FindItem(L"_pict_");
    ASSERT_GE(picture, 0);
    const PageItem& p = Book().Items.Items[picture];
    Click(CPoint(g_pDrawKit->SplitX + (p.PictureLeft + p.PictureRight) / 2,
                 g_pDrawKit->PageTop + (p.PictureTop + p.PictureBottom) / 2));
    EXPECT_EQ(Book().CurrentPageName, L"90-Ins.txt");

    // The header: contents, then back; the settings button opens the book's help.
    const CRect contents = Book().ContentsRect;
    Click(CPoint(g_pDrawKit->SplitX + contents.CenterPoint().x,
                 g_pDrawKit->PageTop + contents.CenterPoint().y));
    EXPECT_EQ(Book().ContentsShown, 1);
    const CRect settings = Book().SettingsRect;
    Click(CPoint(g_pDrawKit->SplitX + settings.CenterPoint().x,
                 g_pDrawKit->PageTop + settings.CenterPoint().y));
    EXPECT_EQ(Book().CurrentPageName, L"90-Txt.txt");
}

// A switch follows its state when something else changes it: here the page's own button opens the
// trend, and the "trend shown" switch gets its tick on the screen within a page refresh.
TEST_F(PageView, ASwitchFollowsAChangeMadeElsewhere)
{
    StartAndPaint();
    CChildView& v = View();
    ASSERT_TRUE(v.OpenPage(L"11-Book.txt"));
    NormalTicks(4);
    const int trend = FindItem(L"_trd_display=2_");
    const int show = FindItem(L"_trd_display=1_full=0_");
    ASSERT_GE(trend, 0);
    ASSERT_GE(show, 0);
    const PageItem& it = Book().Items.Items[trend];
    // A point on the tick's stroke (the corner of the tick), in window coordinates.
    const int c = 7 * Book().FontHeight / 10 - 1;
    const CPoint tick(g_pDrawKit->SplitX + it.LeftX + 1 + c / 3,
                      g_pDrawKit->PageTop + it.FirstLineY - 2 - Book().ScrollOffset);
    auto dark = [&] {
        const COLORREF p = Window().GetDC()->GetPixel(tick);
        return GetRValue(p) < 100 && GetGValue(p) < 100 && GetBValue(p) < 100;
    };
    EXPECT_FALSE(dark());
    Click(ItemPoint(show));
    NormalTicks(8);
    ASSERT_EQ(v.m_trd.Shown, 1);
    EXPECT_EQ(it.SwitchOn, 1);
    EXPECT_TRUE(dark()) << "the switch shows the trend as shown";
    v.ExecuteCommand(L"_trd_display=0_");
    NormalTicks(8);
    EXPECT_FALSE(dark());
}

TEST_F(PageView, EverySwitchOfEveryShippedPageShowsTheStateItsCommandToggles)
{
    StartAndPaint();
    CChildView& v = View();
    int switches = 0;
    for (const std::wstring& name : ShippedPages()) {
        SCOPED_TRACE(WideToUtf8(name));
        // The raw-signal view is refused beside the trend or the waveform display that an
        // earlier page left shown: start each page without them.
        v.ExecuteCommand(L"_trd_display=0_&_wav_display=0_");
        ASSERT_TRUE(v.OpenPage(name.c_str()));
        NormalTicks(2);
        for (int i = 0; i < Book().Items.Count; ++i) {
            if (!Book().Items.Items[i].Kind[PageKindSwitch])
                continue;
            const std::wstring command = Book().Items.Items[i].Command;
            SCOPED_TRACE(WideToUtf8(command));
            ++switches;
            const BOOL before = Book().GetSwitchState(i);
            v.ExecuteCommand(command.c_str());
            EXPECT_NE(Book().GetSwitchState(i), before)
                << "the switch does not show what its command changed";
            v.ExecuteCommand(command.c_str());
            EXPECT_EQ(Book().GetSwitchState(i), before);
        }
    }
    EXPECT_GE(switches, 20);
}

TEST_F(PageView, SliderMapsThePointerToTheValueAndBack)
{
    StartAndPaint();
    CChildView& v = View();
    ASSERT_TRUE(v.OpenPage(L"11-Book-2.txt"));
    const int rate = FindItem(L"_lv__rate=_");
    ASSERT_GE(rate, 0);
    PageItem& it = Book().Items.Items[rate];
    EXPECT_EQ(it.SliderMinimum, 0.0f);
    EXPECT_EQ(it.SliderMaximum, 150.0f);
    const int left = Book().SliderLeftEdge, span = Book().SliderRightEnd - left;
    ASSERT_GT(span, 0);

    // Grab the knob and drag it to the middle of the track: 75 beats per minute.
    const int y = g_pDrawKit->PageTop + it.LastLineY - 4;
    const int knob = g_pDrawKit->SplitX + it.KnobX;
    v.OnLButtonDown(MK_LBUTTON, CPoint(knob, y));
    ASSERT_EQ(Book().Items.GrabbedSlider, rate);
    const int grab = Book().SliderGrabOffset;
    v.OnMouseMove(MK_LBUTTON, CPoint(g_pDrawKit->SplitX + left + span / 2 + grab, y));
    EXPECT_NEAR(v.m_model.BaseRate, 75.0f, 150.0f / span);
    // Past the track's ends the value stays at the range's ends (the model keeps 20..300).
    v.OnMouseMove(MK_LBUTTON, CPoint(g_pDrawKit->SplitX + left + span + 200, y));
    EXPECT_NEAR(v.m_model.BaseRate, 150.0f, 0.01f);
    v.OnLButtonUp(0, CPoint(0, 0));
    EXPECT_EQ(Book().Items.GrabbedSlider, -1);

    // The other way: the model's value moves the knob.
    v.m_model.BaseRate = 30.0f;
    v.RefreshSliders(0);
    EXPECT_EQ(it.KnobX, left + static_cast<int>(span / 150.0f * 30.0f));
    EXPECT_NEAR(it.SliderValue, 30.0f, 0.001f);
    // A value outside the range leaves the knob where it is.
    v.m_model.BaseRate = 200.0f;
    v.RefreshSliders(0);
    EXPECT_EQ(it.KnobX, left + static_cast<int>(span / 150.0f * 30.0f));
    // A range below 0.01 ignores dragging.
    it.SliderMaximum = it.SliderMinimum + 0.001f;
    Book().Items.GrabbedSlider = rate;
    v.OnSliderDrag(g_pDrawKit->SplitX + left + 10);
    EXPECT_EQ(v.m_model.BaseRate, 200.0f);
}

TEST_F(PageView, ArrowsStepThroughTheCatalogue)
{
    StartAndPaint();
    CChildView& v = View();
    ASSERT_TRUE(v.OpenPage(L"11-Book.txt"));
    const CPoint next = Book().NextArrowRect.CenterPoint();
    EXPECT_TRUE(v.OnPageArrowClick(next.x, next.y));
    EXPECT_EQ(Book().CurrentPageName, L"11-Book-2.txt");
    v.OnPageLinkCommand(L"_txt__nxt_");
    EXPECT_EQ(Book().CurrentPageName, L"12-Text.txt");
    // Back from 12-Text steps over the continuation page 11-Book-2 to 11-Book.
    const CPoint prev = Book().PrevArrowRect.CenterPoint();
    EXPECT_TRUE(v.OnPageArrowClick(prev.x, prev.y));
    EXPECT_EQ(Book().CurrentPageName, L"11-Book.txt");
    // Font steps reopen the page with the new size, within 1..11.
    const int step = Book().FontStep;
    v.ExecuteCommand(L"_ebook_font+_");
    EXPECT_EQ(Book().FontStep, std::min(step + 1, MaxFontStep));
    EXPECT_EQ(Book().FontHeight, TextSizeToHeight(Book().FontStep));
    for (int i = 0; i < 14; ++i)
        v.ExecuteCommand(L"_ebook_font-_");
    EXPECT_EQ(Book().FontStep, MinFontStep);
}

TEST_F(PageView, PagesThatMustNotOpenAndOpensFromSetUpLines)
{
    StartAndPaint();
    CChildView& v = View();
    ASSERT_TRUE(v.OpenPage(L"11-Book.txt"));
    const int shown = Book().PagesShown;
    for (const wchar_t* bad : {L"", L"Missing.txt", L"../Kyv.ini", L"dev/../../Kyv.ini"})
        EXPECT_FALSE(v.OpenPage(bad)) << WideToUtf8(bad);
    EXPECT_EQ(Book().CurrentPageName, L"11-Book.txt");
    EXPECT_EQ(Book().PagesShown, shown);
    v.OnPageLinkCommand(L"_txt_a.tx_");  // 4 characters: nothing opens
    EXPECT_EQ(Book().CurrentPageName, L"11-Book.txt");

    // A page whose set-up lines open pages, itself included, opens each once, in turn.
    const fs::path dev = fs::path(KYV_TEST_PROGRAM_DIR) / "Txt" / "dev";
    fs::create_directories(dev);
    const std::wstring self = L"\uFEFF<index>5</index><title>Loop</title>\r\n<body>\r\nx\r\n</body>\r\n"
                              L"<link>\r\n_init__ebook_font+_&_set_reload_\r\n_init__txt_dev/loop.txt_\r\n"
                              L"_init__txt_11-Book-2.txt_\r\n</link>\r\n";
    const std::vector<uint8_t> bytes = WideToUtf16Le(self, false);
    ASSERT_TRUE(WriteFileAtomic(Utf8ToWide((dev / "loop.txt").string()), bytes.data(), bytes.size()));
    const int before = Book().PagesShown;
    EXPECT_TRUE(v.OpenPage(L"dev/loop.txt"));
    EXPECT_EQ(Book().CurrentPageName, L"11-Book-2.txt");
    EXPECT_EQ(Book().PagesShown, before + 2);
    EXPECT_EQ(Book().LastIndex, 10103);  // "dev/" pages are not remembered; 11-Book-2 is
    fs::remove_all(dev);
}

}  // namespace

namespace {

TEST_F(PageView, ARelayoutKeepsTheContentsPageShown)
{
    StartAndPaint();
    CChildView& v = View();
    ASSERT_TRUE(v.OpenPage(L"30-Monitor.txt"));
    ASSERT_TRUE(v.OpenPage(L"_TOC_"));
    v.m_dopplerView.PageRelayoutRequest = 1;
    NormalTicks(4);
    EXPECT_EQ(Book().ContentsShown, 1);
    EXPECT_EQ(Book().CurrentIndex, ContentsPageIndex);
    v.RelayoutPage(1);
    EXPECT_EQ(Book().ContentsShown, 1);
    EXPECT_EQ(Book().CurrentPageName, L"30-Monitor.txt");  // the file page the back button returns to
}

}  // namespace

namespace {

TEST_F(PageView, ASavedDisplayComesBackAfterARestart)
{
    StartAndPaint();
    CChildView& v = View();
    g_pDrawKit->DopplerShare = 0.70f;  // as a drag of the split leaves it
    v.ExecuteCommand(L"_ebook_savesetup_");
    ASSERT_EQ(v.m_msg.Shown, 1);
    EXPECT_EQ(SettingsValue("dopsize="), 64);  // nothing written before the confirmation
    v.m_msg.OnOK();
    NormalTicks(1);
    EXPECT_EQ(SettingsValue("dopsize="), 70);
    EXPECT_EQ(SettingsValue("font="), Book().FontStep);
    EXPECT_NE(SettingsValue("insosize="), -99999);
    ASSERT_TRUE(v.OpenPage(L"34-CAR.txt"));

    // The next start lays the screen out with the saved share and opens the lesson's section.
    Close();
    ResetGlobals();
    Open(1920, 1080);
    RunStartup();
    EXPECT_FLOAT_EQ(g_pDrawKit->DopplerShare, 0.70f);
    EXPECT_NEAR(g_pDrawKit->SplitX, 0.70 * 1920,
                12);  // the panel is 70 % of the width, give or take its frame
    EXPECT_EQ(Book().CurrentPageName, L"34-CAR.txt");  // "pagelast=30402": the first page from 30402 on

    // A cancelled confirmation writes nothing.
    View().ExecuteCommand(L"_ebook_savesetup_");
    g_pDrawKit->DopplerShare = 0.60f;
    View().m_msg.OnCancel();
    NormalTicks(1);
    EXPECT_EQ(SettingsValue("dopsize="), 70);
}

}  // namespace
