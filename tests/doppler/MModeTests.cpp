// The M-mode picture: gate colours from a known gate table, slow flow, the
// depth reach, flow away from the probe (never a negative level index) and
// the colour bar inside the M-mode palette.
#include "DopplerTestRig.h"

#include "anatomy/Img.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int Toward = 44, Away = 45, Slow = 46;

struct MModeRig {
    DopplerRig rig;
    std::unique_ptr<CCirculationModel> model = std::make_unique<CCirculationModel>();
    std::unique_ptr<CImg> img = std::make_unique<CImg>();
    CImg* savedImg = g_pActiveImg;

    MModeRig()
    {
        rig.view->Model = model.get();
        rig.view->MModeDisplay = 1;
        rig.view->MaxDepth = 120.0f;
        g_pActiveImg = img.get();
        std::fill(std::begin(model->MeanVelocity), std::end(model->MeanVelocity), 0.0f);
        model->MeanVelocity[Toward] = 50.0f;
        model->MeanVelocity[Away] = 50.0f;
        model->MeanVelocity[Slow] = 7.5f;
        std::fill(std::begin(rig.view->MModeNoise), std::end(rig.view->MModeNoise), 0.0f);
    }
    ~MModeRig() { g_pActiveImg = savedImg; }

    void SetSlot(int gate, int slot, int compartment, float factor, float power)
    {
        MModeGateTable& t = img->MModeGates;
        const int i = gate * MModeGateTable::SlotsPerGate + slot;
        t.Compartment[i] = compartment;
        t.VelocityFactor[i] = factor;
        t.Power[i] = power;
    }
    // Rows of a gate's cell in the bitmap (row 511 is the shallowest).
    uint8_t CellRow(int gate, int row, int x) const { return rig.spectrum->Row(511 - 4 * gate - row)[x]; }
};

TEST(MMode, GateColoursFromTheGateTable)
{
    MModeRig m;
    // Two gates of each direction: a cell's lower rows take the direction of the cell below.
    for (int gate : {10, 11})
        m.SetSlot(gate, 0, Toward, 0.9f, 1.0f);
    for (int gate : {30, 31}) {
        m.SetSlot(gate, 0, Away, -0.9f, 1.0f);
        m.SetSlot(gate, 1, Away, -0.9f, 1.0f);
    }
    const int x = 40;  // x mod 4 = 0: no sample-volume mark in this column
    m.rig.view->ComputeMModeColumn(x);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const int red = m.CellRow(10, row, x), blue = m.CellRow(30, row, x);
        EXPECT_GE(red, 64);
        EXPECT_LE(red, 95);
        EXPECT_GT(red - 64, 15) << "bright: the vessel's power";
        EXPECT_GE(blue, 96);
        EXPECT_LE(blue, 127);
        EXPECT_GT(blue - 96, 15) << "flow away is bright as well: its magnitude sets the level";
    }
    // Gates without vessels show only the (here silent) noise.
    EXPECT_EQ(m.CellRow(50, 0, x) & 31, 0);
    // Every row of the picture stays inside the M-mode palette.
    for (int r = 256; r < 512; ++r) {
        const int c = m.rig.spectrum->Row(r)[x];
        EXPECT_TRUE(c >= 64 && c <= 127) << r << ": " << c;
    }
    EXPECT_LT(m.rig.view->MModeCellValue(30), 0.0f);
    EXPECT_GT(m.rig.view->MModeCellValue(10), 0.0f);
    EXPECT_GE(m.rig.view->MModeCellValue(30), -2000.0f);
}

TEST(MMode, SlowFlowCountsLessAndNothingAtFiveCmPerSecond)
{
    MModeRig m;
    CDopplerView& v = *m.rig.view;
    m.SetSlot(5, 0, Slow, 1.0f, 1.0f);     // 7.5 cm/s: half the power
    m.SetSlot(6, 0, Toward, 0.2f, 1.0f);   // 10 cm/s: full power
    m.SetSlot(7, 0, Toward, 0.1f, 1.0f);   // 5 cm/s: nothing
    m.SetSlot(8, 0, Toward, 0.01f, 1.0f);  // 0.5 cm/s: nothing
    EXPECT_NEAR(v.MModeCellValue(5), 0.5f * v.MModeCellValue(6), 1e-3f);
    EXPECT_GT(v.MModeCellValue(6), 0.0f);
    EXPECT_FLOAT_EQ(v.MModeCellValue(7), 0.0f);
    EXPECT_FLOAT_EQ(v.MModeCellValue(8), 0.0f);
    // The slots of a gate end at the first free one.
    m.SetSlot(9, 1, Toward, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(v.MModeCellValue(9), 0.0f);
}

TEST(MMode, CellsBeyondTheReachStayEmpty)
{
    MModeRig m;
    CDopplerView& v = *m.rig.view;
    v.MaxDepth = 40.0f;  // start 23 mm: e = 45, 19 cells
    m.SetSlot(18, 0, Toward, 1.0f, 1.0f);
    m.SetSlot(19, 0, Toward, 1.0f, 1.0f);
    m.SetSlot(40, 0, Toward, 1.0f, 1.0f);
    const int x = 8;
    v.ComputeMModeColumn(x);
    EXPECT_GT(m.CellRow(18, 0, x) & 31, 0);
    EXPECT_EQ(m.CellRow(19, 0, x) & 31, 0);
    EXPECT_EQ(m.CellRow(40, 0, x) & 31, 0);
}

TEST(MMode, SampleVolumeMarksAreDashed)
{
    MModeRig m;
    CDopplerView& v = *m.rig.view;
    m.rig.ch1->Depth = 50.0f;
    v.SampleVolumeLength = 5.0f;
    const float d = 50.0f - 23.0f + 2.0f;
    const int top = (128 - static_cast<int>(d - 2.5f)) * 4;
    const int bottom = (128 - static_cast<int>(d + 2.5f)) * 4;
    for (int x : {100, 101, 102, 103}) {
        v.ComputeMModeColumn(x);
        const bool dash = x % 4 >= 2;
        EXPECT_EQ(m.rig.spectrum->Row(top)[x] == 14, dash) << x;
        EXPECT_EQ(m.rig.spectrum->Row(bottom + 1)[x] == 14, dash) << x;
    }
}

TEST(MMode, ColourBarStaysInsideItsPalette)
{
    MModeRig m;
    CDopplerView& v = *m.rig.view;
    v.Layout(false);
    v.RedrawSpectrum(nullptr);
    const int W = v.SweepWidth();
    for (int r = 257; r <= 509; ++r) {
        const int c = m.rig.spectrum->Row(r)[W - 2];
        EXPECT_TRUE(c >= 64 && c <= 127) << r << ": " << c;
    }
}

TEST(MMode, DepthPickFromTheTopToTheBottomOfThePicture)
{
    MModeRig m;
    CDopplerView& v = *m.rig.view;
    v.Layout(false);
    struct Case {
        int y;
        int depth;
    };
    const Case cases[] = {{v.ImageTop, 24}, {v.ImageTop + 4 * 20, 43}, {v.ImageTop + 255, 86}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        m.rig.ch1->MModePickDepth = 0;
        EXPECT_TRUE(v.HandleDrag(nullptr, v.SpectrumLeft + 10, c.y));
        EXPECT_EQ(m.rig.ch1->MModePickDepth, c.depth);
        EXPECT_FALSE(v.HandleDrag(nullptr, v.SpectrumLeft + 10, c.y)) << "the same depth again";
    }
    EXPECT_FALSE(v.HandleDrag(nullptr, v.SpectrumLeft + 10, v.Channel1Top + 30)) << "below the picture";
}

}  // namespace
