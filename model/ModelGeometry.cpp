// Compartment parameters from the segment-group factors, one routine per region.
#include "model/CirculationModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kMinArea_cm2 = 0.0001f;    // smallest lumen area
constexpr float kMinFactor = 1e-6f;        // guards the divisions by a factor
constexpr float kAortaCompliance = 0.87f;  // common compliance factor of the aorta bases
constexpr float kNeckClosing_mmHg = 40;    // closing pressure of aorta and neck
constexpr float kVertebralClosing_mmHg = 20;
constexpr float kArmClosing_mmHg = 36;
constexpr float kPlainOutflowScale = 6;

float RadiusOfArea(float area_cm2) { return 10.0f * std::sqrt(area_cm2 / std::numbers::pi_v<float>); }

}  // namespace

void CCirculationModel::SetGroupParams(int c, const SegmentGroup& g, float bL, float bC, float bR, float bD,
                                       float bG, float area, float outflowScale, float closingPressure)
{
    InvInertance[c] = 1000.0f / std::max(g.L * bL, kMinFactor);
    Elastance[c] = 1000.0f / std::max(g.C * bC, kMinFactor);
    Resistance[c] = g.R * bR * 0.001f;
    WallDamping[c] = g.D * bD * 0.001f * Elastance[c];
    OutflowConductance[c] = g.G * bG;
    Area[c] = std::max(area, kMinArea_cm2);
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
    static constexpr Base kAorta[] = {
        {3, 0.6f, 230, 8, 20, 5},   {4, 0.8f, 230, 0.2f, 7, 4.75f}, {5, 1.3f, 170, 0.4f, 5, 3},
        {6, 1.3f, 170, 0.4f, 5, 3}, {7, 2.1f, 120, 0.8f, 5, 2.5f},  {8, 2.7f, 80, 1.5f, 5, 2},
        {10, 5, 32, 6, 5, 1},       {11, 9, 30, 20, 10, 0.8f},
    };
    for (const Base& b : kAorta)
        SetGroupParams(b.c, g, b.bL, kAortaCompliance * b.bC, b.bR, b.bD, 0.001f, b.area, kPlainOutflowScale,
                       kNeckClosing_mmHg);
    SetGroupParams(9, SegmentGroupFactors[0], 6, 200, 10, 100, 0.75f, 1, kPlainOutflowScale, 20);
}

void CCirculationModel::ComputeLegParams()
{
    const SegmentGroup& g = SegmentGroupFactors[23];
    SetGroupParams(12, g, 5, 120, 40, 76, 0.12f, g.A, 0.6f, g.CCP);
}

void CCirculationModel::ComputeNeckParams()
{
    const SegmentGroup& g = SegmentGroupFactors[2];
    SetGroupParams(19, g, 18, 4.8f, 80, 4, 0.001f, g.A * SizeFactor * 0.45f, kPlainOutflowScale,
                   kNeckClosing_mmHg);
    for (int c = 20; c <= 25; ++c)
        SetGroupParams(c, g, 18, 4.8f, 80, 5, 0.001f, g.A * SizeFactor * 0.3f, kPlainOutflowScale,
                       kNeckClosing_mmHg);
}

void CCirculationModel::ComputeEcaParams()
{
    const SegmentGroup& g = SegmentGroupFactors[3];
    for (int c : {28, 29}) {
        SetGroupParams(c, g, 42, 5, 480, 30, 0.012f, g.A * 0.125f, kPlainOutflowScale, g.CCP);
        Radius[c - 2] = Radius[c];
    }
    CollateralConductanceR = CollateralConductanceL = 0.005f;
    for (int c : {36, 37})
        SetGroupParams(c, g, 350, 0.55f, 480, 40, 0.0025f, g.A * 0.02f, kPlainOutflowScale, g.CCP);
}

void CCirculationModel::ComputeIcaParams()
{
    const SegmentGroup& g = SegmentGroupFactors[4];
    for (int side = 0; side < 2; ++side) {
        const int ica = 32 + side, icas = 30 + side, siph = 38 + side, icat = 40 + side;
        SetGroupParams(ica, g, 18, 1, 240, 2.5f, 0.001f, g.A * SizeFactor * 0.19f, kPlainOutflowScale, g.CCP);
        SetGroupParams(icas, g, 18, 1, 240, 2.5f, 0.001f, Area[ica], kPlainOutflowScale, g.CCP);
        Radius[icas] = Radius[ica];
        Resistance[icas] = g.R * 450 * 0.001f;
        SetGroupParams(siph, g, 18, 1, 450, 2.5f, 0.001f, g.A * SizeFactor * 0.16f, kPlainOutflowScale,
                       g.CCP);
        SetGroupParams(icat, g, 18, 1, 450, 2.5f, 0.001f, 0.85f * Area[siph], kPlainOutflowScale, g.CCP);
        Radius[icat] = 0.92f * Radius[siph];
    }
}

void CCirculationModel::ComputeMcaParams()
{
    const SegmentGroup& g = SegmentGroupFactors[5];
    const float a = std::max(g.A * SizeFactor * 0.105f, kMinArea_cm2);
    const float mcaScale = 0.156f / PerfusionNorm * 60;
    const float mcasScale = 0.2f / PerfusionNorm * 60;
    for (int side = 0; side < 2; ++side) {
        const int mcas = 42 + side, mca1 = 44 + side, mca2 = 46 + side;
        SetGroupParams(mca1, g, 30, 0.5f, 240, 2.5f, 0.001f, a, mcaScale, g.CCP);
        Radius[mca1] = 1.8f;
        SetGroupParams(mca2, g, 30, 3, 240, 25, 0.049f, a, mcaScale, g.CCP);
        Radius[mca2] = 1.1f;
        SetGroupParams(mcas, g, 30, 0.5f, 240, 2.5f, 0.001f, a, mcasScale, g.CCP);
        Radius[mcas] = 1.8f;
    }
    ComputeSpasmResistance();
    ComputeJunctions();
}

void CCirculationModel::ComputeAcaParams()
{
    const SegmentGroup& g = SegmentGroupFactors[6];
    for (int c : {56, 57})
        SetGroupParams(c, g, 60, 0.54f, 500, 15, 0.015f, g.A * SizeFactor * 0.03f, 0.65f / PerfusionNorm * 60,
                       g.CCP);
    ComputeJunctions();
}

void CCirculationModel::ComputePcaParams()
{
    const SegmentGroup& g = SegmentGroupFactors[7];
    for (int c : {60, 61})
        SetGroupParams(c, g, 60, 0.7f, 500, 20, 0.015f, g.A * SizeFactor * 0.036f, 0.65f / PerfusionNorm * 60,
                       g.CCP);
    ComputeJunctions();
}

void CCirculationModel::ComputePicaParams()
{
    const SegmentGroup& g = SegmentGroupFactors[9];
    for (int c : {70, 71})
        SetGroupParams(c, g, 120, 0.5f, 1000, 20, 0.007f, g.A * SizeFactor * 0.03f, 1.2f / PerfusionNorm * 60,
                       g.CCP);
    ComputeJunctions();
}

void CCirculationModel::ComputeVertebralParams()
{
    const SegmentGroup& g = SegmentGroupFactors[10];
    const float a = g.A * SizeFactor * 0.08f;
    for (int c = 64; c <= 67; ++c)
        SetGroupParams(c, g, 66, 1.2f, 600, 5, 0.001f, a, kPlainOutflowScale, kVertebralClosing_mmHg);
    for (int c : {68, 69})
        SetGroupParams(c, g, 66, 1.2f, 600, 5, 0.002f, a, kPlainOutflowScale, kVertebralClosing_mmHg);
    for (int c : {72, 73}) {
        SetGroupParams(c, g, 87, 0.2f, 100, 1.25f, 0.001f, g.A * SizeFactor * 0.06f, kPlainOutflowScale,
                       kVertebralClosing_mmHg);
        Radius[c] = 1.8f;
    }
    ComputeJunctions();
}

void CCirculationModel::ComputeArmParams()
{
    const SegmentGroup& g = SegmentGroupFactors[21];
    struct Base {
        int c;
        float bL, bC, bR, bG, area;
    };
    static constexpr Base kArm[] = {
        {82, 25, 4.5f, 30, 0.001f, 0.25f},  {84, 35, 3.5f, 40, 0.0005f, 0.19f},
        {86, 35, 3.5f, 40, 0.0005f, 0.14f}, {88, 60, 2, 50, 0.0005f, 0.14f},
        {90, 60, 2, 50, 0.0005f, 0.12f},    {92, 120, 1, 50, 0.0005f, 0.1f},
        {94, 120, 1, 50, 0.0005f, 0.06f},
    };
    for (const Base& b : kArm)
        for (int side = 0; side < 2; ++side)
            SetGroupParams(b.c + side, g, b.bL, b.bC, b.bR, 10, b.bG, g.A * b.area, kPlainOutflowScale,
                           kArmClosing_mmHg);
    for (int side = 0; side < 2; ++side) {
        const int sub1 = 80 + side, sub2 = 82 + side;
        SetGroupParams(sub1, g, 25, 4.5f, 30, 10, 0.001f, Area[sub2], kPlainOutflowScale, kArmClosing_mmHg);
        Radius[sub1] = Radius[sub2];
        ApplyStenosisLaw(sub1);
    }
}

void CCirculationModel::ComputeArmBedParams()
{
    const SegmentGroup& g = SegmentGroupFactors[22];
    for (int side = 0; side < 2; ++side) {
        SetGroupParams(98 + side, g, 80, 6, 140, 150, 0.008f, g.A * 0.14f, kPlainOutflowScale, g.CCP);
        SetGroupParams(100 + side, g, 120, 4.4f, 240, 150, 0.008f, g.A * 0.14f, kPlainOutflowScale, g.CCP);
        SetGroupParams(102 + side, g, 170, 3.2f, 340, 150, 0.005f, g.A * 0.14f, 9.6f, g.CCP);
    }
}

void CCirculationModel::ComputeJunctions()
{
    if (!GeometryReady)
        return;
    auto setArea = [this](int c, float a) {
        Area[c] = std::max(a, kMinArea_cm2);
        InvArea[c] = 1.0f / Area[c];
    };
    setArea(58, Area[60]);
    setArea(59, Area[61]);
    setArea(62, Area[60] * 0.5f);
    setArea(63, Area[61] * 0.5f);
    setArea(52, Area[56]);
    setArea(53, Area[57]);
    setArea(54, 0.95f * Area[56]);
    setArea(55, 0.95f * Area[56]);
    for (int c : {74, 75, 76})
        setArea(c, Area[72]);
    for (int c : {54, 52, 53, 58, 59, 62, 63, 75, 42, 43, 38, 39})
        ApplyStenosisLaw(c);
    Radius[75] = Radius[76] = 1.8f;
    ComputeSpasmResistance();
}

void CCirculationModel::RecomputeGroup()
{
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
