#pragma once
// A whole simulator in the test process: the application object with its
// frame on the offscreen video driver and the virtual sound device, a fresh
// settings folder per test, and ticks fired by hand.

#include "app/ChildView.h"
#include "app/KyvApp.h"
#include "app/MainFrame.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_configDir = fs::path(KYV_TEST_BINARY_DIR) / "test-config" / "frame" /
            (std::string(info->test_suite_name()) + "." + info->name());
        fs::remove_all(m_configDir);
        fs::create_directories(m_configDir);
        setenv("XDG_CONFIG_HOME", m_configDir.c_str(), 1);
        SetProgramFolder(L"" KYV_TEST_PROGRAM_DIR);
        ResetGlobals();
        g_StartupSeed = 1;
    }

    void TearDown() override
    {
        Close();
        g_StartupSeed = -1;
    }

    // Creates the frame headless with the given client size.
    void Open(int width = 1920, int height = 1080)
    {
        KyvStartOptions options;
        options.headless = true;
        options.clientSize = CSize(width, height);
        ASSERT_TRUE(theApp.InitInstance(options));
        m_frame = theApp.MainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_frame->Window().SetManualTimers(true);
    }

    // Takes the frame down as closing the window does (shutdown writes included).
    void Close()
    {
        if (m_frame) {
            theApp.ExitInstance();
            m_frame = nullptr;
        }
    }

    CChildView& View() { return m_frame->View(); }
    CMainWindow& Window() { return m_frame->Window(); }

    void Tick() { Window().FireTimer(MainTimerId); }

    // Runs the start-up ticks (phase 1, splash wait, phase 2).
    void RunStartup()
    {
        for (int i = 0; i < 8 && View().m_startupCountdown != 0; ++i)
            Tick();
        ASSERT_EQ(View().m_startupCountdown, 0);
    }

    void NormalTicks(int n)
    {
        for (int i = 0; i < n; ++i)
            Tick();
    }

    // Opens the frame, runs the start-up and ticks past the first full paint.
    void StartAndPaint(int width = 1920, int height = 1080)
    {
        Open(width, height);
        RunStartup();
        NormalTicks(FirstPaintTicks + 2);
        ASSERT_EQ(g_DrawingEnabled, 1);
    }

    CDopplerView& Dop() { return View().m_dopplerView; }

    // A click as the mouse makes it: moved over the point, pressed and released.
    void Click(CPoint p)
    {
        View().OnMouseMove(0, p);
        View().OnLButtonDown(MK_LBUTTON, p);
        View().OnLButtonUp(0, p);
    }

    // Window point of a model point on the active anatomy picture.
    static CPoint ToWindow(const CImg& img, float x, float y)
    {
        const float k = img.PixelsPerMm();
        return CPoint(img.PicLeft + static_cast<int>(std::lround(img.ScaledOriginX + x * k)),
                      img.PicTop - img.ScrollOffset +
                          static_cast<int>(std::lround(img.ScaledOriginY - y * k)));
    }

    // The settings working copy of this test as text.
    std::string SettingsText() const
    {
        std::ifstream in(m_configDir / "Kyv Simulator" / "Kyv.ini", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The number after key in the working copy, or fallback when absent.
    int SettingsValue(const std::string& key, int fallback = -99999) const
    {
        const std::string text = SettingsText();
        const size_t at = text.find(key);
        if (at == std::string::npos)
            return fallback;
        return std::atoi(text.c_str() + at + key.size());
    }

    static void ResetGlobals()
    {
        g_DrawingEnabled = 0;
        g_ViewsReady = 0;
        g_MouseMode = 1;
        g_ClickSoundOn = 1;
        g_LayoutId = 0;
        g_ToolSetIndex = 0;
        g_ToolStatesChanged = 0;
        g_NewBeat = 0;
        g_CbfShown = 0;
        g_CbfDivider = CbfDividerTicks;
        g_WindowClearCount = WindowClearCalls;
    }

    std::filesystem::path m_configDir;
    CMainFrame* m_frame = nullptr;
};
