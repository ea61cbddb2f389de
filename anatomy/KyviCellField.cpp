// The colour-imaging cell field: which vessel samples lie in which cell of the
// sector in front of the probe, with what power and direction, seen through
// the view's acoustic windows.
#include "anatomy/KyviCellField.h"

#include "anatomy/Img.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "model/CompartmentNames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float MinWindowRadius_mm = 2.5f;  // smaller windows do not count for imaging
constexpr float CellReach_mm = 3.0f;        // samples within this of a line or cell centre count
constexpr float CellReachSq_mm2 = CellReach_mm * CellReach_mm;
constexpr float CoreFraction = 0.25f;              // the vessel core (0.25 D) gives the full echo
constexpr float EdgeFallRate = 0.2f;               // per mm^2 beyond the core
constexpr float ThinVessel_mm = 1.5f;              // thinner vessels echo less ...
constexpr float ThinVesselFactor_per_mm = 0.667f;  // ... by 0.667 D
constexpr float ContributionScale = 4.0f;
constexpr float MinContribution = 0.01f;  // smaller contributions are left out

struct Window {
    float Dx, Dy, Dz;  // offset from the probe, mm
    float Distance_mm;
    float Radius_mm;
    float Value;  // transmission weight
};

struct Vec3 {
    float X, Y, Z;
};

Vec3 LineDirection(float b1, float b2) { return {std::sin(b1), std::sin(b2), -std::cos(b1) * std::cos(b2)}; }

// The acoustic windows of the view that are large enough for imaging (the 16th
// slot takes every further one).
int CollectWindows(const CSegModel& s, Window* windows)
{
    int count = 0;
    if (s.WindowFirst() <= 0)
        return 0;
    const SegFileHeader& h = s.Header;
    for (int k = s.WindowFirst(); k <= s.WindowLast() && k < SegMaxControlPoints; ++k) {
        const SegControlPoint& p = s.Points[k];
        const float R = p.WindowRadius_mm();
        if (!(R > MinWindowRadius_mm))
            continue;
        Window& w = windows[std::min(count, KyviCellField::MaxWindows - 1)];
        w.Dx = p.X - h.ProbeX_mm;
        w.Dy = p.Y - h.ProbeY_mm;
        w.Dz = p.Z - h.ProbeZ_mm;
        w.Distance_mm = std::sqrt(w.Dx * w.Dx + w.Dy * w.Dy + w.Dz * w.Dz);
        w.Radius_mm = R;
        w.Value = p.Value();
        count = std::min(count + 1, KyviCellField::MaxWindows);
    }
    return count;
}

// The best window a line looks through: its point at each window's distance
// against that window's opening.
float LineWindowFactor(const Vec3& e, const Window* windows, int count)
{
    float best = 0.0f;
    for (int i = 0; i < count; ++i) {
        const Window& w = windows[i];
        const float r = w.Distance_mm;
        const float dx = r * e.X - w.Dx, dy = r * e.Y - w.Dy, dz = r * e.Z - w.Dz;
        const float rho = std::sqrt(dx * dx + dy * dy + dz * dz) / w.Radius_mm;
        best = std::max(best, w.Value * WindowPassFactor(rho));
    }
    return best;
}

// Echo of a sample at distance delta from a cell centre: full within the vessel
// core, falling off beyond it; thin vessels echo less.
float OverlapEcho(float delta_mm, float diameter_mm)
{
    const float beyond = std::max(0.0f, delta_mm - CoreFraction * diameter_mm);
    float g = std::max(0.0f, 1.0f - EdgeFallRate * beyond * beyond);
    if (diameter_mm < ThinVessel_mm)
        g *= ThinVesselFactor_per_mm * diameter_mm;
    return g;
}

}  // namespace

void CImg::FollowSteer(CDC* dc)
{
    if (m_dopplerView && !DopplerFrozen()) {
        m_dopplerView->StepDepth(dc, 0);
        return;
    }
    UpdateBeamGeometry();
    ComputeKyviCells(m_seg->Header.A1_rad, m_seg->Header.A2_rad);
}

void CImg::ComputeKyviCells(float a1, float a2)
{
    if (!ColourImagingOn())
        return;
    KyviCellField& f = *m_kyvi;
    const CSegModel& s = *m_seg;
    const SegFileHeader& h = s.Header;
    SectorHalfAngle = KyviCellField::HalfAngle_rad;
    std::memset(f.Layers, 0, sizeof f.Layers);
    std::fill(std::begin(f.WindowFactor), std::end(f.WindowFactor), 0.0f);

    Window windows[KyviCellField::MaxWindows];
    const int windowCount = CollectWindows(s, windows);
    const float cs = std::cos(SteerAngle), ss = std::sin(SteerAngle);
    Vec3 dir[KyviCellField::LineCount];
    for (int n = 0; n < KyviCellField::LineCount; ++n) {
        const float offset = KyviCellField::LineOffset_rad(n);
        dir[n] = LineDirection(a1 + offset * cs, a2 + offset * ss);
        f.WindowFactor[n] = LineWindowFactor(dir[n], windows, windowCount);
    }
    // The sample volume's line sets the channel's window transmission (kept without windows).
    if (windowCount > 0)
        if (CDopplerChannel* ch = InsonatedChannel())
            ch->WindowTransmission = f.WindowFactor[KyviCellField::LineOfOffset(EffectiveOmega())];

    // Vessel samples relative to the probe; samples without a compartment are geometry only.
    Vec3 offset[MaxVesselSamples];
    int sampleOf[MaxVesselSamples];
    int vessels = 0;
    for (int k = 0; k < s.SampleCount && k < MaxVesselSamples; ++k) {
        const VesselSample& v = s.Samples[k];
        if (v.Compartment < 0 || v.Compartment >= CompartmentCount)
            continue;
        offset[vessels] = {v.X - h.ProbeX_mm, v.Y - h.ProbeY_mm, v.Z - h.ProbeZ_mm};
        sampleOf[vessels] = k;
        ++vessels;
    }

    const float s0 = MModeStart_mm;
    int candidate[MaxVesselSamples];
    float along[MaxVesselSamples];  // projection on the line, mm
    for (int n = 0; n < KyviCellField::LineCount; ++n) {
        const float wf = f.WindowFactor[n];
        if (!(wf > 0.0f))
            continue;  // nothing comes through this line's window
        const Vec3 e = dir[n];
        const float eLength = std::sqrt(e.X * e.X + e.Y * e.Y + e.Z * e.Z);
        int m = 0;
        for (int i = 0; i < vessels; ++i) {
            const Vec3& d = offset[i];
            const float cx = d.Y * e.Z - d.Z * e.Y, cy = d.Z * e.X - d.X * e.Z, cz = d.X * e.Y - d.Y * e.X;
            if (cx * cx + cy * cy + cz * cz >= CellReachSq_mm2)
                continue;
            candidate[m] = i;
            along[m] = (d.X * e.X + d.Y * e.Y + d.Z * e.Z) / eLength;
            ++m;
        }
        if (m == 0)
            continue;
        for (int r = 0; r < KyviCellField::RowCount; ++r) {
            const float range = s0 + static_cast<float>(r) * KyviCellField::RowPitch_mm;
            const Vec3 c{range * e.X, range * e.Y, range * e.Z};
            const float centreAlong = range * eLength;
            const float a = DepthAttenuation(range);
            const int cell = KyviCellField::Cell(n, r);
            int last = -1;
            int previous = -1;
            float powerSum[KyviCellField::MaxLayers], velocitySum[KyviCellField::MaxLayers];
            for (int j = 0; j < m; ++j) {
                if (std::fabs(along[j] - centreAlong) >= CellReach_mm)
                    continue;  // too far along the line to be within reach
                const Vec3& d = offset[candidate[j]];
                const float dz = d.Z - c.Z;
                const float dz2 = dz * dz;
                if (dz2 >= CellReachSq_mm2)
                    continue;
                const float dx = d.X - c.X;
                const float dxz = dz2 + dx * dx;
                if (dxz >= CellReachSq_mm2)
                    continue;
                const float dy = d.Y - c.Y;
                const float d2 = dxz + dy * dy;
                if (d2 >= CellReachSq_mm2)
                    continue;
                const int k = sampleOf[candidate[j]];
                const VesselSample& v = s.Samples[k];
                const float Y = wf * std::max(0.0f, s.SampleEcho[k]) *
                    OverlapEcho(std::sqrt(d2), v.Diameter_mm) * a * ContributionScale;
                if (!(Y > MinContribution))
                    continue;
                if (last < 0 || v.Compartment != previous) {
                    if (last == KyviCellField::MaxLayers - 1)
                        break;
                    ++last;
                    f.Compartment[KyviCellField::Slot(cell, last)] = v.Compartment;
                    powerSum[last] = 0.0f;
                    velocitySum[last] = 0.0f;
                }
                previous = v.Compartment;
                const float y2 = Y * Y;
                powerSum[last] += y2;
                velocitySum[last] += y2 * -(e.X * v.Ux + e.Y * v.Uy + e.Z * v.Uz);
            }
            f.Layers[cell] = last + 1;
            for (int layer = 0; layer <= last; ++layer) {
                const int slot = KyviCellField::Slot(cell, layer);
                f.VelocityFactor[slot] = velocitySum[layer] / powerSum[layer];
                f.Power[slot] = std::sqrt(powerSum[layer]);
            }
        }
    }
}
