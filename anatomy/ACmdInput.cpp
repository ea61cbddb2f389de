// The diagram panel's input and model links: the nearest-segment selection,
// the pathology indicators, scrolling, the click that insonates a vessel, the
// hold that opens a pathology menu or compresses a common carotid artery, and
// the choice of a menu entry.
#include "anatomy/ACmd.h"

#include "anatomy/Img.h"
#include "app/kit/Globals.h"
#include "doppler/DopplerView.h"
#include "model/CirculationModel.h"
#include "model/CompartmentNames.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float SelectRadius2_mm2 = 50.0f;  // squared distance of a marker sample to the gate
constexpr int ButtonRegionsEnd = 9;         // with the marks off only regions 0..9 take clicks
constexpr int RecordIndexMask = 0x1FF;
constexpr float AcoaScale = 0.9f;  // the ACoA indicator reads 0.9 x its stenosis
constexpr float AcoaForceChange = 5.0f;

}  // namespace

using namespace Compartment;

// Compartments with an indicator, in update order.
static constexpr int IndicatorCompartments[AcmdIndicatorCount] = {
    IcasR, IcasL, BaS, Cca3R, Cca3L, PcoaR, PcoaL, McasR, McasL, Acoa, SubA1R, SubA1L, SiphR, SiphL};

// ---------------------------------------------------------------- selections

void CACmd::SelectNearestSegments(CDC* dc)
{
    // Without views there is no gate to compare with, so the current marks stay as they are.
    if (!g_ViewsReady)
        return;
    // Only a dual display with side 1 active works on the left picture and LeftSelection. In the
    // other cases the active picture drives RightSelection.
    const bool left = m_pDopplerView && m_pDopplerView->DualDisplay && m_pDopplerView->ActiveSide == 1;
    const CImg* view = left ? g_pImgLeft : g_pActiveImg;
    int& selection = left ? LeftSelection : RightSelection;
    const int before = selection;
    // The old mark goes before the search, so a gate that has moved away from the vessels leaves
    // nothing marked.
    if (selection >= 0 && selection < AcmdRegionCount)
        Regions1[selection].Shown = 0;
    selection = -1;
    if (view) {
        // The limit doubles as the starting best, and the comparison is strict. A sample offset by
        // (3, 4, 5) mm has a squared distance of 9 + 16 + 25 = 50 and is not selected.
        float best = SelectRadius2_mm2;
        const Point3& g = view->MeanGate;
        for (int m = 0; m < view->MarkerCount; ++m) {
            const VesselMarker& marker = view->Markers[m];
            // Markers hold indices into the picture's samples and the panel's regions. An index
            // outside either table is skipped before it is used.
            if (marker.Sample < 0 || marker.Sample >= view->SampleCount() || marker.Region < 0 ||
                marker.Region >= AcmdRegionCount)
                continue;
            const VesselSample& s = view->Sample(marker.Sample);
            const float d2 =
                (s.X - g.X) * (s.X - g.X) + (s.Y - g.Y) * (s.Y - g.Y) + (s.Z - g.Z) * (s.Z - g.Z);
            if (d2 < best) {
                best = d2;
                selection = marker.Region;
            }
        }
    }
    // Losing a selection needs a redraw as much as gaining one; only none before and none after
    // needs nothing. Without a device context the redraw is left as a request.
    if (selection >= 0 || before >= 0) {
        if (dc)
            Draw(dc);
        else
            RedrawRequest = 1;
    }
}

// ---------------------------------------------------------------- indicators

int CACmd::ClassifyValue(int compartment, int stateCount) const
{
    if (!m_pModel || compartment < 0 || compartment >= CompartmentCount)
        return 0;
    // The cast drops the fraction before the thresholds apply: 97.9 becomes 97 and, with five
    // states, gives 3 and not 4.
    const int v = static_cast<int>(m_pModel->Stenosis[compartment]);
    switch (stateCount) {
    case 5: return v >= 98 ? 4 : v > 70 ? 3 : v >= 50 ? 2 : v >= 25 ? 1 : 0;
    case 4: return v >= 98 ? 3 : v >= 61 ? 2 : v >= 25 ? 1 : 0;
    case 3: return v >= 98 ? 2 : v >= 61 ? 1 : 0;
    case 2:
        // The siphons switch above 30, while the other two-state compartments switch only from 98
        // upwards.
        if (compartment == SiphR || compartment == SiphL)
            return v > 30 ? 1 : 0;
        return v > 97 ? 1 : 0;
    default: return 0;
    }
}

// The state an indicator group of `count` records shows for its compartment.
int CACmd::IndicatorState(int c, int count) const
{
    // The model is used without a null test here; UpdateIndicators has already returned when there
    // is none.
    const CCirculationModel& m = *m_pModel;
    const int v = static_cast<int>(m.Stenosis[c]);
    switch (c) {
    case McasR:
    case McasL: {
        // States up to 5 are returned below, which only a group of six records can show.
        if (count != 6)
            return 0;
        const int spasm = c == McasR ? m.SpasmFlagR : m.SpasmFlagL;
        // The spasm flag selects between two sets of records, 1 to 3 with it and 4 to 5 without. A
        // stenosis of 65 therefore shows state 2 under spasm and state 5 otherwise.
        if (spasm)
            return v >= 68 ? 3 : v >= 51 ? 2 : v >= 26 ? 1 : 0;
        return v > 60 ? 5 : v >= 26 ? 4 : 0;
    }
    case PcoaR:
    case PcoaL:
        if (count != 4)
            return 0;
        // State 0 stands for 50 to 79 here, not for the lowest values; anything below 50 has state
        // 3.
        return v >= 98 ? 2 : v >= 80 ? 1 : v < 50 ? 3 : 0;
    case Acoa: {
        const int r = static_cast<int>(m.Stenosis[Aca1R]);
        const int l = static_cast<int>(m.Stenosis[Aca1L]);
        // Scaling comes before truncation, so the test for 70 is first met near 78: 0.9 x 78 =
        // 70.2 gives 70, while 0.9 x 77 = 69.3 gives 69.
        const int a = static_cast<int>(AcoaScale * m.Stenosis[Acoa]);
        if (l >= 60)
            return r >= 60 ? 7 : (a < 70 ? 5 : 6);
        // A closed ACoA (the unscaled stenosis) has a state of its own.
        if (r >= 60)
            return (a >= 70 ? 1 : 0) + 3;
        // This is reached only with both Aca1 values below 60, so a narrowed Aca1 takes precedence
        // over the closed ACoA.
        if (v > 97)
            return 2;
        return a >= 70 ? 1 : 0;
    }
    default: return ClassifyValue(c, count);
    }
}

// The parameter is a group index, not a compartment. If several records of the group are shown the
// last one wins, and with none shown the result is 0.
int CACmd::ShownState(int i) const
{
    if (i < 0 || i >= m_groupCount)
        return 0;
    const AcmdSpriteGroup& g = m_groups[i];
    int state = 0;
    for (int k = 0; k < g.Count && g.First + k < AcmdRegionCount; ++k)
        if (Regions2[g.First + k].Shown)
            state = k;
    return state;
}

// Compares what each group shows with what the model now calls for, and rewrites only the groups
// that differ. Nothing changes while a menu is drawn, because its entries refer to the same
// Regions2 records.
bool CACmd::UpdateIndicators(CDC* dc)
{
    if (!Shown || !DefinitionsLoaded || MenuDrawn || !m_pModel)
        return false;
    bool changed = false;
    for (const int c : IndicatorCompartments) {
        const AcmdSpriteGroup* found = FindGroup(c);
        if (!found)
            continue;
        AcmdSpriteGroup& g = m_groups[found - m_groups];
        const int current = ShownState(static_cast<int>(found - m_groups));
        int state = IndicatorState(c, g.Count);
        // The Acoa rules ignore the group size and can return up to 7. A state the group has no
        // record for falls back to 0, which keeps the loop below within the group.
        if (state >= g.Count)
            state = 0;
        // The reference value moves only when the indicator is updated, so slow drift adds up: 10,
        // then 13, then 16 forces an update at 16 even if the state is the same.
        const bool forced =
            c == Acoa && std::fabs(m_pModel->Stenosis[Acoa] - LastAcoaStenosis) > AcoaForceChange;
        if (state == current && !forced)
            continue;
        // Record 0 is left alone, and state 0 is expressed by hiding all the others.
        for (int k = 1; k < g.Count; ++k)
            Regions2[g.First + k].Shown = k == state ? 1 : 0;
        g.State = state;
        if (c == Acoa)
            LastAcoaStenosis = m_pModel->Stenosis[Acoa];
        changed = true;
    }
    // The base image is reloaded once after the loop, however many groups changed.
    if (changed)
        ReloadBaseImage(dc);
    return changed;
}

// ---------------------------------------------------------------- scrolling

void CACmd::Scroll(CDC* dc, int y)
{
    if (!Shown)
        return;
    // A y at or above Top is added to the current offset as a step. Below Top it is a drag
    // measured from the press, with PressY counted from Top: with Top 100, PressY 200 and a press
    // offset of 30, y = 280 gives 50.
    int offset = y <= Top ? ScrollOffset + y : PressScrollOffset + PressY + Top - y;
    // The clamp needs ScrollLimit() to be at least 0.
    offset = std::clamp(offset, 0, ScrollLimit());
    if (offset == ScrollOffset)
        return;
    ScrollOffset = offset;
    // Each arming pays for one draw; later moves store the offset only, until the flag is set
    // again.
    if (ScrollRedrawArmed) {
        Draw(dc);
        ScrollRedrawArmed = 0;
    }
}

// ---------------------------------------------------------------- clicks

int CACmd::NearestRegion(const AcmdRegionRecord* table, const int (*centre)[2], CPoint p, int first, int last,
                         bool availableOnly) const
{
    // Rectangles may overlap, so the region with the closest centre wins among those containing
    // the point. On a tie the lower index stays.
    int best = -1;
    long long bestD2 = 0;
    for (int i = std::max(first, 0); i <= std::min(last, AcmdRegionCount - 1); ++i) {
        const AcmdRegionRecord& r = table[i];
        if (r.Used <= 0 || (availableOnly && !Available[i]))
            continue;
        // Right and bottom edges are excluded, so a point on an edge shared by two neighbours
        // belongs to one of them.
        if (!(p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom))
            continue;
        const long long dx = p.x - centre[i][0], dy = p.y - centre[i][1];
        const long long d2 = dx * dx + dy * dy;
        if (best < 0 || d2 < bestD2) {
            best = i;
            bestD2 = d2;
        }
    }
    return best;
}

// Returns "nil" for a hidden panel, an empty string for a miss, and otherwise the command text,
// whatever the picture made of the command.
std::wstring CACmd::HitTestInsonation(CDC* dc, int x, int y)
{
    if (!Shown)
        return L"nil";
    int last = UsedCount1 - 1;
    if (!NavigationMarksOn) {
        SelectNearestSegments(dc);
        last = std::min(last, ButtonRegionsEnd);
    }
    const CPoint p = PanelToPicture(x, y);
    int remembered = -1;
    for (int i = 0; i <= last; ++i)
        if (Regions1[i].Shown) {
            // Marks are cleared before the hit test, and the last one found is kept in case the
            // click has no effect.
            remembered = i;
            Regions1[i].Shown = 0;
        }
    const int hit = NearestRegion(Regions1, Centre1, p, 0, last, true);
    std::wstring text;
    int result = 0;
    if (hit >= 0) {
        Regions1[hit].Shown = 1;
        RedrawRequest = 1;
        text = L"_inson_" + AcmdLabel(Regions1[hit]) + L"_";
        if (CImg* img = g_pActiveImg)
            result = img->OnInsonCommand(dc, text.c_str());
        if (result == 1)
            RedrawRequest = 1;
    }
    // A missed click, or one without an active picture, leaves the result at 0, and the earlier
    // mark returns.
    if (result == 0 && remembered > 0)
        Regions1[remembered].Shown = 1;
    return text;
}

const wchar_t* CACmd::HitTestMenu(CDC* dc, int holdThreshold, int x, int y)
{
    if (!Shown)
        return L"nil";
    // An active compression answers before any hit test, so holding the button does not restart
    // the countdown through SetCompression.
    if ((m_slotCount > 0 && m_slots[0].Active) || (m_slotCount > 1 && m_slots[1].Active))
        return L"cca";
    const CPoint p = PanelToPicture(x, y);
    const int hit = NearestRegion(Regions2, Centre2, p, 0, UsedCount2 - 1, false);
    if (hit < 0) {
        CloseMenu(dc);
        return L"nil";
    }
    // Compression records react at once. This has to precede the hold test, which delays only the
    // menus.
    if (SetCompression(1, hit))
        return L"cca";
    if (HoldCount < holdThreshold)
        return L"nil";
    // MenuItem is set before DrawSelection and taken back if no menu was drawn, since HandleClick
    // reads a value of 0 or more as an open menu.
    MenuItem = hit;
    DrawSelection(dc);
    Pressed = 0;
    HoldCount = 0;
    if (!MenuDrawn) {
        MenuItem = -1;  // no menu without the pathology indicators
        return L"nil";
    }
    Draw(dc);
    return L"menu";
}

int CACmd::SetCompression(int on, int id)
{
    if (on) {
        // The low nine bits of the id carry the record number, 0 to 511; switching off also tests
        // CompressionLiftBit in the same id.
        const int record = id & RecordIndexMask;
        for (int slot : {1, 0}) {
            if (slot >= m_slotCount || m_slots[slot].Record != record)
                continue;
            m_slots[slot].Active = 1;
            if (m_pModel) {
                m_pModel->CompressedComp = m_slots[slot].Compartment;
                m_pModel->CompressionCountdown = m_pModel->CompressionPreset;
            }
            return 1;
        }
        return 0;
    }
    // Off: the slot the id names, else the first active one.
    int slot = -1;
    // There is no early exit, so slot 1 wins over slot 0 here just as it does when switching on.
    for (int k = 0; k < std::min(m_slotCount, 2); ++k)
        if (m_slots[k].Active && m_slots[k].Record == (id & RecordIndexMask))
            slot = k;
    for (int k = 0; k < std::min(m_slotCount, 2) && slot < 0; ++k)
        if (m_slots[k].Active)
            slot = k;
    // With nothing active there is nothing to lift, and that counts as success.
    if (slot < 0)
        return 1;
    m_slots[slot].Active = 0;
    if (m_pModel) {
        const int c = m_slots[slot].Compartment;
        // A compression shorter than the threshold, or an id with the lift bit, reopens the artery
        // at once. Otherwise its stenosis value is left as it stands.
        if (m_pModel->SinceCompression < m_pModel->CompressionLiftThreshold || (id & CompressionLiftBit))
            m_pModel->Stenosis[c] = 0.0f;
        m_pModel->CompressionCountdown = 0;
    }
    HoldCount = 0;
    Pressed = 0;
    return 1;
}

// The result tells whether a menu was open, not whether an entry was hit; a click beside the
// entries also closes the menu and returns true.
bool CACmd::HandleClick(CDC* dc, int x, int y)
{
    if (!Shown)
        return false;
    const CPoint p = PanelToPicture(x, y);
    auto inRegion = [&](int i) {
        if (i < 0 || i >= AcmdRegionCount || Regions1[i].Used <= 0)
            return false;
        const AcmdRegionRecord& r = Regions1[i];
        return p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom;
    };
    if (inRegion(PathologyButton))
        OnAcmdCommand(dc, L"_acmd_pathoshow=2_");
    else if (inRegion(InfoButton))
        HelpRequest = 1;
    const bool open = MenuItem >= 0 && MenuEntryCount > 0;
    if (open) {
        for (int k = 0; k < MenuEntryCount; ++k) {
            if (!MenuEntries[k].PtInRect(p))
                continue;
            // Entry k belongs to record MenuItem + k, so entry 2 of a menu opened on record 40 is
            // record 42. The count is cut to stay inside the table.
            const int count = std::min(MenuEntryCount, AcmdRegionCount - MenuItem);
            for (int j = 0; j < count; ++j)
                Regions2[MenuItem + j].Shown = 0;
            const AcmdRegionRecord& chosen = Regions2[MenuItem + k];
            // Entry 0 is shown by leaving the whole group hidden, the same convention as in
            // UpdateIndicators. The model is still told about it.
            if (k > 0)
                Regions2[MenuItem + k].Shown = 1;
            if (m_pModel)
                m_pModel->SetSegmentPathology(chosen.Value1, chosen.Used, chosen.Compartment, chosen.Value2);
            break;
        }
    }
    CloseMenu(dc);
    return open;
}
