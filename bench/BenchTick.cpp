// One normal tick of the whole simulator at 1920 x 1080 with drawing enabled,
// paced by the virtual sound device (50 ms of play per tick).

#include "BenchSimulator.h"

#include <benchmark/benchmark.h>

static void BM_Tick(benchmark::State& state)
{
    BenchSimulator sim("kyv-bench-tick");
    if (!sim.Start()) {
        state.SkipWithError("the simulator could not start");
        return;
    }
    for (auto _ : state)
        sim.Tick();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMillisecond);
