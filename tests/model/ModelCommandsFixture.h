#pragma once
// A circulation model reset and settled once per test process; tests copy it
// by value so that each case starts from the same resting state.

#include <cmath>
#include <memory>

#include "model/CirculationModel.h"

namespace modeltest {

// Warm-up steps after the reset's own settle run, as at start-up.
constexpr int WarmUpSteps = 25000;
constexpr int StepsPerSecond = 1000;

inline const CCirculationModel& SettledModel()
{
    static const CCirculationModel* settled = [] {
        auto* m = new CCirculationModel();
        m->SeedRandom(1234);
        m->Reset();
        for (int i = 0; i < WarmUpSteps; ++i)
            m->Step();
        return m;
    }();
    return *settled;
}

// A fresh copy of the settled model on the heap.
inline std::unique_ptr<CCirculationModel> CopyOfSettled()
{
    return std::make_unique<CCirculationModel>(SettledModel());
}

inline void RunSeconds(CCirculationModel& m, float seconds)
{
    const int steps = static_cast<int>(seconds * StepsPerSecond);
    for (int i = 0; i < steps; ++i)
        m.Step();
}

// Mean of one compartment's value over the given model time (whole beats at rest).
inline float MeanOver(CCirculationModel& m, const float (CCirculationModel::*array)[CompartmentCount], int c,
                      float seconds)
{
    const int steps = static_cast<int>(seconds * StepsPerSecond);
    double sum = 0;
    for (int i = 0; i < steps; ++i) {
        m.Step();
        sum += (m.*array)[c];
    }
    return static_cast<float>(sum / steps);
}

inline long long ModelMilliseconds(const CCirculationModel& m)
{
    return static_cast<long long>(m.ModelSeconds) * StepsPerSecond + m.MsCounter;
}

}  // namespace modeltest
