#pragma once
// One generated view with both Doppler channels and a reset circulation model (its
// vessel radii shape the hit powers): the hits of the sample volume per compartment.
#include "anatomy/Img.h"
#include "doppler/DopplerChannel.h"
#include "model/CirculationModel.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace viewrig {

constexpr float GateLength_mm = 5.0f;  // one 5-mm gate, the panel's default

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

inline const CCirculationModel& ResetModel()
{
    static const std::unique_ptr<CCirculationModel> model = [] {
        auto m = std::make_unique<CCirculationModel>();
        m->SeedRandom(5);
        m->Reset();
        return m;
    }();
    return *model;
}

// Summed hit power and power-weighted beam-vessel cosine of one compartment.
struct Hits {
    float Power = 0.0f;
    float CosineSum = 0.0f;  // power x cosine, summed
    float Cosine() const { return Power > 0.0f ? CosineSum / Power : 0.0f; }
};
using HitsByCompartment = std::map<int, Hits>;

struct ViewRig {
    std::unique_ptr<CCirculationModel> Model = std::make_unique<CCirculationModel>(ResetModel());
    std::unique_ptr<CDopplerChannel> Channel1 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerChannel> Channel2 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CImg> Img = std::make_unique<CImg>();
    ViewRig()
    {
        Img->SetSiblings(nullptr, Channel1.get(), Channel2.get(), nullptr, nullptr, nullptr, Model.get(),
                         nullptr, nullptr, nullptr, 0);
        Img->SetDataFolder(Wide(std::string(KYV_TEST_PROGRAM_DIR) + "/Ins/"));
    }
    bool Load(const std::string& code) { return Img->LoadView(Wide(code).c_str(), nullptr) == 1; }
    // The hits at one depth along the current beam.
    HitsByCompartment HitsAt(float depth_mm)
    {
        Channel1->Depth = depth_mm;
        Img->SetSampleVolume(depth_mm, 1, GateLength_mm);
        return Current();
    }
    // The hits after an "_inson_" command aimed the beam at a segment.
    HitsByCompartment HitsAfter(const std::string& insonCommand)
    {
        Img->OnInsonCommand(nullptr, Wide(insonCommand).c_str());
        return Current();
    }
    HitsByCompartment Current() const
    {
        HitsByCompartment by;
        const InsonationHitList& h = Img->InsonatedChannel()->HitList;
        for (int i = 0; i < h.HitCount; ++i) {
            by[h.HitCompartment[i]].Power += h.HitPower[i];
            by[h.HitCompartment[i]].CosineSum += h.HitPower[i] * h.HitCosine[i];
        }
        return by;
    }
};

inline std::string Describe(const HitsByCompartment& by)
{
    std::string s;
    char buf[64];
    for (const auto& [c, h] : by) {
        std::snprintf(buf, sizeof buf, " %d:%.2f(cos %.2f)", c, h.Power, h.Cosine());
        s += buf;
    }
    return s.empty() ? " no hits" : s;
}

}  // namespace viewrig
