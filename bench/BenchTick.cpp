// One normal tick of the whole simulator at 1920 x 1080 with drawing enabled,
// paced by the virtual sound device (50 ms of play per tick).

#include "app/ChildView.h"
#include "app/kit/Globals.h"
#include "app/KyvApp.h"
#include "app/MainFrame.h"
#include "app/kit/Settings.h"
#include "platform/SoundBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

static void BM_Tick(benchmark::State& state)
{
    const std::filesystem::path config = std::filesystem::temp_directory_path() / "kyv-bench-tick";
    std::filesystem::remove_all(config);
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    SetProgramFolder(L"" KYV_BENCH_PROGRAM_DIR);
    g_StartupSeed = 1;

    KyvStartOptions options;
    options.headless = true;
    options.clientSize = CSize(1920, 1080);
    if (!theApp.InitInstance(options)) {
        state.SkipWithError("the simulator could not start");
        theApp.ExitInstance();
        return;
    }
    CMainWindow& window = theApp.MainFrame()->Window();
    CChildView& view = theApp.MainFrame()->View();
    window.SetManualTimers(true);
    auto tick = [&] {
        VirtualAudioAdvanceMs(50.0);
        window.FireTimer(MainTimerId);
    };
    for (int i = 0; i < 8 && view.m_startupCountdown != 0; ++i)
        tick();
    for (int i = 0; i < 6; ++i)  // past the first full paint
        tick();

    for (auto _ : state)
        tick();
    state.SetItemsProcessed(state.iterations());

    theApp.ExitInstance();
    g_StartupSeed = -1;
    std::filesystem::remove_all(config);
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMillisecond);
