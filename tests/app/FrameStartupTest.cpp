// Start-up protocol, tick order details and shutdown of the main view.

#include "FrameFixture.h"

#include "app/kit/Language.h"
#include "platform/Files.h"

#include "platform/Picture.h"
#include <vector>

namespace {

// Background colour of the cleared window and the splash.
constexpr COLORREF Background = RGB(34, 64, 80);

}  // namespace

class FrameStartup : public FrameFixture { };

TEST_F(FrameStartup, CountdownPhasesTimerPeriodsAndFirstPaint)
{
    Open();
    CChildView& v = View();
    EXPECT_EQ(v.m_startupCountdown, 4);
    EXPECT_EQ(v.m_firstPaintCountdown, 0);
    EXPECT_EQ(Window().GetTimerPeriod(MainTimerId), 100u);

    Tick();  // phase 1
    EXPECT_EQ(v.m_startupCountdown, 3);
    EXPECT_EQ(Window().GetTimerPeriod(MainTimerId), 2000u);
    EXPECT_EQ(g_ViewsReady, 0);
    EXPECT_EQ(v.m_tickCount, 0);

    Tick();
    EXPECT_EQ(v.m_startupCountdown, 2);
    Tick();
    EXPECT_EQ(v.m_startupCountdown, 1);
    EXPECT_EQ(g_ViewsReady, 0);

    Tick();  // phase 2
    EXPECT_EQ(v.m_startupCountdown, 0);
    EXPECT_EQ(Window().GetTimerPeriod(MainTimerId), 50u);
    EXPECT_EQ(g_ViewsReady, 1);
    EXPECT_EQ(v.m_firstPaintCountdown, 5);
    EXPECT_EQ(v.m_tickCount, 0) << "start-up ticks are not normal ticks";
    EXPECT_EQ(v.m_model.FastMode, 0);
    EXPECT_EQ(v.m_model.TurboMode, 0);
    EXPECT_EQ(v.m_model.SettleRun, 0);
    EXPECT_EQ(v.m_model.DisplaysOff, 0);

    // The active view is the right one with its default code; the left holds its own.
    EXPECT_EQ(g_pActiveImg, &v.m_imgRight);
    EXPECT_STREQ(v.m_imgRight.ViewCode(), L"TR-1001");
    EXPECT_STREQ(v.m_imgLeft.ViewCode(), L"TL-1001");
    EXPECT_EQ(v.m_dopplerView.DopplerShown, 1);
    EXPECT_EQ(v.m_imgRight.Shown, 1);
    EXPECT_EQ(v.m_channel1.SideIndex, 0);
    EXPECT_EQ(v.m_channel2.SideIndex, 1);

    for (int t = 1; t <= 4; ++t) {
        Tick();
        SCOPED_TRACE(t);
        EXPECT_EQ(g_DrawingEnabled, 0);
    }
    Tick();
    EXPECT_EQ(g_DrawingEnabled, 1) << "the fifth normal tick paints everything";
    EXPECT_EQ(v.m_tickCount, 5);
}

TEST_F(FrameStartup, ClickShortensOnlyTheSplashWait)
{
    struct Case {
        const char* name;
        int clickBeforeTick;  // start-up tick before which the click comes (0: none)
        int expectedTicks;    // start-up ticks until the countdown is 0
    };
    const Case cases[] = {
        {"no click", 0, 4},
        {"before the first tick", 1, 4},
        {"in the splash wait at 3", 2, 2},
        {"in the splash wait at 2", 3, 3},
        {"with phase 2 already due", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        int ticks = 0;
        while (View().m_startupCountdown != 0 && ticks < 8) {
            if (ticks + 1 == c.clickBeforeTick) {
                View().OnLButtonDown(MK_LBUTTON, CPoint(100, 100));
                View().OnLButtonUp(0, CPoint(100, 100));
            }
            Tick();
            ++ticks;
        }
        EXPECT_EQ(ticks, c.expectedTicks);
        EXPECT_EQ(g_ViewsReady, 1);
        Close();
        ResetGlobals();
    }
}

TEST_F(FrameStartup, CommandsDuringStartupAreDropped)
{
    Open();
    CChildView& v = View();
    v.ExecuteCommand(L"_layout=3_");
    EXPECT_EQ(g_LayoutId, 0);
    Tick();
    v.ExecuteCommand(L"_layout=3_");
    Tick();
    v.ExecuteCommand(L"_layout=3_");
    EXPECT_EQ(g_LayoutId, 0) << "commands before the countdown ends have no effect";
    Tick();
    Tick();
    ASSERT_EQ(v.m_startupCountdown, 0);
    v.ExecuteCommand(L"_layout=3_");
    EXPECT_EQ(g_LayoutId, 3);
}

TEST_F(FrameStartup, SplashAndWindowClearDuringStartup)
{
    Open(1200, 600);
    Tick();  // phase 1 ends with the splash
    CDC* dc = Window().GetDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->GetPixel(2, 2), Background);
    EXPECT_EQ(dc->GetPixel(1190, 590), Background);
    EXPECT_NE(dc->GetPixel(600, 300), Background) << "the splash picture covers the centre";

    // A paint before phase 2 only clears the window.
    View().RedrawAll(1);
    EXPECT_EQ(dc->GetPixel(600, 300), Background);
    EXPECT_EQ(g_DrawingEnabled, 0);
}

TEST_F(FrameStartup, ShutdownWritesVolumeAndLastPageUnlessHelpPage)
{
    struct Case {
        const char* name;
        int lastIndex;
        int expectedPageLast;  // -1: unchanged from the template
    };
    const Case cases[] = {
        {"main page", 20304, 20304},
        {"help page", 900001, -1},
        {"just below the help pages", 899999, 899999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        RunStartup();
        const int before = SettingsValue("pagelast=");
        View().m_ebook.LastIndex = c.lastIndex;
        View().m_audioOutput.VolumeIndex = 7;
        Close();
        EXPECT_EQ(SettingsValue("audiovol="), 7);
        EXPECT_EQ(SettingsValue("pagelast="), c.expectedPageLast < 0 ? before : c.expectedPageLast);
        std::filesystem::remove_all(m_configDir / "Kyv Simulator");
        ResetGlobals();
    }
}

TEST_F(FrameStartup, ConfirmedActionsRunOnce)
{
    Open();
    RunStartup();
    CChildView& v = View();

    // Action 1 saves the display settings; a split at 1228 of 1920 saves 63.
    g_pDrawKit->DopplerShare = 1228.0f / 1920.0f;
    v.m_msg.Answer = MsgActionSaveDisplay;
    Tick();
    EXPECT_EQ(v.m_msg.Answer, MsgNoAnswer);
    EXPECT_EQ(SettingsValue("dopsize="), 63);
    g_pDrawKit->DopplerShare = 0.64f;
    Tick();
    EXPECT_EQ(SettingsValue("dopsize="), 63) << "one confirmation runs its action once";
    v.m_msg.Answer = MsgActionSaveDisplay;
    Tick();
    EXPECT_EQ(SettingsValue("dopsize="), 64);

    // The anatomy pane's share of the split reads back as the same percent.
    for (int percent : {25, 40, 62, 75}) {
        SCOPED_TRACE(percent);
        v.m_dopplerView.AnatomyPaneWidth = percent * g_pDrawKit->SplitX / 100;
        v.m_msg.Answer = MsgActionSaveDisplay;
        Tick();
        EXPECT_EQ(SettingsValue("insosize="), percent);
    }

    // Action 3 saves the pulsatility-index option.
    v.m_dopplerView.ShowPi = 1;
    v.m_msg.Answer = MsgActionSavePi;
    Tick();
    EXPECT_EQ(v.m_dopplerView.ShowPiSaved, 1);
    EXPECT_EQ(SettingsValue("showpi="), 1);

    // Action 2 clears the follow-up readings and asks for the page again.
    v.m_trd.SahReadingCount = 3;
    v.m_trd.SahReadings[1].Velocity = 120.0f;
    v.m_trd.SahHighestDay = 9;
    v.m_msg.Answer = MsgActionSahReset;
    Tick();
    EXPECT_EQ(v.m_trd.SahReadingCount, 0);
    EXPECT_EQ(v.m_trd.SahHighestDay, 0);
    EXPECT_EQ(v.m_trd.SahReadings[1].Velocity, 0.0f);

    // Cancel (0) and unknown actions do nothing but clear the answer.
    for (int answer : {0, 9}) {
        v.m_msg.Answer = answer;
        Tick();
        EXPECT_EQ(v.m_msg.Answer, MsgNoAnswer);
    }
}

TEST_F(FrameStartup, ToolHintTiming)
{
    Open();
    RunStartup();
    CChildView& v = View();

    // No hint while the confirmation dialog is shown.
    v.m_msg.Shown = 1;
    v.m_hoverTool = 3;
    Tick();
    EXPECT_EQ(v.m_hoverTool, -1);
    EXPECT_EQ(v.m_hoverTicks, 0);
    v.m_msg.Shown = 0;

    // The ninth tick of rest after more than 20 moves shows it.
    v.m_hoverTool = 2;
    v.m_movesSinceClick = 21;
    NormalTicks(8);
    EXPECT_EQ(v.m_hintShown, 0);
    Tick();
    EXPECT_EQ(v.m_hintShown, 1);
    EXPECT_EQ(v.m_movesSinceClick, 0);

    // Twenty moves are not enough.
    v.m_hoverTool = -1;
    Tick();
    EXPECT_EQ(v.m_hintShown, 0);
    v.m_hoverTool = 2;
    v.m_movesSinceClick = 20;
    NormalTicks(12);
    EXPECT_EQ(v.m_hintShown, 0);
    // A held finger is.
    v.m_touchHold = 1;
    Tick();
    EXPECT_EQ(v.m_hintShown, 1);
}

TEST_F(FrameStartup, PanelMessageRestartsOnlyTheModelItStopped)
{
    Open();
    RunStartup();
    CChildView& v = View();
    CDC* dc = v.GetViewDC();

    // A message shown with the stop flag stops the model until it runs out.
    v.m_dopplerView.ShowMessage(dc, L"stopped", 4);
    ASSERT_NE(v.m_model.StopFlag, 0);
    const int duration = v.m_dopplerView.MessageCountdown;
    ASSERT_GT(duration, 0);
    NormalTicks(duration - 1);
    EXPECT_NE(v.m_model.StopFlag, 0);
    Tick();
    EXPECT_EQ(v.m_model.StopFlag, 0) << "restarted on the tick the message runs out";

    // A stop made by the user outlives a message that did not stop the model.
    v.m_model.SetStop(dc, 1);
    v.m_dopplerView.ShowMessage(dc, L"note", 0);
    NormalTicks(v.m_dopplerView.MessageDuration + 2);
    EXPECT_NE(v.m_model.StopFlag, 0);
}

TEST_F(FrameStartup, PeriodicTasksOnTheirTicks)
{
    Open();
    RunStartup();
    CChildView& v = View();
    NormalTicks(16 - v.m_tickCount % 16);  // next tick is 16k + 1
    ASSERT_EQ(v.m_tickCount % 16, 0);

    // Exposure warning: not at a thermal index of 2.05, repeated every 16 ticks above it.
    v.m_dopplerView.MessageText.clear();
    v.m_dopplerView.ThermalIndex = 2.05f;
    NormalTicks(16);
    EXPECT_TRUE(v.m_dopplerView.MessageText.empty());
    v.m_dopplerView.ThermalIndex = 2.3f;
    v.m_dopplerView.TicWarningStart = v.m_model.ModelSeconds;
    NormalTicks(16);
    const std::wstring first = v.m_dopplerView.MessageText;
    EXPECT_NE(first.find(GetLangText(12)), std::wstring::npos) << "warning text 12 leads";
    EXPECT_NE(first.find(GetLangText(13)), std::wstring::npos) << "text 13 follows the seconds";
    v.m_dopplerView.MessageText.clear();
    NormalTicks(15);
    EXPECT_TRUE(v.m_dopplerView.MessageText.empty());
    Tick();
    EXPECT_FALSE(v.m_dopplerView.MessageText.empty());
    v.m_dopplerView.ThermalIndex = 0.0f;

    // The page relayout after a split move is served on a 4th tick.
    v.m_dopplerView.PageRelayoutRequest = 1;
    NormalTicks(4);
    EXPECT_EQ(v.m_dopplerView.PageRelayoutRequest, 0);
    EXPECT_EQ(v.m_ebook.PageInitEnabled, 1);

    // Leg-cuff timeout on a 16th tick.
    NormalTicks(16 - v.m_tickCount % 16 - 1);
    v.m_model.LegCuffOn = 1;
    v.m_model.LegCuffMaxSeconds = 5;
    v.m_trd.ManoeuvreClock_s = v.m_trd.OwnClock_s - 60.0;
    v.m_model.PageRefresh = 0;
    Tick();
    ASSERT_EQ(v.m_tickCount % 16, 0);
    EXPECT_EQ(v.m_model.LegCuffOn, 0);
    EXPECT_EQ(v.m_model.PageRefresh, 1);

    // A skip request puts the model into fast running for three model seconds
    // from the next tick on.
    ASSERT_EQ(v.m_model.FastMode, 0);
    v.m_model.SkipRequest = 3;
    Tick();
    EXPECT_EQ(v.m_model.SkipRequest, 0);
    EXPECT_EQ(v.m_model.FastMode, 1);
    for (int i = 0; i < 400 && v.m_model.FastMode; ++i)
        Tick();
    EXPECT_EQ(v.m_model.FastMode, 0) << "and back to normal running afterwards";
}

TEST_F(FrameStartup, RequestsAreServedAndCleared)
{
    Open();
    RunStartup();
    CChildView& v = View();

    v.m_model.SkipRequest = 3;
    v.m_fullRedrawRequest = 1;
    v.m_dopplerView.RelayoutRequest = 1;
    v.m_acmd.SelectionRefreshRequest = 1;
    v.m_trd.RedrawRequest = 2;
    v.m_trd.ToolReloadRequest = 1;
    Tick();
    EXPECT_EQ(v.m_model.SkipRequest, 0);
    EXPECT_EQ(v.m_fullRedrawRequest, 0);
    EXPECT_EQ(v.m_dopplerView.RelayoutRequest, 0);
    EXPECT_EQ(v.m_acmd.SelectionRefreshRequest, 0);
    EXPECT_EQ(v.m_trd.RedrawRequest, -1);
    EXPECT_EQ(v.m_trd.ToolReloadRequest, 0);

    // Several size messages lead to one relayout with the page flag at the
    // next tick (the page layout puts the scroll offset back to 0).
    v.m_ebook.ScrollOffset = 40;
    v.OnSize(0, 1920, 1080);
    v.OnSize(0, 1920, 1080);
    v.OnSize(0, 1920, 1080);
    EXPECT_EQ(g_pDrawKit->RelayoutRequest, 1);
    Tick();
    EXPECT_EQ(g_pDrawKit->RelayoutRequest, 0);
    EXPECT_EQ(g_pDrawKit->SizeChanged, 0);
    EXPECT_EQ(v.m_ebook.ScrollOffset, 0);
    v.m_ebook.ScrollOffset = 40;
    Tick();
    EXPECT_EQ(v.m_ebook.ScrollOffset, 40) << "no further relayout";

    // The rCBF map is recomputed every 10th tick while shown.
    g_CbfShown = 1;
    const int before = v.m_cbf.MapUpdates;
    NormalTicks(20);
    EXPECT_EQ(v.m_cbf.MapUpdates - before, 2);
    g_CbfShown = 0;
}

TEST_F(FrameStartup, FrameHasNoMenuAndRestoresToScreenLessMargin)
{
    Open();
    const CSize screen = GetScreenSize();
    EXPECT_EQ(m_frame->RestoredRect(), CRect(0, 0, screen.cx - 50, screen.cy - 50));
    EXPECT_FALSE(m_frame->HasMenu());
    EXPECT_STREQ(m_frame->Title(), L"Kyv");
}

TEST_F(FrameStartup, SplashPictureNeedsSixteenRows)
{
    namespace fs = std::filesystem;
    struct Case {
        int pictureHeight;
        bool drawn;
    };
    const COLORREF red = RGB(255, 0, 0);
    for (const Case& c : {Case{15, false}, Case{16, true}}) {
        SCOPED_TRACE(c.pictureHeight);
        // A program folder with nothing but the settings template and the splash.
        const fs::path folder = m_configDir / ("program" + std::to_string(c.pictureHeight));
        fs::create_directories(folder / "Fig");
        fs::copy_file(fs::path(KYV_TEST_PROGRAM_DIR) / "Kyv.ini", folder / "Kyv.ini");
        std::shared_ptr<CPicture> picture = CPicture::Create(300, c.pictureHeight);
        for (int y = 0; y < c.pictureHeight; ++y)
            for (int x = 0; x < 300; ++x)
                picture->SetPixel(x, y, ColorRefToARGB(red));
        ASSERT_TRUE(picture->Bitmap().SavePng((folder / "Fig" / "Splash.jpg").string()));
        SetProgramFolder(Utf8ToWide(folder.string()));

        Open(1200, 600);
        Tick();  // phase 1 ends with the splash
        const COLORREF centre = Window().GetDC()->GetPixel(600, 300);
        if (c.drawn)
            EXPECT_EQ(centre, red);
        else
            EXPECT_EQ(centre, Background);
        Close();
        ResetGlobals();
    }
}

TEST_F(FrameStartup, StartPageRunsItsInitLinesAndHelpPagesAreNotRemembered)
{
    namespace fs = std::filesystem;
    const fs::path folder = m_configDir / "program";
    fs::create_directories(folder / "Txt");
    std::ofstream(folder / "Kyv.ini", std::ios::binary)
        << "; test settings\r\nfont=4\r\n[end of settings]\r\n";
    auto writePage = [&](const char* name, int index, const wchar_t* title, const wchar_t* init) {
        std::wstring text = L"<head>\r\n<index>" + std::to_wstring(index) +
            L" </index>\r\n<chapt> Test </chapt>\r\n"
            L"<title>" +
            title +
            L"</title>\r\n</head>\r\n<body>\r\nSome text.\r\n</body>\r\n"
            L"<link>\r\n" +
            init + L"\r\n</link>\r\n";
        const std::vector<uint8_t> bytes = WideToUtf16Le(text, true);
        std::ofstream(folder / "Txt" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    writePage("10-Start.txt", 10002, L"Start", L"_init_layout=3_");
    writePage("90-Help.txt", 900100, L"Help", L"_init_layout=5_");
    SetProgramFolder(Utf8ToWide(folder.string()));

    Open(1280, 720);
    RunStartup();
    CChildView& v = View();
    EXPECT_EQ(v.m_ebook.Catalogue.Count, 2);
    EXPECT_EQ(v.m_ebook.CurrentPageName, L"10-Start.txt");
    EXPECT_EQ(g_LayoutId, 3) << "the start page's _init_ line went through the dispatcher";
    EXPECT_EQ(v.m_ebook.LastIndex, 10002);

    EXPECT_TRUE(v.OpenPage(L"90-Help.txt"));
    EXPECT_EQ(g_LayoutId, 5);
    EXPECT_EQ(v.m_ebook.LastIndex, 900100);
    EXPECT_EQ(v.m_ebook.BackLinkName, L"10-Start.txt") << "help pages never become the back-link page";
    EXPECT_FALSE(v.OpenPage(L"missing.txt"));
    EXPECT_EQ(v.m_ebook.CurrentPageName, L"90-Help.txt");
    EXPECT_EQ(v.m_ebook.LastIndex, 900100);
    Close();
    EXPECT_EQ(SettingsValue("pagelast="), -99999) << "closing on a help page writes no last page";

    ResetGlobals();
    Open(1280, 720);
    RunStartup();
    EXPECT_EQ(View().m_ebook.LastIndex, 10002);
    Close();
    EXPECT_EQ(SettingsValue("pagelast="), 10002);
}
