// Opening and laying out the longest shipped page at 1920 x 1080 with
// drawing enabled: the work of a click on a link (aim: under 10 ms).

#include "app/ChildView.h"
#include "app/KyvApp.h"
#include "app/MainFrame.h"
#include "app/kit/Globals.h"
#include "app/kit/Settings.h"
#include "platform/Files.h"
#include "platform/SoundBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

static void BM_PageOpen(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path config = fs::temp_directory_path() / "kyv-bench-page";
    fs::remove_all(config);
    fs::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    SetProgramFolder(L"" KYV_BENCH_PROGRAM_DIR);
    g_StartupSeed = 1;

    // The longest page of the program folder.
    std::wstring longest;
    uintmax_t size = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(KYV_BENCH_PROGRAM_DIR) / "Txt")) {
        if (e.file_size() > size) {
            size = e.file_size();
            longest = Utf8ToWide(e.path().filename().string());
        }
    }

    KyvStartOptions options;
    options.headless = true;
    options.clientSize = CSize(1920, 1080);
    if (longest.empty() || !theApp.InitInstance(options)) {
        state.SkipWithError("the simulator could not start or has no pages");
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
        benchmark::DoNotOptimize(view.OpenPage(longest.c_str()));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(WideToUtf8(longest));

    theApp.ExitInstance();
    g_StartupSeed = -1;
    fs::remove_all(config);
}
BENCHMARK(BM_PageOpen)->Unit(benchmark::kMillisecond);
