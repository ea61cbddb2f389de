// The tool-state queries of the plain switches follow the switch both ways.
#include "DopplerTestRig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int StateNormal = 0, StateOn = 3;

TEST(ToolStates, PlainSwitchesShowOnAndChecked)
{
    struct Case {
        const wchar_t* token;
        int CDopplerView::*flag;
        bool inState;    // answered by GetCommandState as on/normal
        bool inChecked;  // answered by IsCommandChecked as the switch
    };
    const Case cases[] = {
        {L"_dop_freeze=1_", &CDopplerView::Frozen, true, true},
        {L"_dop_tic=1_", &CDopplerView::ShowTic, true, true},
        {L"_dop_pi=1_", &CDopplerView::ShowPi, true, true},
        {L"_dop_icons=1_", &CDopplerView::UseIcons, true, true},
        {L"_dop_mmode_", &CDopplerView::MModeDisplay, true, true},
        {L"_dop_mute=1_", &CDopplerView::Muted, true, true},
        {L"_dop_display=1_", &CDopplerView::DopplerShown, false, true},
        {L"_dop_bidir=1_", &CDopplerView::Bidirectional, false, true},
        {L"_dop_vmax=1_", &CDopplerView::EnvelopeTraceShown, false, true},
        {L"_dop_pulsed_", &CDopplerView::PulsedMode, false, true},
        {L"_dop_mmnoise_", &CDopplerView::MModeNoiseFloor, false, true},
        {L"_dop_kyvicorr=1_", &CDopplerView::AngleCorrection, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.token);
        DopplerRig rig;
        CDopplerView& v = *rig.view;
        for (int on : {1, 0}) {
            v.*c.flag = on;
            if (c.inState) {
                EXPECT_EQ(v.GetCommandState(c.token), on ? StateOn : StateNormal);
            }
            if (c.inChecked) {
                EXPECT_EQ(v.IsCommandChecked(c.token), on);
            }
        }
    }
}

// In colour imaging the colour tool is lit for the directional image and the power tool for the power
// image, never both; outside colour imaging neither.
TEST(ToolStates, ColourAndPowerToolsLightForTheirOwnImage)
{
    struct Case {
        int imageMode, powerImage;
        int colour, power, toggle;  // states of "_kyvi=1_", "_kyvi=0_", "_kyvi=2_"
    };
    const Case cases[] = {
        {0, 0, StateNormal, StateNormal, StateNormal},
        {0, 1, StateNormal, StateNormal, StateNormal},
        {1, 0, StateOn, StateNormal, StateOn},
        {1, 1, StateNormal, StateOn, StateOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.imageMode << " " << c.powerImage);
        DopplerRig rig;
        CDopplerView& v = *rig.view;
        v.ColourImageMode = c.imageMode;
        v.PowerImage = c.powerImage;
        EXPECT_EQ(v.GetCommandState(L"_dop_kyvi=1_"), c.colour);
        EXPECT_EQ(v.GetCommandState(L"_dop_kyvi=0_"), c.power);
        EXPECT_EQ(v.GetCommandState(L"_dop_kyvi=2_"), c.toggle);
    }
}

// The panel's switch keys take 1 on, 2 toggle and any other value off, as every group does.
TEST(ToolStates, SwitchKeysTakeOnToggleAndOff)
{
    struct Key {
        const wchar_t* key;
        int CDopplerView::*flag;
    };
    const Key keys[] = {
        {L"_vmax=", &CDopplerView::EnvelopeTraceShown},
        {L"_bidir=", &CDopplerView::Bidirectional},
        {L"_tic=", &CDopplerView::ShowTic},
        {L"_mute=", &CDopplerView::Muted},
    };
    struct Step {
        int value, expected;
    };
    const Step steps[] = {{1, 1}, {2, 0}, {2, 1}, {3, 0}, {1, 1}, {-1, 0}, {2, 1}, {0, 0}};
    for (const Key& k : keys) {
        DopplerRig rig;
        CDopplerView& v = *rig.view;
        for (const Step& s : steps) {
            const std::wstring command = std::wstring(L"_dop") + k.key + std::to_wstring(s.value) + L"_";
            v.OnDopCommand(nullptr, command.c_str());
            EXPECT_EQ(v.*k.flag, s.expected) << k.key << s.value;
        }
    }
}

}  // namespace
