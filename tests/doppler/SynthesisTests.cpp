#include "DopplerTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Compartment::Mca1R;  // the vessel of the hits
constexpr float SoundSpeed_m_s = 1560.0f;
constexpr int VesselSamples = 12;  // samples of one vessel in a 5-mm sample volume (power up to 1 each)

// Mean power per bin of the newest columns (averaged over many columns).
struct AveragedSpectrum {
    double sum[FftSize] = {};
    int columns = 0;
    void Add(const CDopplerView& v)
    {
        // Re-analyse the last 128 pairs written into ring 1.
        float re[FftSize], im[FftSize], p[FftSize];
        int d = (v.RingWriteIndex - 2 * FftSize) & IqPairMask;
        for (int i = 0; i < FftSize; ++i) {
            re[i] = v.IqRing1[d + 1] * v.SampleGain;
            im[i] = v.IqRing1[d] * v.SampleGain;
            d = (d + 2) & IqPairMask;
        }
        CSpectrumImage& s = *v.Spectrum;
        s.Transform(re, im, p);
        for (int k = 0; k < FftSize; ++k)
            sum[k] += p[k];
        ++columns;
    }
    double At(int k) const { return sum[k] / std::max(1, columns); }
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Db(double ratio) { return 10.0 * std::log10(ratio); }

TEST(Synthesis, EmptyListGivesBackgroundNoiseOnly)
{
    DopplerRig rig;
    const int count = rig.BlockValues();
    for (int b = 0; b < 10; ++b) {
        EXPECT_EQ(rig.ch1->SynthesizeSamples(rig.values1, rig.work, count), count);
        for (int i = 0; i < count; ++i)
            ASSERT_LE(std::abs(rig.values1[i]), 58);
    }
    // Bank amplitudes fall by 20 % per block without hits.
    rig.ch1->ForwardBank.Amplitude[10] = 100.0f;
    rig.ch1->SynthesizeSamples(rig.values1, rig.work, count);
    EXPECT_NEAR(rig.ch1->ForwardBank.Amplitude[10], 80.0f, 1e-3f);
}

TEST(Synthesis, BlockSizeStaysWithinTheArrays)
{
    DopplerRig rig;
    for (int count : {-4, 0, 7, 256, 300, 100000}) {
        SCOPED_TRACE(count);
        const int n = rig.ch1->SynthesizeSamples(rig.values1, rig.work, count);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, MaxBlockValues);
        EXPECT_EQ(n % 2, 0);
    }
}

// The vessel's upper edge lies where 2 f0 v cos(theta) / c puts it, forward flow above
// the zero line and reverse flow below; the noise floor stays in the lowest colours and
// the vessel well above it.
TEST(Synthesis, VesselEdgeNoiseFloorAndDirection)
{
    struct Case {
        float prf;
        float v;
        float cosine;
    };
    const Case cases[] = {
        {6000, 60, 0.9f}, {6000, 60, -0.9f}, {10000, 100, 0.7f}, {15000, 150, 0.8f}, {4000, 40, -0.95f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prf << " Hz, " << c.v << " cm/s, cos " << c.cosine);
        DopplerRig rig;
        rig.view->Bidirectional = 1;
        rig.view->SetPrf(c.prf, nullptr);
        rig.peak[Mca1R] = c.v;
        for (int k = 0; k < VesselSamples; ++k)
            DopplerRig::AddHit(*rig.ch1, Mca1R, c.cosine, 1.0f);
        rig.RunBlocks(60);
        AveragedSpectrum avg;
        for (int b = 0; b < 200; ++b) {
            rig.RunBlocks(1);
            avg.Add(*rig.view);
        }
        const float shift_Hz = 2.0f * rig.view->EmissionFrequency * 1000.0f * (c.v / 100.0f) *
            std::fabs(c.cosine) / SoundSpeed_m_s;
        const float edgeBin = shift_Hz / (c.prf / FftSize);
        const bool forward = c.cosine > 0;
        auto bin = [&](int k) { return forward ? k : FftSize - k; };
        // Noise: the bins of the other direction and beyond the edge.
        std::vector<double> noise;
        for (int k = static_cast<int>(edgeBin) + 6; k < 60; ++k)
            noise.push_back(avg.At(bin(k)));
        for (int k = 4; k < 60; ++k)
            noise.push_back(avg.At(bin(FftSize - k)));
        const double floor = Median(noise);
        std::vector<double> vessel;
        for (int k = static_cast<int>(edgeBin * 0.5f); k < static_cast<int>(edgeBin) - 1; ++k)
            vessel.push_back(avg.At(bin(k)));
        const double signal = Median(vessel);
        EXPECT_LE(rig.spectrum->ColourOf(static_cast<float>(floor)), 1) << "noise floor " << floor;
        EXPECT_GE(Db(signal / floor), 20.0) << "signal " << signal << " noise " << floor;
        EXPECT_GE(rig.spectrum->ColourOf(static_cast<float>(signal)), 10);
        // The spectrum falls to the floor within two bins of the edge.
        EXPECT_LT(avg.At(bin(static_cast<int>(edgeBin) + 3)), signal * 0.1);
        // The envelope follows the upper edge (within two bins).
        const float expected = (forward ? 1.0f : -1.0f) * edgeBin * rig.view->VelocityPerBin;
        EXPECT_NEAR(rig.view->EnvelopeVelocity1, expected, 2.0f * rig.view->VelocityPerBin)
            << "edge bin " << edgeBin;
    }
}

TEST(Synthesis, DirectionInvertedSwapsTheSides)
{
    DopplerRig rig;
    rig.peak[Mca1R] = 60;
    DopplerRig::AddHit(*rig.ch1, Mca1R, 0.9f, 1.0f);
    rig.ch1->DirectionInverted = 1;
    rig.view->Bidirectional = 1;
    rig.RunBlocks(150);
    EXPECT_LT(rig.view->EnvelopeVelocity1, -40.0f);
}

// Left = Q and right = I; the phase order of the two flips with the direction of flow.
TEST(Synthesis, QuadraturePhaseOrderFollowsFlowDirection)
{
    for (float cosine : {0.9f, -0.9f}) {
        SCOPED_TRACE(cosine);
        DopplerRig rig;
        rig.peak[Mca1R] = 40;
        DopplerRig::AddHit(*rig.ch1, Mca1R, cosine, 1.0f);
        rig.RunBlocks(40);
        double lead = 0;  // sum of Q[n] I[n + 1]: positive when Q leads I
        double lag = 0;
        int prevQ = 0, prevI = 0;
        for (int b = 0; b < 100; ++b) {
            const int count = rig.ch1->SynthesizeSamples(rig.values1, rig.work, rig.BlockValues());
            for (int i = 0; i < count; i += 2) {
                lead += static_cast<double>(prevQ) * rig.values1[i + 1];
                lag += static_cast<double>(prevI) * rig.values1[i];
                prevQ = rig.values1[i];
                prevI = rig.values1[i + 1];
            }
        }
        if (cosine > 0) {
            EXPECT_GT(lead, 0.0);
            EXPECT_LT(lag, 0.0);
        } else {
            EXPECT_LT(lead, 0.0);
            EXPECT_GT(lag, 0.0);
        }
    }
}

TEST(Synthesis, WindowGainAndClipLimit)
{
    DopplerRig rig;
    rig.peak[Mca1R] = 60;
    for (int i = 0; i < 50; ++i)
        DopplerRig::AddHit(*rig.ch1, Mca1R, 0.9f, 2000.0f);
    // Gain 2 applies once per block to the magnitude sums, never compounding per pair.
    auto meanMagnitude = [&](float gain) {
        rig.ch1->WindowGain = gain;
        double sum = 0;
        for (int b = 0; b < 40; ++b) {
            rig.RunBlocks(1);
            sum += rig.ch1->ForwardMagnitude;
        }
        return static_cast<float>(sum / 40);
    };
    rig.RunBlocks(50);
    const float f2 = meanMagnitude(2.0f);
    const float f1 = meanMagnitude(1.0f);
    EXPECT_TRUE(std::isfinite(f2));
    EXPECT_NEAR(f2 / f1, 2.0f, 0.3f);  // 2^75 if it compounded per pair
    // Gain 0 leaves the background noise only.
    rig.ch1->WindowGain = 0.0f;
    rig.RunBlocks(1);
    for (int i = 0; i < rig.BlockValues(); ++i)
        EXPECT_LE(std::abs(rig.values1[i]), 58);
    // Values stay within the clip limit, and the rings saturate instead of wrapping.
    rig.ch1->WindowGain = 2.0f;
    rig.RunBlocks(10);
    int largest = 0;
    for (int i = 0; i < rig.BlockValues(); ++i)
        largest = std::max(largest, std::abs(rig.values1[i]));
    EXPECT_LE(largest, 50000);
    const int big[4] = {100000, -100000, 40000, -40000};
    rig.view->StoreSamples(big, nullptr, 4);
    const int w = (rig.view->RingWriteIndex - 4) & IqRingMask;
    EXPECT_EQ(rig.view->IqRing1[w], 32767);
    EXPECT_EQ(rig.view->IqRing1[w + 1], -32768);
    EXPECT_EQ(rig.view->IqRing1[w + 2], 32767);
    EXPECT_EQ(rig.view->IqRing1[w + 3], -32768);
}

TEST(Synthesis, NonFiniteVelocitiesNeverReachTheOutput)
{
    DopplerRig rig;
    rig.peak[Mca1R] = std::nanf("");
    rig.peak[Compartment::Mca2R] = 1e30f;
    DopplerRig::AddHit(*rig.ch1, Mca1R, 0.9f, 1.0f);
    DopplerRig::AddHit(*rig.ch1, Compartment::Mca2R, 0.9f, 1.0f);
    rig.RunBlocks(20);
    for (int i = 0; i < rig.BlockValues(); ++i)
        EXPECT_LE(std::abs(rig.values1[i]), 50000);
    EXPECT_TRUE(std::isfinite(rig.view->EnvelopeVelocity1));
}

TEST(Synthesis, HistogramBins)
{
    DopplerRig rig;
    CDopplerChannel& c = *rig.ch1;
    rig.peak[Mca1R] = 100;
    rig.peak[Compartment::Mca2R] = 0.5f;  // at most 1 cm/s: nothing
    DopplerRig::AddHit(c, Mca1R, 0.9f, 1.0f);
    DopplerRig::AddHit(c, Compartment::Mca2R, 0.9f, 1.0f);
    for (int b = 0; b < 40; ++b)
        c.SynthesizeSamples(rig.values1, rig.work, rig.BlockValues());
    // The fastest hit fills bin 126 downward, 3.5 % less power per bin.
    const float top = c.ForwardBank.Amplitude[126];
    EXPECT_GT(top, 0.0f);
    EXPECT_NEAR(c.ForwardBank.Amplitude[125] / top, std::sqrt(0.965f), 0.01f);
    EXPECT_EQ(c.ReverseBank.Amplitude[10], 0.0f);
    EXPECT_EQ(c.DominantCompartment, Mca1R);
}

}  // namespace
