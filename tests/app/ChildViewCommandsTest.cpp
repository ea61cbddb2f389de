// The dispatcher inside a running main view: start-up gate, layout numbers,
// the back-link skip, the axial display and refused documents and addresses.

#include "FrameFixture.h"

#include "app/kit/StatusMessage.h"
#include "monitoring/Cbf.h"

#include <cstring>
#include <vector>

namespace {

class DispatcherView : public FrameFixture {
protected:
    // Doppler, anatomy, diagram, trend, waveform, raw.
    std::vector<int> Panes()
    {
        CChildView& v = View();
        return {v.m_dopplerView.DopplerShown, g_pActiveImg->Shown, v.m_acmd.Shown, v.m_trd.Shown,
                v.m_waveDisplay.Shown,        v.m_emb.RawShown};
    }
};

TEST_F(DispatcherView, CommandsDuringStartupAreLost)
{
    Open();
    ASSERT_GT(View().m_startupCountdown, 0);
    View().ExecuteCommand(L"_layout=1");
    EXPECT_EQ(g_LayoutId, 0);
    RunStartup();
    View().ExecuteCommand(L"_layout=1");
    EXPECT_EQ(g_LayoutId, 1);
}

TEST_F(DispatcherView, LayoutNumbers)
{
    Open();
    RunStartup();
    CChildView& v = View();
    g_LayoutId = 0;  // whatever the start page chose

    v.m_fullRedrawRequest = 0;
    v.ExecuteCommand(L"_layout=3");
    EXPECT_EQ(g_LayoutId, 3);
    EXPECT_EQ(Panes(), (std::vector<int>{1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(v.m_fullRedrawRequest, 1);

    // The same number again only hides the rCBF window.
    g_CbfShown = 1;
    v.m_dopplerView.DopplerShown = 0;
    v.ExecuteCommand(L"_layout=3");
    EXPECT_EQ(g_CbfShown, 0);
    EXPECT_EQ(v.m_dopplerView.DopplerShown, 0);
    // After a display change by a handler (g_LayoutId back to 0) it applies again.
    g_LayoutId = 0;
    v.ExecuteCommand(L"_layout=3");
    EXPECT_EQ(v.m_dopplerView.DopplerShown, 1);

    // 256 + 4: the rCBF window is not hidden first, it is placed and shown.
    v.ExecuteCommand(L"_layout=260");
    EXPECT_EQ(Panes(), (std::vector<int>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(g_CbfShown, 1);

    v.ExecuteCommand(L"_layout=restore");
    v.ExecuteCommand(L"_layout");
    EXPECT_EQ(g_LayoutId, 260);

    // Trend full screen, then the layout part of a two-part command.
    v.ExecuteCommand(L"_dop_&_layout=16");
    EXPECT_EQ(Panes(), (std::vector<int>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(v.m_trd.FullScreen, 1);
    EXPECT_EQ(g_CbfShown, 0);
}

// A command of more than 31 parts runs its first 31 parts and nothing after them.
TEST_F(DispatcherView, PartsBeyondThe31stAreNotRun)
{
    Open();
    RunStartup();
    for (int parts : {31, 32, 64}) {
        SCOPED_TRACE(parts);
        g_LayoutId = 0;
        std::wstring command;
        // Alternating layout numbers, so that every run part changes the layout.
        for (int i = 0; i < parts; ++i)
            command += (i ? L"&_layout=" : L"_layout=") + std::to_wstring(i % 2 ? 1 : 3);
        View().ExecuteCommand(command.c_str());
        EXPECT_EQ(g_LayoutId, 3);  // the 31st part (index 30) sets 3; a 32nd would set 1
    }
}

TEST_F(DispatcherView, BackLinkSkipsModelGroupsAndLayout)
{
    Open();
    RunStartup();
    CChildView& v = View();
    v.m_imgRight.InvertedPicture = 0;
    g_LayoutId = 0;
    v.m_ebook.BackLink = 1;
    v.ExecuteCommand(L"_layout=1&_axi_display=2_");
    EXPECT_EQ(g_LayoutId, 0) << "layout skipped";
    EXPECT_EQ(v.m_imgRight.InvertedPicture, 1) << "the axial part still ran";
    v.m_ebook.BackLink = 0;
    v.ExecuteCommand(L"_layout=1");
    EXPECT_EQ(g_LayoutId, 1);
}

TEST_F(DispatcherView, AxialDisplayTogglesBothViewsAndTheDiagram)
{
    Open();
    RunStartup();
    CChildView& v = View();
    v.m_imgRight.InvertedPicture = 0;
    v.m_imgLeft.InvertedPicture = 0;
    v.m_acmd.Shown = 1;
    v.ExecuteCommand(L"_axi_display=2_");
    EXPECT_EQ(v.m_imgRight.InvertedPicture, 1);
    EXPECT_EQ(v.m_imgLeft.InvertedPicture, 1);
    EXPECT_EQ(v.m_acmd.Shown, 0);
    v.m_acmd.RedrawRequest = 0;
    v.ExecuteCommand(L"_axi_display=2_");
    EXPECT_EQ(v.m_imgRight.InvertedPicture, 0);
    EXPECT_EQ(v.m_acmd.Shown, 1);
    EXPECT_EQ(v.m_acmd.RedrawRequest, 1);
}

TEST_F(DispatcherView, RefusedDocumentsAndAddressesGoToTheMessageLine)
{
    Open();
    RunStartup();
    const char* commands[] = {"_pdf_file:../Kyv.ini_", "_pdf_file:missing.pdf_", "_www_file:///etc/passwd_",
                              "_www_/bin/sh_"};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        g_StatusMessageKind = 0;
        View().ExecuteCommand(std::wstring(command, command + std::strlen(command)).c_str());
        EXPECT_NE(g_StatusMessageKind & StatusKindWarning, 0);
    }
    // A "_pdf_" part without "_file:" does nothing.
    g_StatusMessageKind = 0;
    View().ExecuteCommand(L"_pdf_");
    EXPECT_EQ(g_StatusMessageKind, 0);
}

}  // namespace
