// A tool that toggles a flag (its command carries the value 2) shows the flag: lit after the press
// that switches it on, normal after the press that switches it off, whatever owner answers for it.

#include "FrameFixture.h"

#include "app/kit/ToolStates.h"

#include "doppler/SpectrumImage.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Toggle {
    const wchar_t* command;
    const wchar_t* setUp;  // brings the view where the tool is enabled, or null
};

// The toggle tools of the shipped tool sets.
const Toggle Toggles[] = {
    {L"_dop_freeze=2_", nullptr},
    {L"_dop_vmax=2_", nullptr},
    {L"_dop_pi=2_", nullptr},
    {L"_dop_tic=2_", nullptr},
    {L"_dop_icons=2_", nullptr},
    {L"_dop_mute=2_", nullptr},
    {L"_dop_bidir=2_", nullptr},
    {L"_emb_showraw=2_", nullptr},
    {L"_velt_stop=2_", nullptr},
    {L"_velt_cbf_display=2_", nullptr},
    {L"_intrv_legcuff=2_", L"_trd_display=1_&_trd_selcar=1_"},
    {L"_img_axial=2_", nullptr},
    {L"_img_svtrack=2_", nullptr},
    {L"_img_showphi=2_", L"_img_axial=1_"},
    {L"_wav_display=2_", nullptr},
    {L"_trd_log=2_", L"_trd_display=1_&_velt_stop=1_"},
};

class ToggleTools : public FrameFixture { };

TEST_F(ToggleTools, ShowTheirFlagAfterEachPress)
{
    Open();
    RunStartup();
    NormalTicks(2);
    for (const Toggle& t : Toggles) {
        SCOPED_TRACE(std::string(t.command, t.command + std::wcslen(t.command)));
        if (t.setUp)
            View().ExecuteCommand(t.setUp);
        NormalTicks(1);
        int states[2] = {};
        for (int press = 0; press < 2; ++press) {
            View().ExecuteCommand(t.command);
            NormalTicks(1);
            states[press] = View().ToolStateFor(t.command);
        }
        EXPECT_NE(states[0], states[1]);
        EXPECT_TRUE((states[0] == ToolStateOn) != (states[1] == ToolStateOn))
            << "states " << states[0] << " then " << states[1];
    }
}

// The spectrum colour tools of the Doppler tool set give the colours their labels name: "Grey" a
// grey ramp, "Colour 1" and "Colour 2" two colour maps; at the first start "Colour 1" is marked.
TEST_F(ToggleTools, SpectrumColourToolsGiveThePaletteTheirLabelSays)
{
    std::ifstream in(std::string(KYV_TEST_SOURCE_DIR) + "/data/src/tools/SetDop.tools");
    std::string line;
    std::string grey, colour1, colour2;
    while (std::getline(in, line)) {
        auto command = [&] {
            const size_t a = line.find('|', line.find('|', line.find('|') + 1) + 1);
            return line.substr(a + 1, line.find('|', a + 1) - a - 1);
        };
        if (line.rfind("btn|Grey|", 0) == 0)
            grey = command();
        if (line.rfind("btn|Colour 1|", 0) == 0)
            colour1 = command();
        if (line.rfind("btn|Colour 2|", 0) == 0)
            colour2 = command();
    }
    ASSERT_FALSE(grey.empty());
    ASSERT_FALSE(colour1.empty());
    ASSERT_FALSE(colour2.empty());

    Open();
    RunStartup();
    NormalTicks(2);
    const std::wstring wGrey(grey.begin(), grey.end()), w1(colour1.begin(), colour1.end()),
        w2(colour2.begin(), colour2.end());
    EXPECT_EQ(View().ToolStateFor(w1.c_str()), ToolStateOn);
    EXPECT_EQ(View().ToolStateFor(wGrey.c_str()), ToolStateNormal);

    // Grey: every level of the map is a grey; the colour maps have coloured levels.
    auto greyLevels = [&] {
        const CSpectrumImage& sp = View().m_spectrumImage;
        const int base = View().m_dopplerView.PaletteBase;
        int grey = 0;
        for (int k = base + 1; k < base + 31; ++k) {
            const PaletteColour& c = sp.Colours[k];
            grey += (c.R == c.G && c.G == c.B) ? 1 : 0;
        }
        return grey;
    };
    for (const std::wstring& tool : {wGrey, w1, w2}) {
        View().ExecuteCommand(tool.c_str());
        NormalTicks(1);
        EXPECT_EQ(View().ToolStateFor(tool.c_str()), ToolStateOn);
        if (tool == wGrey)
            EXPECT_EQ(greyLevels(), 30);
        else
            EXPECT_LT(greyLevels(), 5);
    }
}

}  // namespace
