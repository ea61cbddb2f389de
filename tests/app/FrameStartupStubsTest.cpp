// The small components the start-up and the tick rely on before their own
// work arrives: the emboli paths, the rCBF window placement, the diagram
// presets.

#include "FrameFixture.h"

TEST(FrameStartupStubs, EmbolusPathsBySideAndCode)
{
    struct Case {
        int code;
        int length;
        int first, last;
    };
    const Case cases[] = {
        {1, 5, 38, 46},                                   // siphon to MCA
        {0x11, 5, 39, 47},                                // the same on the left
        {2, 4, 38, 56},                                   // to the ACA
        {0x12, 4, 39, 57}, {3, 5, 69, 60},                // vertebral to right PCA: no side offset
        {0x13, 5, 69, 60}, {4, 5, 69, 61}, {0, 0, 0, 0},  // no path
        {7, 0, 0, 0},
    };
    CEmb emb;
    EXPECT_EQ(emb.PathLength, 5) << "code 1 at construction";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        emb.SetPath(c.code);
        EXPECT_EQ(emb.PathCode, c.code);
        ASSERT_EQ(emb.PathLength, c.length);
        if (c.length > 0) {
            EXPECT_EQ(emb.Path[0], c.first);
            EXPECT_EQ(emb.Path[c.length - 1], c.last);
        }
    }
}

TEST(FrameStartupStubs, CbfWindowIsPlacedOnlyTwice)
{
    CCbf cbf;
    cbf.PlaceWindow(100);
    cbf.PlaceWindow(200);
    cbf.PlaceWindow(300);
    EXPECT_EQ(cbf.WindowLeft, 200);
    EXPECT_EQ(cbf.WindowTop, 0);
    g_CbfShown = 0;
    cbf.ShowWindow(1);
    EXPECT_EQ(g_CbfShown, 1);
    cbf.ShowWindow(0);
    EXPECT_EQ(g_CbfShown, 0);
}

class FrameStartupPresets : public FrameFixture { };

TEST_F(FrameStartupPresets, DiagramRegionsAndTrendWindowAfterStartup)
{
    Open();
    CChildView& v = View();
    Tick();  // phase 1 presets the tables; phase 2 loads the diagram's own
    const AcmdRegionRecord& nav = v.m_acmd.Regions1[0];
    EXPECT_EQ(nav.RecordSize, 72);
    EXPECT_EQ(CRect(nav.Left, nav.Top, nav.Right, nav.Bottom), CRect(315, 129, 347, 166));
    EXPECT_EQ(v.m_acmd.Regions1[5].RecordSize, 72);
    EXPECT_GE(v.m_acmd.UsedCount1, 1);
    RunStartup();

    EXPECT_EQ(v.m_trd.AvgGrabbed, -1);
    EXPECT_EQ(v.m_trd.AvgWidth, 32);
    EXPECT_EQ(v.m_trd.AvgX, g_pDrawKit->SplitX - v.m_trd.AreaLeft - 40);
    EXPECT_EQ(v.m_model.CsfOutflowPressure, 2.5f);

    // The trend skips its first entries after start-up: one per 40 fed steps.
    const int skip = v.m_model.TrendSkipCount;
    EXPECT_GT(skip, 0);
    NormalTicks(10);
    EXPECT_LT(v.m_model.TrendSkipCount, skip);
}
