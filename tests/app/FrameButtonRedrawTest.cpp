// A Doppler setter marks its button; the next tick draws it and clears the mark.
#include "FrameFixture.h"

TEST_F(FrameFixture, MarkedDopplerButtonIsDrawnOnTheNextTick)
{
    Open();
    RunStartup();
    NormalTicks(6);  // past the first full paint
    CChildView& v = View();
    ASSERT_EQ(v.m_dopplerView.ButtonRedraw, 0);

    v.ExecuteCommand(L"_dop_depth=62_");
    EXPECT_NE(v.m_dopplerView.ButtonRedraw & 1, 0) << "the depth button is marked";
    EXPECT_EQ(v.m_dopplerView.DepthText, L"62");

    Tick();
    EXPECT_EQ(v.m_dopplerView.ButtonRedraw, 0) << "the tick has drawn the marked button";
}
