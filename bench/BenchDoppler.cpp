// Doppler signal and spectrum: one block, one column and a worst-case tick.
#include "tests/doppler/DopplerTestRig.h"

#include <benchmark/benchmark.h>

namespace {

constexpr float WorstPrf_Hz = 15000.0f;
constexpr int WorstTickSteps = 192;  // steps of a catching-up tick
constexpr int StepsPerBlock = 5;

// The test rig's chain with a full hit list spread over a few vessels and both directions.
struct BenchChain : DopplerRig {
    explicit BenchChain(bool dual)
    {
        turbulenceOn = 1;
        for (CDopplerChannel* c : {ch1.get(), ch2.get()}) {
            InsonationHitList& h = c->HitList;
            for (int i = 0; i < HitListCapacity; ++i) {
                h.HitCompartment[i] = Compartment::IcatR + (i % 8);  // ICAT to MCA2, both sides
                h.HitCosine[i] = (i % 3 == 0) ? -0.8f : 0.9f;
                h.HitPower[i] = 0.01f + 0.001f * (i % 50);
                h.NearCompartment[i] = Compartment::McasR;
                h.NearPower[i] = 0.01f;
            }
            h.HitCount = h.NearCount = HitListCapacity;
        }
        for (int k = 0; k < CompartmentCount; ++k) {
            peak[k] = 40.0f + (k % 8) * 10.0f;
            reference[k] = 50.0f;
        }
        view->DualDisplay = dual ? 1 : 0;
        view->SetPrf(WorstPrf_Hz, nullptr);
        view->SweepIndex = 6;  // fastest sweep: most columns
        view->StepSweep(nullptr, 0);
    }
    void Block() { RunBlocks(1); }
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
