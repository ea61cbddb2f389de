// Diagram ".def" files: the bytes as the navigation table (with the shipped sprite table) and as
// the sprite table (with the shipped navigation table), read by the diagram panel beside the
// shipped pictures; a table it takes then goes through what the panel does with it: the sprites
// copied into the picture, every menu opened and chosen, the holds, the clicks, the indicators.
#include "FuzzKit.h"

#include "anatomy/ACmd.h"
#include "model/CirculationModel.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr const wchar_t* Name = L"ACmd-";
constexpr int HoldTicks = 16;
constexpr int MenusPerInput = 4;  // menus opened per input (each one redraws the picture)

struct Bench {
    std::wstring Folder;
    std::vector<uint8_t> Shipped1, Shipped2;
    std::unique_ptr<CCirculationModel> Model = std::make_unique<CCirculationModel>();
    CACmd Diagram;
};

Bench& TheBench()
{
    static Bench* bench = [] {
        SetHeadlessMessages(true);
        auto* b = new Bench;
        const std::wstring from = FuzzProgramFolder() + L"Img/";
        const std::wstring probe = FuzzScratchPath(L"ACmd-1.png");
        b->Folder = probe.substr(0, probe.rfind(L'/') + 1);
        for (const wchar_t* f : {L"ACmd-1.png", L"ACmd-2.png", L"ACmd-1.def", L"ACmd-2.def"}) {
            std::vector<uint8_t> bytes;
            FuzzCheck(ReadFileBytes(from + f, bytes, 1 << 24), "diagram: the shipped files are there");
            FuzzCheck(FuzzWriteScratch(b->Folder + f, bytes.data(), bytes.size()), "diagram: scratch copy");
        }
        ReadFileBytes(from + L"ACmd-1.def", b->Shipped1, AcmdFileSize);
        ReadFileBytes(from + L"ACmd-2.def", b->Shipped2, AcmdFileSize);
        b->Diagram.SetSiblings(nullptr, nullptr, b->Model.get(), nullptr, nullptr, nullptr, nullptr, nullptr);
        b->Diagram.SetDataFolder(b->Folder);
        b->Diagram.Shown = 1;
        FuzzCheck(b->Diagram.LoadDiagram(nullptr, Name), "diagram: the shipped diagram loads");
        return b;
    }();
    return *bench;
}

void CheckTables(const CACmd& d)
{
    FuzzCheck(d.UsedCount1 >= 0 && d.UsedCount1 <= AcmdRegionCount, "diagram: used count 1");
    FuzzCheck(d.UsedCount2 >= 0 && d.UsedCount2 <= AcmdRegionCount, "diagram: used count 2");
    FuzzCheck(d.GroupCount() >= 0 && d.GroupCount() <= AcmdMaxGroups, "diagram: at most 32 groups");
    FuzzCheck(d.SlotCount() >= 0 && d.SlotCount() <= AcmdMaxSlots, "diagram: at most 8 slots");
    for (int g = 0; g < d.GroupCount(); ++g) {
        const AcmdSpriteGroup& group = d.Group(g);
        FuzzCheck(group.Compartment >= 1 && group.Count >= 1 && group.First >= 0 &&
                      group.First + group.Count <= AcmdRegionCount,
                  "diagram: a group inside the table");
        for (int k = 0; k < group.Count; ++k)
            FuzzCheck(d.Regions2[group.First + k].Compartment == group.Compartment,
                      "diagram: one compartment per group");
    }
    for (int i = 0; i < AcmdRegionCount; ++i)
        FuzzCheck(std::memchr(d.Regions1[i].Label, 0, AcmdLabelChars) &&
                      std::memchr(d.Regions2[i].Label, 0, AcmdLabelChars),
                  "diagram: labels end inside their field");
}

// Panel coordinates of a record's centre at zoom 1.
int CentreX(const AcmdRegionRecord& r) { return (r.Left + r.Right) / 2; }
int CentreY(const AcmdRegionRecord& r) { return (r.Top + r.Bottom) / 2; }

void Exercise(CACmd& d, CCirculationModel& m, const uint8_t* data, size_t size)
{
    d.Zoom = 1.0f;
    d.ScrollOffset = 0;
    d.IndicatorsOn = 1;
    d.Shown = 1;
    // Every sprite shown at once.
    for (AcmdRegionRecord& r : d.Regions2)
        r.Shown = r.Used > 0 ? 1 : 0;
    m.Stenosis[54] = 100.0f;  // the ACoA block too
    d.ReloadBaseImage(nullptr);
    // The model's stenoses from the input drive the indicators.
    for (int c = 0; c < CompartmentCount; ++c)
        m.Stenosis[c] = size ? static_cast<float>(data[c % size] % 101) : 0.0f;
    d.UpdateIndicators(nullptr);
    // Holds on a few groups the input picks: a menu opened and an entry chosen, or a compression.
    const int groups = d.GroupCount();
    for (int n = 0; n < std::min(groups, MenusPerInput); ++n) {
        const int g = (static_cast<int>(size ? data[n % size] : 0) + n) % groups;
        const AcmdRegionRecord& r = d.Regions2[d.Group(g).First];
        d.HoldCount = HoldTicks;
        d.HitTestMenu(nullptr, HoldTicks, CentreX(r), CentreY(r));
        d.SetCompression(0, 0);
        if (d.MenuDrawn) {
            FuzzCheck(d.MenuEntryCount >= 1 && d.MenuEntryCount <= AcmdMaxMenuEntries,
                      "diagram: menu entries");
            const CRect& e = d.MenuEntries[(n + 1) % d.MenuEntryCount];
            d.HandleClick(nullptr, (e.left + e.right) / 2, (e.top + e.bottom) / 2);
            FuzzCheck(d.MenuDrawn == 0 && d.MenuItem == -1, "diagram: a click closes the menu");
        }
        for (int c = 0; c < CompartmentCount; ++c)
            FuzzCheck(std::isfinite(m.Stenosis[c]), "diagram: a menu entry leaves finite stenoses");
    }
    for (int i = 0; i < AcmdRegionCount; ++i) {
        const AcmdRegionRecord& r = d.Regions1[i];
        if (r.Used > 0) {
            d.HitTestInsonation(nullptr, CentreX(r), CentreY(r));
            d.HandleClick(nullptr, CentreX(r), CentreY(r));
        }
    }
    d.OnAcmdCommand(nullptr, L"_acmd_cCCA=1_");
    d.OnAcmdCommand(nullptr, L"_acmd_cCCA=17_");
    d.OnAcmdCommand(nullptr, L"_acmd_cCCA=16_");
    d.OnAcmdCommand(nullptr, L"_acmd_cCCA=0_");
    d.SelectNearestSegments(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bench& b = TheBench();
    CACmd& d = b.Diagram;
    for (int table = 1; table <= 2; ++table) {
        const std::vector<uint8_t>& other = table == 1 ? b.Shipped2 : b.Shipped1;
        FuzzWriteScratch(b.Folder + (table == 1 ? L"ACmd-1.def" : L"ACmd-2.def"), data, size);
        FuzzWriteScratch(b.Folder + (table == 1 ? L"ACmd-2.def" : L"ACmd-1.def"), other.data(), other.size());
        const bool taken = d.LoadDefinitions(Name);
        CheckTables(d);
        if (!taken) {
            FuzzCheck(!d.LastMessage().empty() && d.UsedCount1 == 0 && d.GroupCount() == 0,
                      "diagram: a refused file has a message and leaves the tables empty");
            continue;
        }
        FuzzCheck(size == static_cast<size_t>(AcmdFileSize), "diagram: only a file of 128 records is taken");
        Exercise(d, *b.Model, data, size);
    }
    return 0;
}
