#pragma once
// A Doppler chain without the main view: two channels, the panel, the spectrum
// image and a table of model velocities, driven block by block.

#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "doppler/SpectrumImage.h"
#include "model/CirculationModel.h"

#include <memory>

struct DopplerRig {
    std::unique_ptr<CSpectrumImage> spectrum = std::make_unique<CSpectrumImage>();
    std::unique_ptr<CDopplerChannel> ch1 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerChannel> ch2 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerView> view = std::make_unique<CDopplerView>();
    float peak[CompartmentCount] = {};
    float reference[CompartmentCount] = {};
    float flow[CompartmentCount] = {};
    int turbulenceOn = 0;
    int values1[MaxBlockValues] = {};
    int values2[MaxBlockValues] = {};
    float work[MaxBlockValues] = {};

    DopplerRig()
    {
        view->SetSiblings(ch1.get(), ch2.get(), nullptr, nullptr, spectrum.get(), nullptr, nullptr, nullptr,
                          nullptr, nullptr);
        for (CDopplerChannel* c : {ch1.get(), ch2.get()}) {
            c->SetSiblings(nullptr, view.get(), nullptr);
            c->Inputs.PeakVelocity = peak;
            c->Inputs.ReferenceVelocity = reference;
            c->Inputs.Flow = flow;
            c->Inputs.TurbulenceOn = &turbulenceOn;
            c->ApproachMaskOverride = 1;
        }
        spectrum->BuildLevelLookup(1.3f, 0);
        view->Init(nullptr);
    }

    // One vessel sample of compartment c with model peak velocity v and beam cosine.
    static void AddHit(CDopplerChannel& c, int compartment, float cosine, float power)
    {
        InsonationHitList& h = c.HitList;
        const int i = h.HitCount++;
        h.HitCompartment[i] = compartment;
        h.HitCosine[i] = cosine;
        h.HitPower[i] = power;
    }

    int BlockValues() const { return 2 * static_cast<int>(view->Prf / 200.0f); }

    // n Doppler blocks of 5 ms: synthesis, rings, spectrum pass.
    void RunBlocks(int n)
    {
        for (int b = 0; b < n; ++b) {
            const int count = BlockValues();
            ch1->SynthesizeSamples(values1, work, count);
            if (view->DualDisplay)
                ch2->SynthesizeSamples(values2, work, count);
            view->StoreSamples(values1, view->DualDisplay ? values2 : nullptr, count);
            view->ProcessSpectra(nullptr);
        }
    }
};
