// The ten generated tool sets: each loads in a running view, draws a panel that
// fits the page column, and every tool's command reaches a group and runs through the dispatcher without touching unrelated state.

#include "FrameFixture.h"

#include "app/CommandLanguage.h"
#include "app/ToolPanel.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the tool-set files on disk and the view that loads them. One plain test reads files from
// the Img folder straight through the decoder and the hint parser; the fixture tests start a view
// with StartAndPaint(), then mostly write g_ToolSetIndex and call Tick(), after which the view's
// members describe the loaded set. The last test joins both ways: it takes commands from freshly
// decoded tables, executes them in the view and compares snapshots of model, Doppler, layout and
// set number around each call.
std::wstring ImgFolder() { return L"" KYV_TEST_PROGRAM_DIR L"/Img/"; }

bool ReadDef(int set, ToolSetTable& table)
{
    std::vector<uint8_t> bytes;
    // A refused decode leaves the table as it was, so after a failure the caller holds the single
    // default tool, not leftovers.
    ResetToolSetTable(table);
    // The decoder sees the bytes only after a successful read. The read limit is one byte above
    // the exact size the decoder demands, so a file of the right size stays below it.
    return ReadFileBytes(ImgFolder() + ToolSetName(set) + L".def", bytes, ToolSetFileBytes + 1) &&
        DecodeToolSetFile(bytes.data(), bytes.size(), table) == ToolDefError::None;
}

bool Has(const wchar_t* text, const wchar_t* key) { return std::wcsstr(text, key) != nullptr; }

class ToolSets : public FrameFixture { };

TEST(ToolSetFiles, EveryGeneratedSetDecodesWithHints)
{
    for (int set = 0; set < ToolSetCount; ++set) {
        SCOPED_TRACE(ToolSetName(set));
        ToolSetTable table;
        // Fatal on purpose of the code below: the checks on Count and Tools mean nothing for a
        // table that was not decoded.
        ASSERT_TRUE(ReadDef(set, table));
        EXPECT_GE(table.Count, 2);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadFileBytes(ImgFolder() + ToolSetName(set) + L".txt", bytes, ToolHintFileMaxBytes));
        std::wstring title, hints[MaxTools];
        const int n = ParseToolHintText(Utf16LeToWide(bytes), &title, hints);
        EXPECT_FALSE(title.empty());
        // Hints are capped below the tool limit, so a very full set has fewer hints than tools; a
        // set of 40 tools needs exactly 40.
        EXPECT_EQ(n, std::min(table.Count, MaxToolHints));
        int messageTools = 0;
        for (int i = 0; i < table.Count; ++i) {
            const ToolRecord& t = table.Tools[i];
            EXPECT_LT(t.Left, t.Right) << i;
            EXPECT_LT(t.Top, t.Bottom) << i;
            // A click ignores commands of fewer than six characters, so a shorter one would be a
            // dead tool.
            EXPECT_GE(std::wcslen(t.Command), 6u) << i;
            messageTools += Has(t.Command, L"set_msg_") ? 1 : 0;
        }
        EXPECT_EQ(messageTools, 1);
    }
}

TEST_F(ToolSets, EverySetLoadsAndItsPanelFits)
{
    StartAndPaint();
    CChildView& v = View();
    // A set that cannot be loaded raises a message box, so an unchanged count after the loop means
    // that no load was refused.
    const int boxes = GetMessageBoxCount();
    for (int set = 0; set < ToolSetCount; ++set) {
        SCOPED_TRACE(ToolSetName(set));
        g_ToolSetIndex = set;
        Tick();
        EXPECT_EQ(v.m_toolShownSet, set);
        EXPECT_EQ(v.m_toolSetLoaded, set);
        EXPECT_GE(v.m_toolMessageIndex, 0);
        EXPECT_FALSE(v.m_toolHints[0].empty());
        EXPECT_GT(v.m_toolPanelHeight, 0.0f);
        // The panel spans the page column and ends at the bottom of the window.
        const CDrawKit& kit = *g_pDrawKit;
        // The bottom edge does not depend on the height h: (ClientHeight + 2) - h + 2 + h gives
        // ClientHeight + 4. The right edge may be one pixel off either way.
        EXPECT_EQ(v.m_toolPanelRect.left, kit.SplitX - 1);
        EXPECT_LE(v.m_toolPanelRect.right, kit.ClientWidth + 1);
        EXPECT_GE(v.m_toolPanelRect.right, kit.ClientWidth - 1);
        // Top = pane bottom (client height + 2) - height + 2.
        EXPECT_EQ(v.m_toolPanelRect.bottom, kit.ClientHeight + 4);
        EXPECT_EQ(kit.PageBottom, v.m_toolPanelTop);
        // The title is posted and shown in the message tool on the next tick.
        Tick();
        EXPECT_EQ(v.m_toolMessageKind, 1);
        EXPECT_EQ(v.m_toolMessageText, v.m_toolTitle);
    }
    EXPECT_EQ(GetMessageBoxCount(), boxes);
    EXPECT_EQ(v.m_toolLoadFailures, 0);
}

TEST_F(ToolSets, VesselToolsCarryTheirCompartments)
{
    StartAndPaint();
    CChildView& v = View();
    const int sets[] = {ToolSetWav, ToolSetSah};
    for (int set : sets) {
        SCOPED_TRACE(ToolSetName(set));
        g_ToolSetIndex = set;
        Tick();
        ASSERT_EQ(v.m_toolShownSet, set);
        int vessels = 0;
        for (int i = 0; i < v.m_tools.Count; ++i) {
            const ToolRecord& t = v.m_tools.Tools[i];
            // Tools without a vessel key are skipped, so their compartment is not checked.
            if (!Has(t.Command, L"_art=") && !Has(t.Command, L"_app="))
                continue;
            ++vessels;
            EXPECT_GT(t.Compartment, Compartment::None) << WideToUtf8(t.Command);
        }
        // Guards against an empty pass: without it, a set with no vessel tools would satisfy the
        // loop above.
        EXPECT_GE(vessels, 4);
    }
    // The waveform set knows the two pressure-only tools.
    g_ToolSetIndex = ToolSetWav;
    Tick();
    bool cpp = false, icp = false;
    for (int i = 0; i < v.m_tools.Count; ++i) {
        cpp |= v.m_tools.Tools[i].Compartment == 17;
        icp |= v.m_tools.Tools[i].Compartment == 18;
    }
    EXPECT_TRUE(cpp);
    EXPECT_TRUE(icp);
}

TEST_F(ToolSets, PanelBitmapFitsWideScreens)
{
    // 3840 wide with the split at half the width: a panel of about 1920 pixels.
    StartAndPaint(3840, 1080);
    CChildView& v = View();
    // The kit is changed by hand and the panel drawn directly, with no tick in between that could
    // lay out the page again.
    g_pDrawKit->SplitX = 1900;
    g_pDrawKit->PageRight = 3840;
    v.DrawToolPanel();
    const int w = static_cast<int>(v.m_toolPanelWidth);
    EXPECT_EQ(w, 3840 - 1900 + 1);
    // With a width of 1941 the bitmap must be at least 1949 pixels wide.
    EXPECT_GE(v.m_toolBitmap.Width(), w + 8);
    EXPECT_GE(v.m_toolBitmap.Height(), static_cast<int>(v.m_toolPanelHeight));
    // The right end of the panel shows the picture, not black.
    CDC* dc = v.GetViewDC();
    ASSERT_NE(dc, nullptr);
    const COLORREF c = dc->GetPixel(3838, v.m_toolPanelTop + 2);
    EXPECT_NE(c, RGB(0, 0, 0));
    // GetPixel returns CLR_INVALID for a point outside the clipping region, which would otherwise
    // pass as "not black".
    EXPECT_NE(c, CLR_INVALID);
}

TEST_F(ToolSets, ToolCommandsLeaveUnrelatedGroupsAlone)
{
    StartAndPaint();
    CChildView& v = View();
    for (int set = 0; set < ToolSetCount; ++set) {
        ToolSetTable table;
        ASSERT_TRUE(ReadDef(set, table));
        for (int i = 0; i < table.Count; ++i) {
            const wchar_t* cmd = table.Tools[i].Command;
            SCOPED_TRACE(WideToUtf8(cmd));
            CommandGroup groups[CommandPrefixCount];
            // The match starts at position 0 and fills one entry per group found; a compound
            // command may reach several.
            EXPECT_GE(MatchCommandGroups(cmd, 0, groups), 1) << "no group takes this command";
            // The exemptions are substring tests, so a compound command gets those of all its
            // parts. One with "_trd_" may change the model, the layout and the set number.
            const bool modelGroup = Has(cmd, L"_prm_") || Has(cmd, L"_patho_") || Has(cmd, L"_intrv_") ||
                Has(cmd, L"_reg_") || Has(cmd, L"_resp_") || Has(cmd, L"_icp_") || Has(cmd, L"_velt_") ||
                Has(cmd, L"_sah_") || Has(cmd, L"_trd_");
            const bool layoutGroup = Has(cmd, L"_layout") || Has(cmd, L"_img_") || Has(cmd, L"_trd_") ||
                Has(cmd, L"_wav_") || Has(cmd, L"_emb_") || Has(cmd, L"_sah_");
            // The view is not reset between commands, so the state is saved afresh just before
            // each one and differences belong to that command alone.
            float stenosis[CompartmentCount];
            std::memcpy(stenosis, v.m_model.Stenosis, sizeof stenosis);
            const float prf = v.m_dopplerView.Prf;
            const int layout = g_LayoutId;
            const int setIndex = g_ToolSetIndex;
            v.ExecuteCommand(cmd);
            if (!modelGroup) {
                EXPECT_EQ(std::memcmp(stenosis, v.m_model.Stenosis, sizeof stenosis), 0);
            }
            if (!Has(cmd, L"_dop_") && !Has(cmd, L"_img_") && !Has(cmd, L"_inson_") && !Has(cmd, L"_emb_")) {
                EXPECT_EQ(v.m_dopplerView.Prf, prf);
            }
            if (!layoutGroup) {
                EXPECT_EQ(g_LayoutId, layout);
            }
            if (!Has(cmd, L"_set_") && !Has(cmd, L"_dop_") && !Has(cmd, L"_img_") && !Has(cmd, L"_acmd_") &&
                !Has(cmd, L"_trd_") && !Has(cmd, L"_sah_") && !Has(cmd, L"_wav_")) {
                EXPECT_EQ(g_ToolSetIndex, setIndex);
            }
            // Lets work put off to the next tick, such as loading a set the command chose, finish
            // before the next snapshot. The comparisons above see immediate effects only.
            NormalTicks(1);
        }
    }
}

}  // namespace
