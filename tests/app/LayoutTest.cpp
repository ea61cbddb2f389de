// The division of the client area among the panes for several client sizes
// and Doppler shares.

#include "FrameFixture.h"

#include <filesystem>
#include <fstream>

namespace {

struct LayoutCase {
    const char* name;
    int width, height;
    int dopsize;        // percent; 0 = the default share
    int expectedPanel;  // Doppler panel width
    int expectedSplit;
};

// Checks the rectangles that follow from the client size and the split.
void ExpectPanes(CChildView& v, const LayoutCase& c)
{
    const CDrawKit& kit = *g_pDrawKit;
    EXPECT_EQ(kit.ClientWidth, c.width);
    EXPECT_EQ(kit.ClientHeight, c.height);
    EXPECT_EQ(v.m_dopplerView.PanelWidth, c.expectedPanel);
    EXPECT_EQ(v.m_dopplerView.PanelWidth % 8, 0);
    EXPECT_EQ(kit.SplitX, c.expectedSplit);
    EXPECT_EQ(kit.PageRight, c.width);
    EXPECT_EQ(kit.PageTop, 0);
    EXPECT_EQ(kit.PaneBottom, c.height + 2);
    EXPECT_LE(kit.PageBottom, kit.PaneBottom) << "the page column ends above the tool panel";
    EXPECT_GT(kit.PageBottom, kit.PageTop);
    EXPECT_EQ(v.m_ebook.TextWidth, c.width - c.expectedPanel - 8);
    // Anatomy picture below the Doppler panel (its bottom follows from the
    // picture's scale once the view is reloaded).
    EXPECT_EQ(v.m_imgRight.PicTop, v.m_dopplerView.AnatomyTop);
    EXPECT_EQ(v.m_dopplerView.AnatomyTop, v.m_dopplerView.ButtonBottom + 7);
    // Waveform display: right edge 7 px left of the split.
    EXPECT_EQ(v.m_waveDisplay.Right, c.expectedSplit - 7);
    EXPECT_EQ(v.m_waveDisplay.Left, v.m_waveDisplay.Right - v.m_waveDisplay.Width);
    EXPECT_EQ(v.m_waveDisplay.Top, v.m_dopplerView.ButtonBottom + 7);
    // The diagram panel reaches the split and the pane bottom.
    EXPECT_EQ(v.m_acmd.Right, c.expectedSplit);
    EXPECT_EQ(v.m_acmd.Bottom, c.height + 2);
}

}  // namespace

class Layout : public FrameFixture { };

TEST_F(Layout, PanesForClientSizesAndDopplerShares)
{
    const LayoutCase cases[] = {
        {"1920 default", 1920, 1080, 0, 1224, 1232},
        {"1920 dopsize 51", 1920, 1080, 51, 976, 984},
        {"1920 dopsize 60", 1920, 1080, 60, 1152, 1160},
        {"1920 dopsize 75", 1920, 1080, 75, 1440, 1448},
        {"1920 dopsize 84", 1920, 1080, 84, 1608, 1616},
        {"1920 dopsize 50 is refused", 1920, 1080, 50, 1224, 1232},
        {"1920 dopsize 85 is refused", 1920, 1080, 85, 1224, 1232},
        {"1280 x 720", 1280, 720, 0, 816, 824},
        {"1366 x 768", 1366, 768, 0, 872, 880},
        {"2560 x 1440", 2560, 1440, 0, 1632, 1640},
    };
    Open();
    RunStartup();
    CChildView& v = View();
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_pDrawKit->DopplerShare = DopplerShareFromPercent(c.dopsize);
        Window().Resize(c.width, c.height);
        Tick();  // serves the relayout request with the page flag
        ExpectPanes(v, c);
    }
}

TEST_F(Layout, DopsizeFromTheSettingsFile)
{
    // A working copy with "dopsize=75" in front of the template's lines.
    namespace fs = std::filesystem;
    fs::create_directories(m_configDir / "Kyv Simulator");
    std::ifstream in(fs::path(KYV_TEST_PROGRAM_DIR) / "Kyv.ini", std::ios::binary);
    std::stringstream text;
    text << "dopsize=75\r\n" << in.rdbuf();
    std::ofstream(m_configDir / "Kyv Simulator" / "Kyv.ini", std::ios::binary) << text.str();

    Open();
    RunStartup();
    EXPECT_FLOAT_EQ(g_pDrawKit->DopplerShare, 0.75f);
    ExpectPanes(View(), {"dopsize 75", 1920, 1080, 75, 1440, 1448});
}

TEST_F(Layout, BeforePhaseTwoOnlyTheClientIsMeasured)
{
    Open(1280, 720);
    CChildView& v = View();
    Tick();  // phase 1
    EXPECT_EQ(g_pDrawKit->ClientWidth, 1280);
    EXPECT_EQ(g_pDrawKit->ClientHeight, 720);
    EXPECT_EQ(v.m_ebook.TextWidth, 0) << "the page column is laid out from phase 2 on";
}

TEST_F(Layout, FullRedrawDrawsAxialPanelInsteadOfDiagram)
{
    Open();
    RunStartup();
    NormalTicks(5);
    ASSERT_EQ(g_DrawingEnabled, 1);
    CChildView& v = View();
    const int before = v.m_acmd.DrawCount;
    v.RedrawAll(1);
    EXPECT_EQ(v.m_acmd.DrawCount, before + 1);
    v.m_imgRight.InvertedPicture = 1;
    v.RedrawAll(1);
    EXPECT_EQ(v.m_acmd.DrawCount, before + 1) << "the axial panel takes the diagram panel's place";
}
