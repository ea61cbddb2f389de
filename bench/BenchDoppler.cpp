// Doppler signal and spectrum: one block, one column and a worst-case tick.
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "doppler/SpectrumImage.h"
#include "model/CirculationModel.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr float WorstPrf_Hz = 15000.0f;
constexpr int WorstTickSteps = 192;  // steps of a catching-up tick
constexpr int StepsPerBlock = 5;

struct BenchChain {
    std::unique_ptr<CSpectrumImage> spectrum = std::make_unique<CSpectrumImage>();
    std::unique_ptr<CDopplerChannel> ch1 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerChannel> ch2 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerView> view = std::make_unique<CDopplerView>();
    float peak[CompartmentCount] = {};
    float reference[CompartmentCount] = {};
    int turbulence = 1;
    int values1[MaxBlockValues] = {};
    int values2[MaxBlockValues] = {};
    float work[MaxBlockValues] = {};

    explicit BenchChain(bool dual)
    {
        view->SetSiblings(ch1.get(), ch2.get(), nullptr, nullptr, spectrum.get(), nullptr, nullptr, nullptr,
                          nullptr, nullptr);
        for (CDopplerChannel* c : {ch1.get(), ch2.get()}) {
            c->SetSiblings(nullptr, view.get(), nullptr);
            c->Inputs.PeakVelocity = peak;
            c->Inputs.ReferenceVelocity = reference;
            c->Inputs.TurbulenceOn = &turbulence;
            c->ApproachMaskOverride = 1;
            // A full hit list spread over a few vessels and both directions.
            for (int i = 0; i < HitListCapacity; ++i) {
                InsonationHitList& h = c->HitList;
                h.HitCompartment[i] = Compartment::IcatR + (i % 8);  // ICAT to MCA2, both sides
                h.HitCosine[i] = (i % 3 == 0) ? -0.8f : 0.9f;
                h.HitPower[i] = 0.01f + 0.001f * (i % 50);
                h.NearCompartment[i] = Compartment::McasR;
                h.NearPower[i] = 0.01f;
            }
            c->HitList.HitCount = c->HitList.NearCount = HitListCapacity;
        }
        for (int k = 0; k < CompartmentCount; ++k) {
            peak[k] = 40.0f + (k % 8) * 10.0f;
            reference[k] = 50.0f;
        }
        spectrum->BuildLevelLookup(1.3f, 0);
        view->Init(nullptr);
        view->DualDisplay = dual ? 1 : 0;
        view->SetPrf(WorstPrf_Hz, nullptr);
        view->SweepIndex = 6;  // fastest sweep: most columns
        view->StepSweep(nullptr, 0);
    }

    int BlockValues() const { return 2 * static_cast<int>(view->Prf / 200.0f); }

    void Block()
    {
        const int count = BlockValues();
        ch1->SynthesizeSamples(values1, work, count);
        if (view->DualDisplay)
            ch2->SynthesizeSamples(values2, work, count);
        view->StoreSamples(values1, view->DualDisplay ? values2 : nullptr, count);
        view->ProcessSpectra(nullptr);
    }
};

void BM_DopplerBlock(benchmark::State& state)
{
    BenchChain chain(false);
    const int count = chain.BlockValues();
    for (auto _ : state) {
        benchmark::DoNotOptimize(chain.ch1->SynthesizeSamples(chain.values1, chain.work, count));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DopplerBlock);

void BM_SpectrumColumn(benchmark::State& state)
{
    BenchChain chain(false);
    for (int b = 0; b < 20; ++b)
        chain.Block();
    float re[FftSize], im[FftSize], power[FftSize];
    for (int i = 0; i < FftSize; ++i) {
        re[i] = chain.view->IqRing1[2 * i + 1];
        im[i] = chain.view->IqRing1[2 * i];
    }
    int column = 0;
    for (auto _ : state) {
        chain.spectrum->Transform(re, im, power);
        chain.view->PutSpectrumColumn(column, 0, power);
        column = (column + 1) & 1023;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpectrumColumn);

// Signal and spectrum work of a catching-up tick: 192 steps at 15000 Hz, dual display,
// 2048 hits per channel, fastest sweep. The aim is under 5 ms.
void BM_DopplerTickWorstCase(benchmark::State& state)
{
    BenchChain chain(true);
    for (auto _ : state) {
        for (int s = 0; s < WorstTickSteps / StepsPerBlock; ++s)
            chain.Block();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DopplerTickWorstCase)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A normal tick: 50 steps (10 blocks) at 15000 Hz with the dual display.
void BM_DopplerTickNormal(benchmark::State& state)
{
    BenchChain chain(true);
    constexpr int NormalTickSteps = 50;
    for (auto _ : state) {
        for (int s = 0; s < NormalTickSteps / StepsPerBlock; ++s)
            chain.Block();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DopplerTickNormal)->Unit(benchmark::kMillisecond);

}  // namespace
