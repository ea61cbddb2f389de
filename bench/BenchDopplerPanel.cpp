// Doppler panel: the frozen sweep rebuilt from the rings, and one M-mode column.
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "doppler/SpectrumImage.h"
#include "model/CirculationModel.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A view wired to two channels and a spectrum image, all declared before it and so destroyed after
// it. The model is created but not wired, because only the M-mode benchmark needs it.
struct PanelChain {
    std::unique_ptr<CSpectrumImage> spectrum = std::make_unique<CSpectrumImage>();
    std::unique_ptr<CDopplerChannel> ch1 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerChannel> ch2 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerView> view = std::make_unique<CDopplerView>();
    std::unique_ptr<CCirculationModel> model = std::make_unique<CCirculationModel>();

    PanelChain(int clientWidth, int sweepIndex)
    {
        view->SetSiblings(ch1.get(), ch2.get(), nullptr, nullptr, spectrum.get(), nullptr, nullptr, nullptr,
                          nullptr, nullptr);
        for (CDopplerChannel* c : {ch1.get(), ch2.get()})
            c->SetSiblings(nullptr, view.get(), nullptr);
        spectrum->BuildLevelLookup(1.3f, 0);
        view->SetClientSize(clientWidth, 1080);
        view->Init(nullptr);
        view->SweepIndex = sweepIndex;
        view->StepSweep(nullptr, 0);
        // A ring of loud noise: every column has content.
        uint32_t seed = 99;
        // The fixed seed gives the same ring on every run, so timings compare. The top 12 bits of
        // the seed, 0 to 4095, less 2048 give samples from -2048 to 2047; the multiplication
        // wraps, which is well defined for unsigned values.
        for (int16_t& v : view->IqRing1) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<int16_t>(static_cast<int>(seed >> 20) - 2048);
        }
        // Set last, once the sweep is set up and the ring is filled.
        view->Frozen = 1;
    }
};

// One rebuild of the frozen sweep: every visible column again, with the envelope.
void BM_RebuildFrozen(benchmark::State& state)
{
    PanelChain chain(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        chain.view->RebuildFrozen(nullptr);
        benchmark::DoNotOptimize(chain.spectrum->Bits[0]);
    }
    state.SetItemsProcessed(state.iterations());
}
// The first argument is the client width, the second the sweep index: 1920 pixels at index 3, then
// 3840 at index 0.
BENCHMARK(BM_RebuildFrozen)->Args({1920, 3})->Args({3840, 0})->Unit(benchmark::kMillisecond);

// One M-mode column of 64 cells.
void BM_MModeColumn(benchmark::State& state)
{
    PanelChain chain(1920, 3);
    // Undoes the frozen state the constructor leaves behind and supplies the model, which the
    // constructor passed as null.
    chain.view->Frozen = 0;
    chain.view->MModeDisplay = 1;
    chain.view->Model = chain.model.get();
    int x = 0;
    for (auto _ : state) {
        // The noise update runs before each column and is timed with it, so an item covers both
        // calls.
        chain.view->UpdateMModeNoise();
        chain.view->ComputeMModeColumn(x);
        // The mask works because 1024 is a power of two: after column 1023 comes 0, which keeps x
        // inside the 1920-pixel client width.
        x = (x + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MModeColumn);

}  // namespace
