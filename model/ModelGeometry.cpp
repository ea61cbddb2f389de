// Compartment parameters from the segment-group factors, one routine per region.
#include "app/kit/Angles.h"
#include "model/CirculationModel.h"
#include "model/ModelConstants.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Compartment;
using ModelConstants::CollateralConductance;

namespace {

// Turns the factors of each segment group into the per-compartment arrays the network solver
// reads: inverse inertance, elastance, resistance, damping, outflow and lumen. Each region routine
// passes its base values through SetGroupParams and then overwrites the entries that follow
// another rule, such as fixed radii or stenosis resistances. Regions that feed the connecting
// arteries end with ComputeJunctions, which derives those lumens from the neighbours and has no
// effect until GeometryReady is set. RecomputeGroup runs the routine of the selected group after a
// factor has changed.
constexpr float MinArea_cm2 = 0.0001f;    // smallest lumen area
// A factor of 0 gives a very large but finite result: 1000 / 1e-6 = 1e9.
constexpr float MinFactor = 1e-6f;        // guards the divisions by a factor
constexpr float AortaCompliance = 0.87f;  // common compliance factor of the aorta bases
constexpr float NeckClosing_mmHg = 40;    // closing pressure of aorta and neck
constexpr float VertebralClosing_mmHg = 20;
constexpr float ArmClosing_mmHg = 36;
// The solver multiplies the side outflow by this scale to get Perfusion, so an outflow of 2 shows
// as 12.
constexpr float PlainOutflowScale = 6;

// Takes cm² and gives mm, hence the factor 10: an area of Pi cm² has a radius of 1 cm and returns
// 10.
float RadiusOfArea(float area_cm2) { return 10.0f * std::sqrt(area_cm2 / Pi); }

}  // namespace

// Each entry is a group factor times the base value of the compartment. With all factors at 1, the
// ascending aorta gets InvInertance 1000 / 0.6 = 1667, Elastance 1000 / (0.87 * 230) = 5.0 and
// Resistance 8 * 0.001 = 0.008. Everything is overwritten, so special values must be set after
// this call.
void CCirculationModel::SetGroupParams(int c, const SegmentGroup& g, float bL, float bC, float bR, float bD,
                                       float bG, float area, float outflowScale, float closingPressure)
{
    InvInertance[c] = 1000.0f / std::max(g.L * bL, MinFactor);
    Elastance[c] = 1000.0f / std::max(g.C * bC, MinFactor);
    Resistance[c] = g.R * bR * 0.001f;
    // Uses the elastance from the line above, so a softer wall also gets less damping: 20 * 0.001
    // * 5.0 = 0.1 for the ascending aorta.
    WallDamping[c] = g.D * bD * 0.001f * Elastance[c];
    OutflowConductance[c] = g.G * bG;
    Area[c] = std::max(area, MinArea_cm2);
    // Taken from the limited area, so a zero area factor cannot divide by zero.
    InvArea[c] = 1.0f / Area[c];
    Radius[c] = RadiusOfArea(Area[c]);
    OutflowScale[c] = outflowScale;
    ClosingPressure[c] = closingPressure;
}

void CCirculationModel::ComputeAortaParams()
{
    const SegmentGroup& g = SegmentGroupFactors[1];
    struct Base {
        int c;
        float bL, bC, bR, bD, area;
    };
    static constexpr Base AortaBases[] = {
        {AscAo, 0.6f, 230, 8, 20, 5},    {ArcAo1, 0.8f, 230, 0.2f, 7, 4.75f}, {ArcAo2, 1.3f, 170, 0.4f, 5, 3},
        {ThorAo, 1.3f, 170, 0.4f, 5, 3}, {AbdAo1, 2.1f, 120, 0.8f, 5, 2.5f},  {AbdAo2, 2.7f, 80, 1.5f, 5, 2},
        {AbdAo3, 5, 32, 6, 5, 1},        {Femoral, 9, 30, 20, 10, 0.8f},
    };
    for (const Base& b : AortaBases)
        SetGroupParams(b.c, g, b.bL, AortaCompliance * b.bC, b.bR, b.bD, 0.001f, b.area, PlainOutflowScale,
                       NeckClosing_mmHg);
    // The abdominal bed takes its factors from group 0 but is set here, so recomputing group 1
    // refreshes it too.
    SetGroupParams(Abdominal, SegmentGroupFactors[0], 6, 200, 10, 100, 0.75f, 1, PlainOutflowScale, 20);
}

void CCirculationModel::ComputeLegParams()
{
    const SegmentGroup& g = SegmentGroupFactors[23];
    SetGroupParams(Leg, g, 5, 120, 40, 76, 0.12f, g.A, 0.6f, g.CCP);
}

void CCirculationModel::ComputeNeckParams()
{
    const SegmentGroup& g = SegmentGroupFactors[2];
    SetGroupParams(Innominate, g, 18, 4.8f, 80, 4, 0.001f, g.A * SizeFactor * 0.45f, PlainOutflowScale,
                   NeckClosing_mmHg);
    // Relies on the six common carotid compartments having consecutive numbers.
    for (int c = Cca1R; c <= Cca3L; ++c)
        SetGroupParams(c, g, 18, 4.8f, 80, 5, 0.001f, g.A * SizeFactor * 0.3f, PlainOutflowScale,
                       NeckClosing_mmHg);
}

void CCirculationModel::ComputeEcaParams()
{
    const SegmentGroup& g = SegmentGroupFactors[3];
    for (int c : {EcaR, EcaL}) {
        SetGroupParams(c, g, 42, 5, 480, 30, 0.012f, g.A * 0.125f, PlainOutflowScale, g.CCP);
        // The index shift gives the Ecs compartment of the same side the radius of its Eca.
        Radius[c - (EcaR - EcsR)] = Radius[c];
    }
    // Both sides return to the common constant each time this routine runs.
    CollateralConductanceR = CollateralConductanceL = CollateralConductance;
    for (int c : {OphaR, OphaL})
        SetGroupParams(c, g, 350, 0.55f, 480, 40, 0.0025f, g.A * 0.02f, PlainOutflowScale, g.CCP);
}

// The order within a side matters: icas copies the finished area of ica, and icat is derived from
// that of siph.
void CCirculationModel::ComputeIcaParams()
{
    const SegmentGroup& g = SegmentGroupFactors[4];
    for (int side = 0; side < 2; ++side) {
        const int ica = IcaR + side, icas = IcasR + side, siph = SiphR + side, icat = IcatR + side;
        SetGroupParams(ica, g, 18, 1, 240, 2.5f, 0.001f, g.A * SizeFactor * 0.19f, PlainOutflowScale, g.CCP);
        SetGroupParams(icas, g, 18, 1, 240, 2.5f, 0.001f, Area[ica], PlainOutflowScale, g.CCP);
        Radius[icas] = Radius[ica];
        // Replaces the 240 passed above by a base of 450, so a factor of 1 gives 0.45 instead of
        // 0.24.
        Resistance[icas] = g.R * 450 * 0.001f;
        SetGroupParams(siph, g, 18, 1, 450, 2.5f, 0.001f, g.A * SizeFactor * 0.16f, PlainOutflowScale, g.CCP);
        SetGroupParams(icat, g, 18, 1, 450, 2.5f, 0.001f, 0.85f * Area[siph], PlainOutflowScale, g.CCP);
        // Matches the area ratio: the square root of 0.85 is about 0.92.
        Radius[icat] = 0.92f * Radius[siph];
    }
}

void CCirculationModel::ComputeMcaParams()
{
    const SegmentGroup& g = SegmentGroupFactors[5];
    const float a = std::max(g.A * SizeFactor * 0.105f, MinArea_cm2);
    const float mcaScale = 0.156f / PerfusionNorm * 60;
    const float mcasScale = 0.2f / PerfusionNorm * 60;
    for (int side = 0; side < 2; ++side) {
        const int mcas = McasR + side, mca1 = Mca1R + side, mca2 = Mca2R + side;
        SetGroupParams(mca1, g, 30, 0.5f, 240, 2.5f, 0.001f, a, mcaScale, g.CCP);
        // The radii in this loop are fixed and replace those derived from the area, so the area
        // factor changes velocities but not these radii.
        Radius[mca1] = 1.8f;
        SetGroupParams(mca2, g, 30, 3, 240, 25, 0.049f, a, mcaScale, g.CCP);
        Radius[mca2] = 1.1f;
        SetGroupParams(mcas, g, 30, 0.5f, 240, 2.5f, 0.001f, a, mcasScale, g.CCP);
        Radius[mcas] = 1.8f;
    }
    // SetGroupParams has overwritten the Mcas resistance with a plain group value; this brings
    // back the one that follows from stenosis and spasm. ComputeJunctions would do it too, but
    // returns early before GeometryReady.
    ComputeSpasmResistance();
    ComputeJunctions();
}

void CCirculationModel::ComputeAcaParams()
{
    const SegmentGroup& g = SegmentGroupFactors[6];
    for (int c : {Aca2R, Aca2L})
        SetGroupParams(c, g, 60, 0.54f, 500, 15, 0.015f, g.A * SizeFactor * 0.03f, 0.65f / PerfusionNorm * 60,
                       g.CCP);
    // Aca1 and Acoa take their areas from Aca2, so they have to follow each change here.
    ComputeJunctions();
}

void CCirculationModel::ComputePcaParams()
{
    const SegmentGroup& g = SegmentGroupFactors[7];
    for (int c : {Pca2R, Pca2L})
        SetGroupParams(c, g, 60, 0.7f, 500, 20, 0.015f, g.A * SizeFactor * 0.036f, 0.65f / PerfusionNorm * 60,
                       g.CCP);
    // Pca1 and Pcoa take their areas from Pca2.
    ComputeJunctions();
}

void CCirculationModel::ComputePicaParams()
{
    const SegmentGroup& g = SegmentGroupFactors[9];
    for (int c : {PicaR, PicaL})
        SetGroupParams(c, g, 120, 0.5f, 1000, 20, 0.007f, g.A * SizeFactor * 0.03f, 1.2f / PerfusionNorm * 60,
                       g.CCP);
    ComputeJunctions();
}

void CCirculationModel::ComputeVertebralParams()
{
    const SegmentGroup& g = SegmentGroupFactors[10];
    const float a = g.A * SizeFactor * 0.08f;
    for (int c = Va1R; c <= Va2L; ++c)
        SetGroupParams(c, g, 66, 1.2f, 600, 5, 0.001f, a, PlainOutflowScale, VertebralClosing_mmHg);
    for (int c : {Va3R, Va3L})
        SetGroupParams(c, g, 66, 1.2f, 600, 5, 0.002f, a, PlainOutflowScale, VertebralClosing_mmHg);
    for (int c : {BasCR, BasCL}) {
        SetGroupParams(c, g, 87, 0.2f, 100, 1.25f, 0.001f, g.A * SizeFactor * 0.06f, PlainOutflowScale,
                       VertebralClosing_mmHg);
        Radius[c] = 1.8f;
    }
    // BaC, BaS and Basilar take their area from BasCR, which was set just above.
    ComputeJunctions();
}

void CCirculationModel::ComputeArmParams()
{
    const SegmentGroup& g = SegmentGroupFactors[21];
    struct Base {
        int c;
        float bL, bC, bR, bG, area;
    };
    static constexpr Base ArmBases[] = {
        {SubA2R, 25, 4.5f, 30, 0.001f, 0.25f},  {AxiA1R, 35, 3.5f, 40, 0.0005f, 0.19f},
        {AxiA2R, 35, 3.5f, 40, 0.0005f, 0.14f}, {BraA1R, 60, 2, 50, 0.0005f, 0.14f},
        {BraA2R, 60, 2, 50, 0.0005f, 0.12f},    {RadA1R, 120, 1, 50, 0.0005f, 0.1f},
        {RadA2R, 120, 1, 50, 0.0005f, 0.06f},
    };
    // Each row names the right compartment; the left one is the next number.
    for (const Base& b : ArmBases)
        for (int side = 0; side < 2; ++side)
            SetGroupParams(b.c + side, g, b.bL, b.bC, b.bR, 10, b.bG, g.A * b.area, PlainOutflowScale,
                           ArmClosing_mmHg);
    // Runs after the table because SubA1 copies the area and radius of SubA2. Its resistance then
    // comes from the stenosis law, which needs that area.
    for (int side = 0; side < 2; ++side) {
        const int sub1 = SubA1R + side, sub2 = SubA2R + side;
        SetGroupParams(sub1, g, 25, 4.5f, 30, 10, 0.001f, Area[sub2], PlainOutflowScale, ArmClosing_mmHg);
        Radius[sub1] = Radius[sub2];
        ApplyStenosisLaw(sub1);
    }
}

void CCirculationModel::ComputeArmBedParams()
{
    const SegmentGroup& g = SegmentGroupFactors[22];
    for (int side = 0; side < 2; ++side) {
        SetGroupParams(AxiPeR + side, g, 80, 6, 140, 150, 0.008f, g.A * 0.14f, PlainOutflowScale, g.CCP);
        SetGroupParams(BraPeR + side, g, 120, 4.4f, 240, 150, 0.008f, g.A * 0.14f, PlainOutflowScale, g.CCP);
        SetGroupParams(RadPeR + side, g, 170, 3.2f, 340, 150, 0.005f, g.A * 0.14f, 9.6f, g.CCP);
    }
}

// Combines areas from the anterior, posterior and basilar regions, so it waits until GeometryReady
// is set. Calls before that change nothing, so it has to run again once the flag is set.
void CCirculationModel::ComputeJunctions()
{
    if (!GeometryReady)
        return;
    // Keeps InvArea in step with Area, since the solver uses both for velocities. Radius is left
    // alone.
    auto setArea = [this](int c, float a) {
        Area[c] = std::max(a, MinArea_cm2);
        InvArea[c] = 1.0f / Area[c];
    };
    setArea(Pca1R, Area[Pca2R]);
    setArea(Pca1L, Area[Pca2L]);
    setArea(PcoaR, Area[Pca2R] * 0.5f);
    setArea(PcoaL, Area[Pca2L] * 0.5f);
    setArea(Aca1R, Area[Aca2R]);
    setArea(Aca1L, Area[Aca2L]);
    setArea(Acoa, 0.95f * Area[Aca2R]);
    // The mirror entry uses the right side as well, so both entries of this one artery have the
    // same lumen.
    setArea(AcoaMirror, 0.95f * Area[Aca2R]);
    for (int c : {BaC, BaS, Basilar})
        setArea(c, Area[BasCR]);
    // Must follow the area changes, because from 30 % stenosis upward the resistance grows with
    // the inverse square of the open area. At 0 % it is 0.05 whatever the area.
    for (int c : {Acoa, Aca1R, Aca1L, Pca1R, Pca1L, PcoaR, PcoaL, BaS, McasR, McasL, SiphR, SiphL})
        ApplyStenosisLaw(c);
    Radius[BaS] = Radius[Basilar] = 1.8f;
    // Sets the Mcas resistances once more, now with the segment length that belongs to the spasm
    // flag: 1.5 with spasm, otherwise 1.
    ComputeSpasmResistance();
}

void CCirculationModel::RecomputeGroup()
{
    // Each case number is also the index of the factor set its routine reads; a number without a
    // case changes nothing.
    switch (SelectedGroup) {
    case 1: ComputeAortaParams(); break;
    case 2: ComputeNeckParams(); break;
    case 3: ComputeEcaParams(); break;
    case 4: ComputeIcaParams(); break;
    case 5: ComputeMcaParams(); break;
    case 6: ComputeAcaParams(); break;
    case 7: ComputePcaParams(); break;
    case 9: ComputePicaParams(); break;
    case 10: ComputeVertebralParams(); break;
    case 22: ComputeArmBedParams(); break;
    case 23: ComputeLegParams(); break;
    default: break;
    }
}
