// Speed of the circulation model: one step in normal and fast mode, and the whole start-up work.
#include <benchmark/benchmark.h>

#include <memory>

#include "model/CirculationModel.h"

using namespace Compartment;

namespace {

constexpr int StartupSteps = 2 * SettleRunSteps + WarmupSteps;  // reset settle, warm-up, final settle

std::unique_ptr<CCirculationModel> SettledModel()
{
    auto m = std::make_unique<CCirculationModel>();
    m->SeedRandom(1);
    m->Reset();
    for (int i = 0; i < WarmupSteps; ++i)
        m->Step();
    return m;
}

void BM_ModelStep(benchmark::State& state)
{
    auto m = SettledModel();
    for (auto _ : state) {
        m->Step();
        benchmark::DoNotOptimize(m->Pressure[ArcAo1]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModelStep);

// Fast mode as the tick runs it: Advance with StepsPerTick steps, each followed by the display
// feed and the Doppler-block bookkeeping (no siblings wired); an item is one step.
void BM_ModelStepFast(benchmark::State& state)
{
    auto m = SettledModel();
    m->SetSpeedup(1);
    long steps = 0;
    for (auto _ : state) {
        m->Advance(nullptr);
        steps += m->LastStepCount;
        benchmark::DoNotOptimize(m->Pressure[ArcAo1]);
    }
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_ModelStepFast);

void BM_StartupSettle(benchmark::State& state)
{
    auto m = std::make_unique<CCirculationModel>();
    for (auto _ : state) {
        m->SeedRandom(1);
        m->Reset();  // ends with its 60,001-step settle run
        for (int i = 0; i < StartupSteps - SettleRunSteps; ++i)
            m->Step();
        benchmark::DoNotOptimize(m->Pressure[ArcAo1]);
    }
    state.SetItemsProcessed(state.iterations() * StartupSteps);
}
BENCHMARK(BM_StartupSettle)->Unit(benchmark::kMillisecond);

}  // namespace
