// Explicit network solver: the update kinds, the sweep order, the aortic valve
// and the stenosis resistance law.
#include "model/CirculationModel.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/kit/FloatLanes.h"
#include "model/ModelConstants.h"
#include "model/ModelMath.h"

using namespace ModelConstants;
using namespace Compartment;

namespace {

constexpr float BlendEnd = 0.3f;        // the law is blended linearly below 30 %
constexpr float ZeroStenosisR = 0.05f;  // resistance at 0 % stenosis
constexpr float OccludedR = 0.1f;       // resistance above 98 %
constexpr float OutflowRelax = 0.1f;    // relaxation of side outflows per sub-step
constexpr float NodeElastance = 5000;   // pressure per ml of the small node volumes
constexpr float NodeVolumeMin_ml = 0.0005f;
constexpr float NodeVolumeMax_ml = 0.064f;
constexpr float StenoticInvInertance = 100;
constexpr float VolumeInvInertance = 125;
constexpr float CircleInvInertance = 25;
constexpr float CircleFlowLimit_ml_s = 10;
constexpr float BasilarNodeElastance = 8000;
constexpr float BasilarR = 0.33f;
constexpr float BasilarInvInertance = 40;
constexpr float PressureMin_mmHg = 2.5f;
constexpr float PressureMax_mmHg = 350;

// Coefficients of one flow update q' = kq q + kd (drive) for dq/dt = (drive - R q) / L over dt:
// explicit as written while R dt / L <= 1; above that (very narrow lumen) the resistance term is
// taken at the new flow, which has the same steady state and cannot oscillate or diverge.
struct FlowStep {
    float kq, kd;
};
inline FlowStep MakeFlowStep(float r, float a)
{
    const float ra = r * a;
    if (ra <= 1.0f)
        return {1.0f - ra, a};
    const float inv = 1.0f / (1.0f + ra);
    return {inv, a * inv};
}

}  // namespace

// Kernels called many times per sweep are inlined into it (KYV_HOT); loops over runs of compartments
// are also built for AVX2 (KYV_SIMD_CLONES). Both are in app/kit/FloatLanes.h.

// ------------------------------------------------------------------ stenosis law

float CCirculationModel::StenosisResistance(int c, float percent, float length) const
{
    if (c < 0 || c >= CompartmentCount)
        return ZeroStenosisR;
    const float s = percent * 0.01f;
    const float a = Area[c];
    if (s < 0) {
        // A widened segment (negative stenosis): the 0 % value reduced by the wider lumen.
        const float w = 1.0f - s;
        return ZeroStenosisR / (w * w);
    }
    if (s > 0.98f)
        return OccludedR;
    if (s < BlendEnd) {
        const float at30 = length * StenosisConstant / ((1.0f - BlendEnd) * a * (1.0f - BlendEnd) * a);
        return (at30 - ZeroStenosisR) * s / BlendEnd + ZeroStenosisR;
    }
    const float open = (1.0f - s) * a;
    return length * StenosisConstant / (open * open);
}

void CCirculationModel::ApplyStenosisLaw(int c)
{
    Resistance[c] = StenosisResistance(c, Stenosis[c], StenosisLength[c]);
}

void CCirculationModel::SetStenosis(int c, float percent)
{
    if (c < 0 || c >= CompartmentCount)
        return;
    if (!std::isfinite(percent))
        percent = 0;
    Stenosis[c] = Clamp(percent, 0, 100);
    ApplyStenosisLaw(c);
    if (c == McasR || c == McasL)
        ComputeSpasmResistance();
    if ((c == Cca3R || c == Cca3L) && EcaFollowsCca)
        Stenosis[c + (EcaR - Cca3R)] = Stenosis[c];
    NotifyStenosisChanged();
}

void CCirculationModel::ComputeSpasmResistance()
{
    for (int side = 0; side < 2; ++side) {
        const int mcas = McasR + side;
        const int mca1 = Mca1R + side;
        const int spasm = side == 0 ? SpasmFlagR : SpasmFlagL;
        if (spasm) {
            Stenosis[mca1] = Stenosis[mcas];
            StenosisLength[mcas] = 1.5f;
        } else {
            Stenosis[mca1] = 0;
            StenosisLength[mcas] = 1;
        }
        Resistance[mcas] = StenosisResistance(mcas, Stenosis[mcas], StenosisLength[mcas]);
    }
    NotifySpasmChanged();
}

void CCirculationModel::SetSegmentPathology(float a, int type, int c, float b)
{
    if (c < 0 || c >= CompartmentCount)
        return;
    const bool mcas = c == McasR || c == McasL;
    switch (type) {
    case 1:
    case 2:
        if (mcas)
            (c == McasR ? SpasmFlagR : SpasmFlagL) = (type == 2) ? 1 : 0;
        SetStenosis(c, a);
        return;
    case 3:
    case 4:
    case 5:
    case 6: {
        Stenosis[c] = Clamp(std::isfinite(a) ? a : 0, 0, 100);
        ApplyStenosisLaw(c);
        const float f = Clamp(std::isfinite(b) ? b : 0, 0, 100);
        float right = 0, left = 0;
        if (type == 4) {
            right = f;
            left = -f / 2;
        }
        if (type == 5) {
            left = f;
            right = -f / 2;
        }
        if (type == 6) {
            right = left = f;
        }
        Stenosis[Aca1R] = right;
        Stenosis[Aca1L] = left;
        ApplyStenosisLaw(Aca1R);
        ApplyStenosisLaw(Aca1L);
        return;
    }
    default: return;
    }
}

// ------------------------------------------------------------------ segment runs
//
// A run is a block of standard segments whose updates in the sweep order never read each other's
// new pressure (every inflow pressure comes from a segment updated later) and read only the new
// flows of segments updated earlier. The new flow of a segment depends on old values alone, so the
// run is updated in two passes over contiguous compartments: first outflow and flow of every
// member, then volume and pressure from the members' new flows, so the results are the same as one
// update after the other. These two passes are the one kernel of a standard segment: a pair outside
// a run (SegmentPairStep) takes them with two lanes.

namespace {

// Pass 1 for the N compartments from c: side outflow, flow and velocities from the inflow
// pressures pin and the outflow factors k; returns the old and the new flows. (Lane values stay in
// registers: a vector load of values just stored in other pieces would wait for the stores.)
template<int N>
struct RunFlows {
    typename Lanes<N>::F oldFlow, newFlow;
};
template<int N>
KYV_HOT RunFlows<N> RunFlowLanes(CCirculationModel& m, int c, const typename Lanes<N>::F& inflow,
                                 const typename Lanes<N>::F& k)
{
    using L = Lanes<N>;
    using F = typename L::F;
    const F zero = L::Splat(0), one = L::Splat(1);
    const F h = L::Splat(m.HalfStep);
    const F p = L::Load(m.Pressure + c);
    const F icp = L::Load(m.IcpCoupling + c) * L::Splat(m.Icp);
    const F backPressure = L::Load(m.TonePressure + c) + L::Load(m.ClosingPressure + c) + icp;
    const F oldOut = L::Load(m.OutFlow + c);
    F out = oldOut +
        L::Splat(OutflowRelax) *
            ((p - backPressure) * L::Load(m.OutflowConductance + c) * k * L::Load(m.ToneFactor + c) - oldOut);
    out = L::Select(out < zero, zero, out);
    out = L::Select(inflow <= L::Splat(m.MinPerfusionPressure), zero, out);
    L::Store(m.OutFlow + c, out);
    L::Store(m.Perfusion + c, L::Load(m.OutflowScale + c) * out);

    // q' = kq q + kd (pin - p): explicit while R h / L <= 1, else implicit in R (MakeFlowStep).
    const F q = L::Load(m.Flow + c);
    const F a = L::Load(m.InvInertance + c) * h;
    const F ra = L::Load(m.Resistance + c) * a;
    const F inv = one / (one + ra);
    const auto explicitStep = ra <= one;
    const F kq = L::Select(explicitStep, one - ra, inv);
    const F kd = L::Select(explicitStep, a, a * inv);
    const auto open = L::Load(m.Stenosis + c) <= L::Splat(Occlusion_percent);
    const F qn = L::Select(open, L::Clamp(kq * q + kd * (inflow - p), -200, 1600), zero);
    L::Store(m.Flow + c, qn);
    const F mv = L::Load(m.InvArea + c) * qn * L::Load(m.VelocityFactor + c);
    L::Store(m.MeanVelocity + c, mv);
    L::Store(m.PeakVelocity + c, L::Load(m.ProfileFactor + c) * mv);
    return {q, qn};
}

// Pass 2 for the N compartments from c: volume and pressure from the old flows and the outflows
// qout (the new flows below each member).
template<int N>
KYV_HOT void RunPressureLanes(CCirculationModel& m, int c, const typename Lanes<N>::F& oldFlow,
                              const typename Lanes<N>::F& qout, const typename Lanes<N>::F& invCompliance)
{
    using L = Lanes<N>;
    using F = typename L::F;
    const F zero = L::Splat(0);
    const F h = L::Splat(m.HalfStep);
    const auto open = L::Load(m.Stenosis + c) <= L::Splat(Occlusion_percent);
    const F icp = L::Load(m.IcpCoupling + c) * L::Splat(m.Icp);
    const F net = oldFlow - qout - L::Load(m.OutFlow + c);
    F v = L::Load(m.Volume + c) + net * h;
    v = L::Select(v < zero, zero, v);
    L::Store(m.Volume + c, v);

    // The non-linear law with the ICP added, or p = e when linear.
    const F e = L::Load(m.Elastance + c) * v * invCompliance;
    F pn = m.NonLinearBeds ? SegmentPressure(e) + icp : e;
    pn += L::Select(open, L::Load(m.WallDamping + c) * net, zero);
    L::Store(m.Pressure + c, L::Clamp(pn, PressureMin_mmHg, PressureMax_mmHg));
}

}  // namespace

// A standard segment pair: c (right) and c + 1 (left), one flow and one pressure pass.
KYV_HOT void CCirculationModel::SegmentPairStep(float pinR, float pinL, float qoutR, float qoutL, int c,
                                                float kR, float kL, float invCompliance)
{
    using L2 = Lanes<2>;
    const RunFlows<2> flows = RunFlowLanes<2>(*this, c, L2::F{pinR, pinL}, L2::F{kR, kL});
    RunPressureLanes<2>(*this, c, flows.oldFlow, L2::F{qoutR, qoutL}, L2::Splat(invCompliance));
}

// A bed pair: c (right) and c + 1 (left), with its shunt and the bed's pressure-volume law.
KYV_HOT void CCirculationModel::BedPairStep(float pinR, float pinL, float qoutR, float qoutL, int c)
{
    using L = Lanes<2>;
    using Float2 = L::F;
    const Float2 zero = L::Splat(0.0f);
    const Float2 h = L::Splat(HalfStep);
    const Float2 icp = L::Splat(Icp);
    const Float2 pin = {pinR, pinL};
    Float2 qout = {qoutR, qoutL};
    qout = L::Select((qout < zero) | (pin <= L::Splat(MinPerfusionPressure)), zero, qout);
    const Float2 p = L::Load(Pressure + c);
    const Float2 sc = L::Load(ShuntConductance + c);
    const Float2 oldShunt = L::Load(ShuntFlow + c);
    Float2 shunt = oldShunt +
        L::Splat(0.1f) * ((p - icp + L::Splat(10.0f)) * L::Load(OutflowConductance + c) * sc - oldShunt);
    shunt = L::Select(shunt < zero, zero, shunt);
    shunt = L::Select(sc > L::Splat(0.001f), shunt, zero);
    L::Store(ShuntFlow + c, shunt);
    L::Store(OutFlow + c, qout);
    L::Store(Perfusion + c, L::Load(OutflowScale + c) * qout);

    const Float2 q = L::Load(Flow + c);
    const Float2 a = L::Load(InvInertance + c) * h;
    const Float2 ra = L::Load(Resistance + c) * a;
    const Float2 one = L::Splat(1.0f);
    const Float2 inv = one / (one + ra);
    const auto explicitStep = ra <= one;
    const Float2 kq = L::Select(explicitStep, one - ra, inv);
    const Float2 kd = L::Select(explicitStep, a, a * inv);
    const Float2 qn = L::Clamp(kq * q + kd * (pin - p), -20, 200);

    const Float2 net = q - qout - shunt;
    const float compliance = PeripheralComplianceFactor > 0.01f ? PeripheralComplianceFactor : 0.01f;
    Float2 v = L::Load(Volume + c) + net * h / L::Splat(compliance);
    v = L::Select(v < zero, zero, v);
    L::Store(Volume + c, v);

    const Float2 e = L::Load(Elastance + c) * v;
    Float2 pn = L::Splat(0.04f) * e;
    const Float2 e200 = e - L::Splat(200.0f);
    const Float2 high = (e - L::Splat(232.5f)) * L::Splat(1.5f);
    const Float2 knee = L::Splat(0.0106f) * e200 * e200;
    pn += L::Select(e > L::Splat(250.0f), high, L::Select(e > L::Splat(200.0f), knee, zero));
    const Float2 e100 = e + L::Splat(100.0f);
    pn -= L::Select(e < L::Splat(-100.0f), L::Splat(0.01f) * e100 * e100, zero);
    pn = L::Clamp(pn, -100, 300);
    L::Store(Pressure + c,
             L::Clamp(pn + icp + L::Load(WallDamping + c) * net, PressureMin_mmHg, PressureMax_mmHg));

    L::Store(Flow + c, qn);
    const Float2 mv = L::Load(InvArea + c) * qn * L::Load(VelocityFactor + c);
    L::Store(MeanVelocity + c, mv);
    L::Store(PeakVelocity + c, L::Load(ProfileFactor + c) * mv);
}

// The run of the vertebral arteries (64..69), arm arteries (82..95) and arm beds (98..103), in the
// sweep order 68, 66, 64, arm beds 102, 100, 98, arm arteries 94 .. 82: flows first, then pressures.
KYV_SIMD_CLONES void CCirculationModel::UpdateVertebralArmRun(float kVertebral, float kArm, float kArmBedR,
                                                              float kArmBedL, float compliance)
{
    using L2 = Lanes<2>;
    using L4 = Lanes<4>;
    using L8 = Lanes<8>;
    const float* const P = Pressure;
    const float* const Q = Flow;
    const L2::F invCompliance = L2::Splat(compliance);
    // pass 1; inflow: 64 <- SubA1 80, 66 <- 64, 68 <- 66; 82 <- 80, 84 <- 82 ... 94 <- 92;
    // beds 98 <- 86, 100 <- 90, 102 <- 94
    const auto vert4 =
        RunFlowLanes<4>(*this, Va1R, L4::F{P[SubA1R], P[SubA1L], P[Va1R], P[Va1L]}, L4::Splat(kVertebral));
    const auto vert2 = RunFlowLanes<2>(*this, Va3R, L2::F{P[Va2R], P[Va2L]}, L2::Splat(kVertebral));
    const auto art8 = RunFlowLanes<8>(
        *this, SubA2R,
        L8::F{P[SubA1R], P[SubA1L], P[SubA2R], P[SubA2L], P[AxiA1R], P[AxiA1L], P[AxiA2R], P[AxiA2L]},
        L8::F{kArm, kArm, kArm, kArm, kArm, kArm, kArm, kArm});
    const auto art4 =
        RunFlowLanes<4>(*this, BraA2R, L4::F{P[BraA1R], P[BraA1L], P[BraA2R], P[BraA2L]}, L4::Splat(kArm));
    const auto art2 = RunFlowLanes<2>(*this, RadA2R, L2::F{P[RadA1R], P[RadA1L]}, L2::Splat(kArm));
    const auto bed4 = RunFlowLanes<4>(*this, AxiPeR, L4::F{P[AxiA2R], P[AxiA2L], P[BraA2R], P[BraA2L]},
                                      L4::F{kArmBedR, kArmBedL, kArmBedR, kArmBedL});
    const auto bed2 = RunFlowLanes<2>(*this, RadPeR, L2::F{P[RadA2R], P[RadA2L]}, L2::F{kArmBedR, kArmBedL});
    // pass 2; outflow: the new flows below (taken from the registers of pass 1), 68 -> basilar 72
    // and PICA 70, 84 -> bed 98 and 86, 90 -> bed 100 and 92, 94 -> bed 102; the beds have none
    const L4::F v4 = vert4.newFlow;  // Q[64..67]
    const L2::F v2 = vert2.newFlow;  // Q[68..69]
    const L8::F a8 = art8.newFlow;   // Q[82..89]
    const L4::F a4 = art4.newFlow;   // Q[90..93]
    const L2::F a2 = art2.newFlow;   // Q[94..95]
    const L4::F b4 = bed4.newFlow;   // Q[98..101]
    const L2::F b2 = bed2.newFlow;   // Q[102..103]
    RunPressureLanes<4>(*this, Va1R, vert4.oldFlow, L4::F{v4[2], v4[3], v2[0], v2[1]}, L4::Splat(compliance));
    RunPressureLanes<2>(*this, Va3R, vert2.oldFlow, L2::F{Q[BasCR] + Q[PicaR], Q[BasCL] + Q[PicaL]},
                        invCompliance);
    RunPressureLanes<8>(*this, SubA2R, art8.oldFlow,
                        L8::F{a8[2], a8[3], b4[0] + a8[4], b4[1] + a8[5], a8[6], a8[7], a4[0], a4[1]},
                        L8::F{compliance, compliance, compliance, compliance, compliance, compliance,
                              compliance, compliance});
    RunPressureLanes<4>(*this, BraA2R, art4.oldFlow, L4::F{b4[2] + a4[2], b4[3] + a4[3], a2[0], a2[1]},
                        L4::Splat(compliance));
    RunPressureLanes<2>(*this, RadA2R, art2.oldFlow, b2, invCompliance);
    RunPressureLanes<4>(*this, AxiPeR, bed4.oldFlow, L4::Splat(0), L4::Splat(compliance));
    RunPressureLanes<2>(*this, RadPeR, bed2.oldFlow, L2::Splat(0), invCompliance);
}

// The run of the aorta, abdomen and leg (3..12) in the sweep order 9, 12, 11, 10, 8, 7, 6, 5, 4 and
// the ascending aorta 3 behind the valve: flows first, then pressures. The valve itself reads only
// its own segment, so it goes first and gives the inflow pressure of 3.
KYV_SIMD_CLONES void CCirculationModel::UpdateAortaRun(float kPeripheral, float kAbdominal, float kLeg,
                                                       float kLegBed, float aortaCompliance,
                                                       float peripheralCompliance)
{
    using L2 = Lanes<2>;
    using L8 = Lanes<8>;
    const float* const P = Pressure;
    const float* const Q = Flow;
    const float valvePressure = StepAorticValve();
    // pass 1; inflow: 3 <- valve, 4 <- 3 ... 9 <- 8, 10 <- 8, 11 <- 10, 12 <- 11
    const auto aorta = RunFlowLanes<8>(
        *this, AscAo,
        L8::F{valvePressure, P[AscAo], P[ArcAo1], P[ArcAo2], P[ThorAo], P[AbdAo1], P[AbdAo2], P[AbdAo2]},
        L8::F{kPeripheral, kPeripheral, kPeripheral, kPeripheral, kPeripheral, kPeripheral, kAbdominal,
              kLeg});
    const auto leg = RunFlowLanes<2>(*this, Femoral, L2::F{P[AbdAo3], P[Femoral]}, L2::F{kLeg, kLegBed});
    // pass 2; outflow: 3 -> 4, 4 -> 5 and the arch branches, 8 -> 10 and 9, 10 -> 11, 11 -> 12
    const L8::F a = aorta.newFlow;  // Q[3..10]
    const L2::F l = leg.newFlow;    // Q[11..12]
    const float archOut = a[2] + Q[SubA1R] + Q[SubA1L] + Q[Cca1R] + Q[Cca1L];
    RunPressureLanes<8>(*this, AscAo, aorta.oldFlow,
                        L8::F{a[1], archOut, a[3], a[4], a[5], a[7] + a[6], 0.0f, l[0]},
                        L8::F{aortaCompliance, aortaCompliance, aortaCompliance, aortaCompliance,
                              aortaCompliance, aortaCompliance, aortaCompliance, aortaCompliance});
    RunPressureLanes<2>(*this, Femoral, leg.oldFlow, L2::F{l[1], 0.0f}, L2::Splat(peripheralCompliance));
}

// ------------------------------------------------------------------ sub-stepped chains
//
// The small node volumes (stenotic segments, anterior circle, basilar junction) are integrated in
// 8 sub-steps of h/8. Each sub-step waits for the one before, so the sweep runs independent chains
// side by side: each chain is a struct with Begin (coefficients), Iterate (one sub-step) and End
// (write back), and chains whose inputs and outputs do not meet share one loop. A chain computes
// exactly what it computes alone.

namespace {

constexpr int SubSteps = 8;
constexpr float NodePressureMin_mmHg = NodeElastance * NodeVolumeMin_ml;
constexpr float NodePressureMax_mmHg = NodeElastance * NodeVolumeMax_ml;

// Lane s of a node chain (stenotic or volume) from compartment c: the flow step's coefficients, with
// the inflow pressure after any drop, and the node's pressure.
template<class Chain>
KYV_HOT void LoadNodeLane(Chain& chain, int s, const CCirculationModel& m, int c, float invL_h8, float pin,
                          float qout)
{
    const FlowStep fs = MakeFlowStep(m.Resistance[c], invL_h8);
    chain.ka[s] = fs.kd;
    chain.kr[s] = fs.kq;
    chain.kin[s] = pin * fs.kd;
    chain.kq[s] = chain.kp * qout;
    chain.pq[s] = m.Pressure[c];
    chain.pv[s] = NodeElastance * m.Volume[c];
}

// A node chain's lane back into compartment c: node pressure pv and flow q.
KYV_HOT void StoreNodeLane(CCirculationModel& m, int c, float pv, float q)
{
    m.Volume[c] = pv * (1.0f / NodeElastance);
    m.Pressure[c] = pv;
    m.Flow[c] = q;
}

// Stenotic segments with a small node volume, one lane per compartment. The node pressure 5000 V
// is integrated directly: p += 5000 (Q - Qout) h/8 within 2.5..320 mmHg (V within 0.0005..0.064 ml).
template<int N>
struct StenoticChain {
    int cc[N];
    float q[N], pq[N], pv[N], kr[N], kin[N], ka[N], kq[N];
    bool occluded[N];
    float kp = 0;

    KYV_HOT void Begin(CCirculationModel& m, const int* comps, const float* pin, const float* qout)
    {
        const float h8 = m.HalfStep * 0.125f;
        kp = NodeElastance * h8;
        for (int s = 0; s < N; ++s) {
            const int c = cc[s] = comps[s];
            // Bernoulli drop 0.0004 v^2 (at most 40 mmHg) from the last peak velocity
            const float oldPeak = m.PeakVelocity[c];
            float drop = 0.0004f * oldPeak * oldPeak;
            if (drop > 40)
                drop = 40;
            if (oldPeak < 0 || m.Stenosis[c] < 30)
                drop = 0;
            float invL = StenoticInvInertance;
            q[s] = m.Flow[c];
            occluded[s] = m.Stenosis[c] > Occlusion_percent;
            if (occluded[s]) {
                invL = 0;
                q[s] = 0;
                drop = 0;
            } else if ((c == IcasR || c == IcasL) && m.Stenosis[c] > 39) {
                invL *= 0.5f;
            }
            m.StenosisDrop[c] = drop;
            LoadNodeLane(*this, s, m, c, invL * h8, pin[s] - drop, qout[s]);
        }
    }
    KYV_HOT void Iterate()
    {
        for (int s = 0; s < N; ++s) {
            const float t = q[s] * kr[s] + kin[s];
            q[s] = Clamp(t - ka[s] * pq[s], -100, 100);
            pv[s] = Clamp(pv[s] + kp * q[s] - kq[s], NodePressureMin_mmHg, NodePressureMax_mmHg);
            pq[s] = pv[s];
        }
    }
    KYV_HOT void End(CCirculationModel& m) const
    {
        for (int s = 0; s < N; ++s) {
            const int c = cc[s];
            StoreNodeLane(m, c, pv[s], q[s]);
            const float st = m.Stenosis[c] * 0.01f;
            float mv = 0;
            if (m.Area[c] > 0.001f && !occluded[s])
                mv = m.VelocityFactor[c] * q[s] / (m.Area[c] * (1.0f - st));
            mv = Clamp(mv, -VelocityLimit_cm_s, VelocityLimit_cm_s);
            m.MeanVelocity[c] = mv;
            m.PeakVelocity[c] = m.ProfileFactor[c] * mv;
        }
    }
};

// Volume segments (PCA1): as the stenotic kind with inverse inertance 125, no flow limit and no drop.
template<int N>
struct VolumeChain {
    int cc[N];
    float q[N], pq[N], pv[N], kr[N], kin[N], ka[N], kq[N];
    bool occluded[N];
    float kp = 0;

    KYV_HOT void Begin(CCirculationModel& m, const int* comps, const float* pin, const float* qout)
    {
        const float h8 = m.HalfStep * 0.125f;
        kp = NodeElastance * h8;
        for (int s = 0; s < N; ++s) {
            const int c = cc[s] = comps[s];
            m.StenosisDrop[c] = 0;
            occluded[s] = m.Stenosis[c] > Occlusion_percent;
            const float invL = occluded[s] ? 0.0f : VolumeInvInertance;
            q[s] = occluded[s] ? 0.0f : m.Flow[c];
            LoadNodeLane(*this, s, m, c, invL * h8, pin[s], qout[s]);
        }
    }
    KYV_HOT void Iterate()
    {
        for (int s = 0; s < N; ++s) {
            q[s] = q[s] * kr[s] + kin[s] - ka[s] * pq[s];
            pv[s] = Clamp(pv[s] + kp * q[s] - kq[s], NodePressureMin_mmHg, NodePressureMax_mmHg);
            pq[s] = pv[s];
        }
    }
    KYV_HOT void End(CCirculationModel& m) const
    {
        for (int s = 0; s < N; ++s) {
            const int c = cc[s];
            StoreNodeLane(m, c, pv[s], q[s]);
            float mv = 0;
            if (m.Area[c] > 0.001f) {
                mv = q[s] / m.Area[c];
                if (!occluded[s])
                    mv /= (1.0f - m.Stenosis[c] * 0.01f);
            }
            mv = Clamp(mv, -VelocityLimit_cm_s, VelocityLimit_cm_s);
            m.MeanVelocity[c] = mv;
            m.PeakVelocity[c] = m.ProfileFactor[c] * mv;
        }
    }
};

// Anterior circle: ACA1 52 (right), 53 (left) with their nodes and the ACoA 54 between them.
struct CircleChain {
    bool open52, open53, open54;
    float p38, p39, q56, q57;
    FlowStep f52, f53, f54;
    float q52, q53, q54, p52, p53, v52, v53;
    float h8;

    KYV_HOT void Begin(const CCirculationModel& m)
    {
        h8 = m.HalfStep * 0.125f;
        const float k = CircleInvInertance * h8;
        open52 = m.Stenosis[Aca1R] <= CirclePathClosed_percent;
        open53 = m.Stenosis[Aca1L] <= CirclePathClosed_percent;
        open54 = m.Stenosis[Acoa] <= CirclePathClosed_percent;
        p38 = m.Pressure[SiphR], p39 = m.Pressure[SiphL];
        q56 = m.Flow[Aca2R], q57 = m.Flow[Aca2L];
        f52 = MakeFlowStep(m.Resistance[Aca1R], k);
        f53 = MakeFlowStep(m.Resistance[Aca1L], k);
        f54 = MakeFlowStep(m.Resistance[Acoa], k);
        q52 = m.Flow[Aca1R], q53 = m.Flow[Aca1L], q54 = m.Flow[Acoa];
        p52 = m.Pressure[Aca1R], p53 = m.Pressure[Aca1L];
        v52 = m.Volume[Aca1R], v53 = m.Volume[Aca1L];
    }
    KYV_HOT void Iterate()
    {
        constexpr float lim = CircleFlowLimit_ml_s;
        q52 = open52 ? Clamp(f52.kq * q52 + f52.kd * (p38 - p52), -lim, lim) : 0;
        q53 = open53 ? Clamp(f53.kq * q53 + f53.kd * (p39 - p53), -lim, lim) : 0;
        q54 = open54 ? Clamp(f54.kq * q54 + f54.kd * (p53 - p52), -lim, lim) : 0;
        v53 = Clamp(v53 + (q53 - q57 - q54) * h8, NodeVolumeMin_ml, NodeVolumeMax_ml);
        v52 = Clamp(v52 + (q52 - q56 + q54) * h8, NodeVolumeMin_ml, NodeVolumeMax_ml);
        p52 = NodeElastance * v52;
        p53 = NodeElastance * v53;
    }
    KYV_HOT void End(CCirculationModel& m) const
    {
        m.Flow[Aca1R] = q52;
        m.Flow[Aca1L] = q53;
        m.Flow[Acoa] = q54;
        m.Volume[Aca1R] = v52;
        m.Volume[Aca1L] = v53;
        m.Pressure[Aca1R] = p52;
        m.Pressure[Aca1L] = p53;
        auto velocity = [&](int c, bool open) {
            return open ? m.Flow[c] / ((1.0f - m.Stenosis[c] * 0.01f) * m.Area[c]) : 0.0f;
        };
        m.MeanVelocity[Aca1R] = velocity(Aca1R, open52);
        m.MeanVelocity[Aca1L] = velocity(Aca1L, open53);
        m.MeanVelocity[Acoa] = Clamp(velocity(Acoa, open54), -300, 300);
        for (int c : {Aca1R, Aca1L, Acoa})
            m.PeakVelocity[c] = m.ProfileFactor[c] * m.MeanVelocity[c];
        m.Pressure[Acoa] = m.Pressure[AcoaMirror] = (p52 + p53) * 0.5f;
        m.Flow[AcoaMirror] = m.Flow[Acoa];
        m.MeanVelocity[AcoaMirror] = -m.MeanVelocity[Acoa];
        m.PeakVelocity[AcoaMirror] = -m.PeakVelocity[Acoa];
    }
};

// Basilar junction: vertebral ends 72, 73 into the node 74 (the basilar artery 75 is a stenotic lane).
struct BasilarChain {
    float h8, k, p68, p69, q75, q72, q73, v74, p74;

    KYV_HOT void Begin(const CCirculationModel& m)
    {
        h8 = m.HalfStep * 0.125f;
        k = BasilarInvInertance * h8;
        p68 = m.Pressure[Va3R], p69 = m.Pressure[Va3L];
        q75 = m.Flow[BaS];
        q72 = m.Flow[BasCR], q73 = m.Flow[BasCL];
        v74 = m.Volume[BaC];
        p74 = m.Pressure[BaC];
    }
    KYV_HOT void Iterate()
    {
        q72 = Clamp(q72 + (p68 - p74 - BasilarR * q72) * k, -40, 40);
        q73 = Clamp(q73 + (p69 - p74 - BasilarR * q73) * k, -40, 40);
        v74 = Clamp(v74 + (q72 + q73 - q75) * h8, 0.0003125f, 0.04f);
        p74 = BasilarNodeElastance * v74;
    }
    KYV_HOT void End(CCirculationModel& m) const
    {
        m.Flow[BasCR] = q72;
        m.Flow[BasCL] = q73;
        m.Volume[BaC] = v74;
        m.Flow[BaC] = q72 + q73;
        m.Pressure[BaC] = p74;
        const float mv74 =
            Clamp(m.Flow[BaC] * m.InvArea[BaC], -BasilarVelocityLimit_cm_s, BasilarVelocityLimit_cm_s);
        m.MeanVelocity[BaC] = mv74;
        m.PeakVelocity[BaC] = m.ProfileFactor[BaC] * mv74;
    }
};

// Runs chains side by side through the sub-steps.
template<class... Chains>
KYV_HOT void RunSubSteps(Chains&... chains)
{
    for (int i = 0; i < SubSteps; ++i)
        (chains.Iterate(), ...);
}

}  // namespace

void CCirculationModel::UpdateCommunicatingSegment(float pa, float pb, int c)
{
    Pressure[c] = (pa + pb) * 0.5f;
    if (Stenosis[c] > PcoaClosed_percent) {
        Flow[c] = MeanVelocity[c] = PeakVelocity[c] = 0;
        return;
    }
    float q = Flow[c];
    const FlowStep fs = MakeFlowStep(Resistance[c], 4.0f * HalfStep);
    q = Clamp(fs.kq * q + fs.kd * (pa - pb), -10, 10);
    Flow[c] = q;
    const float s = Stenosis[c] * 0.01f;
    float mv = (Area[c] <= 0.001f ? q : q / Area[c]) / (1.0f - s);
    mv = Clamp(mv, -VelocityLimit_cm_s, VelocityLimit_cm_s);
    MeanVelocity[c] = mv;
    PeakVelocity[c] = ProfileFactor[c] * mv;
}

// Basilar tip 76: the PCA-side outflow from the basilar pressure.
void CCirculationModel::UpdateBasilarOutflow()
{
    const float p75 = Pressure[BaS];
    Pressure[Basilar] = p75;
    float out = OutFlow[Basilar] +
        ((p75 - ClosingPressure[Basilar]) * OutflowConductance[Basilar] * ToneFactor[Basilar] -
         OutFlow[Basilar]) *
            10.0f * HalfStep;
    if (out < 0 || p75 <= MinPerfusionPressure)
        out = 0;
    OutFlow[Basilar] = out;
    Perfusion[Basilar] = OutflowScale[Basilar] * out;
    Flow[Basilar] = Flow[BaS] - out;
    const float mv76 =
        Clamp(Flow[Basilar] * InvArea[Basilar], -BasilarVelocityLimit_cm_s, BasilarVelocityLimit_cm_s);
    MeanVelocity[Basilar] = mv76;
    PeakVelocity[Basilar] = ProfileFactor[Basilar] * mv76;
}

void CCirculationModel::UpdateSideSegments(int side)
{
    const int o = side ? 1 : 0;
    const int c30 = IcasR + o, c32 = IcaR + o, c36 = OphaR + o, c38 = SiphR + o, c40 = IcatR + o;
    Pressure[c38] = Pressure[c40] = Pressure[c32];
    Flow[c40] = Flow[Aca1R + o] + Flow[McasR + o] - Flow[PcoaR + o];
    Flow[c38] = Flow[c36] + Flow[c40];
    for (int c : {c40, c38, c32}) {
        MeanVelocity[c] = Flow[c] * InvArea[c] * VelocityFactor[c];
        PeakVelocity[c] = ProfileFactor[c] * MeanVelocity[c];
    }
    const float s30 = Stenosis[c30] * 0.01f;
    if (s30 >= 0.98f) {
        Flow[c30] = 0;
        StenosisDrop[c30] = 0;
        MeanVelocity[c30] = 0;
    } else if (Area[c30] <= 0.001f) {
        MeanVelocity[c30] = 0;
    } else {
        MeanVelocity[c30] = Flow[c30] / (Area[c30] * (1.0f - s30)) * VelocityFactor[c30];
    }
    PeakVelocity[c30] = ProfileFactor[c30] * MeanVelocity[c30];
}

// The valve: opens when the ventricle passes the aortic pressure, closes after a back-flow volume;
// gives the pressure in front of the ascending aorta.
float CCirculationModel::StepAorticValve()
{
    const float dt = StepSeconds / static_cast<float>(SweepsPerStep > 0 ? SweepsPerStep : 1);
    AorticFlow = Flow[AscAo];
    if (AorticValveArmed && LvPressure > Pressure[AscAo]) {
        AorticValveArmed = 0;
        AorticValveOpen = 1;
    }
    if (AorticValveOpen) {
        ValvePressure = LvPressure;
        if (AorticFlow > 0) {
            ValveBackVolume = 0;
        } else {
            ValveBackVolume += AorticFlow * dt;
            if (ValveBackVolume < -ValveCloseVolume) {
                ValveBackVolume = 0;
                AorticValveOpen = 0;
                AorticFlow = 0;
                Flow[AscAo] = 0;
                m_ValveIntegrator = 0;
            }
        }
    } else {
        m_ValveIntegrator -= AorticFlow * ValveGain * dt;
        ValvePressure = LvPressure + m_ValveIntegrator;
    }
    ValvePressure = Clamp(ValvePressure, 0, 350);
    return ValvePressure;
}

// ------------------------------------------------------------------ sweep

void CCirculationModel::SweepNetwork()
{
    const float h2 = 2.0f * HalfStep;
    float* const P = Pressure;
    float* const Q = Flow;

    // Outflow factors and compliances of this sweep: the arms ArmBedFactor (the beds 0 under a cuff),
    // the leg the exercise gain (its bed 0 under the cuff), the abdominal bed PeripheralFactor times
    // InvResistanceOutput, every other standard segment PeripheralFactor.
    const float kPeripheral = PeripheralFactor;
    const float kAbdominal = PeripheralFactor * InvResistanceOutput;
    const float kArm = ArmBedFactor;
    const float kArmBedR = ArmCuffR ? 0.0f : ArmBedFactor;
    const float kArmBedL = ArmCuffL ? 0.0f : ArmBedFactor;
    const float kLeg = LegExerciseGain + 0.35f * ExerciseLevel;
    const float kLegBed = LegCuffOn ? 0.0f : kLeg;
    const float cA = 1.0f / (AortaComplianceFactor > 0.01f ? AortaComplianceFactor : 0.01f);
    const float cP = 1.0f / (PeripheralComplianceFactor > 0.01f ? PeripheralComplianceFactor : 0.01f);

    // 1. ECA-to-siphon collaterals
    CollateralFlowR += ((P[EcaR] - P[SiphR]) * CollateralConductanceR - CollateralFlowR) * h2;
    CollateralFlowL += ((P[EcaL] - P[SiphL]) * CollateralConductanceL - CollateralFlowL) * h2;
    // 2. ophthalmic arteries
    SegmentPairStep(P[SiphR], P[SiphL], -CollateralFlowR, -CollateralFlowL, OphaR, kPeripheral, kPeripheral,
                    cP);
    // 3. ACA2 beds
    BedPairStep(P[Aca1R], P[Aca1L], TerritoryRecord[2][2], TerritoryRecord[3][2], Aca2R);
    // 5. MCA2 beds (they do not meet the anterior circle, so they may come first)
    BedPairStep(P[McasR], P[McasL], TerritoryRecord[0][2], TerritoryRecord[1][2], Mca2R);
    // 4., 6. and 11. anterior circle, MCAS and basilar junction, side by side (the junction reads
    // and writes only 68, 69 and 72 .. 75, which nothing reads or writes before 11.)
    {
        const int comps[2] = {McasR, McasL};
        const float pin[2] = {P[IcaR], P[IcaL]}, qout[2] = {Q[Mca2R], Q[Mca2L]};
        CircleChain circle;
        StenoticChain<2> mcas;
        BasilarChain junction;
        circle.Begin(*this);
        mcas.Begin(*this, comps, pin, qout);
        junction.Begin(*this);
        RunSubSteps(circle, mcas, junction);
        circle.End(*this);
        mcas.End(*this);
        junction.End(*this);
    }
    // 7. MCA1 copies
    for (int side = 0; side < 2; ++side) {
        const int c = Mca1R + side, src = McasR + side;
        P[c] = P[src];
        Q[c] = Q[src];
        const float s = Stenosis[c] * 0.01f;
        MeanVelocity[c] = s >= 0.981f ? 0.0f : Q[c] / ((1.0f - s) * Area[c]) * VelocityFactor[c];
        PeakVelocity[c] = ProfileFactor[c] * MeanVelocity[c];
    }
    // 8. PCA2 beds
    BedPairStep(P[Pca1R], P[Pca1L], TerritoryRecord[4][2], TerritoryRecord[5][2], Pca2R);
    // 9. PCoA
    UpdateCommunicatingSegment(P[Pca1R], P[IcatR], PcoaR);
    UpdateCommunicatingSegment(P[Pca1L], P[IcatL], PcoaL);
    // 10. PCA1: below with the ICAS (nothing in between reads or writes it)
    // 12. cervical ICA
    SegmentPairStep(P[IcasR], P[IcasL], Q[SiphR], Q[SiphL], IcaR, kPeripheral, kPeripheral, cP);
    // 13. side segments
    UpdateSideSegments(0);
    UpdateSideSegments(1);
    // 14. ECA
    SegmentPairStep(P[Cca3R], P[Cca3L], CollateralFlowR, CollateralFlowL, EcaR, kPeripheral, kPeripheral, cP);
    // 15. ICAS, side by side with the PCA1
    {
        const int icasComps[2] = {IcasR, IcasL}, pcaComps[2] = {Pca1R, Pca1L};
        const float icasPin[2] = {P[Cca3R], P[Cca3L]}, icasOut[2] = {Q[IcaR], Q[IcaL]};
        const float pcaPin[2] = {P[Basilar], P[Basilar]},
                    pcaOut[2] = {Q[PcoaR] + Q[Pca2R], Q[PcoaL] + Q[Pca2L]};
        VolumeChain<2> pca;
        StenoticChain<2> icas;
        pca.Begin(*this, pcaComps, pcaPin, pcaOut);
        icas.Begin(*this, icasComps, icasPin, icasOut);
        RunSubSteps(pca, icas);
        pca.End(*this);
        icas.End(*this);
        // 16. CCA, taking the ICAS flows from the chain's registers (just stored one by one)
        SegmentPairStep(P[Cca2R], P[Cca2L], icas.q[0] + Q[EcaR], icas.q[1] + Q[EcaL], Cca3R, kPeripheral,
                        kPeripheral, cP);
    }
    const float basilarOut = Q[Pca1R] + Q[Pca1L];
    // 17. CCA2
    SegmentPairStep(P[Cca1R], P[Cca1L], Q[Cca3R], Q[Cca3L], Cca2R, kPeripheral, kPeripheral, cP);
    // 18. CCA1: below with the SubA1 (nothing in between reads or writes it)
    // 19. PICA beds
    BedPairStep(P[Va3R], P[Va3L], TerritoryRecord[6][2], TerritoryRecord[7][2], PicaR);
    // 20. - 32. vertebral arteries, arm beds and arm arteries: one run
    UpdateVertebralArmRun(kPeripheral, kArm, kArmBedR, kArmBedL, cP);
    // 18., 33. and the basilar artery of 11.: CCA1, SubA1 and basilar artery side by side
    {
        const int comps[5] = {Cca1R, Cca1L, SubA1R, SubA1L, BaS};
        const float pin[5] = {P[ArcAo1], P[ArcAo1], P[ArcAo1], P[ArcAo1], P[BaC]};
        const float qout[5] = {Q[Cca2R], Q[Cca2L], Q[SubA2R] + Q[Va1R], Q[SubA2L] + Q[Va1L], basilarOut};
        StenoticChain<5> trunks;
        trunks.Begin(*this, comps, pin, qout);
        RunSubSteps(trunks);
        trunks.End(*this);
    }
    UpdateBasilarOutflow();
    // 34. innominate (display values)
    Q[Innominate] = Q[Cca1R] + Q[SubA1R];
    MeanVelocity[Innominate] = Area[Innominate] <= 0.001f ? 0.0f : Q[Innominate] / Area[Innominate];
    PeakVelocity[Innominate] = ProfileFactor[Innominate] * MeanVelocity[Innominate];
    P[Innominate] = P[Cca1R];
    // 35. - 42. abdomen, leg, descending aorta, arch, valve and ascending aorta: one run
    UpdateAortaRun(kPeripheral, kAbdominal, kLeg, kLegBed, cA, cP);
    Q[FemoralCopy] = Q[Femoral];
    P[FemoralCopy] = P[Femoral];
    PeakVelocity[FemoralCopy] = PeakVelocity[Femoral];
}
