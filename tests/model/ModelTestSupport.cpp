#include "ModelTestSupport.h"

#include <algorithm>
#include <memory>

const CCirculationModel& SettledModel()
{
    static std::unique_ptr<CCirculationModel> model = [] {
        auto m = std::make_unique<CCirculationModel>();
        m->SeedRandom(1234);
        m->Reset();
        for (int i = 0; i < 25000; ++i)
            m->Step();
        return m;
    }();
    return *model;
}

VelocityStats MeasureVelocity(CCirculationModel& m, int c, int steps)
{
    VelocityStats s;
    double sum = 0;
    for (int i = 0; i < steps; ++i) {
        m.Step();
        const double v = m.PeakVelocity[c];
        sum += v;
        s.Max = std::max(s.Max, v);
        s.Min = std::min(s.Min, v);
    }
    s.Mean = sum / steps;
    return s;
}

double MeasurePressure(CCirculationModel& m, int c, int steps)
{
    double sum = 0;
    for (int i = 0; i < steps; ++i) {
        m.Step();
        sum += m.Pressure[c];
    }
    return sum / steps;
}

bool AllFinite(const CCirculationModel& m, int* firstBad)
{
    const float* arrays[] = {m.Pressure,     m.Flow,         m.OutFlow,      m.ShuntFlow,    m.Perfusion,
                             m.MeanVelocity, m.PeakVelocity, m.Volume,       m.StenosisDrop, m.Resistance,
                             m.Stenosis,     m.ToneFactor,   m.TonePressure, m.Area,         m.Radius};
    for (const float* a : arrays)
        for (int c = 0; c < CompartmentCount; ++c)
            if (!std::isfinite(a[c])) {
                if (firstBad)
                    *firstBad = c;
                return false;
            }
    return std::isfinite(m.HeartRate) && std::isfinite(m.MeanAbp) && std::isfinite(m.CardiacOutput) &&
        std::isfinite(m.Icp) && std::isfinite(m.PaCO2) && std::isfinite(m.LvPressure);
}
