// The diagram panel's object, its "_acmd_" commands and tool states, and the
// loading of the diagram: the two pictures and the two region tables.
#include "anatomy/ACmd.h"

#include "anatomy/Img.h"
#include "app/kit/CommandTokens.h"
#include "app/kit/Globals.h"
#include "app/kit/Language.h"
#include "app/kit/Settings.h"
#include "app/kit/ToolStates.h"
#include "doppler/Emb.h"
#include "model/CompartmentNames.h"
#include "monitoring/Trd.h"
#include "monitoring/WaveDisplay.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <vector>

namespace {

constexpr int TextCannotOpen = 37;  // language text: the diagram file cannot be opened
constexpr const wchar_t* ErrorCaption = L"Error in Module ACmd";
constexpr int DefinitionMask = 4095;  // approach mask of the 2.def compartments
constexpr int MinNameChars = 2;       // shorter names mean the stored one

// A diagram name names files in the data folder: letters, digits and "-" only.
bool IsDiagramName(std::wstring_view name)
{
    if (name.empty() || name.size() >= std::size(CACmd{}.DiagramName))
        return false;
    return std::all_of(name.begin(), name.end(), [](wchar_t c) {
        return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-';
    });
}

bool Inside(long long lo, long long v, long long hi) { return v >= lo && v <= hi; }

}  // namespace

// ---------------------------------------------------------------- file checks

std::wstring CheckAcmdDefinitions(const AcmdRegionRecord* records, int pictureWidth, int pictureHeight,
                                  int spriteWidth, int spriteHeight, bool spriteTable)
{
    for (int i = 0; i < AcmdRegionCount; ++i) {
        const AcmdRegionRecord& r = records[i];
        const std::wstring at = L"record " + std::to_wstring(i) + L": ";
        if (std::memchr(r.Label, 0, AcmdLabelChars) == nullptr)
            return at + L"label without end";
        if (r.Used <= 0)
            continue;
        if (r.RecordSize != AcmdRecordSize)
            return at + L"record size is not 72";
        // Right and Bottom are exclusive edges, so Right may equal the picture width: in a picture
        // 400 px wide, Left 390 with Right 400 passes and Right 401 does not. Left equal to Right
        // passes too, as an empty rectangle.
        if (!(Inside(0, r.Left, r.Right) && r.Right <= pictureWidth && Inside(0, r.Top, r.Bottom) &&
              r.Bottom <= pictureHeight))
            return at + L"rectangle outside the picture";
        if (!spriteTable)
            continue;
        if (!std::isfinite(r.Value1) || !std::isfinite(r.Value2))
            return at + L"pathology value is not a number";
        // The sums are made in 64 bits because the file can hold any 32-bit offset: Left 400 with
        // SpriteX 2147483647 would overflow an int, while here it gives 2147484047 and fails the
        // width test.
        const long long sl = static_cast<long long>(r.Left) + r.SpriteX;
        const long long sr = static_cast<long long>(r.Right) + r.SpriteX;
        const long long st = static_cast<long long>(r.Top) + r.SpriteY;
        const long long sb = static_cast<long long>(r.Bottom) + r.SpriteY;
        if (!(sl >= 0 && sr <= spriteWidth && st >= 0 && sb <= spriteHeight))
            return at + L"sprite outside the sprite picture";
    }
    return {};
}

// ---------------------------------------------------------------- object

CACmd::CACmd()
{
    for (int i = 0; i < AcmdRegionCount; ++i) {
        std::strcpy(Regions1[i].Label, "DUMMY");
        std::strcpy(Regions2[i].Label, "DUMMY");
    }
}

CACmd::~CACmd() = default;

void CACmd::SetSiblings(CDopplerView* dopplerView, CTrd* trd, CCirculationModel* model, CEmb* emb,
                        CWaveDisplay* waveDisplay, CDopplerChannel* channel1, CDopplerChannel* channel2,
                        CMsg* msg)
{
    m_pDopplerView = dopplerView;
    m_pTrd = trd;
    m_pModel = model;
    m_pEmb = emb;
    m_pWaveDisplay = waveDisplay;
    m_pChannel1 = channel1;
    m_pChannel2 = channel2;
    m_pMsg = msg;
}

std::wstring CACmd::DataFolder() const
{
    if (!m_dataFolder.empty()) {
        std::wstring f = m_dataFolder;
        if (f.back() != L'/')
            f += L'/';
        return f;
    }
    return GetProgramFolder() + L"Img/";
}

bool CACmd::Create()
{
    Created = 1;
    DialogOpen = 1;
    return true;
}

void CACmd::OnCancel() { DialogOpen = 0; }

// ---------------------------------------------------------------- commands

bool CACmd::OnAcmdCommand(CDC* dc, const wchar_t* text)
{
    if (text == nullptr)
        return false;
    const std::wstring_view part(text);
    const int at = FindKey(part, L"_acmd_");
    if (at < 0)
        return false;
    int p;
    // The keys are tried one after another and the first one found ends the call, so a text with
    // two keys carries out only the one tested first, wherever it stands in the text.
    if ((p = FindKey(part, L"_display=", at)) >= 0) {
        if (SwitchValue(IntAfterKey(part, p, L"_display="), Shown))
            ShowPanel(dc);
        else {
            Shown = 0;
            NoRoom = 0;  // hidden by command: the room test does not show it again
        }
        RedrawRequest = 1;
        return true;
    }
    const int file = FindKey(part, L"_file:", at);
    if (file > 0) {
        // The 6 steps over the characters of "_file:" to the name behind it. The command counts as
        // handled even when loading fails, since LoadDiagram has then already shown its message.
        LoadDiagram(dc, GetTokenText(part, file + 6, 0).c_str());
        return true;
    }
    if ((p = FindKey(part, L"_insonsel=", at)) >= 0) {
        NavigationMarksOn = SwitchValue(IntAfterKey(part, p, L"_insonsel="), NavigationMarksOn);
        RedrawRequest = 1;
        g_ToolStatesChanged = 1;
        return true;
    }
    if ((p = FindKey(part, L"_pathoshowloc=", at)) >= 0) {
        LocationsOn = SwitchValue(IntAfterKey(part, p, L"_pathoshowloc="), LocationsOn);
        RedrawRequest = 1;
        g_ToolStatesChanged = 1;
        return true;
    }
    if ((p = FindKey(part, L"_pathoshow=", at)) >= 0) {
        IndicatorsOn = SwitchValue(IntAfterKey(part, p, L"_pathoshow="), IndicatorsOn);
        RedrawRequest = 1;
        // The sprites are copied into the base picture itself, so a plain redraw would neither add
        // nor remove them. This request makes the next Draw that gets as far as painting rebuild
        // the picture from the untouched one first.
        IndicatorRefreshRequest = 1;
        return true;
    }
    if ((p = FindKey(part, L"_cCCA=", at)) >= 0) {
        const int v = IntAfterKey(part, p, L"_cCCA=");
        // Bit 4 chooses the slot and bit 0 switches on or off: 17 (0x11) is on for slot 1, 16 is
        // off for slot 1, 1 is on for slot 0 and 0 is off for slot 0.
        const int slot = (v >> 4) & 1;
        const int on = v & 1;
        if (slot < m_slotCount) {
            m_slots[slot].Active = on ? 0 : 1;
            SetCompression(on, m_slots[slot].Record | CompressionLiftBit);
        }
        RedrawRequest = 1;
        return true;
    }
    if (HasKey(part, L"_redraw_", at)) {
        Draw(dc);
        return true;
    }
    if ((p = FindKey(part, L"_scroll=", at)) >= 0) {
        // The command gives picture pixels while ScrollOffset counts panel pixels: 200 at zoom
        // 1.25 becomes 250. The clamp then keeps the result between 0 and the limit of the present
        // layout.
        const float offset = static_cast<float>(IntAfterKey(part, p, L"_scroll=")) * Zoom;
        ScrollOffset = std::clamp(static_cast<int>(offset), 0, ScrollLimit());
        return true;
    }
    return false;
}

// "_display=" on: the panel takes the place right of the anatomy picture back
// from the other displays, and the active view is laid out again.
void CACmd::ShowPanel(CDC* dc)
{
    // This test has to come before Shown is cleared below, because it asks whether that display is
    // still up in its dual form.
    if (m_pTrd && m_pTrd->Shown && m_pTrd->DualDisplayShown()) {
        g_ToolSetIndex = WithToolSet(g_ToolSetIndex, ToolSetTxt);
        g_ToolStatesChanged = 1;
    }
    if (m_pTrd)
        m_pTrd->Shown = 0;
    if (m_pWaveDisplay)
        m_pWaveDisplay->Shown = 0;
    if (m_pEmb)
        m_pEmb->RawShown = 0;
    Shown = 1;
    if (CImg* img = g_pActiveImg) {
        img->InvertedPicture = 0;
        img->Shown = 1;
        const std::wstring code = img->ViewCode();
        img->RelayoutOnly = 1;
        img->LoadView(code.c_str(), dc);
        img->RelayoutOnly = 0;
    }
}

int CACmd::GetCommandState(const wchar_t* command) const
{
    if (command == nullptr)
        return 0;
    const std::wstring_view t(command);
    auto has = [&](const wchar_t* key) { return t.find(key) != std::wstring_view::npos; };
    // The three mark switches give 5 while the panel is not shown, else 3 for on and 0 for off.
    // "_display=" is judged by NoRoom instead, so a panel hidden by command gives 0 there and not
    // 5. Unknown or null text gives 0 too.
    auto flagState = [&](int flag) { return !Shown ? 5 : (flag ? 3 : 0); };
    if (has(L"_insonsel="))
        return flagState(NavigationMarksOn);
    if (has(L"_pathoshowloc="))
        return flagState(LocationsOn);
    if (has(L"_pathoshow="))
        return flagState(IndicatorsOn);
    if (has(L"_display="))
        return NoRoom ? 5 : (Shown ? 3 : 0);
    return 0;
}

// ---------------------------------------------------------------- loading

void CACmd::ReportFileError(const std::wstring& path, const std::wstring& why)
{
    m_lastMessage = GetLangText(TextCannotOpen) + path;
    if (!why.empty())
        m_lastMessage += L" (" + why + L")";
    MessageBox(m_lastMessage, ErrorCaption, MB_OK);
}

// Replaces the whole diagram: tests the name, drops the old pictures, reads the two new ones, then
// the tables that are measured against them, and copies in the sprites. A refused name leaves the
// old diagram in place. A failure after that leaves the tables empty and DefinitionsLoaded at 0,
// so that Draw paints only the panel background.
bool CACmd::LoadDiagram(CDC* dc, const wchar_t* name)
{
    std::wstring n = name ? name : L"";
    if (n.size() < MinNameChars)
        n = DiagramName;
    if (!IsDiagramName(n)) {
        ReportFileError(n, L"not a diagram name");
        return false;
    }
    DefinitionsLoaded = 0;
    m_basePristine.reset();
    m_base.reset();
    m_sprites.reset();
    m_baseWidth = m_baseHeight = 0;
    ++m_baseSerial;
    // The pictures are dropped before the menu is closed, so ReloadBaseImage finds nothing to
    // rebuild and returns early, and no sprites are copied by the old tables.
    CloseMenu(nullptr);
    std::wcsncpy(DiagramName, n.c_str(), std::size(DiagramName) - 1);
    DiagramName[std::size(DiagramName) - 1] = 0;

    const std::wstring folder = DataFolder();
    const std::wstring basePath = folder + n + L"1.png";
    const std::wstring spritePath = folder + n + L"2.png";
    std::shared_ptr<CPicture> base = CPicture::FromFile(basePath, true);
    std::shared_ptr<CPicture> sprites = CPicture::FromFile(spritePath, true);
    if (!base || base->IsNull()) {
        ReportFileError(basePath, L"");
        ClearTables();
        return false;
    }
    if (!sprites || sprites->IsNull()) {
        ReportFileError(spritePath, L"");
        ClearTables();
        return false;
    }
    m_basePristine = base;
    m_sprites = sprites;
    m_base = base->Clone();
    m_baseWidth = base->GetWidth();
    m_baseHeight = base->GetHeight();
    ContentHeight = m_baseHeight;
    ScrollOffset = 0;
    PressScrollOffset = 0;
    DefinitionsLoaded = 1;
    PictureWidthAtLoad = m_baseWidth;
    // The picture sizes and the sprite picture must be set by now: ReadTable measures the
    // rectangles against them, and with sizes of 0 it would refuse any used rectangle that is not
    // empty. The call sets DefinitionsLoaded anew, to 0 when a table is refused.
    LoadDefinitions(n.c_str());
    if (DefinitionsLoaded)
        ApplyIndicatorSprites(*m_base, *m_sprites);
    ++m_baseSerial;
    if (Shown)
        Draw(dc);
    return DefinitionsLoaded != 0;
}

bool CACmd::ReadTable(const std::wstring& path, AcmdRegionRecord* table, bool spriteTable)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, AcmdFileSize + 1)) {
        ReportFileError(path, L"");
        return false;
    }
    if (bytes.size() != static_cast<size_t>(AcmdFileSize)) {
        ReportFileError(path, L"the file is not " + std::to_wstring(AcmdFileSize) + L" bytes");
        return false;
    }
    // The records are checked in a buffer of their own and copied to the table only when they have
    // passed, so a refused file leaves the given table as it was.
    std::vector<AcmdRegionRecord> records(AcmdRegionCount);
    std::memcpy(records.data(), bytes.data(), AcmdFileSize);
    const int sw = m_sprites ? m_sprites->GetWidth() : 0;
    const int sh = m_sprites ? m_sprites->GetHeight() : 0;
    const std::wstring why =
        CheckAcmdDefinitions(records.data(), m_baseWidth, m_baseHeight, sw, sh, spriteTable);
    if (!why.empty()) {
        ReportFileError(path, why);
        return false;
    }
    std::copy(records.begin(), records.end(), table);
    return true;
}

void CACmd::ClearTables()
{
    for (int i = 0; i < AcmdRegionCount; ++i) {
        Regions1[i] = AcmdRegionRecord{};
        Regions2[i] = AcmdRegionRecord{};
        Available[i] = 0;
        Centre1[i][0] = Centre1[i][1] = Centre2[i][0] = Centre2[i][1] = 0;
    }
    UsedCount1 = UsedCount2 = 0;
    m_groupCount = 0;
    m_slotCount = 0;
    RightSelection = LeftSelection = -1;
    DefinitionsLoaded = 0;
}

bool CACmd::LoadDefinitions(const wchar_t* name)
{
    const std::wstring stem = DataFolder() + (name ? name : DiagramName);
    // The second file is not read when the first is refused. If only the second is refused,
    // Regions1 already holds the new records, so ClearTables empties both rather than leave two
    // tables that do not belong together.
    if (!ReadTable(stem + L"1.def", Regions1, false) || !ReadTable(stem + L"2.def", Regions2, true)) {
        ClearTables();
        return false;
    }
    m_lastMessage.clear();
    DefinitionsLoaded = m_base && m_sprites ? 1 : 0;
    UsedCount1 = UsedCount2 = 0;
    for (int i = 0; i < AcmdRegionCount; ++i) {
        AcmdRegionRecord& r = Regions1[i];
        r.Shown = 0;
        if (r.Used > 0)
            UsedCount1 = i + 1;
        // Only used records were checked: an unused one has no centre (its numbers may be anything).
        Centre1[i][0] = r.Used > 0 ? (r.Left + r.Right) / 2 : 0;
        Centre1[i][1] = r.Used > 0 ? (r.Top + r.Bottom) / 2 : 0;
    }
    MarkAvailableRegions();
    for (int i = 0; i < AcmdRegionCount; ++i) {
        AcmdRegionRecord& r = Regions2[i];
        // The shown flag and the compartment stored in the file are not taken over: sprites start
        // hidden, and the compartment is found from the label. BuildGroups below depends on that
        // compartment.
        r.Shown = 0;
        Centre2[i][0] = r.Used > 0 ? (r.Left + r.Right) / 2 : 0;
        Centre2[i][1] = r.Used > 0 ? (r.Top + r.Bottom) / 2 : 0;
        r.Compartment = r.Used > 0 ? CompartmentFromSegmentName(DefinitionMask, r.Label) : -1;
        if (r.Used > 0)
            UsedCount2 = i + 1;
    }
    if (!BuildGroups()) {
        ReportFileError(stem + L"2.def", L"more than " + std::to_wstring(AcmdMaxGroups) + L" sprite groups");
        ClearTables();
        return false;
    }
    return true;
}

// Runs of used 2.def records of one compartment (at least 1) form the sprite
// groups; an unused record or a record without compartment ends a run. The
// first record of a common carotid run becomes a compression slot.
bool CACmd::BuildGroups()
{
    // For example, records 10 to 12 of compartment 5, an unused record 13 and records 14 and 15 of
    // compartment 7 give two groups: compartment 5 with First 10 and Count 3, and compartment 7
    // with First 14 and Count 2.
    m_groupCount = 0;
    m_slotCount = 0;
    bool fits = true;
    int runStart = -1, runCompartment = 0;
    auto closeRun = [&](int end) {
        if (runStart < 0)
            return;
        // When the 32 groups are full, further runs are dropped but the scan goes on; the false
        // result then makes LoadDefinitions refuse the file.
        if (m_groupCount < AcmdMaxGroups)
            m_groups[m_groupCount++] = {runCompartment, runStart, end - runStart, 0};
        else
            fits = false;
        runStart = -1;
    };
    for (int j = 0; j < AcmdRegionCount; ++j) {
        const AcmdRegionRecord& r = Regions2[j];
        // An unused record counts as compartment 0, and the compartment of a run is at least 1, so
        // the comparison below cannot carry a run across it.
        const int c = r.Used > 0 ? r.Compartment : 0;
        if (runStart >= 0 && c == runCompartment)
            continue;
        closeRun(j);
        if (c < 1)
            continue;
        runStart = j;
        runCompartment = c;
        if (c == Compartment::Cca3R || c == Compartment::Cca3L) {
            const int slot = std::min(m_slotCount, AcmdMaxSlots - 1);
            m_slots[slot] = {j, c, 0};
            m_slotCount = slot + 1;
        }
    }
    closeRun(AcmdRegionCount);
    return fits;
}

void CACmd::MarkAvailableRegions()
{
    std::fill(std::begin(Available), std::end(Available), 0);
    CImg* img = g_pActiveImg;
    if (img) {
        const CSegModel& s = img->Seg();
        const int mask = img->ApproachMask();
        for (int i = 0; i < AcmdRegionCount; ++i) {
            if (Regions1[i].Used <= 0)
                continue;
            // The region's label and the names of the vessel points are both turned into
            // compartments under the mask of the active approach, so the two numbers can be
            // compared. The result holds for this view only and must be worked out again for
            // another one.
            const int c = CompartmentFromSegmentName(mask, Regions1[i].Label);
            if (c <= 0)
                continue;
            for (int k = s.FirstVesselPoint(); k <= s.LastPointIndex() && !Available[i]; ++k)
                if (CompartmentFromSegmentName(mask, s.Name(s.Points[k].NameIndex)) == c)
                    Available[i] = 1;
        }
        img->PlaceVesselMarkers();
    }
    SelectionRefreshRequest = 1;
}

// A compartment whose records are interrupted has more than one group; this gives the first in
// table order, or null when there is none. The pointer leads into m_groups, whose contents change
// with the next BuildGroups.
const AcmdSpriteGroup* CACmd::FindGroup(int compartment) const
{
    for (int i = 0; i < m_groupCount; ++i)
        if (m_groups[i].Compartment == compartment)
            return &m_groups[i];
    return nullptr;
}

std::wstring AcmdLabel(const AcmdRegionRecord& r)
{
    std::wstring s;
    // The bound ends a label that fills all 24 characters without a zero. Going through unsigned
    // char keeps codes above 127 positive: 0xE4 becomes 228, where a signed char would give a
    // negative value.
    for (int i = 0; i < AcmdLabelChars && r.Label[i]; ++i)
        s += static_cast<wchar_t>(static_cast<unsigned char>(r.Label[i]));
    return s;
}
