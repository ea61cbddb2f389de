// The whole simulator started headless at 1920 x 1080 with drawing enabled, with
// a settings folder of its own and paced by the virtual sound device (50 ms of
// play per tick), for the benchmarks that time the frame's work.
#pragma once

#include "app/ChildView.h"
#include "app/KyvApp.h"
#include "app/MainFrame.h"
#include "app/kit/Globals.h"
#include "app/kit/Settings.h"
#include "platform/SoundBuffer.h"

#include <cstdlib>
#include <filesystem>

class BenchSimulator {
public:
    // A fresh settings folder of this name in the temporary folder.
    explicit BenchSimulator(const char* configName)
        : m_config(std::filesystem::temp_directory_path() / configName)
    {
        std::filesystem::remove_all(m_config);
        std::filesystem::create_directories(m_config);
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        SetProgramFolder(L"" KYV_BENCH_PROGRAM_DIR);
        g_StartupSeed = 1;
    }
    ~BenchSimulator()
    {
        theApp.ExitInstance();
        g_StartupSeed = -1;
        std::filesystem::remove_all(m_config);
    }
    BenchSimulator(const BenchSimulator&) = delete;
    BenchSimulator& operator=(const BenchSimulator&) = delete;

    // Starts the simulator and ticks past its start-up and first full paint; false where it did not start.
    bool Start()
    {
        KyvStartOptions options;
        options.headless = true;
        options.clientSize = CSize(1920, 1080);
        if (!theApp.InitInstance(options))
            return false;
        Window().SetManualTimers(true);
        for (int i = 0; i < StartupTicks && View().m_startupCountdown != 0; ++i)
            Tick();
        for (int i = 0; i < FirstPaintTicks; ++i)
            Tick();
        return true;
    }
    void Tick()
    {
        VirtualAudioAdvanceMs(TickPlay_ms);
        Window().FireTimer(MainTimerId);
    }
    CMainWindow& Window() { return theApp.MainFrame()->Window(); }
    CChildView& View() { return theApp.MainFrame()->View(); }

private:
    static constexpr double TickPlay_ms = 50.0;  // sound played per tick
    static constexpr int StartupTicks = 8;       // at most, until the start-up countdown ends
    static constexpr int FirstPaintTicks = 6;    // past the first full paint

    std::filesystem::path m_config;
};
