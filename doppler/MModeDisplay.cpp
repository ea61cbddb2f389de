// Power M-mode picture above channel 1's spectrum: one column per spectrum
// column, 64 cells of 1 mm (4 bitmap rows each, rows 256..511), red for flow
// toward the probe and blue for flow away, brightness by power.
#include "doppler/DopplerView.h"

#include "anatomy/Img.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerRandom.h"
#include "doppler/SpectrumImage.h"
#include "model/CirculationModel.h"

#include <algorithm>
#include <cmath>

namespace {

// Paints one bitmap column per call from signed cell values, positive for flow toward the probe.
// Each value joins the gate's flow power with smoothed noise, both scaled by slowly drifting row
// gains; it is then blended over four rows and turned into a palette index. Noise and row gains
// persist in the view between columns, and the gains are updated before the cells that use them
// are computed.
constexpr int NoiseWalkSize = 32768;     // speckle entries the noise walk uses
// Four separate bits are set, so a step takes one of sixteen values from 0 to 1297, and
// neighbouring gates can share an entry.
constexpr int NoiseWalkMask = 0x511;     // step mask of the walk
constexpr int NoiseRefreshColumns = 4;   // new noise targets every 4th column
constexpr float NoiseFollow = 0.25f;     // per column
constexpr float NoiseWeight = 0.0075f;   // N
constexpr float AmplitudeFactor = 0.1f;  // A = 0.1 x SignalAmplitude
constexpr float CellScale = 25.0f;
constexpr float CellLimit = 2000.0f;
constexpr float FullWeightSpeed_cm_s = 10.0f;  // slower flow counts less, nothing at 5 cm/s
constexpr float WeightSlope = 0.2f;            // per cm/s below 10
// The walk starts at 0; after 15 updates that start weighs only 0.8^15, about 3.5 %.
constexpr int SlowRandomUpdates = 15;
constexpr float SlowRandomRate = 0.2f;
constexpr float RowGainRate = 0.1f;
constexpr float RowGainSpread = 0.025f;
constexpr float RowGainFloor = 0.1f;
constexpr int MaxEmptyCells = 56;
constexpr int TopRow = 511;  // bitmap row of cell 0's first row
constexpr int RowsPerCell = 4;
constexpr int TowardBase = 64;  // red ramp 64..95
constexpr int AwayBase = 96;    // blue ramp 96..127
constexpr uint8_t SampleVolumeColour = 14;
constexpr int LevelEntries = 2048;

int RandomByte() { return DopplerRandom() & 0xFF; }

void StepSlowRandom(float& v) { v += (static_cast<float>(RandomByte() - 127) - v) * SlowRandomRate; }

float StartDepth() { return g_pActiveImg ? g_pActiveImg->MModeStart_mm : DefaultMModeStart_mm; }

}  // namespace

void CDopplerView::UpdateMModeNoise()
{
    // Without channel 1 the count runs on and the old targets stay, so the first call with a
    // channel refreshes them at once.
    if (++MModeColumnCount >= NoiseRefreshColumns && Channel1) {
        MModeColumnCount = 0;
        MModeNoiseStart = (MModeNoiseStart + 1) % NoiseWalkSize;
        int i = MModeNoiseStart;
        for (float& target : MModeNoiseTarget) {
            target = Channel1->SpeckleNoise[i];
            i = (i + (DopplerRandom() & NoiseWalkMask)) % NoiseWalkSize;
        }
    }
    // Four columns close about 68 % of the gap (1 - 0.75^4), so the noise glides between targets
    // instead of jumping.
    for (int n = 0; n < MModeGates; ++n)
        MModeNoise[n] += (MModeNoiseTarget[n] - MModeNoise[n]) * NoiseFollow;
}

// Power toward the probe minus power away from it. Without an active image or model only the noise
// remains.
float CDopplerView::MModeCellValue(int n) const
{
    if (n < 0 || n >= MModeGates)
        return 0.0f;
    float forward = 0.0f, reverse = 0.0f;
    if (g_pActiveImg && Model) {
        const MModeGateTable& table = g_pActiveImg->MModeGates;
        for (int k = 0; k < MModeGateTable::SlotsPerGate; ++k) {
            const int slot = n * MModeGateTable::SlotsPerGate + k;
            const int compartment = table.Compartment[slot];
            // The first empty slot ends the gate's list, while an index past the last compartment
            // is merely skipped.
            if (compartment <= 0)
                break;
            if (compartment >= CompartmentCount)
                continue;
            const float l = Model->MeanVelocity[compartment] * table.VelocityFactor[slot];
            const float speed = std::fabs(l);
            const float w =
                speed >= FullWeightSpeed_cm_s ? 1.0f : 1.0f - (FullWeightSpeed_cm_s - speed) * WeightSlope;
            // The weight is 0.5 at 7.5 cm/s and would be -0.4 at 3 cm/s; the max turns that into
            // 0.
            const float t = std::max(0.0f, w) * table.Power[slot];
            if (l > 0.0f)
                forward += t;
            else if (l < 0.0f)
                reverse += t;
        }
    }
    const float a = AmplitudeFactor * (Channel1 ? Channel1->SignalAmplitude : 0.0f);
    // The reverse side reads its noise 32 gates away, wrapped by the mask: gate 10 uses entry 42.
    // With the same entry on both sides, equal gains would cancel the noise.
    const float value = ((a * forward + NoiseWeight * MModeNoise[n]) * RowGainForward[n] -
                         (NoiseWeight * MModeNoise[(n - 32) & 63] + a * reverse) * RowGainReverse[n]) *
        CellScale;
    // Tested before the clamp, which would let a NaN through.
    if (!std::isfinite(value))
        return 0.0f;
    return std::clamp(value, -CellLimit, CellLimit);
}

void CDopplerView::ComputeMModeColumn(int x)
{
    if (!Spectrum || !Channel1)
        return;
    x = std::clamp(x, 0, SpectrumBitmapWidth - 1);

    float a = 0.0f, b = 0.0f;
    for (int i = 0; i < SlowRandomUpdates; ++i) {
        StepSlowRandom(a);
        StepSlowRandom(b);
    }
    for (int n = 0; n < MModeGates; ++n) {
        StepSlowRandom(a);
        StepSlowRandom(b);
        if (MModeNoiseFloor) {
            // Moves a tenth of the way to 1 + 0.025 a: with a = 40 a gain of 1 becomes 1.1. The
            // target can fall below zero, so the floor below keeps a gain from reversing a cell's
            // sign. As a and b carry on from gate to gate, neighbouring gains vary together.
            RowGainForward[n] += (1.0f - RowGainForward[n] + a * RowGainSpread) * RowGainRate;
            RowGainReverse[n] += (1.0f - RowGainReverse[n] + b * RowGainSpread) * RowGainRate;
            RowGainForward[n] = std::max(RowGainForward[n], RowGainFloor);
            RowGainReverse[n] = std::max(RowGainReverse[n], RowGainFloor);
        } else {
            RowGainForward[n] = RowGainReverse[n] = 1.0f;
        }
    }

    const float start = StartDepth();
    int d = MModeGates;
    if (MaxDepth < start + static_cast<float>(MModeGates)) {
        // Cells beyond MaxDepth stay empty, apart from a margin of two. With start 30 and MaxDepth
        // 80, e = 12 and 52 cells are computed; at least 8 always are.
        const int e = std::clamp(static_cast<int>(start + static_cast<float>(MModeGates) - MaxDepth - 2.0f),
                                 0, MaxEmptyCells);
        d = MModeGates - e;
    }
    // The extra entry gives the last gate a neighbour to blend with.
    float cell[MModeGates + 1] = {};
    for (int n = 0; n < d; ++n)
        cell[n] = MModeCellValue(n);
    cell[MModeGates] = cell[MModeGates - 1];

    const float wg = Channel1->WindowGain;
    // Grows with the window gain to the power 1.5; the max keeps a negative gain out of the root.
    const float g = std::sqrt(std::max(0.0f, wg)) * SampleGain * wg;
    // Levels of magnitudes only: a cell of flow away from the probe is negative.
    auto level = [&](float v) {
        const int index = std::clamp(static_cast<int>(std::fabs(v)), 0, LevelEntries - 1);
        return static_cast<int>(MModeLevel[index]);
    };
    auto put = [&](int row, int colour) {
        if (row >= ChannelBandRows && row < SpectrumBitmapHeight)
            Spectrum->Row(row)[x] = static_cast<uint8_t>(std::clamp(colour, TowardBase, AwayBase + 31));
    };
    for (int n = 0; n < MModeGates; ++n) {
        const float m = std::fabs(cell[n] * g), o = std::fabs(cell[n + 1] * g);
        // A value of exactly 0 counts as away, so empty cells use the blue ramp.
        const int t = cell[n] > 0.0f ? TowardBase : AwayBase;
        const int u = cell[n + 1] > 0.0f ? TowardBase : AwayBase;
        const int r = TopRow - RowsPerCell * n;
        put(r, level(m) + t);
        if (t == u) {
            put(r - 1, level(0.75f * m + 0.25f * o) + t);
            put(r - 2, level(0.5f * m + 0.5f * o) + u);
            put(r - 3, level(0.25f * m + 0.75f * o) + u);
        } else {
            // Where the direction changes, the magnitudes are subtracted so that brightness dips
            // at the crossing: m = o = 200 gives 100, 0 and 100 after level() drops the sign.
            put(r - 1, level(0.75f * m - 0.25f * o) + t);
            put(r - 2, level(0.5f * m - 0.5f * o) + u);
            put(r - 3, level(0.25f * m - 0.75f * o) + u);
        }
    }

    // Sample-volume marks as a dashed line.
    if (x % 4 >= 2) {
        const float depth = Channel1->Depth - start + 2.0f;
        const float half = SampleVolumeLength / 2.0f;
        // Shallower edges lie on higher rows. For a depth of 22 and a half length of 5, top is
        // (128 - 17) x 4 = 444 and bottom (128 - 27) x 4 = 404. The cast drops fractions, so marks
        // move in steps of four rows.
        const int top = (128 - static_cast<int>(depth - half)) * RowsPerCell;
        const int bottom = (128 - static_cast<int>(depth + half)) * RowsPerCell;
        auto mark = [&](int row) {
            for (int rr : {row, row + 1})
                if (rr >= ChannelBandRows && rr < SpectrumBitmapHeight)
                    Spectrum->Row(rr)[x] = SampleVolumeColour;
        };
        // An edge outside the picture is left out instead of being moved to its border.
        if (top > 257 && top < SpectrumBitmapHeight)
            mark(top);
        if (bottom >= 258 && bottom < SpectrumBitmapHeight)
            mark(bottom);
    }
}
