// Opening and laying out the longest shipped page at 1920 x 1080 with
// drawing enabled: the work of a click on a link (aim: under 10 ms).

#include "BenchSimulator.h"
#include "platform/Files.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

// The longest page of the program folder; empty where it has none.
std::wstring LongestPage()
{
    namespace fs = std::filesystem;
    std::wstring longest;
    uintmax_t size = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(KYV_BENCH_PROGRAM_DIR) / "Txt")) {
        if (e.file_size() > size) {
            size = e.file_size();
            longest = Utf8ToWide(e.path().filename().string());
        }
    }
    return longest;
}

}  // namespace

static void BM_PageOpen(benchmark::State& state)
{
    BenchSimulator sim("kyv-bench-page");
    const std::wstring longest = LongestPage();
    if (longest.empty() || !sim.Start()) {
        state.SkipWithError("the simulator could not start or has no pages");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(sim.View().OpenPage(longest.c_str()));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(WideToUtf8(longest));
}
BENCHMARK(BM_PageOpen)->Unit(benchmark::kMillisecond);
