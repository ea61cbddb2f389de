// The waveform display's work for one normal tick at 1920 x 1080: 64 model
// steps of four channels (one column every second step), and the labels once a
// second, drawn into a window-sized surface.
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/IconStrip.h"
#include "model/CirculationModel.h"
#include "monitoring/WaveDisplay.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace {

constexpr int StepsPerTick = 64;          // model steps of a normal tick at the nominal sound fill
constexpr int TicksPerSecond = 20;        // 50 ms ticks
constexpr float BeatPeriod_steps = 1000;  // one beat a second

void BM_WaveStep(benchmark::State& state)
{
    CDrawKit kit(1920, 1080);
    kit.SplitX = 1232;
    kit.CreatePanelObjects();
    const std::string strip = std::string(KYV_BENCH_PROGRAM_DIR) + "/" + IconStrip::FileName;
    kit.LoadIconStrip(std::wstring(strip.begin(), strip.end()));
    CDrawKit* savedKit = g_pDrawKit;
    g_pDrawKit = &kit;
    g_DrawingEnabled = 1;
    CMemoryDC dc(1920, 1080);

    auto model = std::make_unique<CCirculationModel>();
    auto wave = std::make_unique<CWaveDisplay>();
    wave->SetSiblings(model.get(), nullptr, nullptr, nullptr, nullptr, nullptr);
    const int segments[WaveChannelCount] = {44, 45, 3, 2};
    const int variables[WaveChannelCount] = {WaveVelocity, WaveVelocity, WavePressure, WaveVolume};
    for (int c = 0; c < WaveChannelCount; ++c) {
        wave->Segment[c] = segments[c];
        wave->Variable[c] = variables[c];
    }
    wave->Shown = 1;
    wave->Layout(&dc, 400);
    wave->SetRightEdge(kit.SplitX - 7);
    wave->TraceLeft = 40;
    wave->DrawFrame(&dc);

    long long step = 0;
    int tick = 0;
    for (auto _ : state) {
        for (int i = 0; i < StepsPerTick; ++i, ++step) {
            const float phase =
                2.0f * std::numbers::pi_v<float> * static_cast<float>(step) / BeatPeriod_steps;
            model->PeakVelocity[44] = 60.0f + 40.0f * std::sin(phase);
            model->PeakVelocity[45] = 55.0f + 35.0f * std::sin(phase - 0.2f);
            model->Pressure[3] = 95.0f + 25.0f * std::sin(phase - 0.4f);
            model->Volume[2] = 90.0f + 50.0f * std::cos(phase);
            if (wave->SweepWaiting() && wave->RestartCountdown == 0)
                wave->RestartCountdown = WaveRestartSteps;
            wave->DrawStep(&dc);
        }
        if (++tick % TicksPerSecond == 0)
            wave->DrawLabels(&dc);
    }
    benchmark::DoNotOptimize(dc.GetPixel(500, 600));
    state.SetItemsProcessed(state.iterations());
    g_pDrawKit = savedKit;
}
BENCHMARK(BM_WaveStep)->Unit(benchmark::kMicrosecond);

}  // namespace
