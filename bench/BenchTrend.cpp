// The trend monitor at 1920 x 1080 with four strips (pressure, intracranial
// pressure, velocity, CO2): one scroll step of the running chart, and a full
// redraw of the stopped chart from a full ring with the averaging window, two
// marks and a result.
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/IconStrip.h"
#include "doppler/DopplerView.h"
#include "model/CirculationModel.h"
#include "monitoring/Trd.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

constexpr int Split_px = 1232;         // the split of a 1920-pixel client
constexpr int FourStripLayout = 7;     // pressure, ICP, velocity, CO2
constexpr float EntrySeconds = 0.04f;  // one ring entry

struct TrendBench {
    CDrawKit kit{1920, 1080};
    CDrawKit* savedKit = g_pDrawKit;
    CMemoryDC dc{1920, 1080};
    std::unique_ptr<CCirculationModel> model = std::make_unique<CCirculationModel>();
    std::unique_ptr<CDopplerView> doppler = std::make_unique<CDopplerView>();
    std::unique_ptr<CTrd> trd = std::make_unique<CTrd>();

    TrendBench()
    {
        kit.SplitX = Split_px;
        kit.CreatePanelObjects();
        const std::string strip = std::string(KYV_BENCH_PROGRAM_DIR) + "/" + IconStrip::FileName;
        kit.LoadIconStrip(std::wstring(strip.begin(), strip.end()));
        g_pDrawKit = &kit;
        g_DrawingEnabled = 1;
        doppler->RightMargin = 90;
        doppler->ButtonBottom = 300;
        model->TrendSkipCount = 0;
        trd->SetSiblings(model.get(), doppler.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
        trd->Shown = 1;
        trd->TrendLayoutIndex = FourStripLayout;
        trd->Layout(TrendAllStrips);
        // A full ring of beating values.
        for (int i = 0; i < TrendRingSize; ++i) {
            const float t = EntrySeconds * static_cast<float>(i);
            trd->RingTime[i] = 10.0f + t;
            trd->Ring[1][i] = 60.0f + 8.0f * std::sin(t * 0.2f);
            trd->Ring[2][i] = 95.0f + 6.0f * std::sin(t * 0.05f);
            trd->Ring[3][i] = 10.0f + std::sin(t * 0.1f);
            trd->Ring[4][i] = 20.0f + 20.0f * std::sin(t);
            trd->Ring[6][i] = 100.0f * trd->Ring[2][i] / trd->Ring[1][i];
        }
        trd->NotWrapped = 0;
        trd->WritePosition = TrendRingSize - 1;
        trd->Draw(&dc, TrendAllStrips, 0);
    }
    ~TrendBench()
    {
        g_DrawingEnabled = 0;
        g_pDrawKit = savedKit;
    }
};

// One scroll step of the running chart: the strips and the time band moved a column,
// the new column of each shown channel drawn.
void BM_TrendScroll(benchmark::State& state)
{
    TrendBench b;
    int position = 0;
    for (auto _ : state) {
        position = (position + b.trd->EntriesPerColumn) & TrendRingMask;
        b.trd->ScrollStep(&b.dc, position);
    }
    benchmark::DoNotOptimize(b.dc.GetPixel(600, 500));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrendScroll)->Unit(benchmark::kMicrosecond);

// A full redraw of the stopped chart from the full ring: frames, scales, time axis,
// traces, the window's averages, two marks and the pressure-volume index.
void BM_TrendRedraw(benchmark::State& state)
{
    TrendBench b;
    b.model->StopFlag = 1;
    b.trd->DisplayPosition = b.trd->WritePosition;
    b.model->BolusTotal = 4.0f;
    b.trd->AvgX = 500;
    b.trd->ComputePvi(&b.dc, 1);
    b.trd->AvgX = 700;
    b.trd->ComputePvi(&b.dc, 2);
    for (auto _ : state)
        b.trd->Draw(&b.dc, TrendAllStrips, 0);
    benchmark::DoNotOptimize(b.dc.GetPixel(600, 500));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrendRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
