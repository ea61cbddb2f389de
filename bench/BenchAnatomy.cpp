// Insonation after a probe move on the generated views.
#include "anatomy/Img.h"
#include "doppler/DopplerChannel.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Wires an image to two channels and leaves its other siblings null. Img is declared after the
// channels, so it is destroyed first, while the channels it was given still exist.
struct BenchSide {
    std::unique_ptr<CDopplerChannel> Channel1 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerChannel> Channel2 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CImg> Img = std::make_unique<CImg>();
    bool Load(const wchar_t* code)
    {
        Img->SetSiblings(nullptr, Channel1.get(), Channel2.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, 0);
        const std::string dir = std::string(KYV_BENCH_PROGRAM_DIR) + "/Ins/";
        Img->SetDataFolder(std::wstring(dir.begin(), dir.end()));
        return Img->LoadView(code, nullptr) == 1;
    }
};

// Setup and loading stay outside the timed loop; a view that does not load skips the benchmark, so
// no time is reported for it.
void InsonationAfterProbeMove(benchmark::State& state, const wchar_t* code, int gates)
{
    BenchSide s;
    if (!s.Load(code)) {
        state.SkipWithError("view not found");
        return;
    }
    s.Img->SetSampleVolume(s.Img->Header().Depth_mm, gates, DefaultGateLength_mm);
    const float x0 = s.Img->Header().ProbeX_mm;
    int step = 0;
    // The offset runs 0, 0.5, 1, 1.5, 2 mm and back to 0: successive passes differ, yet the probe
    // stays within 2 mm of x0 however long the loop runs.
    for (auto _ : state) {
        // A small probe move, as one mouse move gives it.
        s.Img->Seg().Header.ProbeX_mm = x0 + 0.5f * static_cast<float>(step++ % 5);
        s.Img->UpdateBeamGeometry();
        s.Img->UpdateInsonation();
        benchmark::DoNotOptimize(s.Channel1->HitList.HitCount);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Insonation(benchmark::State& state) { InsonationAfterProbeMove(state, L"TR-1001", 1); }
// The generated view with the most vessel samples, with three gates.
void BM_InsonationLargestView(benchmark::State& state)
{
    static const wchar_t* const codes[] = {L"TR-1001", L"TL-1001", L"OR-1001", L"OL-1001",
                                           L"FC-1001", L"ER-1001", L"EL-1001"};
    const wchar_t* largest = codes[0];
    // Starting at -1 lets a view with 0 samples still count; a tie keeps the earlier code. If none
    // loads, the first code goes on and the shared routine reports the failure.
    int most = -1;
    for (const wchar_t* code : codes) {
        BenchSide s;
        if (s.Load(code) && s.Img->SampleCount() > most) {
            most = s.Img->SampleCount();
            largest = code;
        }
    }
    state.SetLabel(std::string(largest, largest + 7) + ", " + std::to_string(most) + " samples");
    InsonationAfterProbeMove(state, largest, 3);
}

}  // namespace

BENCHMARK(BM_Insonation);
BENCHMARK(BM_InsonationLargestView);
