/*
 * Drives the main window, popups, message boxes and pictures without a person at the screen, and
 * compares what the handlers receive with exact expected text. In the window tests, injected input
 * or a due timer is queued first, a pump call then dispatches it, and a recording handler turns
 * the callbacks into log entries whose order is part of the check. Painting goes to a surface that
 * keeps its pixels between pumps, so tests read results back from the window's DC. The message box
 * count belongs to the whole process, so tests compare it with a value read beforehand. The
 * picture tests write their PNG files to the build folder and load them again.
 */
#include "platform/Window.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// The sleep may last longer than asked but not shorter, so a test can count on a timer being
// overdue afterwards, not on the exact moment.
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Turns callbacks into short text entries so that a test can compare a whole sequence, order
// included, with one vector. Paints are only counted, not logged, so a repaint cannot disturb an
// expected input sequence.
struct Recorder : CWndHandler {
    std::vector<std::string> log;
    int ticks = 0;
    int paints = 0;
    bool reenter = false;
    // Stays null until the fixture sets it after Create, and for a popup's recorder throughout;
    // OnTimer therefore tests it before firing again.
    CMainWindow* window = nullptr;
    std::vector<TOUCHINPUT> lastFrame;

    // Fills only the 10x10 corner. Pixels elsewhere, such as (100, 100), therefore show what the
    // window itself keeps or erases, not what a repaint covered.
    void OnPaint(CDC& dc) override
    {
        ++paints;
        dc.FillSolidRect(CRect(0, 0, 10, 10), RGB(10, 20, 30));
    }
    void OnTimer(UINT id) override
    {
        ++ticks;
        log.push_back("timer" + std::to_string(id));
        // The flag is not cleared here, so if the window let the inner call through, each tick
        // would start another and the recursion would not end.
        if (reenter && window)
            window->FireTimer(id);  // must not run a nested tick
    }
    void OnSize(UINT type, int cx, int cy) override
    {
        log.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    void OnLButtonDown(UINT, CPoint p) override { log.push_back("ldown " + Pt(p)); }
    void OnLButtonDblClk(UINT, CPoint p) override { log.push_back("ldbl " + Pt(p)); }
    void OnRButtonDown(UINT, CPoint p) override { log.push_back("rdown " + Pt(p)); }
    void OnRButtonUp(UINT, CPoint p) override { log.push_back("rup " + Pt(p)); }
    BOOL OnMouseWheel(UINT, short delta, CPoint) override
    {
        log.push_back("wheel " + std::to_string(delta));
        return TRUE;
    }
    BOOL OnSetCursor() override
    {
        log.push_back("cursor");
        return FALSE;
    }
    void OnLButtonUp(UINT, CPoint p) override { log.push_back("lup " + Pt(p)); }
    void OnMouseMove(UINT, CPoint p) override { log.push_back("move " + Pt(p)); }
    // Logs one entry per frame, with "flags@x,y" for each contact. Coordinates arrive in
    // hundredths of a pixel, so x = 16000 is logged as 160. The flags are 1 for move, 2 for down
    // and 4 for up.
    void OnTouch(const TOUCHINPUT* in, int n) override
    {
        // The array is copied because the test looks at the contacts after the callback has
        // returned.
        lastFrame.assign(in, in + n);
        std::string s = "touch";
        for (int i = 0; i < n; ++i)
            s.append(" ")
                .append(std::to_string(in[i].dwFlags))
                .append("@")
                .append(std::to_string(in[i].x / 100))
                .append(",")
                .append(std::to_string(in[i].y / 100));
        log.push_back(s);
    }
    static std::string Pt(CPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
};

// The handler is declared before the window, so it is destroyed after it and the pointer given to
// Create stays valid for the window's whole life.
class HeadlessWindow : public ::testing::Test {
protected:
    Recorder handler;
    CMainWindow window;
    void SetUp() override
    {
        SetHeadlessMessages(true);
        ASSERT_TRUE(PlatformInit(true));
        ASSERT_TRUE(window.Create(L"Kyv", &handler, CSize(320, 200)));
        // Set only after Create, which already calls OnSize on the handler.
        handler.window = &window;
    }
    // Three passes without waiting, so that work queued by one pass, such as a paint, can be
    // handled by the next.
    void Pump()
    {
        for (int i = 0; i < 3; ++i)
            window.PumpOnce(0);
    }
};

TEST_F(HeadlessWindow, CreatesTheRetainedSurfaceAndPaints)
{
    EXPECT_EQ(window.GetClientRect(), CRect(0, 0, 320, 200));
    ASSERT_FALSE(handler.log.empty());
    // The size message comes from Create itself, as nothing has been pumped yet.
    EXPECT_EQ(handler.log.front(), "size 320x200");
    Pump();
    // Three passes give one paint: without a new Invalidate, a painted window is not painted
    // again.
    EXPECT_EQ(handler.paints, 1);
    EXPECT_EQ(window.GetDC()->GetPixel(5, 5), RGB(10, 20, 30));
    // Drawn outside a paint, the pixels stay.
    window.GetDC()->SetPixel(100, 100, RGB(1, 2, 3));
    Pump();
    EXPECT_EQ(window.GetDC()->GetPixel(100, 100), RGB(1, 2, 3));
    window.Invalidate();
    Pump();
    EXPECT_EQ(handler.paints, 2);
    // A resize erases the whole client area with the window's background before the paint.
    window.SetBackgroundColour(RGB(40, 50, 60));
    // The erase happens inside Resize: the next checks read the background before any pump. The
    // pixel set at (100, 100) earlier must be gone, and (399, 299) is the last pixel of the new
    // area.
    window.Resize(400, 300);
    EXPECT_EQ(window.GetClientRect(), CRect(0, 0, 400, 300));
    EXPECT_EQ(window.GetDC()->GetPixel(100, 100), RGB(40, 50, 60));
    EXPECT_EQ(window.GetDC()->GetPixel(399, 299), RGB(40, 50, 60));
    EXPECT_EQ(window.GetDC()->Width(), 400);
    Pump();
    EXPECT_EQ(handler.paints, 3);
    // Drawn after the last paint, so the saved file proves that SavePng takes the retained surface
    // and not a fresh paint.
    window.GetDC()->SetPixel(100, 100, RGB(1, 2, 3));
    const std::string png = std::string(KYV_TEST_BINARY_DIR) + "/window-test.png";
    EXPECT_TRUE(window.SavePng(png));
    // Widening the path character by character is right only for ASCII paths.
    auto picture = CPicture::FromFile(std::wstring(png.begin(), png.end()));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), 400);
    EXPECT_EQ(picture->GetPixel(100, 100), MakeARGB(255, 1, 2, 3));
}

TEST_F(HeadlessWindow, TimerFiresOnceWhenDueAndNeverNested)
{
    window.SetTimer(1, 40);
    EXPECT_EQ(window.GetTimerPeriod(1), 40u);
    Sleep(140);  // three periods overrun: only one tick is pending
    window.PumpOnce(0);
    EXPECT_EQ(handler.ticks, 1);
    window.PumpOnce(0);  // no backlog: the next tick is a period away
    EXPECT_EQ(handler.ticks, 1);
    // 50 ms is longer than the 40 ms period, so exactly one more tick is due.
    Sleep(50);
    window.PumpOnce(0);
    EXPECT_EQ(handler.ticks, 2);
    handler.reenter = true;
    const int before = handler.ticks;
    // Fires at once, without waiting for the period. The handler's own FireTimer call is refused,
    // so the count goes up by one, not two.
    window.FireTimer(1);
    EXPECT_EQ(handler.ticks, before + 1);
    window.KillTimer(1);
    EXPECT_EQ(window.GetTimerPeriod(1), 0u);
    Sleep(30);
    window.PumpOnce(0);
    EXPECT_EQ(handler.ticks, before + 1);
    // With manual timers, pumping no longer fires them: a 1 ms timer is well overdue after 5 ms
    // and still gives no tick.
    window.SetManualTimers(true);
    window.SetTimer(1, 1);
    Sleep(5);
    window.PumpOnce(0);
    EXPECT_EQ(handler.ticks, before + 1);
}

TEST_F(HeadlessWindow, TouchFramesAreFollowedByMouseMessages)
{
    Pump();
    handler.log.clear();
    // Touch positions are on the screen while mouse positions are in the client area, so the
    // expected touch entries add the window's origin.
    const CPoint origin = window.GetWindowOrigin();
    // Pumps after each finger event, so that each one makes a frame of its own. Positions are
    // fractions of the client area: 0.75 of 320 is 240 and 0.5 of 200 is 100.
    auto finger = [&](InjectedInput kind, long long id, float x, float y) {
        window.InjectFinger(kind, id, x, y);
        window.PumpOnce(0);
    };
    finger(InjectedInput::FingerDown, 7, 0.5f, 0.5f);
    finger(InjectedInput::FingerDown, 8, 0.25f, 0.25f);
    ASSERT_EQ(handler.lastFrame.size(), 2u);
    EXPECT_NE(handler.lastFrame[0].dwID, handler.lastFrame[1].dwID);
    finger(InjectedInput::FingerUp, 8, 0.25f, 0.25f);
    finger(InjectedInput::FingerMove, 7, 0.75f, 0.5f);
    finger(InjectedInput::FingerUp, 7, 0.75f, 0.5f);
    const int cx = 160 + origin.x, cy = 100 + origin.y;
    // Only the first finger drives the mouse. Its press gives a move and then a button down; the
    // second finger's press and release add touch frames but no mouse entries. A finger that did
    // not change is still listed, with the move flag 1, and a lifted one appears once with 4 and
    // is then gone.
    const std::vector<std::string> expected = {
        "touch 2@" + std::to_string(cx) + "," + std::to_string(cy),
        "move 160,100",
        "ldown 160,100",
        "touch 1@" + std::to_string(cx) + "," + std::to_string(cy) + " 2@" + std::to_string(80 + origin.x) +
            "," + std::to_string(50 + origin.y),
        "touch 1@" + std::to_string(cx) + "," + std::to_string(cy) + " 4@" + std::to_string(80 + origin.x) +
            "," + std::to_string(50 + origin.y),
        "touch 1@" + std::to_string(240 + origin.x) + "," + std::to_string(cy),
        "move 240,100",
        "touch 4@" + std::to_string(240 + origin.x) + "," + std::to_string(cy),
        "lup 240,100",
    };
    EXPECT_EQ(handler.log, expected);
}

TEST_F(HeadlessWindow, MouseInputReachesTheHandler)
{
    Pump();
    handler.log.clear();
    window.InjectMouse(InjectedInput::MouseMove, CPoint(5, 6));
    window.InjectMouse(InjectedInput::LButtonDown, CPoint(5, 6));
    window.InjectMouse(InjectedInput::LButtonUp, CPoint(7, 8));
    // The click count of 2 makes this press a double click, which replaces the button-down message
    // instead of following it.
    window.InjectMouse(InjectedInput::LButtonDown, CPoint(7, 8), 2);
    window.InjectMouse(InjectedInput::RButtonDown, CPoint(1, 2));
    window.InjectMouse(InjectedInput::RButtonUp, CPoint(1, 2));
    // Two notches towards the user: each counts 120, so the handler sees -240.
    window.InjectMouse(InjectedInput::Wheel, CPoint(), -2);
    window.PumpOnce(0);
    // The one move gives two entries, as the cursor request comes before it. The button events ask
    // for no cursor, and a release at a new position adds no move.
    const std::vector<std::string> expected = {"cursor",   "move 5,6",  "ldown 5,6", "lup 7,8",
                                               "ldbl 7,8", "rdown 1,2", "rup 1,2",   "wheel -240"};
    EXPECT_EQ(handler.log, expected);
}

TEST_F(HeadlessWindow, PopupHasItsOwnSurface)
{
    Recorder popupHandler;
    CPopupWindow popup;
    ASSERT_TRUE(popup.Create(L"rCBF ml/min 100g", 120, 80, &popupHandler));
    EXPECT_FALSE(popup.IsVisible());
    popup.Show(true);
    EXPECT_TRUE(popup.IsVisible());
    popup.MoveWindow(50, 60, 140, 90);
    EXPECT_EQ(popup.GetClientRect(), CRect(0, 0, 140, 90));
    Pump();
    // Showing and resizing may each cause a paint, so only a lower bound is checked.
    EXPECT_GE(popupHandler.paints, 1);
    EXPECT_EQ(popup.GetDC()->GetPixel(1, 1), RGB(10, 20, 30));
    popupHandler.log.clear();
    handler.log.clear();
    popup.InjectMouse(InjectedInput::LButtonDown, CPoint(3, 4));
    // Pumping the main window also dispatches the popup's events; the popup has no pump call of
    // its own here.
    Pump();
    EXPECT_EQ(popupHandler.log, std::vector<std::string>{"ldown 3,4"});
    EXPECT_TRUE(handler.log.empty());  // not the main window's
    popup.Show(false);
    EXPECT_FALSE(popup.IsVisible());
    const int paints = popupHandler.paints;
    popup.Invalidate();
    Pump();
    EXPECT_EQ(popupHandler.paints, paints);  // hidden: no paint
}

TEST(MessageBoxHeadless, LogsAndReturnsAtOnce)
{
    SetHeadlessMessages(true);
    const int before = GetMessageBoxCount();
    EXPECT_EQ(MessageBox(L"No sound device", L"Audio System Error", MB_OK | MB_ICONHAND), IDOK);
    EXPECT_EQ(GetMessageBoxCount(), before + 1);
    EXPECT_EQ(GetLastMessageBoxCaption(), L"Audio System Error");
    EXPECT_FALSE(IsInMessageBox());
    const int beeps = GetMessageBeepCount();
    MessageBeep(MB_ICONHAND);
    EXPECT_EQ(GetMessageBeepCount(), beeps + 1);
}

TEST(Pictures, MissingOrBrokenFilesGiveNullWithAMessage)
{
    SetHeadlessMessages(true);
    const int before = GetMessageBoxCount();
    EXPECT_EQ(CPicture::FromFile(L"/nonexistent/Fig/none.png"), nullptr);
    EXPECT_EQ(GetMessageBoxCount(), before + 1);
    // The second argument makes a failed load quiet, so the count stays where the first failure
    // left it.
    EXPECT_EQ(CPicture::FromFile(L"/nonexistent/none.png", true), nullptr);
    EXPECT_EQ(GetMessageBoxCount(), before + 1);
    EXPECT_EQ(CPicture::FromFile(L"/tmp"), nullptr);  // a directory
    const std::string junk = std::string(KYV_TEST_BINARY_DIR) + "/junk.png";
    FILE* f = fopen(junk.c_str(), "wb");
    ASSERT_TRUE(f);
    // The first four bytes match the PNG signature and the rest do not, so a check of the opening
    // bytes alone would not reject this file.
    fputs("\x89PNG not really", f);
    fclose(f);
    EXPECT_EQ(CPicture::FromFile(std::wstring(junk.begin(), junk.end())), nullptr);
    EXPECT_EQ(PictureCache::Get(L"/nonexistent/x.jpg", true), nullptr);
}

TEST(Pictures, GeneratedJpegAndPngLoad)
{
    SetHeadlessMessages(true);
    const std::string folder = KYV_TEST_PROGRAM_DIR;
    for (const char* name : {"/Fig/Splash.jpg", "/Kyv.png"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + name;
        // Opening the file first tells a missing file, reported with its path, from one that fails
        // to decode, since FromFile gives null for both.
        FILE* f = fopen(path.c_str(), "rb");
        ASSERT_TRUE(f) << path << " missing from the program folder";
        fclose(f);
        auto picture = CPicture::FromFile(std::wstring(path.begin(), path.end()));
        ASSERT_TRUE(picture);
        EXPECT_GT(picture->GetWidth(), 0);
        EXPECT_EQ(GetAlpha(picture->GetPixel(picture->GetWidth() / 2, picture->GetHeight() / 2)) > 0, true);
    }
}

TEST(Pictures, PixelsScaledDrawingAndCache)
{
    SetHeadlessMessages(true);
    // Make a picture: left half opaque red, right half half-transparent blue.
    CMemoryDC dc(8, 4, true);
    dc.FillRectangle(MakeARGB(255, 255, 0, 0), 0, 0, 4, 4);
    auto made = CPicture::Create(8, 4);
    ASSERT_TRUE(made);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            made->SetPixel(x, y, x < 4 ? MakeARGB(255, 255, 0, 0) : MakeARGB(128, 0, 0, 255));
    EXPECT_EQ(made->GetPixel(1, 1), MakeARGB(255, 255, 0, 0));
    const ARGB half = made->GetPixel(6, 1);
    EXPECT_EQ(GetAlpha(half), 128);
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 255, 2);
    // Starts non-zero so that the zero afterwards must come from GetPixel, which clears the output
    // when x = 8 lies just outside the 8-pixel width.
    ARGB c = 1;
    EXPECT_FALSE(made->GetPixel(8, 0, &c));
    EXPECT_EQ(c, 0u);
    EXPECT_FALSE(made->SetPixel(-1, 0, 0));

    const std::string png = std::string(KYV_TEST_BINARY_DIR) + "/picture-test.png";
    ASSERT_TRUE(made->Bitmap().SavePng(png));
    const std::wstring wpng(png.begin(), png.end());
    auto loaded = CPicture::FromFile(wpng);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetWidth(), 8);
    EXPECT_EQ(loaded->GetHeight(), 4);
    EXPECT_EQ(loaded->GetPixel(0, 0), MakeARGB(255, 255, 0, 0));

    CMemoryDC target(16, 8);
    target.FillSolidRect(CRect(0, 0, 16, 8), RGB(255, 255, 255));
    // Scales by two, so target (2, 4) comes from source (1, 2), which is red, and (14, 4) from (7,
    // 2), which is half-transparent blue. Both are well away from the colour border at x = 8.
    loaded->Draw(target, CRect(0, 0, 16, 8));
    EXPECT_EQ(target.GetPixel(2, 4), RGB(255, 0, 0));
    const COLORREF blended = target.GetPixel(14, 4);  // half blue over white
    EXPECT_NEAR(GetBValue(blended), 255, 2);
    // White shows through with weight 1 - 128/255, which leaves 255 - 128 = 127 of red; the
    // tolerance allows for rounding.
    EXPECT_NEAR(GetRValue(blended), 127, 3);

    auto a = PictureCache::Get(wpng);
    auto b = PictureCache::Get(wpng);
    ASSERT_TRUE(a);
    // The cache hands out one shared picture per path, so a caller that wants to change pixels has
    // to work on a clone.
    EXPECT_EQ(a.get(), b.get());
    auto clone = a->Clone();
    clone->SetPixel(0, 0, 0);
    EXPECT_EQ(a->GetPixel(0, 0), MakeARGB(255, 255, 0, 0));
}

}  // namespace
