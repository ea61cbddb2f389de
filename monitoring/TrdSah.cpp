// Follow-up after subarachnoid haemorrhage: mean velocity readings per
// examination day and vessel, shown as a day graph beside the anatomy picture.
#include "monitoring/Trd.h"

#include "anatomy/ACmd.h"
#include "anatomy/Img.h"
#include "app/kit/CommandTokens.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Msg.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "model/CirculationModel.h"
#include "model/CompartmentNames.h"

#include <algorithm>
#include <string_view>

namespace {

// Readings keep days up to this limit, while the graph folds those after day 20 onto its last
// place.
constexpr int SahMaxDay = 128;    // days a reading can carry
constexpr int SahGraphDays = 20;  // days the graph shows (later days sit at day 20)
constexpr int SahMaxCurves = 7;   // curves drawn, one per vessel
constexpr int IntracranialFirstKey =
    Compartment::IcatR;  // from the terminal internal carotid on: upper strip
constexpr int PointRadius_px = 3;
constexpr int PointInset_px = 3;  // points stay this far inside their strip

}  // namespace

// The keys are tested one after another, so one text can carry several commands. The result is 1
// if at least one was recognised and 0 for a null text.
int CTrd::OnSahCommand(CDC* dc, const wchar_t* text)
{
    if (text == nullptr)
        return 0;
    const std::wstring_view part(text);
    WindowShown = 1;
    int result = 0;
    int at;
    if (HasKey(part, L"_setup_")) {
        Shown = 1;
        SahMode = 1;
        FullScreen = 0;
        if (m_pDopplerView && !m_pDopplerView->DopplerShown)
            m_pDopplerView->OnDopCommand(dc, L"_dop_display=1_");
        // The former layout is noted only on entry. A second setup would otherwise store the
        // follow-up layout as the one to return to.
        if (TrendLayoutIndex != TrendSahLayout) {
            PreviousLayoutIndex = TrendLayoutIndex;
            TrendLayoutIndex = TrendSahLayout;
        }
        Layout(TrendAllStrips);
        if (m_pACmd)
            m_pACmd->Shown = 0;
        DrawSahGraph(dc);
        g_ToolRefresh = 1;
        if (g_pActiveImg) {
            g_pActiveImg->Shown = 1;
            g_pActiveImg->RedrawRequest = 1;
        }
        result = 1;
    }
    if (HasKey(part, L"_rst_")) {
        // Only asks for confirmation, and not at all without readings; nothing is erased at this
        // point.
        if (SahReadingCount >= 1 && m_pMsg)
            m_pMsg->AskConfirmation(MsgActionSahReset);
        result = 1;
    }
    if ((at = FindKey(part, L"_day=")) >= 0) {
        const int day = std::clamp(IntAfterKey(part, at, L"_day="), 0, SahMaxDay);
        const bool changed = day != SahCurrentDay;
        SahCurrentDay = day;
        // The day range only widens here: going from day 3 to 7 and back to 5 leaves the highest
        // day at 7 or above.
        SahLowestDay = std::min(SahLowestDay, day);
        SahHighestDay = std::max(SahHighestDay, day);
        // Choosing the current day again neither runs the model on nor redraws.
        if (changed) {
            // A new day: the model runs 30 seconds in fast mode.
            if (m_pModel)
                m_pModel->OnSimulationCommand(dc, L"_skip=30_");
            DrawSahGraph(dc);
        }
        if (g_pActiveImg)
            g_pActiveImg->UpdateInsonation();
        result = 1;
    }
    if (HasKey(part, L"_read=")) {
        SahReading r;
        r.Day = SahCurrentDay;
        r.Vessel = g_pActiveImg ? g_pActiveImg->LastInsonCompartment : 0;
        const bool cursor = m_pDopplerView && m_pDopplerView->Frozen && m_pDopplerView->CursorActive;
        // A frozen Doppler view with an active cursor supplies the velocity under the cursor;
        // otherwise the beat mean of channel 1 is taken, or 0 without that channel.
        r.Velocity = cursor ? m_pDopplerView->CursorVelocity : (m_pChannel1 ? m_pChannel1->BeatMean : 0.0f);
        auto same = [&](const SahReading& s) { return s.Day == r.Day && s.Vessel == r.Vessel; };
        SahReading* end = SahReadings + SahReadingCount;
        // There is one reading per day and vessel, so reading again replaces the earlier value.
        // When the array is full, replacing still works but a new pair is not added.
        SahReading* found = std::find_if(SahReadings, end, same);
        if (found != end)
            *found = r;
        else if (SahReadingCount < SahReadingCapacity)
            SahReadings[SahReadingCount++] = r;
        DrawSahGraph(dc);
        result = 1;
    }
    if ((at = FindKey(part, L"_mca=")) >= 0) {
        SahMcaCurve = SwitchValue(IntAfterKey(part, at, L"_mca="), SahMcaCurve);
        g_ToolRefresh = 1;
        result = 1;
    }
    if ((at = FindKey(part, L"_aca=")) >= 0) {
        SahAcaCurve = SwitchValue(IntAfterKey(part, at, L"_aca="), SahAcaCurve);
        g_ToolRefresh = 1;
        result = 1;
    }
    return result;
}

void CTrd::DrawSahGraph(CDC* dc)
{
    if (!Shown || !SahMode)
        return;
    DrawTimeAxis(dc, TrendAllStrips);
    if (dc == nullptr || !g_DrawingEnabled || g_pDrawKit == nullptr)
        return;
    // Marks readings already taken into a curve. The outer loop meets a vessel at its first
    // reading, collects its later ones into day slots and skips them afterwards, so the readings
    // need no sorting.
    bool placed[SahReadingCapacity] = {};
    int curves = 0;
    for (int i = 0; i < SahReadingCount && curves < SahMaxCurves; ++i) {
        if (placed[i])
            continue;
        ++curves;
        const int key = SahReadings[i].Vessel;
        float velocity[SahGraphDays + 1] = {};
        bool has[SahGraphDays + 1] = {};
        for (int j = i; j < SahReadingCount; ++j) {
            if (placed[j] || SahReadings[j].Vessel != key)
                continue;
            placed[j] = true;
            // Days 22 and 25 both land in slot 20, where the one stored later in the array is
            // shown.
            const int day = std::clamp(SahReadings[j].Day, 0, SahGraphDays);
            velocity[day] = SahReadings[j].Velocity;
            has[day] = true;
        }
        // Readings taken without a vessel are marked as placed but have no strip to be drawn in.
        if (key <= 0)
            continue;
        const int s = key >= IntracranialFirstKey ? 0 : 1;
        const int top = StripTop[s], bottom = StripBottom[s];
        dc->SelectObject(ChannelPen((key & 1) ? 0 : 1));
        dc->SelectStockObject(NULL_BRUSH);
        // Days without a reading are passed over, so the line joins the neighbouring readings
        // directly.
        bool first = true;
        for (int d = 0; d <= SahGraphDays; ++d) {
            if (!has[d])
                continue;
            // With a spacing of 12 pixels, day 5 stands at PlotLeft + 62.
            const int x = PlotLeft + 2 + d * std::max(1, SahDaySpacing);
            // The inner maximum keeps the upper limit from falling below the lower one in a very
            // low strip, which std::clamp requires.
            const int y =
                std::clamp(StripZeroY[s] - static_cast<int>(StripScale[s] * velocity[d]), top + PointInset_px,
                           std::max(top + PointInset_px, bottom - PointInset_px));
            if (first)
                dc->MoveTo(x, y);
            else
                dc->LineTo(x, y);
            dc->Ellipse(x - PointRadius_px, y - PointRadius_px, x + PointRadius_px + 1,
                        y + PointRadius_px + 1);
            dc->MoveTo(x, y);
            first = false;
        }
    }
}
