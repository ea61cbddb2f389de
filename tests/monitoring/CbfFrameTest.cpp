// The rCBF map in the running simulator: shown by its command, fed by the
// model's beats, recomputed every 10th tick in its hidden headless window, and
// darker over the territory of an occluded artery.
#include "monitoring/Cbf.h"

#include "WaveTestKit.h"
#include "tests/app/FrameFixture.h"

#include <gtest/gtest.h>

namespace {

class CbfFrame : public FrameFixture { };

TEST_F(CbfFrame, MapFollowsTheModelAndAnOcclusion)
{
    Open();
    RunStartup();
    CChildView& v = View();
    NormalTicks(6);
    v.ExecuteCommand(L"_velt_cbf_display=1_");
    ASSERT_EQ(g_CbfShown, 1);
    const int before = v.m_cbf.MapUpdates;
    NormalTicks(40);
    EXPECT_EQ(v.m_cbf.MapUpdates - before, 4);
    EXPECT_FALSE(v.m_cbf.WindowVisible()) << "headless the window stays hidden";

    // Normal flows in ml/min per 100 g of the six territories, alike on both sides.
    const float* f = v.m_cbf.TerritoryFlow;
    for (int t : {0, 1, 2, 4, 5, 6}) {
        EXPECT_GT(f[t], 20.0f) << "territory " << t;
        EXPECT_LT(f[t], 120.0f) << "territory " << t;
    }
    EXPECT_NEAR(f[CbfRightGroup + CbfMiddle], f[CbfLeftGroup + CbfMiddle],
                0.1f * f[CbfLeftGroup + CbfMiddle]);
    const double normalRight = CbfMeanColour(v.m_cbf, CbfRightGroup + CbfMiddle);
    const double normalLeft = CbfMeanColour(v.m_cbf, CbfLeftGroup + CbfMiddle);
    EXPECT_GT(normalRight, 5.0);
    EXPECT_NEAR(normalRight, normalLeft, 1.0);
    v.m_cbf.OnPaint(*v.m_cbf.WindowDC());
    v.m_cbf.WindowDC()->SavePng(WaveTestKit::ArtifactPath("cbf-normal.png"));

    // The right middle cerebral artery occluded at its stem: its territory's flow and colours drop, the
    // other side's stay.
    v.ExecuteCommand(L"_patho_MCS1-R_%s=100_");
    v.ExecuteCommand(L"_velt_settle=10_");
    NormalTicks(20);
    EXPECT_LT(f[CbfRightGroup + CbfMiddle], 0.7f * f[CbfLeftGroup + CbfMiddle]);
    EXPECT_LT(CbfMeanColour(v.m_cbf, CbfRightGroup + CbfMiddle), normalRight - 2.0);
    EXPECT_NEAR(CbfMeanColour(v.m_cbf, CbfLeftGroup + CbfMiddle), normalLeft, 2.0);
    v.m_cbf.OnPaint(*v.m_cbf.WindowDC());
    v.m_cbf.WindowDC()->SavePng(WaveTestKit::ArtifactPath("cbf-mca-occlusion.png"));

    v.ExecuteCommand(L"_velt_cbf_display=0_");
    EXPECT_EQ(g_CbfShown, 0);
    const int hidden = v.m_cbf.MapUpdates;
    NormalTicks(20);
    EXPECT_EQ(v.m_cbf.MapUpdates, hidden) << "no map while hidden";
}

}  // namespace
