// Every "_dop_" key with absurd values: the instrument stays within its limits,
// every derived value stays finite, and the chain keeps running (built once with
// the undefined-behaviour and float-cast sanitizers, this also shows that no
// out-of-range float reaches an int conversion).
#include "DopplerTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

const wchar_t* const Keys[] = {
    L"_prf=",   L"_depth=", L"_sv=",     L"_pwr=",     L"_fftgain=", L"_sweep=", L"_yzero=",
    L"_spect=", L"_dir=",   L"_vmax=",   L"_bidir=",   L"_audio=",   L"_mute=",  L"_fftzoom=",
    L"_tic=",   L"_pi=",    L"_freeze=", L"_display=", L"_uwin=",    L"_dop=",
};
const wchar_t* const Values[] = {
    L"0",
    L"-1",
    L"1",
    L"15",
    L"15.9",
    L"2.5",
    L"-99999999999999999999999999999999999999999999",
    L"99999999999999999999999999999999999999999999",
    L"340282356779733661637539395458142568448000",
    L"",
    L"x",
    L"1e40",
    L"nan",
    L"inf",
    L"-0.0000001",
    L"25600",
    L"200",
    L"199",
};

void ExpectSaneState(const DopplerRig& rig)
{
    const CDopplerView& v = *rig.view;
    EXPECT_TRUE(std::isfinite(v.Prf));
    EXPECT_GE(v.Prf, 200.0f);
    EXPECT_LT(v.Prf, 25600.0f);  // a block stays within its 256 values
    EXPECT_GE(v.Hop, 1);
    EXPECT_LE(v.Hop, 128);
    EXPECT_TRUE(std::isfinite(v.VelocityPerBin) && v.VelocityPerBin > 0.0f);
    EXPECT_TRUE(std::isfinite(v.SweepRate) && v.SweepRate > 0.0f);
    EXPECT_TRUE(std::isfinite(v.SampleGain) && v.SampleGain > 0.0f);
    EXPECT_TRUE(std::isfinite(v.MaxDepth));
    EXPECT_GE(v.SampleVolumeGates, 1);
    EXPECT_LE(v.SampleVolumeGates, 3);
    for (const CDopplerChannel* c : {rig.ch1.get(), rig.ch2.get()}) {
        EXPECT_TRUE(std::isfinite(c->Depth));
        EXPECT_GE(c->Depth, 10.0f);
        EXPECT_LE(c->Depth, 150.0f);
        EXPECT_GE(c->BaselineBin, 0);
        EXPECT_LE(c->BaselineBin, 128);
        EXPECT_TRUE(std::isfinite(c->EnvelopeRate));
    }
}

}  // namespace

TEST(CommandFuzz, AbsurdValuesKeepTheInstrumentInItsLimits)
{
    DopplerRig rig;
    DopplerRig::AddHit(*rig.ch1, Compartment::Mca1R, 0.95f, 1.0f);
    rig.peak[Compartment::Mca1R] = 80.0f;
    rig.RunBlocks(4);
    for (const wchar_t* key : Keys)
        for (const wchar_t* value : Values) {
            const std::wstring command = std::wstring(L"_dop") + key + value + L"_";
            SCOPED_TRACE(std::string(command.begin(), command.end()));
            rig.view->OnDopCommand(nullptr, command.c_str());
            if (rig.view->Frozen)
                rig.view->OnDopCommand(nullptr, L"_dop_freeze=0_");
            ExpectSaneState(rig);
            rig.RunBlocks(2);
            if (::testing::Test::HasFailure())
                return;
        }
    // After all that, the chain still makes a spectrum with the vessel in it.
    rig.view->OnDopCommand(nullptr, L"_dop_prf=6000_");
    rig.view->OnDopCommand(nullptr, L"_dop_depth=50_");
    rig.RunBlocks(60);
    bool signal = false;
    for (int i = 0; i < 64; ++i)
        signal = signal || rig.view->IqRing1[i] != 0;
    EXPECT_TRUE(signal);
}
