// The diagram panel in the whole frame, with the generated diagram: a click
// on a vessel insonates it, a hold opens the pathology menu whose entries set
// the model's stenosis and the indicator, a hold on a common carotid region
// compresses it, the buttons, the wheel and the scroll limits.
#include "FrameFixture.h"

#include "anatomy/ACmd.h"
#include "model/CirculationModel.h"

#include <cmath>
#include <string>

namespace {

// The same count serves as the wait for the indicators, so one such wait covers a full round of
// their update.
constexpr int HoldTicks = 16;  // a press this long opens a menu

// Drives the panel through the view's own mouse handlers, commands and ticks, then reads the
// result from the diagram, the channel and the model. Click points are worked out from the panel's
// current position, zoom and scroll offset, so the tests do not depend on where the frame places
// it.
class DiagramPanel : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        Open();
        RunStartup();
        NormalTicks(6);  // first paint
        // Record and Window need loaded definitions and a placed panel; a failed check here ends
        // the test before its body runs.
        ASSERT_EQ(Diagram().DefinitionsLoaded, 1);
        ASSERT_EQ(Diagram().Shown, 1);
    }

    CACmd& Diagram() { return View().m_acmd; }

    // The first 1.def or 2.def record whose label is `label`.
    int Record(const AcmdRegionRecord* table, const char* label)
    {
        // Skips unused records and takes the first match. The index belongs to the table passed
        // in, so one found in Regions1 must not be used on Regions2.
        for (int i = 0; i < AcmdRegionCount; ++i)
            if (table[i].Used > 0 && std::string(table[i].Label) == label)
                return i;
        ADD_FAILURE() << "no record " << label;
        // ADD_FAILURE marks the test as failed but lets it run on, so a valid index is returned to
        // keep the caller inside the table.
        return 0;
    }

    // The window point of a picture point of the diagram.
    CPoint Window(int px, int py)
    {
        // Adding 0.5 aims at the middle of a picture point before scaling: at a zoom of 2, point
        // 100 covers 200 to 202 and gives 201 from the left edge. Scrolling moves the picture up,
        // so its offset is subtracted from the vertical position only. A point computed before a
        // scroll is stale afterwards.
        const CACmd& d = Diagram();
        return CPoint(d.Left + static_cast<int>(std::lround((px + 0.5f) * d.Zoom)),
                      d.Top - d.ScrollOffset + static_cast<int>(std::lround((py + 0.5f) * d.Zoom)));
    }
    CPoint Centre(const AcmdRegionRecord& r)
    {
        return Window((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }

    void Press(CPoint p)
    {
        // The move comes first, as with a real mouse, so the view has the pointer's position when
        // the button goes down.
        View().OnMouseMove(0, p);
        View().OnLButtonDown(MK_LBUTTON, p);
    }
    void Release(CPoint p) { View().OnLButtonUp(0, p); }
    void Hold(CPoint p, int ticks)
    {
        // Time passes only through the ticks given here, which makes the length of a press exact.
        Press(p);
        NormalTicks(ticks);
        Release(p);
    }
    // Holds the group's region until its menu opens, then clicks entry k.
    void ChooseEntry(const char* label, int k)
    {
        // The menu outlives the release that ends the hold, so an entry takes a second click.
        // Entry rectangles are in picture points like the regions and go through Window too. The
        // ASSERT leaves just this helper; the calling test continues with the failure recorded.
        CACmd& d = Diagram();
        const AcmdRegionRecord& item = d.Regions2[Record(d.Regions2, label)];
        Hold(Centre(item), HoldTicks);
        ASSERT_EQ(d.MenuDrawn, 1) << label;
        const CRect& e = d.MenuEntries[k];
        const CPoint p = Window((e.left + e.right) / 2, (e.top + e.bottom) / 2);
        Press(p);
        Release(p);
    }
};

}  // namespace

TEST_F(DiagramPanel, ClickOnAVesselInsonatesIt)
{
    struct Case {
        const char* label;
        int compartment;
    };
    const Case cases[] = {{"ACA1-R-6", 52}, {"BASA", 76}, {"MCA1-R-6", 44}, {"PCA1-R", 58}};
    CACmd& d = Diagram();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const int region = Record(d.Regions1, c.label);
        const CPoint p = Centre(d.Regions1[region]);
        Press(p);
        // Two ticks keep the press far below the menu's 16. The three after the release give the
        // channel time to find the new dominant compartment.
        NormalTicks(2);
        Release(p);
        NormalTicks(3);
        EXPECT_EQ(View().m_channel1.DominantCompartment, c.compartment);
        EXPECT_EQ(d.RightSelection, region) << "the clicked region is the one nearest the sample volume";
    }
}

TEST_F(DiagramPanel, AHoldOfSixteenTicksOpensTheMenuAShorterOneIsAClick)
{
    CACmd& d = Diagram();
    const AcmdRegionRecord& mcs = d.Regions2[Record(d.Regions2, "MCS1-R")];
    const CPoint p = Centre(mcs);
    // One tick short of the limit, so the release counts as a click and insonates the vessel
    // instead.
    Hold(p, HoldTicks - 1);
    EXPECT_EQ(d.MenuDrawn, 0);
    const int m1 = View().m_channel1.DominantCompartment;
    EXPECT_TRUE(m1 == 42 || m1 == 44) << m1 << ": the short press insonated the M1";
    Hold(p, HoldTicks);
    EXPECT_EQ(d.MenuDrawn, 1);
    EXPECT_EQ(d.MenuEntryCount, 6);
    // The first entry lies exactly over the region that was held.
    EXPECT_EQ(d.MenuEntries[0], CRect(mcs.Left, mcs.Top, mcs.Right, mcs.Bottom));
    // A click beside every entry closes it and changes nothing.
    const float before = View().m_model.Stenosis[42];
    const CPoint outside = Window(30, 600);
    Press(outside);
    Release(outside);
    EXPECT_EQ(d.MenuDrawn, 0);
    EXPECT_EQ(d.MenuItem, -1);
    EXPECT_EQ(View().m_model.Stenosis[42], before);
}

TEST_F(DiagramPanel, AMenuEntrySetsThePathologyAndItsIndicator)
{
    struct Case {
        const char* label;
        int entry;
        int compartment;
        float stenosis;
    };
    const Case cases[] = {
        {"ICAS-R", 3, 30, 85.0f},                              // severe
        {"ICAS-L", 4, 31, 100.0f},                             // occluded
        {"BASS", 2, 75, 80.0f},    {"PCOA-R", 2, 62, 100.0f},  // absent
        {"SUBS-L", 1, 81, 40.0f},  {"SIPH-R", 1, 38, 60.0f},
    };
    CACmd& d = Diagram();
    // The cases run on one frame without a reset, so each vessel keeps its setting while the next
    // is changed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ChooseEntry(c.label, c.entry);
        EXPECT_EQ(d.MenuDrawn, 0);
        EXPECT_NEAR(View().m_model.Stenosis[c.compartment], c.stenosis, 0.01f);
        NormalTicks(HoldTicks);  // the indicators follow the model every 16th tick
        // FindGroup returns a pointer into the group array; its distance from group 0 is the index
        // that ShownState expects.
        const int group = static_cast<int>(d.FindGroup(c.compartment) - &d.Group(0));
        EXPECT_EQ(d.ShownState(group), c.entry);
    }
    // The base entry puts the vessel back and clears the group's sprites.
    ChooseEntry("ICAS-R", 0);
    // Compartment 30 had been set to 85 by the first case, so 0 here is a real change.
    EXPECT_EQ(View().m_model.Stenosis[30], 0.0f);
    NormalTicks(HoldTicks);
    EXPECT_EQ(d.ShownState(static_cast<int>(d.FindGroup(30) - &d.Group(0))), 0);
}

TEST_F(DiagramPanel, SpasmAndAcoaVariantsFollowTheModel)
{
    CACmd& d = Diagram();
    CCirculationModel& m = View().m_model;
    ChooseEntry("MCS1-R", 2);  // moderate spasm
    EXPECT_EQ(m.SpasmFlagR, 1);
    EXPECT_EQ(m.Stenosis[42], 60.0f);
    ChooseEntry("ACOA", 3);  // right A1 hypoplastic
    EXPECT_EQ(m.Stenosis[52], 80.0f);
    // Stenosis values can be negative, so code reading them must not assume a range from 0 to 100.
    EXPECT_EQ(m.Stenosis[53], -40.0f);
    NormalTicks(HoldTicks);
    // The spasm chosen earlier is still shown: the ACoA entry has not disturbed the other group.
    EXPECT_EQ(d.ShownState(static_cast<int>(d.FindGroup(42) - &d.Group(0))), 2);
    EXPECT_EQ(d.ShownState(static_cast<int>(d.FindGroup(54) - &d.Group(0))), 3);
    // Chosen straight over entry 3, without going back to the base entry first.
    ChooseEntry("ACOA", 2);  // no ACoA: its own state
    NormalTicks(HoldTicks);
    EXPECT_EQ(d.ShownState(static_cast<int>(d.FindGroup(54) - &d.Group(0))), 2);
}

TEST_F(DiagramPanel, HoldingACarotidCompressesItUntilTheRelease)
{
    CACmd& d = Diagram();
    CCirculationModel& m = View().m_model;
    const AcmdRegionRecord& cca = d.Regions2[Record(d.Regions2, "CCA3-R")];
    const CPoint p = Centre(cca);
    // Press and Release are called separately because the checks in between need the button still
    // down. By the menu check 1 + 20 = 21 ticks have passed, more than the 16 that open a menu
    // elsewhere.
    Press(p);
    NormalTicks(1);
    EXPECT_EQ(m.CompressedComp, 24);
    EXPECT_EQ(d.Slot(0).Active, 1);
    NormalTicks(HoldTicks + 4);
    EXPECT_EQ(d.MenuDrawn, 0) << "a carotid hold never opens a menu";
    EXPECT_EQ(m.Stenosis[24], 100.0f) << "occluded once the countdown ran out";
    NormalTicks(HoldTicks);
    EXPECT_EQ(d.ShownState(static_cast<int>(d.FindGroup(24) - &d.Group(0))), 1);
    Release(p);
    EXPECT_EQ(d.Slot(0).Active, 0);
    // No tick runs after the release, so the vessel must be reopened by the button handler itself.
    EXPECT_EQ(m.Stenosis[24], 0.0f) << "released within the lift time";
    EXPECT_EQ(m.CompressionCountdown, 0);
}

TEST_F(DiagramPanel, CommandCompressionPicksItsSlot)
{
    CACmd& d = Diagram();
    CCirculationModel& m = View().m_model;
    // In these values 16 selects the left side and 1 means on: 17 is left on, 16 left off, 1 right
    // on and 0 right off. Both slots can be active together, while CompressedComp names the latest
    // one.
    View().ExecuteCommand(L"_acmd_cCCA=1_");   // right on
    View().ExecuteCommand(L"_acmd_cCCA=17_");  // left on
    EXPECT_EQ(m.CompressedComp, 25);
    NormalTicks(10);
    // Sets both vessels to occluded by hand instead of waiting for the countdown, so that each
    // "off" command has something visible to undo.
    m.Stenosis[24] = m.Stenosis[25] = 100.0f;
    View().ExecuteCommand(L"_acmd_cCCA=16_");  // left off
    EXPECT_EQ(d.Slot(1).Active, 0);
    EXPECT_EQ(d.Slot(0).Active, 1) << "the right compression goes on";
    EXPECT_EQ(m.Stenosis[25], 0.0f);
    EXPECT_EQ(m.Stenosis[24], 100.0f);
    View().ExecuteCommand(L"_acmd_cCCA=0_");
    EXPECT_EQ(d.Slot(0).Active, 0);
    EXPECT_EQ(m.Stenosis[24], 0.0f);
}

TEST_F(DiagramPanel, ButtonsToggleTheIndicatorsAndAskForHelp)
{
    CACmd& d = Diagram();
    // The button members are indexes into Regions1, so buttons are clicked like any other region.
    const AcmdRegionRecord& patho = d.Regions1[d.PathologyButton];
    Press(Centre(patho));
    Release(Centre(patho));
    EXPECT_EQ(d.IndicatorsOn, 0);
    Press(Centre(patho));
    Release(Centre(patho));
    EXPECT_EQ(d.IndicatorsOn, 1);
    const AcmdRegionRecord& info = d.Regions1[d.InfoButton];
    Press(Centre(info));
    Release(Centre(info));
    // The click just leaves a request; the ticks that follow carry it out and clear it.
    EXPECT_EQ(d.HelpRequest, 1);
    NormalTicks(4);
    EXPECT_EQ(d.HelpRequest, 0) << "the periodic work opened the help page";
}

TEST_F(DiagramPanel, ScrollingStopsAtThePictureFoot)
{
    CACmd& d = Diagram();
    const int visible = d.Bottom - d.Top;
    // Repeats the panel's own rule, so both have to change together. A scaled height of 800 in a
    // visible 600 gives 800 - 600 + 32 = 232, and a picture that fits gives 0.
    const int limit = std::max(0, static_cast<int>(d.BaseHeight() * d.Zoom) - visible + 32);
    View().ExecuteCommand(L"_acmd_scroll=5000_");
    EXPECT_EQ(d.ScrollOffset, limit);
    // Taken after the scroll command because Window depends on the offset; the pointer then stays
    // at this window point for all the wheel steps.
    const CPoint p = Window(280, 700);
    for (int i = 0; i < 40; ++i) {
        View().OnMouseMove(0, p);
        View().OnMouseWheel(0, -WHEEL_DELTA, p);
    }
    EXPECT_LE(d.ScrollOffset, limit);
    // Twice as many steps up as down, to run into the upper stop and show that the offset does not
    // go below 0.
    for (int i = 0; i < 80; ++i)
        View().OnMouseWheel(0, WHEEL_DELTA, p);
    EXPECT_EQ(d.ScrollOffset, 0);
}

// The book's keys switch the pulsed-wave demonstration on and off.
TEST_F(DiagramPanel, BookKeysRunThePulsedWaveDemonstration)
{
    // Starting the demonstration changes the view and hides the Doppler and diagram panes, and
    // ending it must bring them back.
    CChildView& v = View();
    v.ExecuteCommand(L"_prm_pwdv=0.6_");
    v.ExecuteCommand(L"_ebook_demopwd=1_");
    CImg* img = g_pActiveImg;
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(std::wstring(img->ViewCode()), L"TL-1090");
    EXPECT_EQ(v.m_dopplerView.DopplerShown, 0);
    EXPECT_EQ(Diagram().Shown, 0);
    NormalTicks(12);
    EXPECT_EQ(img->DemoState, 1) << "counted down to the animation";
    // The key's value is in hundredths: 80 becomes a factor of 0.8.
    v.ExecuteCommand(L"_ebook_pwdprf=80_");
    EXPECT_FLOAT_EQ(img->DemoRangeFactor, 0.8f);
    v.ExecuteCommand(L"_ebook_pwstop=1_");
    EXPECT_EQ(img->DemoParticleStopped, 1);
    v.ExecuteCommand(L"_ebook_pwfreeze_");
    EXPECT_EQ(img->DemoPaused, 1);
    v.ExecuteCommand(L"_ebook_pwfreeze_");
    NormalTicks(40);
    EXPECT_EQ(v.m_audioOutput.Rate, 12000);
    v.ExecuteCommand(L"_ebook_demopwd=0_");
    EXPECT_EQ(img->DemoState, 0);
    EXPECT_EQ(std::wstring(g_pActiveImg->ViewCode()), L"TR-1001");
    EXPECT_EQ(v.m_dopplerView.DopplerShown, 1);
    EXPECT_EQ(v.m_audioOutput.Playing, 1);
    // The view, the Doppler pane and playback are checked right after the command; the audio rate
    // is given these ticks to return from 12000 to 6000.
    NormalTicks(20);
    EXPECT_EQ(v.m_audioOutput.Rate, 6000) << "the looping buffer plays at the PRF again";
    EXPECT_EQ(Diagram().Shown, 1);
}
