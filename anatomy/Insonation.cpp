// Insonation of one anatomy view: beam geometry, the hit lists of the side's
// Doppler channel, the M-mode gate table and the probe placement commands.
#include "anatomy/Img.h"
#include "app/kit/Angles.h"

#include "anatomy/ACmd.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "model/CirculationModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string_view>

namespace {

// The limits are squares so that the searches can reject a sample without taking a root.
constexpr float HitRadiusSq_mm2 = 64.0f;    // main list: within 8 mm of a gate
constexpr float NearRadiusSq_mm2 = 100.0f;  // neighbourhood: within 10 mm of gate 0
constexpr float MModeRadiusSq_mm2 = 50.0f;  // M-mode slots: within sqrt(50) mm
constexpr float NearDistanceFactor = 0.7f;  // neighbourhood power at 0.7 d
constexpr float MinWeight = 0.01f;          // neighbourhood weight threshold
constexpr float CosineLimit = 0.99999f;
constexpr float MinEffectiveDiameter_mm = 2.0f;
constexpr float AttenuationStart_mm = 40.0f;  // no attenuation up to this depth
constexpr float AttenuationGain = 1.888f;     // q x 1.888 exp(-0.016 r)
constexpr float AttenuationRate_per_mm = 0.016f;
constexpr float RhoLimit = 0.98f;
constexpr float TiltVertical = 1.5676548f;  // above it the azimuth is 0
constexpr float ConeStep = 0.02f;
constexpr float MinConeZ = 0.1f;
constexpr float SurfaceNeighbour_mm = 10.0f;  // probe-surface neighbours lie within this
constexpr float SurfaceBias_mm = 0.1f;
constexpr float MinSkinHeight_mm = 1.0f;  // the probe needs skin above this height
constexpr float MinDepth_mm = 10.0f;      // depth handed to the Doppler panel
constexpr float MaxDepth_mm = 150.0f;
constexpr float MinLateralCos = 1e-3f;  // below it a window target is lateral
constexpr float MinTargetDistance_mm = 1e-3f;
constexpr float ColourRangeBeyondStart_mm = 72.0f;
constexpr int HighestPrfSearchIndex = 13;
constexpr float SectorAimLimit_rad = 0.45f;        // colour imaging: targets further out ...
constexpr float SectorAimEdge_rad = 0.457f;        // ... get the line at the sector's edge
constexpr float MaxSteerForSectorAim_rad = 0.25f;  // a more steered sector aims the probe instead
constexpr float MaxStenosis_pct = 100.0f;
constexpr float DefaultModelDiameter_mm = 3.0f;  // without a model

constexpr int MessageFlagBeep = 2;  // panel message with a beep
constexpr int MessageFlagStop = 4;  // panel message that also stops the simulation

const wchar_t ReducingPrfText[] = L"  REDUCING PRF TO INSONATE THIS LOCATION  ";
const wchar_t BeyondRangeText[] = L"  CANNOT MOVE TO LOCATION (Beyond current KYVI-Range)  ";

float OverlapQuality(float x)
{
    // x is the distance from the beam point minus the vessel diameter. Up to x = -2 the quality is
    // 1, at x = -1 it is 0.95 and at x = 0 it is 0.8.
    const float a = std::max(0.0f, x);
    const float b = std::max(0.0f, x + 2.0f);
    float q = 1.0f - 0.2f * a * a - 0.05f * b * b;
    // Below 0.5, from about x = 0.77, a hyperbola takes over from the parabolas at nearly the same
    // value and falls more slowly: x = 1 gives 0.39, x = 5 gives 0.02, and from about 6.1 on the
    // result is 0.
    if (q < 0.5f)
        q = 0.64f / std::max(0.01f, x + 0.313f) - 0.1f;
    return std::max(0.0f, q);
}

float Attenuate(float q, float depth_mm) { return q * DepthAttenuation(depth_mm); }

// Rounding can push a quotient such as dx / L just past 1, where asin would return NaN.
float SafeAsin(float v) { return std::asin(std::clamp(v, -1.0f, 1.0f)); }

}  // namespace

// ---------------------------------------------------------------- helpers

float DepthAttenuation(float depth_mm)
{
    // The curve starts at 0.996 just beyond 40 mm, so there is hardly a step at the limit; 60 mm
    // gives 0.72 and 100 mm 0.38.
    if (depth_mm > AttenuationStart_mm)
        return std::min(1.0f, AttenuationGain * std::exp(-AttenuationRate_per_mm * depth_mm));
    return 1.0f;
}

// The second channel counts only in the dual display with side 1 active. The result can be null,
// so callers have to test it.
CDopplerChannel* CImg::InsonatedChannel() const
{
    if (m_dopplerView && m_dopplerView->DualDisplay && m_dopplerView->ActiveSide == 1 && m_channel2)
        return m_channel2;
    return m_channel1;
}

bool CImg::DopplerFrozen() const { return m_dopplerView && m_dopplerView->Frozen; }
bool CImg::ColourImagingOn() const { return m_dopplerView && m_dopplerView->ColourImageMode; }
bool CImg::MModeOn() const { return m_dopplerView && m_dopplerView->MModeDisplay; }

// The sample-volume offset angle counts only in colour imaging (kept 0 here).
float CImg::EffectiveOmega() const { return ColourImagingOn() ? SvOffsetAngle : 0.0f; }

float CImg::ModelDiameter(int c) const
{
    if (c < 0 || c >= CompartmentCount)
        return 0.0f;
    // Without a model each valid compartment gets the default diameter, so that overlap powers can
    // still be worked out.
    return m_model ? 2.0f * m_model->Radius[c] : DefaultModelDiameter_mm;
}

float CImg::ModelStenosis(int c) const
{
    if (c < 0 || c >= CompartmentCount || !m_model)
        return 0.0f;
    // The clamp keeps 1 - s / 100 from going negative under the root in VesselOverlapPower.
    return std::clamp(m_model->Stenosis[c], 0.0f, MaxStenosis_pct);
}

void CImg::BeamDirection(float* u, float* w, float* c) const
{
    // The offset angle is split between the two tilt angles by the steering angle: at steering 0
    // it goes wholly into A1. The beam runs along (u, w, -c), so callers subtract the z part when
    // they go deeper.
    const float omega = EffectiveOmega();
    const float A1 = m_seg->Header.A1_rad + omega * std::cos(SteerAngle);
    const float A2 = m_seg->Header.A2_rad + omega * std::sin(SteerAngle);
    *u = std::sin(A1);
    *w = std::sin(A2);
    *c = std::cos(A1) * std::cos(A2);
}

// ---------------------------------------------------------------- geometry

void CImg::SetGateDepths(float depth_mm, int gateCount, float gateLength_mm)
{
    GateCount = std::clamp(gateCount, 1, MaxGates);
    // The gates are centred on the depth: 50 mm with 3 gates of 4 mm gives 46, 50 and 54. The loop
    // fills the entries beyond GateCount too, so no stale depths remain.
    const float h = depth_mm - static_cast<float>(GateCount - 1) * gateLength_mm * 0.5f;
    for (int k = 0; k < MaxGates; ++k)
        GateDepth_mm[k] = h + static_cast<float>(k) * gateLength_mm;
    // The index counts whole millimetres from MModeStart_mm, and depths outside the table take its
    // first or last gate.
    GateIndex = std::clamp(static_cast<int>(depth_mm - MModeStart_mm), 0, MModeGateTable::GateCount - 1);
    m_seg->Header.Depth_mm = depth_mm;
}

void CImg::SetSampleVolume(float depth_mm, int gateCount, float gateLength_mm)
{
    // The order matters: the gate positions come from the depths, the hit lists from the gate
    // positions, and the demonstration's nearest sample from MeanGate.
    SetGateDepths(depth_mm, gateCount, gateLength_mm);
    UpdateBeamGeometry();
    UpdateInsonation();
    if (DemoState > 0)
        FindDemoSampleNearSv();
    RedrawRequest = 1;
}

// Moves and turns the probe but leaves the gate depths as they are; a caller that also wants a new
// depth has to pass it on separately.
void CImg::SetProbe(float x, float y, float z, float a1, float a2)
{
    SegFileHeader& h = m_seg->Header;
    h.ProbeX_mm = x;
    h.ProbeY_mm = y;
    h.ProbeZ_mm = z;
    h.A1_rad = a1;
    h.A2_rad = a2;
    UpdateBeamGeometry();
    UpdateInsonation();
    RedrawRequest = 1;
}

void CImg::UpdateBeamGeometry()
{
    const SegFileHeader& h = m_seg->Header;
    float u, w, c;
    BeamDirection(&u, &w, &c);
    // Point at distance s from the probe along the beam. z falls with depth, since the probe sits
    // above the head model's interior.
    auto along = [&](float s) {
        return Point3{h.ProbeX_mm + s * u, h.ProbeY_mm + s * w, h.ProbeZ_mm - s * c};
    };
    for (int k = 0; k < MaxGates; ++k)
        Gate[k] = along(GateDepth_mm[k]);
    const int n = std::clamp(GateCount, 1, MaxGates);
    float sum = 0.0f;
    // The mean point lies 2 mm deeper than the middle of the active gates: 46, 50 and 54 mm give
    // 52 mm. The sample-volume marker and the demonstration use this point.
    for (int k = 0; k < n; ++k)
        sum += GateDepth_mm[k] + 2.0f;
    MeanGate = along(sum / static_cast<float>(n));
    for (int k = 0; k < BeamMarkCount; ++k)
        BeamMark[k] = along(BeamMarkDepth_mm[k]);

    const float R = h.HandleRadius_mm;
    const float s1 = std::sin(h.A1_rad), s2 = std::sin(h.A2_rad);
    // The handle extends from the probe against the beam, hence the signs opposite to those in
    // along().
    Handle = {h.ProbeX_mm - R * s1, h.ProbeY_mm - R * s2, h.ProbeZ_mm + R * c};
    Handle07 = {h.ProbeX_mm - 0.7f * R * s1, h.ProbeY_mm - 0.7f * R * s2, h.ProbeZ_mm + 0.7f * R * c};
    // rho = |0.7 R (sin a1, sin a2)| / R, written without the division by R.
    const float rho = std::clamp(0.7f * std::sqrt(s1 * s1 + s2 * s2), -RhoLimit, RhoLimit);
    Tilt = HalfPi - std::asin(rho);
    // For an almost upright probe both arguments are near 0 and the direction would jump about
    // with tiny changes of angle, so it is fixed at 0.
    Azimuth = Tilt < TiltVertical ? std::atan2(0.7f * s1, -0.7f * s2) : 0.0f;

    float Z = std::sin(Tilt);
    if (std::fabs(Z) < MinConeZ)
        Z = Z < 0.0f ? -MinConeZ : MinConeZ;
    const float sa = std::sin(Azimuth), ca = std::cos(Azimuth);
    float cc = 1.0f, ss = 0.0f;
    // Index 0 is a valid start for both searches because ConeY[0] is written before the first
    // comparison.
    ConeMinIndex = 0;
    ConeMaxIndex = 0;
    for (int i = 0; i < ConeCirclePoints; ++i) {
        ConeX[i] = Z * ss * sa + cc * ca;
        ConeY[i] = Z * ss * ca - cc * sa;
        if (ConeY[i] < ConeY[ConeMinIndex])
            ConeMinIndex = i;
        if (ConeY[i] > ConeY[ConeMaxIndex])
            ConeMaxIndex = i;
        // Steps round the circle by about 0.02 rad without calling sin or cos. The second line
        // must use the new cc: with the old one every step would enlarge the radius and the circle
        // would become a spiral.
        cc = cc - ConeStep * ss;
        ss = ss + ConeStep * cc;
    }
    // A missing or zero InsK would divide by zero below, so 0.3 stands in for it.
    const float insK = h.InsK > 0.0f ? h.InsK : 0.3f;
    const float k = h.ConeWidth_mm * 0.5f * Scale / insK;
    ConeScreen[0] = static_cast<int>(ConeX[ConeMaxIndex] * k);
    ConeScreen[1] = static_cast<int>(ConeY[ConeMaxIndex] * k);
    ConeScreen[2] = static_cast<int>(0.28f * ConeX[ConeMaxIndex] * k);
    ConeScreen[3] = static_cast<int>(0.28f * ConeY[ConeMaxIndex] * k);

    OutlineA2 = h.A2_rad;
    OutlineA1 = h.A1_rad;
    BuildSectorOutline(OutlineA2, OutlineA1);
}

// Blends the heights of four surface points around (x, y): the nearest one, one across in x, one
// across in y and the one nearest the opposite corner. Returns 0 if any of them is missing, which
// callers read as no surface. SurfacePoint keeps the indices found, with -1 for the rest.
float CImg::InterpolateProbeSurfaceZ(float x, float y)
{
    const CSegModel& s = *m_seg;
    for (int& p : SurfacePoint)
        p = -1;
    const int first = s.ProbeFirst(), last = s.ProbeLast();
    if (last < first)
        return 0.0f;
    auto dist2 = [&](int k, float px, float py) {
        const float dx = s.Points[k].X - px, dy = s.Points[k].Y - py;
        return dx * dx + dy * dy;
    };
    int p1 = -1;
    for (int k = first; k <= last; ++k)
        if (p1 < 0 || dist2(k, x, y) < dist2(p1, x, y))
            p1 = k;
    SurfacePoint[0] = p1;
    const float dx1 = s.Points[p1].X - x, dy1 = s.Points[p1].Y - y;
    int p2 = -1;
    // The second point must lie on the other side of x and in about the same row as the nearest
    // point, so that the two enclose x.
    for (int k = first; k <= last; ++k) {
        if (k == p1)
            continue;
        const float dx2 = s.Points[k].X - x;
        // On the nearest point's own column any side will do (else a probe on a grid point has no surface).
        const bool across = dx1 == 0.0f || dx2 * dx1 < 0.0f;
        if (across && std::fabs(s.Points[k].Y - s.Points[p1].Y) < SurfaceNeighbour_mm)
            if (p2 < 0 || dist2(k, x, y) < dist2(p2, x, y))
                p2 = k;
    }
    int p3 = -1;
    // The same search with the axes exchanged: across in y, in about the same column.
    for (int k = first; k <= last; ++k) {
        if (k == p1 || k == p2)
            continue;
        const float dy3 = s.Points[k].Y - y;
        const bool across = dy1 == 0.0f || dy3 * dy1 < 0.0f;
        if (across && std::fabs(s.Points[k].X - s.Points[p1].X) < SurfaceNeighbour_mm)
            if (p3 < 0 || dist2(k, x, y) < dist2(p3, x, y))
                p3 = k;
    }
    SurfacePoint[1] = p2;
    SurfacePoint[2] = p3;
    if (p2 < 0 || p3 < 0)
        return 0.0f;
    // The fourth corner is expected at the x of the second point and the y of the third; the
    // nearest unused point to it is taken without a distance limit.
    const float cx = s.Points[p2].X, cy = s.Points[p3].Y;
    int p4 = -1;
    for (int k = first; k <= last; ++k) {
        if (k == p1 || k == p2 || k == p3)
            continue;
        if (p4 < 0 || dist2(k, cx, cy) < dist2(p4, cx, cy))
            p4 = k;
    }
    SurfacePoint[3] = p4;
    if (p4 < 0)
        return 0.0f;
    // The bias keeps the sums below above 0 even if two points share a coordinate with the probe.
    // Its cost is small: exactly on a point, with the next one 10 mm away, the weight is 0.1 /
    // 10.2, or 1 %.
    auto ex = [&](int k) { return std::fabs(s.Points[k].X - x) + SurfaceBias_mm; };
    auto ey = [&](int k) { return std::fabs(s.Points[k].Y - y) + SurfaceBias_mm; };
    // The nearer point gets the larger share: 2 mm from p1 and 8 mm from p2 gives wx = 2.1 / 10.2
    // = 0.21, the part of p2.
    const float wx = ex(p1) / (ex(p1) + ex(p2));
    const float zA = s.Points[p1].Z * (1.0f - wx) + s.Points[p2].Z * wx;
    const float yA = ey(p1) * (1.0f - wx) + ey(p2) * wx;
    const float wx2 = ex(p3) / (ex(p3) + ex(p4));
    const float zB = s.Points[p3].Z * (1.0f - wx2) + s.Points[p4].Z * wx2;
    const float yB = ey(p3) * (1.0f - wx2) + ey(p4) * wx2;
    // The rows are blended by their y distances, which were themselves interpolated in x, so rows
    // that are not quite level are allowed for.
    const float wy = yA / (yA + yB);
    return zA * (1.0f - wy) + zB * wy;
}

// ---------------------------------------------------------------- hit lists

float CImg::VesselOverlapPower(float d, int k) const
{
    // Reads the channel's depth and window transmission, so both must be up to date before the hit
    // lists are built.
    const CDopplerChannel* ch = InsonatedChannel();
    if (!ch || k < 0 || k >= m_seg->SampleCount)
        return 0.0f;
    const int c = m_seg->Samples[k].Compartment;
    if (c < 0 || c >= CompartmentCount)
        return 0.0f;  // no vessel behind this sample
    const float e = std::max(0.0f, m_seg->SampleEcho[k]);
    const float t = ch->WindowTransmission;
    const float s = ModelStenosis(c);
    // Stenosis counts as loss of area, so the diameter shrinks with the root: 36 % turns 3 mm into
    // 2.4 mm. At 75 % it would be 1.5 mm and is raised to the minimum of 2 mm.
    const float D = std::max(MinEffectiveDiameter_mm, std::sqrt(1.0f - s / 100.0f) * ModelDiameter(c));
    float q = Attenuate(OverlapQuality(d - D), ch->Depth);
    float p = e * t * q;
    // In these four compartments a stenosis above 20 % also lowers the power directly: 70 % leaves
    // 0.3 of it. At exactly 20 % nothing is taken off.
    if ((c == Compartment::McasR || c == Compartment::McasL || c == Compartment::Aca1R ||
         c == Compartment::Aca1L) &&
        s > 20.0f)
        p *= (100.0f - s) * 0.01f;
    return p;
}

// Rebuilds the main hit list of the active channel from the current gates. UpdateBeamGeometry must
// have run, and without a channel nothing changes, not even the captions.
void CImg::InsonateVessels()
{
    CDopplerChannel* ch = InsonatedChannel();
    if (!ch)
        return;
    ch->ClearLists();
    ch->EmbolusSample = 0;
    ch->Track.TrackCount = 0;
    ch->Track.TrackPathPosition = 0;
    StrongestCosine = 1.0f;

    // Window transmission first, so the hit powers below weigh the current probe position.
    // In colour imaging the cell field sets it from the sample volume's line (1 without windows).
    const CSegModel& s = *m_seg;
    ch->WindowTransmission = 1.0f;
    if (ColourImagingOn()) {
        ComputeKyviCells(s.Header.A1_rad, s.Header.A2_rad);
    } else if (s.WindowFirst() > 0) {
        // The points keep their index from the control point table; only the window range is
        // filled, and only that range is passed on.
        WindowControlPoint points[SegMaxControlPoints];
        for (int k = s.WindowFirst(); k <= s.WindowLast(); ++k)
            points[k] = {s.Points[k].X, s.Points[k].Y, s.Points[k].Z, s.Points[k].Packed};
        const float probe[3] = {s.Header.ProbeX_mm, s.Header.ProbeY_mm, s.Header.ProbeZ_mm};
        const CDopplerChannel* depthChannel = ch;
        ch->ComputeWindowTransmission(points, s.WindowFirst(), s.WindowLast(), probe, s.Header.A1_rad,
                                      s.Header.A2_rad, depthChannel->Depth);
    }

    float u, w, c;
    BeamDirection(&u, &w, &c);
    // The beam direction reversed, so a vessel vector that points toward the probe gets a positive
    // cosine.
    const float cx = -u, cy = -w, cz = c;  // toward the probe
    InsonationHitList& list = ch->HitList;
    const int gates = std::clamp(GateCount, 1, MaxGates);
    float strongest = 0.0f;
    int entry = 0;
    // Once the list is full the remaining samples are dropped, in table order and not by power.
    for (int k = 0; k < s.SampleCount && entry < HitListCapacity; ++k) {
        const VesselSample& v = s.Samples[k];
        if (v.Compartment < 0)
            continue;
        bool inRange = false;
        float power = 0.0f;
        for (int g = 0; g < gates; ++g) {
            const float dz = Gate[g].Z - v.Z;
            const float dz2 = dz * dz;
            // Each axis is tested as soon as it is known, so most distant samples cost one
            // subtraction and one product. The limit is exclusive: a sample exactly 8 mm away is
            // no hit.
            if (dz2 >= HitRadiusSq_mm2)
                continue;
            const float dx = Gate[g].X - v.X;
            const float dxz = dz2 + dx * dx;
            if (dxz >= HitRadiusSq_mm2)
                continue;
            const float dy = Gate[g].Y - v.Y;
            const float d2 = dxz + dy * dy;
            if (d2 >= HitRadiusSq_mm2)
                continue;
            const float d = std::sqrt(d2);
            if (!inRange) {
                // The direction's squared length is 1 + sin² A1 sin² A2, a little over 1 when both
                // angles are tilted, so even a unit vessel vector can give a product above 1.
                list.HitCosine[entry] =
                    std::clamp(v.Ux * cx + v.Uy * cy + v.Uz * cz, -CosineLimit, CosineLimit);
                inRange = true;
            }
            list.HitDistance[entry] = d;
            // Each gate within reach adds its share, so a vessel that runs past several gates
            // counts for more than one that touches a single gate.
            power += VesselOverlapPower(d, k);
        }
        if (!inRange)
            continue;
        list.HitSample[entry] = k;
        list.HitNameIndex[entry] = v.NameIndex;
        list.HitCompartment[entry] = v.Compartment;
        list.HitPower[entry] = power;
        // Of equal powers the later sample wins, and since the start value is 0, a hit without any
        // power still supplies a cosine.
        if (power >= strongest) {
            strongest = power;
            StrongestCosine = list.HitCosine[entry];
        }
        ++entry;
    }
    list.HitCount = entry;

    // Without a vessel in the sample volume there is no angle to show.
    if (ShowPhi && entry > 0) {
        const float cosPhi = StrongestCosine;
        // The angle comes from the sine and so lies between 0 and 90 degrees whichever way the
        // blood flows: a cosine of -0.5 shows 60 degrees, and the sign is seen in the cosine
        // caption alone.
        const float phi =
            std::asin(std::sqrt(std::max(0.0f, 1.0f - cosPhi * cosPhi))) * DegreesPerRadianAngleText;
        std::swprintf(PhiCaption, std::size(PhiCaption), L"\u03d5 = %.0f\u00b0", static_cast<double>(phi));
        std::swprintf(CosPhiCaption, std::size(CosPhiCaption), L"cos \u03d5 = %.2f",
                      static_cast<double>(cosPhi));
    } else {
        PhiCaption[0] = 0;
        CosPhiCaption[0] = 0;
    }
    // Must follow the window transmission above, because the table multiplies its powers by it.
    if (MModeOn())
        MapMModeGates(s.Header.A1_rad, s.Header.A2_rad);
}

// Fills the main list first and then the neighbourhood list, which looks at gate 0 only but 2 mm
// further out. The main pass has to come first because it sets the window transmission that the
// powers here use.
void CImg::UpdateInsonation()
{
    InsonateVessels();
    CDopplerChannel* ch = InsonatedChannel();
    if (!ch)
        return;
    InsonationHitList& list = ch->HitList;
    const CSegModel& s = *m_seg;
    const Point3 g = Gate[0];
    int entry = 0;
    for (int k = 0; k < s.SampleCount && entry < HitListCapacity; ++k) {
        const VesselSample& v = s.Samples[k];
        // Samples with hardly any weight are left out so that they take no room in the list.
        if (v.Weight <= MinWeight || v.Compartment < 0)
            continue;
        const float dz = g.Z - v.Z;
        const float dz2 = dz * dz;
        if (dz2 >= NearRadiusSq_mm2)
            continue;
        const float dx = g.X - v.X;
        const float dxz = dz2 + dx * dx;
        if (dxz >= NearRadiusSq_mm2)
            continue;
        const float dy = g.Y - v.Y;
        const float d2 = dxz + dy * dy;
        if (d2 >= NearRadiusSq_mm2)
            continue;
        const float d = std::sqrt(d2);
        list.NearSample[entry] = k;
        list.NearNameIndex[entry] = v.NameIndex;
        list.NearCompartment[entry] = v.Compartment;
        list.NearDistance[entry] = d;
        // The shortened distance makes the neighbourhood fade more gently: for a 3 mm vessel 10 mm
        // away the quality is taken at 7 - 3 = 4, about 0.05, while 10 - 3 = 7 would give 0.
        list.NearPower[entry] = VesselOverlapPower(NearDistanceFactor * d, k) * v.Weight;
        ++entry;
    }
    list.NearCount = entry;
}

int CImg::DominantHitCompartment() const
{
    const CDopplerChannel* ch = InsonatedChannel();
    if (!ch)
        return -1;
    const InsonationHitList& list = ch->HitList;
    int best = -1;
    float power = 0.0f;
    for (int i = 0; i < list.HitCount; ++i)
        if (list.HitPower[i] > power) {
            power = list.HitPower[i];
            best = list.HitCompartment[i];
        }
    return best;
}

// ---------------------------------------------------------------- M-mode

void CImg::MapMModeGates(float a1, float a2)
{
    MModeGateTable& t = MModeGates;
    const SegFileHeader& h = m_seg->Header;
    const float omega = EffectiveOmega();
    const CDopplerChannel* ch = InsonatedChannel();
    const float transmission = ch ? ch->WindowTransmission : 1.0f;
    // All slots are freed first, because compartment 0 is what ends the evaluation loop of a gate
    // further down.
    for (int i = 0; i < MModeGateTable::SlotCount; ++i) {
        t.Distance[i] = MModeGateTable::FreeDistance_mm;
        t.VelocityFactor[i] = 1.0f;
        t.Power[i] = 0.0f;
        t.Compartment[i] = 0;
        t.Echo[i] = 1.0f;
        t.ControlPoint[i] = 0;
    }
    // The loop indexes both the sample tables and the model's samples, so the shorter count sets
    // the limit.
    const int samples = std::min(SampleTableCount, m_seg->SampleCount);
    for (int gi = 0; gi < MModeGateTable::GateCount; ++gi) {
        const float sd = MModeStart_mm + static_cast<float>(gi) * MModeStep_mm;
        const float gx = h.ProbeX_mm + sd * std::sin(a1);
        const float gy = h.ProbeY_mm + sd * std::sin(a2);
        const float gz = h.ProbeZ_mm - sd * std::cos(a1) * std::cos(a2);
        t.GateX[gi] = gx;
        t.GateY[gi] = gy;
        t.GateZ[gi] = gz;
        t.GateDepth[gi] = sd;
        const int base = gi * MModeGateTable::SlotsPerGate;
        int j = 0;
        bool opened = false;
        for (int k = 0; k < samples; ++k) {
            const VesselSample& v = m_seg->Samples[k];
            const float dz = gz - v.Z;
            const float dz2 = dz * dz;
            if (dz2 >= MModeRadiusSq_mm2)
                continue;
            const float dx = gx - v.X;
            const float dxz = dz2 + dx * dx;
            if (dxz >= MModeRadiusSq_mm2)
                continue;
            const float dy = gy - v.Y;
            const float d2 = dxz + dy * dy;
            if (d2 >= MModeRadiusSq_mm2)
                continue;
            const int c = SampleCompartment[k];
            if (c <= 0 || c >= CompartmentCount)
                continue;  // no vessel (and 0 marks a free slot)
            const int slot = base + j;
            // Consecutive hits from one compartment share a slot, which keeps the nearest of them.
            // Only the current slot is compared, so a compartment that comes back after another
            // one opens a new slot. Distances stay squared until the loop below takes the root.
            if (opened && c == t.Compartment[slot]) {
                if (d2 < t.Distance[slot]) {
                    t.Distance[slot] = d2;
                    t.ControlPoint[slot] = SampleControlPoint[k];
                    t.Echo[slot] = m_seg->SampleEcho[k];
                }
                continue;
            }
            if (opened) {
                // When the slots are used up, the gate ignores the rest of the samples.
                if (j == MModeGateTable::SlotsPerGate - 1)
                    break;
                // The first vessel takes slot 0; only later ones move on, which is why opened is
                // kept apart from j.
                ++j;
            }
            opened = true;
            const int ns = base + j;
            t.Compartment[ns] = c;
            t.Distance[ns] = d2;
            t.ControlPoint[ns] = SampleControlPoint[k];
            t.Echo[ns] = m_seg->SampleEcho[k];
        }
        for (int sl = 0; sl < MModeGateTable::SlotsPerGate; ++sl) {
            const int i = base + sl;
            const int c = t.Compartment[i];
            if (c == 0)
                break;
            t.Distance[i] = std::sqrt(t.Distance[i]);
            const SegPointRecord& r =
                m_seg->PointRecords[std::clamp(t.ControlPoint[i], 0, SegMaxControlPoints - 1)];
            const float L = std::min(40.0f, r.Length_mm);
            // A very short segment has no usable direction, and a length of 0 would divide by
            // zero, so its velocity factor is 0.
            if (L >= 0.5f) {
                const float vx = r.Dx / L, vy = r.Dy / L, vz = r.Dz / L;
                // Same sign as in the hit list: positive for a vessel direction toward the probe.
                t.VelocityFactor[i] = std::sin(-(a1 + omega)) * vx + std::sin(-a2) * vy +
                    std::cos(a1 + omega) * std::cos(a2) * vz;
            } else {
                t.VelocityFactor[i] = 0.0f;
            }
            const float D = std::max(MinEffectiveDiameter_mm, ModelDiameter(c));
            // Attenuation uses the gate's own depth, not the channel's, since the table covers the
            // whole depth range at once.
            const float q = Attenuate(OverlapQuality(t.Distance[i] - D), sd);
            t.Power[i] = q * t.Echo[i] * transmission;
        }
    }
}

// ---------------------------------------------------------------- probe placement

void CImg::HandDepthToDopplerPanel(CDC* dc, float depth_mm)
{
    CDopplerChannel* ch = InsonatedChannel();
    float depth = std::clamp(depth_mm, MinDepth_mm, MaxDepth_mm);
    // Without a panel there is nobody to pass the depth on, so the sample volume is set directly,
    // with the default gate length.
    if (!m_dopplerView || !ch) {
        if (ch)
            ch->Depth = depth;
        SetSampleVolume(depth, GateCount, DefaultGateLength_mm);
        return;
    }
    // A step below 1 would truncate to 0 and divide by zero in the next line.
    const int step = std::max(1, static_cast<int>(m_dopplerView->DepthStep));
    // Depth becomes a multiple of the panel's step. With step 1 it is rounded to the nearest
    // millimetre; with larger steps it mostly goes down: 53 mm at step 5 gives int(10.7) = 10, so
    // 50 mm.
    depth = static_cast<float>(step * static_cast<int>((depth + 0.5f) / static_cast<float>(step)));
    m_dopplerView->SetDepth(depth, dc, ch);
}

// The Doppler panel takes the depth of a newly placed probe and the diagram
// its nearest segments, unless the Doppler display is frozen.
void CImg::FollowPlacedProbe(CDC* dc, float depth_mm)
{
    if (DopplerFrozen())
        return;
    HandDepthToDopplerPanel(dc, depth_mm);
    if (m_diagram)
        m_diagram->SelectNearestSegments(dc);
}

// Places the probe on the skin so that the beam passes through the n-th window point and on to the
// target sample. If there is no such window or no skin behind it, the probe stays where it is.
void CImg::InsonateViaWindow(CDC* dc, const wchar_t* text, int digitPos, int target)
{
    const CSegModel& s = *m_seg;
    if (target < 0 || target >= s.SampleCount)
        return;
    // The digit 1 to 9 in the text picks the window; a missing digit, a 0 or a position outside
    // the text means the first one.
    int n = 1;
    if (text && digitPos >= 0 && digitPos < static_cast<int>(std::wcslen(text))) {
        const wchar_t d = text[digitPos];
        if (d >= L'1' && d <= L'9')
            n = d - L'0';
    }
    int counted = 0;
    for (int k = 0; k <= s.LastPointIndex(); ++k) {
        std::string_view name(s.Name(s.Points[k].NameIndex));
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        // The point's name is looked up in the word, not the other way round, so a shortened name
        // such as WIND counts as well. An empty name would be found in any text and is therefore
        // ruled out first.
        if (name.empty() || std::string_view(" WINDOW ").find(name) == std::string_view::npos)
            continue;
        if (++counted != n)
            continue;
        const SegControlPoint& W = s.Points[k];
        const VesselSample& v = s.Samples[target];
        const float dx = v.X - W.X, dy = v.Y - W.Y, dz = v.Z - W.Z;
        // The lower limit of 1 mm avoids a division by zero when the target sits on the window
        // point.
        const float L = std::max(1.0f, std::sqrt(dx * dx + dy * dy + dz * dz));
        const float a1 = SafeAsin(dx / L), a2 = SafeAsin(dy / L);
        const float c = std::cos(a1) * std::cos(a2);
        if (std::fabs(c) < MinLateralCos)
            return;  // the target lies beside the window: no skin point behind it
        // The skin height above the window gives a first distance back along the beam; the height
        // at the point reached then gives the final one. With W.Z = 60, zs = 70 and c = 0.8, t is
        // 12.5 mm; if the skin there is at 68, the window depth is 10 mm.
        const float zs = InterpolateProbeSurfaceZ(W.X, W.Y);
        const float t = std::fabs((W.Z - zs) / c);
        const float x2 = W.X - t * std::sin(a1), y2 = W.Y - t * std::sin(a2);
        const float z2 = InterpolateProbeSurfaceZ(x2, y2);
        WindowDepth_mm = std::fabs((W.Z - z2) / c);
        // Catches the 0 that InterpolateProbeSurfaceZ returns when it finds no surface.
        if (std::fabs(W.Z) <= MinSkinHeight_mm || std::fabs(z2) <= MinSkinHeight_mm)
            return;  // no probe surface there
        const float depth = WindowDepth_mm + L;
        // The channel needs the new depth before SetProbe, whose hit lists use it for attenuation
        // and window transmission.
        if (CDopplerChannel* ch = InsonatedChannel())
            ch->Depth = depth;
        m_seg->Header.Depth_mm = depth;
        SetProbe(x2, y2, z2, a1, a2);
        FollowPlacedProbe(dc, depth);
        return;
    }
}

// Turns the beam toward the target without moving the probe. Returns 1 when the beam was set, and
// 0 for an invalid index, a target at the probe itself or one beyond the colour imaging range.
int CImg::InsonateLocation(CDC* dc, int target)
{
    const CSegModel& s = *m_seg;
    if (target < 0 || target >= s.SampleCount)
        return 0;
    SegFileHeader& h = m_seg->Header;
    const VesselSample& v = s.Samples[target];
    const float dx = v.X - h.ProbeX_mm, dy = v.Y - h.ProbeY_mm, dz = v.Z - h.ProbeZ_mm;
    const float L = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (L < MinTargetDistance_mm)
        return 0;
    if (m_dopplerView) {
        const float prf = m_dopplerView->Prf > 0.0f ? m_dopplerView->Prf : PrfFromIndex(DefaultPrfIndex);
        // Greatest depth at this PRF: 0.75 mm for each microsecond between pulses, less 5 mm. At
        // 6000 Hz that is 125 - 5 = 120 mm.
        const float limit = 1e6f / prf * 0.75f - 5.0f;
        if (L > limit) {
            m_dopplerView->ShowMessage(dc, ReducingPrfText, MessageFlagBeep);
            // The same formula solved for the PRF: a target at 150 mm allows at most 4839 Hz.
            const float f = 1e6f / ((L + 5.0f) / 0.75f);
            // Climbs to the highest index whose PRF still fits, which relies on the PRF rising
            // with the index. If even index 1 is too fast, index 0 is used.
            int i = PrfFromIndex(1) <= f ? 1 : 0;
            while (i >= 1 && i < HighestPrfSearchIndex && PrfFromIndex(i + 1) <= f)
                ++i;
            m_dopplerView->PrfIndex = i;
            if (!DopplerFrozen())
                m_dopplerView->SetPrf(PrfFromIndex(i), dc);
        }
        if (ColourImagingOn()) {
            if (L > MModeStart_mm + ColourRangeBeyondStart_mm) {
                m_dopplerView->ShowMessage(dc, BeyondRangeText, MessageFlagStop);
                return 0;
            }
            SvOffsetAngle = 0.0f;
        }
    }
    const float b1 = SafeAsin(dx / L), b2 = SafeAsin(dy / L);
    if (ColourImagingOn() && std::fabs(SteerAngle) <= MaxSteerForSectorAim_rad) {
        // The probe stays; the sample volume's line turns within the sector (to its edge at most).
        float omega = b1 - h.A1_rad;
        // Targets beyond the limit get the line at the sector's edge on their own side: -0.6
        // becomes -0.457.
        if (std::fabs(omega) > SectorAimLimit_rad)
            omega = std::copysign(SectorAimEdge_rad, omega);
        SvOffsetAngle = omega;
        // BeamDirection adds omega x sin(steering) to A2 again, so about that amount is taken off
        // here and the beam ends near b2. For omega 0.4 and steering 0.2 it takes off 0.077 and
        // adds 0.079.
        h.A2_rad = b2 - SafeAsin(std::sin(omega) * std::sin(SteerAngle));
    } else {
        // Outside sector aiming the probe itself points at the target, so an old offset must not
        // turn the line away from it.
        SvOffsetAngle = 0.0f;
        h.A1_rad = b1;
        h.A2_rad = b2;
    }
    // The channel's depth comes first because the overlap powers read it; then gate depths, beam
    // points and hit lists follow, each built from the one before.
    if (CDopplerChannel* ch = InsonatedChannel())
        ch->Depth = L;
    h.Depth_mm = L;
    SetGateDepths(L, GateCount, m_dopplerView ? m_dopplerView->GateLength : DefaultGateLength_mm);
    UpdateBeamGeometry();
    UpdateInsonation();
    FollowPlacedProbe(dc, L);
    RedrawRequest = 1;
    return 1;
}
