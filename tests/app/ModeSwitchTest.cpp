// The Doppler panel's mode switches carry the anatomy views along: the picture moves with the
// panel's new height at once, the bilateral display shows both views, a mode reset lifts the
// approach restrictions.

#include "FrameFixture.h"

#include "anatomy/Img.h"
#include "doppler/DopplerView.h"

namespace {

class ModeSwitch : public FrameFixture { };

TEST_F(ModeSwitch, CarriesTheAnatomyViewsAlong)
{
    Open();
    RunStartup();
    NormalTicks(2);
    CChildView& v = View();
    const CDopplerView& d = v.m_dopplerView;
    const int pulsedTop = d.AnatomyTop;

    // M-mode doubles the bands: the picture starts under the taller panel before any tick.
    v.ExecuteCommand(L"_dop_mmode_");
    EXPECT_GT(d.AnatomyTop, pulsedTop);
    EXPECT_EQ(g_pActiveImg->PicTop, d.AnatomyTop);
    v.ExecuteCommand(L"_dop_pulsed_");
    EXPECT_EQ(d.AnatomyTop, pulsedTop);
    EXPECT_EQ(v.m_imgRight.PicTop, pulsedTop);
    EXPECT_EQ(g_pActiveImg, &v.m_imgRight);

    v.ExecuteCommand(L"_dop_dual_");
    EXPECT_EQ(v.m_imgRight.Shown, 1);
    EXPECT_EQ(v.m_imgLeft.Shown, 1);

    v.m_imgRight.BlockedApproaches = 0x0C;
    v.m_imgLeft.BlockedApproaches = 0x30;
    v.ExecuteCommand(L"_dop_reset=1_");
    EXPECT_EQ(v.m_imgRight.BlockedApproaches, 0);
    EXPECT_EQ(v.m_imgLeft.BlockedApproaches, 0);
    EXPECT_EQ(d.DisplayMode, 1);
    EXPECT_EQ(d.DualDisplay, 0);
}

}  // namespace
