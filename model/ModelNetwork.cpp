// Explicit network solver: the update kinds, the sweep order, the aortic valve
// and the stenosis resistance law.
#include "model/CirculationModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "model/ModelConstants.h"

using namespace model_constants;

namespace {

constexpr float kBlendEnd = 0.3f;           // the law is blended linearly below 30 %
constexpr float kZeroStenosisR = 0.05f;     // resistance at 0 % stenosis
constexpr float kOccludedR = 0.1f;          // resistance above 98 %
constexpr float kOutflowRelax = 0.1f;       // relaxation of side outflows per sub-step
constexpr float kNodeElastance = 5000;      // pressure per ml of the small node volumes
constexpr float kNodeVolumeMin_ml = 0.0005f;
constexpr float kNodeVolumeMax_ml = 0.064f;
constexpr float kStenoticInvInertance = 100;
constexpr float kVolumeInvInertance = 125;
constexpr float kCircleInvInertance = 25;
constexpr float kCircleFlowLimit_ml_s = 10;
constexpr float kBasilarNodeElastance = 8000;
constexpr float kBasilarR = 0.33f;
constexpr float kBasilarInvInertance = 40;
constexpr float kPressureMin_mmHg = 2.5f;
constexpr float kPressureMax_mmHg = 350;

// Written as two selects so that the compiler can use min/max instructions.
inline float Clamp(float v, float lo, float hi) {
    const float a = v < lo ? lo : v;
    return a > hi ? hi : a;
}

// Coefficients of one flow update q' = kq q + kd (drive) for dq/dt = (drive - R q) / L over dt:
// explicit as written while R dt / L <= 1; above that (very narrow lumen) the resistance term is
// taken at the new flow, which has the same steady state and cannot oscillate or diverge.
struct FlowStep {
    float kq, kd;
};
inline FlowStep MakeFlowStep(float r, float a) {
    const float ra = r * a;
    if (ra <= 1.0f) return {1.0f - ra, a};
    const float inv = 1.0f / (1.0f + ra);
    return {inv, a * inv};
}

}  // namespace

// Kernels called many times per sweep are inlined into it.
#define KYV_HOT [[gnu::always_inline]] inline

namespace {

// Two lanes: the right (even) and the left (odd) compartment of a pair, which never read each
// other's results within one update, computed with the same arithmetic as the scalar kernel.
using Float2 = float __attribute__((vector_size(8)));
using Mask2 = int __attribute__((vector_size(8)));

inline Float2 Load2(const float* p) {
    Float2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store2(float* p, Float2 v) { std::memcpy(p, &v, sizeof v); }
inline Float2 Splat2(float x) { return Float2{x, x}; }
inline Float2 Select2(Mask2 m, Float2 a, Float2 b) { return m ? a : b; }
inline Float2 Clamp2(Float2 v, float lo, float hi) {
    const Float2 l = Splat2(lo), h = Splat2(hi);
    const Float2 a = Select2(v < l, l, v);
    return Select2(a > h, h, a);
}

}  // namespace

namespace {

}  // namespace

// ------------------------------------------------------------------ stenosis law

float CCirculationModel::StenosisResistance(int c, float percent, float length) const {
    if (c < 0 || c >= CompartmentCount) return kZeroStenosisR;
    const float s = percent * 0.01f;
    const float a = Area[c];
    if (s < 0) {
        // A widened segment (negative stenosis): the 0 % value reduced by the wider lumen.
        const float w = 1.0f - s;
        return kZeroStenosisR / (w * w);
    }
    if (s > 0.98f) return kOccludedR;
    if (s < kBlendEnd) {
        const float at30 = length * StenosisConstant / ((1.0f - kBlendEnd) * a * (1.0f - kBlendEnd) * a);
        return (at30 - kZeroStenosisR) * s / kBlendEnd + kZeroStenosisR;
    }
    const float open = (1.0f - s) * a;
    return length * StenosisConstant / (open * open);
}

void CCirculationModel::ApplyStenosisLaw(int c) {
    Resistance[c] = StenosisResistance(c, Stenosis[c], StenosisLength[c]);
}

void CCirculationModel::SetStenosis(int c, float percent) {
    if (c < 0 || c >= CompartmentCount) return;
    if (!std::isfinite(percent)) percent = 0;
    Stenosis[c] = Clamp(percent, 0, 100);
    ApplyStenosisLaw(c);
    if (c == 42 || c == 43) ComputeSpasmResistance();
    if ((c == 24 || c == 25) && EcaFollowsCca) Stenosis[c + 4] = Stenosis[c];
    NotifyStenosisChanged();
}

void CCirculationModel::ComputeSpasmResistance() {
    for (int side = 0; side < 2; ++side) {
        const int mcas = 42 + side;
        const int mca1 = 44 + side;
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

void CCirculationModel::SetSegmentPathology(float a, int type, int c, float b) {
    if (c < 0 || c >= CompartmentCount) return;
    const bool mcas = c == 42 || c == 43;
    switch (type) {
    case 1:
    case 2:
        if (mcas) (c == 42 ? SpasmFlagR : SpasmFlagL) = (type == 2) ? 1 : 0;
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
        if (type == 4) { right = f; left = -f / 2; }
        if (type == 5) { left = f; right = -f / 2; }
        if (type == 6) { right = left = f; }
        Stenosis[52] = right;
        Stenosis[53] = left;
        ApplyStenosisLaw(52);
        ApplyStenosisLaw(53);
        return;
    }
    default:
        return;
    }
}

// ------------------------------------------------------------------ update kinds

KYV_HOT void CCirculationModel::SegmentStep(float pin, float qout, int c, float k, float invCompliance) {
    const float h = HalfStep;
    const float p = Pressure[c];
    const float icp = IcpCoupling[c] * Icp;
    const float backPressure = TonePressure[c] + ClosingPressure[c] + icp;
    float out = OutFlow[c] + kOutflowRelax * ((p - backPressure) * OutflowConductance[c] * k * ToneFactor[c] - OutFlow[c]);
    out = out < 0 ? 0.0f : out;
    out = pin <= MinPerfusionPressure ? 0.0f : out;
    OutFlow[c] = out;
    Perfusion[c] = OutflowScale[c] * out;

    const float q = Flow[c];
    const FlowStep fs = MakeFlowStep(Resistance[c], InvInertance[c] * h);
    const bool open = Stenosis[c] <= kOcclusion_percent;
    float qn = Clamp(fs.kq * q + fs.kd * (pin - p), -200, 1600);
    qn = open ? qn : 0.0f;

    const float net = q - qout - out;
    float v = Volume[c] + net * h;
    v = v < 0 ? 0.0f : v;
    Volume[c] = v;

    const float e = Elastance[c] * v * invCompliance;
    float pn;
    if (NonLinearBeds) {
        float above = e - 100;
        above = above < 0 ? 0.0f : above;
        pn = Clamp(0.05f * e + 0.0025f * above * above, 0, 300) + icp;
    } else {
        pn = e;
    }
    pn += open ? WallDamping[c] * net : 0.0f;
    Pressure[c] = Clamp(pn, kPressureMin_mmHg, kPressureMax_mmHg);

    Flow[c] = qn;
    const float mv = InvArea[c] * qn * VelocityFactor[c];
    MeanVelocity[c] = mv;
    PeakVelocity[c] = ProfileFactor[c] * mv;
}

// SegmentStep for the pair c (right), c + 1 (left).
KYV_HOT void CCirculationModel::SegmentPairStep(float pinR, float pinL, float qoutR, float qoutL, int c, float kR,
                                                float kL, float invCompliance) {
    const Float2 h = Splat2(HalfStep);
    const Float2 zero = Splat2(0.0f);
    const Float2 pin = {pinR, pinL};
    const Float2 qout = {qoutR, qoutL};
    const Float2 k = {kR, kL};
    const Float2 p = Load2(Pressure + c);
    const Float2 icp = Load2(IcpCoupling + c) * Splat2(Icp);
    const Float2 backPressure = Load2(TonePressure + c) + Load2(ClosingPressure + c) + icp;
    const Float2 oldOut = Load2(OutFlow + c);
    Float2 out = oldOut + Splat2(kOutflowRelax) *
                              ((p - backPressure) * Load2(OutflowConductance + c) * k * Load2(ToneFactor + c) - oldOut);
    out = Select2(out < zero, zero, out);
    out = Select2(pin <= Splat2(MinPerfusionPressure), zero, out);
    Store2(OutFlow + c, out);
    Store2(Perfusion + c, Load2(OutflowScale + c) * out);

    const Float2 q = Load2(Flow + c);
    const Float2 a = Load2(InvInertance + c) * h;
    const Float2 ra = Load2(Resistance + c) * a;
    const Float2 one = Splat2(1.0f);
    const Float2 inv = one / (one + ra);
    const Mask2 explicitStep = ra <= one;
    const Float2 kq = Select2(explicitStep, one - ra, inv);
    const Float2 kd = Select2(explicitStep, a, a * inv);
    const Mask2 open = Load2(Stenosis + c) <= Splat2(kOcclusion_percent);
    Float2 qn = Clamp2(kq * q + kd * (pin - p), -200, 1600);
    qn = Select2(open, qn, zero);

    const Float2 net = q - qout - out;
    Float2 v = Load2(Volume + c) + net * h;
    v = Select2(v < zero, zero, v);
    Store2(Volume + c, v);

    const Float2 e = Load2(Elastance + c) * v * Splat2(invCompliance);
    Float2 pn;
    if (NonLinearBeds) {
        Float2 above = e - Splat2(100.0f);
        above = Select2(above < zero, zero, above);
        pn = Clamp2(Splat2(0.05f) * e + Splat2(0.0025f) * above * above, 0, 300) + icp;
    } else {
        pn = e;
    }
    pn += Select2(open, Load2(WallDamping + c) * net, zero);
    Store2(Pressure + c, Clamp2(pn, kPressureMin_mmHg, kPressureMax_mmHg));

    Store2(Flow + c, qn);
    const Float2 mv = Load2(InvArea + c) * qn * Load2(VelocityFactor + c);
    Store2(MeanVelocity + c, mv);
    Store2(PeakVelocity + c, Load2(ProfileFactor + c) * mv);
}

void CCirculationModel::UpdateSegment(float pin, float qout, int c) {
    float k;
    if (TerritoryBed[c]) {
        k = 1;
    } else if (c >= 80 && c <= 103) {
        k = ArmBedFactor;
        if (c >= 98 && ((c & 1) ? ArmCuffL : ArmCuffR)) k = 0;
    } else if (c >= 10 && c <= 12) {
        k = LegExerciseGain + 0.35f * ExerciseLevel;
        if (c == 12 && LegCuffOn) k = 0;
    } else {
        k = PeripheralFactor;
        if (c == 9) k *= InvResistanceOutput;
    }
    const float compliance = c <= 10 ? AortaComplianceFactor : PeripheralComplianceFactor;
    SegmentStep(pin, qout, c, k, 1.0f / (compliance > 0.01f ? compliance : 0.01f));
}

// Stenotic segments with a small node volume: 8 sub-steps of h/8 for one compartment or for the
// pair c, c + 1 at once (the two chains are independent). The node pressure 5000 V is integrated
// directly: p += 5000 (Q - Qout) h/8 within 2.5..320 mmHg (V within 0.0005..0.064 ml).
KYV_HOT void CCirculationModel::StenoticStep(const float* pin, const float* qout, int c, int lanes) {
    const float h8 = HalfStep * 0.125f;
    const float kp = kNodeElastance * h8;
    constexpr float pMin = kNodeElastance * kNodeVolumeMin_ml, pMax = kNodeElastance * kNodeVolumeMax_ml;
    float q[2], pq[2], pv[2], kr[2], kin[2], ka[2], kq[2];
    bool occluded[2];
    for (int s = 0; s < lanes; ++s) {
        const int cc = c + s;
        const float oldPeak = PeakVelocity[cc];
        float drop = 0.0004f * oldPeak * oldPeak;
        if (drop > 40) drop = 40;
        if (oldPeak < 0 || Stenosis[cc] < 30) drop = 0;
        float invL = kStenoticInvInertance;
        q[s] = Flow[cc];
        occluded[s] = Stenosis[cc] > kOcclusion_percent;
        if (occluded[s]) {
            invL = 0;
            q[s] = 0;
            drop = 0;
        } else if ((cc == 30 || cc == 31) && Stenosis[cc] > 39) {
            invL *= 0.5f;
        }
        StenosisDrop[cc] = drop;
        const FlowStep fs = MakeFlowStep(Resistance[cc], invL * h8);
        ka[s] = fs.kd;
        kr[s] = fs.kq;
        kin[s] = (pin[s] - drop) * fs.kd;
        kq[s] = kp * qout[s];
        pq[s] = Pressure[cc];
        pv[s] = kNodeElastance * Volume[cc];
    }
    if (lanes == 2) {
        for (int i = 0; i < 8; ++i) {
            const float t0 = q[0] * kr[0] + kin[0];
            const float t1 = q[1] * kr[1] + kin[1];
            q[0] = Clamp(t0 - ka[0] * pq[0], -100, 100);
            q[1] = Clamp(t1 - ka[1] * pq[1], -100, 100);
            pv[0] = Clamp(pv[0] + kp * q[0] - kq[0], pMin, pMax);
            pv[1] = Clamp(pv[1] + kp * q[1] - kq[1], pMin, pMax);
            pq[0] = pv[0];
            pq[1] = pv[1];
        }
    } else {
        for (int i = 0; i < 8; ++i) {
            const float t0 = q[0] * kr[0] + kin[0];
            q[0] = Clamp(t0 - ka[0] * pq[0], -100, 100);
            pv[0] = Clamp(pv[0] + kp * q[0] - kq[0], pMin, pMax);
            pq[0] = pv[0];
        }
    }
    for (int s = 0; s < lanes; ++s) {
        const int cc = c + s;
        Volume[cc] = pv[s] * (1.0f / kNodeElastance);
        Pressure[cc] = pv[s];
        Flow[cc] = q[s];
        const float st = Stenosis[cc] * 0.01f;
        float mv = 0;
        if (Area[cc] > 0.001f && !occluded[s]) mv = VelocityFactor[cc] * q[s] / (Area[cc] * (1.0f - st));
        mv = Clamp(mv, -kVelocityLimit_cm_s, kVelocityLimit_cm_s);
        MeanVelocity[cc] = mv;
        PeakVelocity[cc] = ProfileFactor[cc] * mv;
    }
}

// UpdatePeripheralBed for the pair c (right), c + 1 (left), with the same arithmetic.
KYV_HOT void CCirculationModel::BedPairStep(float pinR, float pinL, float qoutR, float qoutL, int c) {
    const Float2 zero = Splat2(0.0f);
    const Float2 h = Splat2(HalfStep);
    const Float2 icp = Splat2(Icp);
    const Float2 pin = {pinR, pinL};
    Float2 qout = {qoutR, qoutL};
    qout = Select2((qout < zero) | (pin <= Splat2(MinPerfusionPressure)), zero, qout);
    const Float2 p = Load2(Pressure + c);
    const Float2 sc = Load2(ShuntConductance + c);
    const Float2 oldShunt = Load2(ShuntFlow + c);
    Float2 shunt = oldShunt + Splat2(0.1f) * ((p - icp + Splat2(10.0f)) * Load2(OutflowConductance + c) * sc - oldShunt);
    shunt = Select2(shunt < zero, zero, shunt);
    shunt = Select2(sc > Splat2(0.001f), shunt, zero);
    Store2(ShuntFlow + c, shunt);
    Store2(OutFlow + c, qout);
    Store2(Perfusion + c, Load2(OutflowScale + c) * qout);

    const Float2 q = Load2(Flow + c);
    const Float2 a = Load2(InvInertance + c) * h;
    const Float2 ra = Load2(Resistance + c) * a;
    const Float2 one = Splat2(1.0f);
    const Float2 inv = one / (one + ra);
    const Mask2 explicitStep = ra <= one;
    const Float2 kq = Select2(explicitStep, one - ra, inv);
    const Float2 kd = Select2(explicitStep, a, a * inv);
    const Float2 qn = Clamp2(kq * q + kd * (pin - p), -20, 200);

    const Float2 net = q - qout - shunt;
    const float compliance = PeripheralComplianceFactor > 0.01f ? PeripheralComplianceFactor : 0.01f;
    Float2 v = Load2(Volume + c) + net * h / Splat2(compliance);
    v = Select2(v < zero, zero, v);
    Store2(Volume + c, v);

    const Float2 e = Load2(Elastance + c) * v;
    Float2 pn = Splat2(0.04f) * e;
    const Float2 e200 = e - Splat2(200.0f);
    const Float2 high = (e - Splat2(232.5f)) * Splat2(1.5f);
    const Float2 knee = Splat2(0.0106f) * e200 * e200;
    pn += Select2(e > Splat2(250.0f), high, Select2(e > Splat2(200.0f), knee, zero));
    const Float2 e100 = e + Splat2(100.0f);
    pn -= Select2(e < Splat2(-100.0f), Splat2(0.01f) * e100 * e100, zero);
    pn = Clamp2(pn, -100, 300);
    Store2(Pressure + c, Clamp2(pn + icp + Load2(WallDamping + c) * net, kPressureMin_mmHg, kPressureMax_mmHg));

    Store2(Flow + c, qn);
    const Float2 mv = Load2(InvArea + c) * qn * Load2(VelocityFactor + c);
    Store2(MeanVelocity + c, mv);
    Store2(PeakVelocity + c, Load2(ProfileFactor + c) * mv);
}

void CCirculationModel::UpdatePeripheralBed(float pin, float qout, int c) {
    const float h = HalfStep;
    if (qout < 0 || pin <= MinPerfusionPressure) qout = 0;
    const float p = Pressure[c];
    float shunt = 0;
    if (ShuntConductance[c] > 0.001f) {
        shunt = ShuntFlow[c] + 0.1f * ((p - Icp + 10) * OutflowConductance[c] * ShuntConductance[c] - ShuntFlow[c]);
        if (shunt < 0) shunt = 0;
    }
    ShuntFlow[c] = shunt;
    OutFlow[c] = qout;
    Perfusion[c] = OutflowScale[c] * qout;

    const float q = Flow[c];
    const FlowStep fs = MakeFlowStep(Resistance[c], InvInertance[c] * h);
    const float qn = Clamp(fs.kq * q + fs.kd * (pin - p), -20, 200);
    const float net = q - qout - shunt;
    const float compliance = PeripheralComplianceFactor > 0.01f ? PeripheralComplianceFactor : 0.01f;
    const float v = std::max(0.0f, Volume[c] + net * h / compliance);
    Volume[c] = v;

    const float e = Elastance[c] * v;
    float pn = 0.04f * e;
    if (e > 250) pn += (e - 232.5f) * 1.5f;
    else if (e > 200) pn += 0.0106f * (e - 200) * (e - 200);
    if (e < -100) pn -= 0.01f * (e + 100) * (e + 100);
    pn = Clamp(pn, -100, 300);
    Pressure[c] = Clamp(pn + Icp + WallDamping[c] * net, kPressureMin_mmHg, kPressureMax_mmHg);

    Flow[c] = qn;
    const float mv = InvArea[c] * qn * VelocityFactor[c];
    MeanVelocity[c] = mv;
    PeakVelocity[c] = ProfileFactor[c] * mv;
}

void CCirculationModel::UpdateCommunicatingSegment(float pa, float pb, int c) {
    Pressure[c] = (pa + pb) * 0.5f;
    if (Stenosis[c] > kPcoaClosed_percent) {
        Flow[c] = MeanVelocity[c] = PeakVelocity[c] = 0;
        return;
    }
    float q = Flow[c];
    const FlowStep fs = MakeFlowStep(Resistance[c], 4.0f * HalfStep);
    q = Clamp(fs.kq * q + fs.kd * (pa - pb), -10, 10);
    Flow[c] = q;
    const float s = Stenosis[c] * 0.01f;
    float mv = (Area[c] <= 0.001f ? q : q / Area[c]) / (1.0f - s);
    mv = Clamp(mv, -kVelocityLimit_cm_s, kVelocityLimit_cm_s);
    MeanVelocity[c] = mv;
    PeakVelocity[c] = ProfileFactor[c] * mv;
}

void CCirculationModel::UpdateStenoticSegment(float pin, float qout, int c) { StenoticStep(&pin, &qout, c, 1); }

// Volume segments (PCA1): as the stenotic kind with inverse inertance 125, no flow limit and no drop.
KYV_HOT void CCirculationModel::VolumeStep(const float* pin, const float* qout, int c, int lanes) {
    const float h8 = HalfStep * 0.125f;
    const float kp = kNodeElastance * h8;
    constexpr float pMin = kNodeElastance * kNodeVolumeMin_ml, pMax = kNodeElastance * kNodeVolumeMax_ml;
    float q[2], pq[2], pv[2], kr[2], kin[2], ka[2], kq[2];
    bool occluded[2];
    for (int s = 0; s < lanes; ++s) {
        const int cc = c + s;
        StenosisDrop[cc] = 0;
        occluded[s] = Stenosis[cc] > kOcclusion_percent;
        const float invL = occluded[s] ? 0.0f : kVolumeInvInertance;
        q[s] = occluded[s] ? 0.0f : Flow[cc];
        const FlowStep fs = MakeFlowStep(Resistance[cc], invL * h8);
        ka[s] = fs.kd;
        kr[s] = fs.kq;
        kin[s] = pin[s] * fs.kd;
        kq[s] = kp * qout[s];
        pq[s] = Pressure[cc];
        pv[s] = kNodeElastance * Volume[cc];
    }
    for (int i = 0; i < 8; ++i) {
        for (int s = 0; s < lanes; ++s) {
            q[s] = q[s] * kr[s] + kin[s] - ka[s] * pq[s];
            pv[s] = Clamp(pv[s] + kp * q[s] - kq[s], pMin, pMax);
            pq[s] = pv[s];
        }
    }
    for (int s = 0; s < lanes; ++s) {
        const int cc = c + s;
        Volume[cc] = pv[s] * (1.0f / kNodeElastance);
        Pressure[cc] = pv[s];
        Flow[cc] = q[s];
        float mv = 0;
        if (Area[cc] > 0.001f) {
            mv = q[s] / Area[cc];
            if (!occluded[s]) mv /= (1.0f - Stenosis[cc] * 0.01f);
        }
        mv = Clamp(mv, -kVelocityLimit_cm_s, kVelocityLimit_cm_s);
        MeanVelocity[cc] = mv;
        PeakVelocity[cc] = ProfileFactor[cc] * mv;
    }
}

void CCirculationModel::UpdateVolumeSegment(float pin, float qout, int c) { VolumeStep(&pin, &qout, c, 1); }

void CCirculationModel::UpdateAnteriorCircle() {
    const float h8 = HalfStep * 0.125f;
    const float k = kCircleInvInertance * h8;
    const float lim = kCircleFlowLimit_ml_s;
    const bool open52 = Stenosis[52] <= kCirclePathClosed_percent;
    const bool open53 = Stenosis[53] <= kCirclePathClosed_percent;
    const bool open54 = Stenosis[54] <= kCirclePathClosed_percent;
    const float p38 = Pressure[38], p39 = Pressure[39];
    const float q56 = Flow[56], q57 = Flow[57];
    const FlowStep f52 = MakeFlowStep(Resistance[52], k);
    const FlowStep f53 = MakeFlowStep(Resistance[53], k);
    const FlowStep f54 = MakeFlowStep(Resistance[54], k);
    float q52 = Flow[52], q53 = Flow[53], q54 = Flow[54];
    float p52 = Pressure[52], p53 = Pressure[53];
    float v52 = Volume[52], v53 = Volume[53];
    for (int i = 0; i < 8; ++i) {
        q52 = open52 ? Clamp(f52.kq * q52 + f52.kd * (p38 - p52), -lim, lim) : 0;
        q53 = open53 ? Clamp(f53.kq * q53 + f53.kd * (p39 - p53), -lim, lim) : 0;
        q54 = open54 ? Clamp(f54.kq * q54 + f54.kd * (p53 - p52), -lim, lim) : 0;
        v53 = Clamp(v53 + (q53 - q57 - q54) * h8, kNodeVolumeMin_ml, kNodeVolumeMax_ml);
        v52 = Clamp(v52 + (q52 - q56 + q54) * h8, kNodeVolumeMin_ml, kNodeVolumeMax_ml);
        p52 = kNodeElastance * v52;
        p53 = kNodeElastance * v53;
    }
    Flow[52] = q52; Flow[53] = q53; Flow[54] = q54;
    Volume[52] = v52; Volume[53] = v53;
    Pressure[52] = p52; Pressure[53] = p53;

    auto velocity = [&](int c, bool open) {
        return open ? Flow[c] / ((1.0f - Stenosis[c] * 0.01f) * Area[c]) : 0.0f;
    };
    MeanVelocity[52] = velocity(52, open52);
    MeanVelocity[53] = velocity(53, open53);
    MeanVelocity[54] = Clamp(velocity(54, open54), -300, 300);
    for (int c : {52, 53, 54}) PeakVelocity[c] = ProfileFactor[c] * MeanVelocity[c];

    Pressure[54] = Pressure[55] = (p52 + p53) * 0.5f;
    Flow[55] = Flow[54];
    MeanVelocity[55] = -MeanVelocity[54];
    PeakVelocity[55] = -PeakVelocity[54];
}

void CCirculationModel::UpdateBasilarJunction(float qout) {
    const float h8 = HalfStep * 0.125f;
    const float k = kBasilarInvInertance * h8;
    const float p68 = Pressure[68], p69 = Pressure[69];
    const float q75 = Flow[75];
    float q72 = Flow[72], q73 = Flow[73];
    float v74 = Volume[74];
    float p74 = Pressure[74];
    for (int i = 0; i < 8; ++i) {
        q72 = Clamp(q72 + (p68 - p74 - kBasilarR * q72) * k, -40, 40);
        q73 = Clamp(q73 + (p69 - p74 - kBasilarR * q73) * k, -40, 40);
        v74 = Clamp(v74 + (q72 + q73 - q75) * h8, 0.0003125f, 0.04f);
        p74 = kBasilarNodeElastance * v74;
    }
    Flow[72] = q72; Flow[73] = q73;
    Volume[74] = v74;
    Flow[74] = q72 + q73;
    Pressure[74] = p74;
    const float mv74 = Clamp(Flow[74] * InvArea[74], -kBasilarVelocityLimit_cm_s, kBasilarVelocityLimit_cm_s);
    MeanVelocity[74] = mv74;
    PeakVelocity[74] = ProfileFactor[74] * mv74;

    UpdateStenoticSegment(p74, qout, 75);

    const float p75 = Pressure[75];
    Pressure[76] = p75;
    float out = OutFlow[76] + ((p75 - ClosingPressure[76]) * OutflowConductance[76] * ToneFactor[76] - OutFlow[76]) * 10.0f * HalfStep;
    if (out < 0 || p75 <= MinPerfusionPressure) out = 0;
    OutFlow[76] = out;
    Perfusion[76] = OutflowScale[76] * out;
    Flow[76] = Flow[75] - out;
    const float mv76 = Clamp(Flow[76] * InvArea[76], -kBasilarVelocityLimit_cm_s, kBasilarVelocityLimit_cm_s);
    MeanVelocity[76] = mv76;
    PeakVelocity[76] = ProfileFactor[76] * mv76;
}

void CCirculationModel::UpdateSideSegments(int side) {
    const int o = side ? 1 : 0;
    const int c30 = 30 + o, c32 = 32 + o, c36 = 36 + o, c38 = 38 + o, c40 = 40 + o;
    Pressure[c38] = Pressure[c40] = Pressure[c32];
    Flow[c40] = Flow[52 + o] + Flow[42 + o] - Flow[62 + o];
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

void CCirculationModel::UpdateAorticValve() {
    const float dt = StepSeconds / static_cast<float>(SweepsPerStep > 0 ? SweepsPerStep : 1);
    AorticFlow = Flow[3];
    if (AorticValveArmed && LvPressure > Pressure[3]) {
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
                Flow[3] = 0;
                m_ValveIntegrator = 0;
            }
        }
    } else {
        m_ValveIntegrator -= AorticFlow * ValveGain * dt;
        ValvePressure = LvPressure + m_ValveIntegrator;
    }
    ValvePressure = Clamp(ValvePressure, 0, 350);
    UpdateSegment(ValvePressure, Flow[4], 3);
}

// ------------------------------------------------------------------ sweep

void CCirculationModel::SweepNetwork() {
    const float h2 = 2.0f * HalfStep;
    float* const P = Pressure;
    float* const Q = Flow;

    // Outflow factors and compliances of this sweep (the per-compartment rules of UpdateSegment).
    const float kPeripheral = PeripheralFactor;
    const float kAbdominal = PeripheralFactor * InvResistanceOutput;
    const float kArm = ArmBedFactor;
    const float kArmBedR = ArmCuffR ? 0.0f : ArmBedFactor;
    const float kArmBedL = ArmCuffL ? 0.0f : ArmBedFactor;
    const float kLeg = LegExerciseGain + 0.35f * ExerciseLevel;
    const float kLegBed = LegCuffOn ? 0.0f : kLeg;
    const float cA = 1.0f / (AortaComplianceFactor > 0.01f ? AortaComplianceFactor : 0.01f);
    const float cP = 1.0f / (PeripheralComplianceFactor > 0.01f ? PeripheralComplianceFactor : 0.01f);
    auto pair = [](float a, float b) { return std::array<float, 2>{a, b}; };

    // 1. ECA-to-siphon collaterals
    CollateralFlowR += ((P[28] - P[38]) * CollateralConductanceR - CollateralFlowR) * h2;
    CollateralFlowL += ((P[29] - P[39]) * CollateralConductanceL - CollateralFlowL) * h2;
    // 2. ophthalmic arteries
    SegmentPairStep(P[38], P[39], -CollateralFlowR, -CollateralFlowL, 36, kPeripheral, kPeripheral, cP);
    // 3. ACA2 beds
    BedPairStep(P[52], P[53], TerritoryRecord[2][2], TerritoryRecord[3][2], 56);
    // 4. anterior circle
    UpdateAnteriorCircle();
    // 5. MCA2 beds
    BedPairStep(P[42], P[43], TerritoryRecord[0][2], TerritoryRecord[1][2], 46);
    // 6. MCAS
    {
        const auto pin = pair(P[32], P[33]), qout = pair(Q[46], Q[47]);
        StenoticStep(pin.data(), qout.data(), 42, 2);
    }
    // 7. MCA1 copies
    for (int side = 0; side < 2; ++side) {
        const int c = 44 + side, src = 42 + side;
        P[c] = P[src];
        Q[c] = Q[src];
        const float s = Stenosis[c] * 0.01f;
        MeanVelocity[c] = s >= 0.981f ? 0.0f : Q[c] / ((1.0f - s) * Area[c]) * VelocityFactor[c];
        PeakVelocity[c] = ProfileFactor[c] * MeanVelocity[c];
    }
    // 8. PCA2 beds
    BedPairStep(P[58], P[59], TerritoryRecord[4][2], TerritoryRecord[5][2], 60);
    // 9. PCoA
    UpdateCommunicatingSegment(P[58], P[40], 62);
    UpdateCommunicatingSegment(P[59], P[41], 63);
    // 10. PCA1
    {
        const auto pin = pair(P[76], P[76]), qout = pair(Q[62] + Q[60], Q[63] + Q[61]);
        VolumeStep(pin.data(), qout.data(), 58, 2);
    }
    // 11. basilar junction
    UpdateBasilarJunction(Q[58] + Q[59]);
    // 12. cervical ICA
    SegmentPairStep(P[30], P[31], Q[38], Q[39], 32, kPeripheral, kPeripheral, cP);
    // 13. side segments
    UpdateSideSegments(0);
    UpdateSideSegments(1);
    // 14. ECA
    SegmentPairStep(P[24], P[25], CollateralFlowR, CollateralFlowL, 28, kPeripheral, kPeripheral, cP);
    // 15. ICAS
    {
        const auto pin = pair(P[24], P[25]), qout = pair(Q[32], Q[33]);
        StenoticStep(pin.data(), qout.data(), 30, 2);
    }
    // 16. CCA
    SegmentPairStep(P[22], P[23], Q[30] + Q[28], Q[31] + Q[29], 24, kPeripheral, kPeripheral, cP);
    // 17. CCA2
    SegmentPairStep(P[20], P[21], Q[24], Q[25], 22, kPeripheral, kPeripheral, cP);
    // 18. CCA1
    {
        const auto pin = pair(P[4], P[4]), qout = pair(Q[22], Q[23]);
        StenoticStep(pin.data(), qout.data(), 20, 2);
    }
    // 19. PICA beds
    BedPairStep(P[68], P[69], TerritoryRecord[6][2], TerritoryRecord[7][2], 70);
    // 20. - 22. vertebral arteries
    SegmentPairStep(P[66], P[67], Q[72] + Q[70], Q[73] + Q[71], 68, kPeripheral, kPeripheral, cP);
    SegmentPairStep(P[64], P[65], Q[68], Q[69], 66, kPeripheral, kPeripheral, cP);
    SegmentPairStep(P[80], P[81], Q[66], Q[67], 64, kPeripheral, kPeripheral, cP);
    // 23. - 25. arm beds
    SegmentPairStep(P[94], P[95], 0, 0, 102, kArmBedR, kArmBedL, cP);
    SegmentPairStep(P[90], P[91], 0, 0, 100, kArmBedR, kArmBedL, cP);
    SegmentPairStep(P[86], P[87], 0, 0, 98, kArmBedR, kArmBedL, cP);
    // 26. - 32. arm arteries
    SegmentPairStep(P[92], P[93], Q[102], Q[103], 94, kArm, kArm, cP);
    SegmentPairStep(P[90], P[91], Q[94], Q[95], 92, kArm, kArm, cP);
    SegmentPairStep(P[88], P[89], Q[100] + Q[92], Q[101] + Q[93], 90, kArm, kArm, cP);
    SegmentPairStep(P[86], P[87], Q[90], Q[91], 88, kArm, kArm, cP);
    SegmentPairStep(P[84], P[85], Q[88], Q[89], 86, kArm, kArm, cP);
    SegmentPairStep(P[82], P[83], Q[98] + Q[86], Q[99] + Q[87], 84, kArm, kArm, cP);
    SegmentPairStep(P[80], P[81], Q[84], Q[85], 82, kArm, kArm, cP);
    // 33. SubA1
    {
        const auto pin = pair(P[4], P[4]), qout = pair(Q[82] + Q[64], Q[83] + Q[65]);
        StenoticStep(pin.data(), qout.data(), 80, 2);
    }
    // 34. innominate (display values)
    Q[19] = Q[20] + Q[80];
    MeanVelocity[19] = Area[19] <= 0.001f ? 0.0f : Q[19] / Area[19];
    PeakVelocity[19] = ProfileFactor[19] * MeanVelocity[19];
    P[19] = P[20];
    // 35. - 39. abdomen and leg
    SegmentStep(P[8], 0, 9, kAbdominal, cA);
    SegmentStep(P[11], 0, 12, kLegBed, cP);
    SegmentStep(P[10], Q[12], 11, kLeg, cP);
    Q[15] = Q[11];
    P[15] = P[11];
    PeakVelocity[15] = PeakVelocity[11];
    SegmentStep(P[8], Q[11], 10, kLeg, cA);
    // 40. descending aorta
    SegmentStep(P[7], Q[10] + Q[9], 8, kPeripheral, cA);
    SegmentStep(P[6], Q[8], 7, kPeripheral, cA);
    SegmentStep(P[5], Q[7], 6, kPeripheral, cA);
    SegmentStep(P[4], Q[6], 5, kPeripheral, cA);
    // 41. aortic arch
    SegmentStep(P[3], Q[5] + Q[80] + Q[81] + Q[20] + Q[21], 4, kPeripheral, cA);
    // 42. valve and ascending aorta
    UpdateAorticValve();
}
