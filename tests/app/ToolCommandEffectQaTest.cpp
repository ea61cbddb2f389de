// Every tool of the ten tool sets does something: its command changes the
// state of the running view (model, Doppler panel, anatomy views, monitoring
// stores, layout, tool set, status text), or it belongs to a component that is
// not built yet and must then leave the simulator running and unharmed.

#include "FrameFixture.h"

#include "app/ToolPanel.h"
#include "app/kit/StatusMessage.h"
#include "monitoring/Cbf.h"
#include "platform/Files.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool ReadSet(int set, ToolSetTable& table)
{
    std::vector<uint8_t> bytes;
    ResetToolSetTable(table);
    const std::wstring path = L"" KYV_TEST_PROGRAM_DIR L"/Img/" + std::wstring(ToolSetName(set)) + L".def";
    return ReadFileBytes(path, bytes, ToolSetFileBytes + 1) &&
        DecodeToolSetFile(bytes.data(), bytes.size(), table) == ToolDefError::None;
}

bool Has(const wchar_t* text, const wchar_t* key) { return std::wcsstr(text, key) != nullptr; }

// Commands of components that do not exist yet (monitoring trends and protocols,
// waveform display, follow-up graph, pages and the book, colour imaging).
// They may do nothing, but nothing harmful.
const wchar_t* const UnbuiltKeys[] = {
    L"_trd_",           // trend monitor
    L"_wav_",           // waveform display
    L"_sah_",           // follow-up graph
    L"_ebook_",         // electronic book
    L"_set_gettoc_",    // pages: contents
    L"_set_backlink_",  // pages: page history
    L"_set_reload_",    // pages: reload
    L"_dop_kyvi=",      // colour imaging
    L"_vmr_read=",      // protocol readings of the trend store
    L"_bhi_read=",     L"_car_read=", L"_ror_read=", L"_car_rst_", L"_vmr_rst_", L"_icp_pvi=",
    L"_set_msg_",  // the message and readout tools are displays, not commands
    L"_set_rpt=",
};

bool IsUnbuilt(const wchar_t* cmd)
{
    for (const wchar_t* key : UnbuiltKeys)
        if (Has(cmd, key))
            return true;
    return false;
}

// A command that sets a state the start-up already has runs after this one,
// which moves the state away first.
struct Prelude {
    const wchar_t* command;
    const wchar_t* before;
};
const Prelude Preludes[] = {
    {L"_resp_mode=1_", L"_resp_mode=3_"},
    {L"_reg_pbaro=0_", L"_reg_pbaro=20_"},
    {L"_dop_pulsed_", L"_dop_mmode_"},
    {L"_dop_spect=0_", L"_dop_spect=1_"},
    {L"_dop_spect=1_", L"_dop_spect=2_"},
    {L"_dop_spect=2_", L"_dop_spect=0_"},
    {L"_img_approach_tempr_", L"_img_approach_templ_"},
    {L"_img_app=1_&_inson_MCA1-R_", L"_img_app=2_&_inson_MCA1-L_"},
    {L"_layout=7", L"_layout=1"},
    {L"_set_cancel_", L"_set_dopset_"},
    {L"_dop_rstdefault_", L"_dop_mute=2_"},
    {L"_icp_dcsf-_", L"_icp_dcsf+_"},
};

const wchar_t* PreludeFor(const wchar_t* cmd)
{
    for (const Prelude& p : Preludes)
        if (std::wcscmp(p.command, cmd) == 0)
            return p.before;
    return nullptr;
}

// The state of the owner of a tool's command: the component that its group
// word names (the model for its groups, the Doppler panel, the anatomy views,
// the layout, the tool set, the rCBF map) and the status text, where a
// command answers with a message.
template<class T>
void Append(std::vector<unsigned char>& out, const T& x)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&x);
    out.insert(out.end(), p, p + sizeof(T));
}

struct StateImage {
    std::vector<unsigned char> owner;
    std::wstring status;
    bool operator==(const StateImage&) const = default;
};

StateImage Capture(const CChildView& v, const wchar_t* cmd)
{
    StateImage s;
    s.status = g_StatusMessageText;
    if (Has(cmd, L"_set_")) {
        Append(s.owner, g_ToolSetIndex);
    } else if (Has(cmd, L"_layout")) {
        Append(s.owner, g_LayoutId);
    } else if (Has(cmd, L"_cbf_")) {
        Append(s.owner, g_CbfShown);
    } else if (Has(cmd, L"_dop_")) {
        Append(s.owner, v.m_dopplerView);
    } else if (Has(cmd, L"_emb_")) {
        Append(s.owner, v.m_emb);
    } else if (Has(cmd, L"_img_") || Has(cmd, L"_inson_")) {
        Append(s.owner, v.m_imgRight);
        Append(s.owner, v.m_imgLeft);
    } else {
        Append(s.owner, v.m_model);
    }
    return s;
}

bool ModelFinite(const CCirculationModel& m)
{
    for (int c = 0; c < CompartmentCount; ++c)
        if (!std::isfinite(m.Pressure[c]) || !std::isfinite(m.Flow[c]) || !std::isfinite(m.Volume[c]))
            return false;
    return std::isfinite(m.MeanAbp) && std::isfinite(m.PaCO2);
}

// The main-tools command that enters a set.
const wchar_t* SetEntry(int set)
{
    static const wchar_t* const entries[ToolSetCount] = {
        L"_set_cancel_", L"_set_dopset_", L"_set_insoset_", L"_set_expand_", L"_set_trdset_",
        L"_set_vmrset_", L"_set_carset_", L"_set_wavset_",  L"_set_sahset_", L"_set_icpset_"};
    return entries[set];
}

class ToolCommandEffect : public FrameFixture { };

TEST_F(ToolCommandEffect, EveryToolChangesItsOwnerOrBelongsToAnUnbuiltComponent)
{
    Open();
    RunStartup();
    NormalTicks(FirstPaintTicks + 2);
    CChildView& v = View();
    for (int set = 0; set < ToolSetCount; ++set) {
        ToolSetTable table;
        ASSERT_TRUE(ReadSet(set, table)) << WideToUtf8(ToolSetName(set));
        for (int i = 0; i < table.Count; ++i) {
            const wchar_t* cmd = table.Tools[i].Command;
            SCOPED_TRACE(WideToUtf8(ToolSetName(set)) + ": " + WideToUtf8(cmd));
            if (const wchar_t* before = PreludeFor(cmd))
                v.ExecuteCommand(before);
            if (Has(cmd, L"_set_backset_")) {
                // Back returns to the set shown before this one was entered.
                g_ToolSetIndex = ToolSetDef;
                v.ExecuteCommand(SetEntry(set));
                EXPECT_EQ(g_ToolSetIndex & 0xff, set);
            }
            g_StatusMessageText[0] = 0;
            const StateImage before = Capture(v, cmd);
            v.ExecuteCommand(cmd);
            const StateImage after = Capture(v, cmd);
            if (!IsUnbuilt(cmd)) {
                EXPECT_FALSE(before == after) << "the command leaves its owner as it was";
            }
            const int state = v.ToolStateFor(cmd);
            EXPECT_TRUE(state == 0 || state == 3 || state == 5 || state == 9) << state;
            NormalTicks(2);
            EXPECT_TRUE(ModelFinite(v.m_model));
            // Run/Stop and Freeze toggle: run again so the next tools see a running model.
            if (Has(cmd, L"_stop=2_") || Has(cmd, L"_freeze=2_"))
                v.ExecuteCommand(cmd);
            EXPECT_EQ(v.m_model.StopFlag, 0);
            g_ToolSetIndex = set;
        }
    }
    NormalTicks(20);
    EXPECT_TRUE(ModelFinite(v.m_model));
    EXPECT_GT(v.m_model.MeanAbp, 40.0f);
}

// The model's tools of the sets: the state each one sets and the tool state
// the panel then shows (0 normal, 3 on, 5 disabled).
TEST_F(ToolCommandEffect, ModelToolsSetTheirStateAndShowIt)
{
    Open();
    RunStartup();
    NormalTicks(FirstPaintTicks + 2);
    CChildView& v = View();
    CCirculationModel& m = v.m_model;
    struct Case {
        const wchar_t* command;
        bool (*holds)(const CCirculationModel&);
        int toolState;  // of the same command right after it ran
    };
    const Case cases[] = {
        {L"_resp_mode=4_", [](const CCirculationModel& x) { return x.RespMode == 4; }, 3},
        {L"_resp_mode=3_", [](const CCirculationModel& x) { return x.RespMode == 3 && x.RespRate > 15; }, 3},
        {L"_resp_mode=2_", [](const CCirculationModel& x) { return x.RespMode == 2 && x.InspiredCO2 > 30; },
         3},
        {L"_resp_mode=1_", [](const CCirculationModel& x) { return x.RespMode == 1 && x.InspiredCO2 == 0; },
         3},
        {L"_reg_pbaro=30_",
         [](const CCirculationModel& x) {
             return x.SetpointOffset == 30 && x.MapSetpoint == x.BaseSetpoint + 30;
         },
         3},
        {L"_reg_pbaro=-30_",
         [](const CCirculationModel& x) {
             return x.SetpointOffset == -30 && x.MapSetpoint == x.BaseSetpoint - 30;
         },
         3},
        {L"_reg_pbaro=0_", [](const CCirculationModel& x) { return x.SetpointOffset == 0; }, 3},
        // The leg cuff tool is covered while the trend's CAR variant is off.
        {L"_intrv_legcuff=2_", [](const CCirculationModel& x) { return x.LegCuffOn == 1; }, 5},
        {L"_intrv_legcuff=2_", [](const CCirculationModel& x) { return x.LegCuffOn == 0; }, 5},
        {L"_velt_cbf_display=2_", [](const CCirculationModel&) { return g_CbfShown == 1; }, 3},
        {L"_velt_cbf_display=2_", [](const CCirculationModel&) { return g_CbfShown == 0; }, 0},
        {L"_icp_dcsf+_", [](const CCirculationModel& x) { return x.BolusVolume == 3; }, 0},
        {L"_icp_dcsf-_", [](const CCirculationModel& x) { return x.BolusVolume == 2; }, 0},
        {L"_icp_csf+_", [](const CCirculationModel& x) { return x.BolusCountdown > 0 && x.BolusPerStep > 0; },
         0},
        {L"_velt_stop=2_", [](const CCirculationModel& x) { return x.StopFlag != 0; }, 3},
        {L"_icp_dcsf+_", [](const CCirculationModel& x) { return x.BolusVolume == 3; }, 5},
        {L"_resp_mode=4_", [](const CCirculationModel& x) { return x.RespMode == 4; }, 5},
        {L"_velt_stop=2_", [](const CCirculationModel& x) { return x.StopFlag == 0; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.command));
        v.ExecuteCommand(c.command);
        EXPECT_TRUE(c.holds(m));
        EXPECT_EQ(v.ToolStateFor(c.command), c.toolState);
    }
    EXPECT_EQ(m.IsCommandChecked(L"_velt_stop=2_"), 0);
    v.ExecuteCommand(L"_velt_cbf_display=2_");
    EXPECT_EQ(m.IsCommandChecked(L"_velt_cbf_display=2_"), 1);
    EXPECT_EQ(m.GetCommandState(L"_velt_cbf_display=2_"), 3);
}

}  // namespace
