// The diagram panel on the generated diagram files and the right temporal
// view: what the files hold, how damaged files are refused, the region hit
// tests, the indicator rules, the neck compression and the menu geometry.
#include "ImgViewFixture.h"

#include "app/kit/Globals.h"
#include "model/CirculationModel.h"
#include "platform/MessageBox.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folder is a byte-for-byte widening of the build path, which gives the right name as long as
// that path is plain ASCII. The trailing slash matters to the tests that append a picture name
// directly, while SetDataFolder is also given folders without one.
std::wstring GeneratedImgFolder()
{
    const std::string dir = std::string(KYV_TEST_PROGRAM_DIR) + "/Img/";
    return std::wstring(dir.begin(), dir.end());
}

// Raw bytes go straight over the records, so the struct layout has to match the file. The vector
// starts zeroed: a missing or short file raises no error here and leaves the unread records with
// Used 0.
std::vector<AcmdRegionRecord> ReadRecords(const fs::path& path)
{
    std::vector<AcmdRegionRecord> r(AcmdRegionCount);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(r.data()), AcmdFileSize);
    return r;
}

void WriteRecords(const fs::path& path, const std::vector<AcmdRegionRecord>& r)
{
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // LoadDiagram opens it. Exactly AcmdFileSize bytes are written, which keeps the file length
    // valid and leaves the record contents as the one thing that can be refused.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(r.data()), AcmdFileSize);
}

// The first used record with this label (record 0, with a failure, when there is none).
int FindLabel(const AcmdRegionRecord* table, const char* label)
{
    for (int i = 0; i < AcmdRegionCount; ++i)
        if (table[i].Used > 0 && std::strcmp(table[i].Label, label) == 0)
            return i;
    // A fatal assertion returns void and cannot be used in a function with a result. The failure
    // is therefore recorded and index 0 returned, which keeps the caller's table access in range.
    ADD_FAILURE() << "no record " << label;
    return 0;
}

// The panel with the generated diagram beside the generated view TR-1001.
class Diagram : public ImgView {
protected:
    void SetUp() override
    {
        ImgView::SetUp();
        g_ViewsReady = 1;
        diagram->SetSiblings(view.get(), nullptr, model.get(), nullptr, nullptr, ch1.get(), ch2.get(),
                             nullptr);
        // The order matters from here on: siblings and folder first, then the diagram, then the
        // view. LoadView makes its markers for the regions that are loaded by then, so loading the
        // view first would leave it without them.
        diagram->SetDataFolder(GeneratedImgFolder());
        // Taken before the load, so that a message shown by LoadDiagram makes the count differ
        // later.
        boxes = GetMessageBoxCount();
        ASSERT_TRUE(diagram->LoadDiagram(nullptr, L"ACmd-"));
        img->RelayoutOnly = 0;
        ASSERT_EQ(img->LoadView(L"TR-1001", nullptr), 1);  // markers for the loaded regions
        // Zoom 1 and offset 0 make panel coordinates equal to picture coordinates, so the tests
        // can click a region's centre without converting it.
        diagram->Zoom = 1.0f;
        diagram->ScrollOffset = 0;
    }
    void TearDown() override
    {
        // The flag is a global that outlives the fixture, so it is put back for the tests that
        // follow.
        g_ViewsReady = 0;
        ImgView::TearDown();
    }
    CPoint CentreOf(const AcmdRegionRecord& r) const
    {
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }

    // The diagram is handed a raw pointer to this model. Tests change the model here and then call
    // into the diagram, which reads the new values through that pointer.
    std::unique_ptr<CCirculationModel> model = std::make_unique<CCirculationModel>();
    int boxes = 0;
};

}  // namespace

// ---------------------------------------------------------------- the generated files

TEST_F(Diagram, GeneratedFilesReadBackWithoutAMessage)
{
    EXPECT_EQ(GetMessageBoxCount(), boxes);
    EXPECT_TRUE(diagram->LastMessage().empty());
    EXPECT_EQ(diagram->DefinitionsLoaded, 1);
    // The buttons, then the vessels from index 10 on.
    EXPECT_EQ(std::string(diagram->Regions1[0].Label), "PATHOLOGY");
    EXPECT_EQ(std::string(diagram->Regions1[1].Label), "INFO");
    for (int i = 2; i < 10; ++i)
        EXPECT_EQ(diagram->Regions1[i].Used, 0) << i;
    // Every indicator compartment has a group of the size its rule reads.
    struct Group {
        int compartment, count;
    };
    // Count is the number of states an indicator can take, numbered from 0, with one record per
    // state. Compartment 54 with 8 records covers states 0 to 7, and compartment 24 with 2 records
    // is either normal (0) or closed (1).
    const Group groups[] = {{30, 5}, {31, 5}, {75, 4}, {24, 2}, {25, 2}, {62, 4}, {63, 4},
                            {42, 6}, {43, 6}, {54, 8}, {80, 4}, {81, 4}, {38, 2}, {39, 2}};
    for (const Group& g : groups) {
        const AcmdSpriteGroup* found = diagram->FindGroup(g.compartment);
        // Fatal, because the pointer is dereferenced on the next line.
        ASSERT_NE(found, nullptr) << g.compartment;
        EXPECT_EQ(found->Count, g.count) << g.compartment;
    }
    // The table above has 14 entries, so this also proves that the file forms no further group.
    EXPECT_EQ(diagram->GroupCount(), 14);
    ASSERT_EQ(diagram->SlotCount(), 2);
    EXPECT_EQ(diagram->Slot(0).Compartment, 24);
    EXPECT_EQ(diagram->Slot(1).Compartment, 25);
}

TEST_F(Diagram, EveryRegionIsCentredOnItsVessel)
{
    const CPicture& base = *diagram->BasePicture();
    for (int i = 10; i < AcmdRegionCount; ++i) {
        const AcmdRegionRecord& r = diagram->Regions1[i];
        if (r.Used <= 0)
            continue;
        const ARGB c = base.GetPixel((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        const int red = (c >> 16) & 0xFF, green = (c >> 8) & 0xFF, blue = c & 0xFF;
        // Red must be bright and more than twice each other channel. A pixel of (130, 60, 60)
        // passes, since 130 exceeds 120 in all three comparisons; (130, 65, 40) fails because 2 x
        // 65 is not below 130, and the panel background (34, 64, 79) fails at once.
        EXPECT_TRUE(red > 120 && red > 2 * green && red > 2 * blue)
            << r.Label << " centre is not on a vessel";
    }
    // The ACoA sprite's middle, blanked for a closed ACoA, lies on the ACoA.
    const AcmdRegionRecord& acoa = diagram->Regions2[FindLabel(diagram->Regions2, "ACOA")];
    // Offset (69, 30) lies in the middle of the area blanked for a closed ACoA, columns 63 to 74
    // and rows 25 to 34 of the sprite.
    const ARGB c = base.GetPixel(acoa.Left + 69, acoa.Top + 30);
    EXPECT_GT((c >> 16) & 0xFF, 120u);
}

TEST_F(Diagram, TheVesselsOfTheViewAreAvailableAndMarked)
{
    // TR-1001 holds the circle of Willis but no neck artery.
    for (const char* label : {"ACA1-R-6", "MCA1-R-2", "BASA", "PCOA-L", "SIPH-R-4", "ACOA"})
        EXPECT_EQ(diagram->Available[FindLabel(diagram->Regions1, label)], 1) << label;
    for (const char* label : {"CCA2-R-2", "ICAS-R", "VA2-R-4", "BA1", "SPH1-R-4", "PATHOLOGY"})
        EXPECT_EQ(diagram->Available[FindLabel(diagram->Regions1, label)], 0) << label;
    EXPECT_GT(img->MarkerCount, 20);
    for (int m = 0; m < img->MarkerCount; ++m)
        EXPECT_EQ(diagram->Available[img->Markers[m].Region], 1);
    // The orbital view makes the siphon's other name available.
    img->RelayoutOnly = 0;
    // Loading another view recomputes the availability instead of adding to it: SPH1-R-4 goes from
    // 0 to 1 and SIPH-R-4 from 1 back to 0.
    ASSERT_EQ(img->LoadView(L"OR-1001", nullptr), 1);
    EXPECT_EQ(diagram->Available[FindLabel(diagram->Regions1, "SPH1-R-4")], 1);
    EXPECT_EQ(diagram->Available[FindLabel(diagram->Regions1, "SIPH-R-4")], 0);
    EXPECT_EQ(diagram->Available[FindLabel(diagram->Regions1, "OPHA-R")], 1);
}

// ---------------------------------------------------------------- damaged files

TEST(DiagramFiles, DamagedRecordsAreRefused)
{
    const std::vector<AcmdRegionRecord> good1 =
        ReadRecords(fs::path(KYV_TEST_PROGRAM_DIR) / "Img" / "ACmd-1.def");
    const std::vector<AcmdRegionRecord> good2 =
        ReadRecords(fs::path(KYV_TEST_PROGRAM_DIR) / "Img" / "ACmd-2.def");
    const int w = 560, h = 940;  // the generated pictures
    std::shared_ptr<CPicture> sheet = CPicture::FromFile(GeneratedImgFolder() + L"ACmd-2.png", true);
    ASSERT_TRUE(sheet);
    const int sw = sheet->GetWidth(), sh = sheet->GetHeight();
    // Both undamaged tables must pass with the same sizes first; otherwise a refusal below would
    // not prove that the damage caused it.
    EXPECT_EQ(CheckAcmdDefinitions(good1.data(), w, h, sw, sh, false), L"");
    EXPECT_EQ(CheckAcmdDefinitions(good2.data(), w, h, sw, sh, true), L"");
    struct Case {
        const char* what;
        bool spriteTable;
        std::function<void(AcmdRegionRecord&)> damage;
    };
    // A sprite offset is added to the record's picture position to find its place on the sheet.
    // SpriteY = -Top - 1 thus puts the first row at -1, and 2147483647 plus a positive Top no
    // longer fits an int. Right 561 is one past the width of 560. The label case fills every
    // character and leaves no terminator for string functions to stop at. NaN makes every ordered
    // comparison false, so a plain "too small or too large" test would let it through.
    const Case cases[] = {
        {"label without end", false, [](AcmdRegionRecord& r) { std::memset(r.Label, 'A', AcmdLabelChars); }},
        {"record size", false, [](AcmdRegionRecord& r) { r.RecordSize = 64; }},
        {"right beyond the picture", false, [](AcmdRegionRecord& r) { r.Right = 561; }},
        {"negative left", false, [](AcmdRegionRecord& r) { r.Left = -1; }},
        {"bottom above top", false, [](AcmdRegionRecord& r) { r.Bottom = r.Top - 1; }},
        {"sprite beyond the sheet", true, [](AcmdRegionRecord& r) { r.SpriteX = 100000; }},
        {"sprite offset overflow", true, [](AcmdRegionRecord& r) { r.SpriteY = 2147483647; }},
        {"sprite above the sheet", true, [](AcmdRegionRecord& r) { r.SpriteY = -r.Top - 1; }},
        {"value not a number", true, [](AcmdRegionRecord& r) { r.Value1 = std::nanf(""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy per case, so that one damage does not carry over into the next.
        std::vector<AcmdRegionRecord> t = c.spriteTable ? good2 : good1;
        // The damaged record has to be a used one. Index 5 serves for the sprite table, but in the
        // first table index 5 is unused and a bad rectangle there is accepted, as the end of this
        // test shows; hence index 12.
        c.damage(t[c.spriteTable ? 5 : 12]);
        EXPECT_NE(CheckAcmdDefinitions(t.data(), w, h, sw, sh, c.spriteTable), L"");
    }
    // An unused record is not looked at beyond its label.
    std::vector<AcmdRegionRecord> t = good1;
    t[5].Right = 100000;
    EXPECT_EQ(CheckAcmdDefinitions(t.data(), w, h, sw, sh, false), L"");
}

TEST(DiagramFiles, ADamagedFileGivesTheMessageAndAnEmptyPanel)
{
    const fs::path src = fs::path(KYV_TEST_PROGRAM_DIR) / "Img";
    const fs::path dir = fs::path(KYV_TEST_BINARY_DIR) / "acmd-damaged";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> damage;
    };
    // Cuts or extends a file to n bytes; the zeroed string supplies the padding when n exceeds the
    // old length. The reading statement must come first, because opening with trunc empties the
    // file.
    auto resize = [](const fs::path& p, size_t n) {
        std::string bytes(n, '\0');
        std::ifstream(p, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(n));
        std::ofstream(p, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(n));
    };
    const Case cases[] = {
        {"1.def truncated", [&](const fs::path& d) { resize(d / "ACmd-1.def", AcmdFileSize - 1); }},
        {"2.def oversized", [&](const fs::path& d) { resize(d / "ACmd-2.def", AcmdFileSize + 72); }},
        {"2.def empty", [&](const fs::path& d) { resize(d / "ACmd-2.def", 0); }},
        {"1.def missing", [](const fs::path& d) { fs::remove(d / "ACmd-1.def"); }},
        {"sprite picture missing", [](const fs::path& d) { fs::remove(d / "ACmd-2.png"); }},
        {"base picture not a picture",
         [](const fs::path& d) { std::ofstream(d / "ACmd-1.png", std::ios::trunc) << "not a picture"; }},
        {"2.def record outside the sprite sheet",
         [](const fs::path& d) {
             // The file is rewritten at its normal length, so the size check passes and the
             // refusal has to come from the record's rectangle.
             std::vector<AcmdRegionRecord> r = ReadRecords(d / "ACmd-2.def");
             r[3].SpriteX = 5000;
             WriteRecords(d / "ACmd-2.def", r);
         }},
        {"1.def record outside the picture",
         [](const fs::path& d) {
             std::vector<AcmdRegionRecord> r = ReadRecords(d / "ACmd-1.def");
             r[20].Bottom = 5000;
             WriteRecords(d / "ACmd-1.def", r);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh folder: the previous damage must go, and copy_file throws when
        // the target already exists. Removing a folder that is not there is no error.
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const char* f : {"ACmd-1.png", "ACmd-2.png", "ACmd-1.def", "ACmd-2.def"})
            fs::copy_file(src / f, dir / f);
        c.damage(dir);
        CACmd d;
        d.SetDataFolder(dir.wstring());
        const int boxes = GetMessageBoxCount();
        EXPECT_FALSE(d.LoadDiagram(nullptr, L"ACmd-"));
        // Exactly one message per failed load, whichever of the files is at fault.
        EXPECT_EQ(GetMessageBoxCount(), boxes + 1);
        EXPECT_EQ(GetLastMessageBoxCaption(), L"Error in Module ACmd");
        EXPECT_EQ(d.DefinitionsLoaded, 0);
        EXPECT_EQ(d.UsedCount1, 0);
        EXPECT_EQ(d.GroupCount(), 0);
        // Nothing of the damaged diagram reacts.
        d.Shown = 1;
        // The point lies inside the 560 x 940 picture and the panel is marked as shown, so the
        // empty results come from the missing definitions and not from a hidden panel or a click
        // outside.
        EXPECT_EQ(d.HitTestInsonation(nullptr, 300, 200), L"");
        EXPECT_STREQ(d.HitTestMenu(nullptr, 0, 300, 200), L"nil");
    }
    fs::remove_all(dir);
}

// An unused record may hold any numbers: it is neither checked nor used (no arithmetic on them).
TEST(DiagramFiles, UnusedRecordsWithExtremeNumbersLoad)
{
    const fs::path src = fs::path(KYV_TEST_PROGRAM_DIR) / "Img";
    const fs::path dir = fs::path(KYV_TEST_BINARY_DIR) / "acmd-unused";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* f : {"ACmd-1.png", "ACmd-2.png", "ACmd-1.def", "ACmd-2.def"})
        fs::copy_file(src / f, dir / f);
    for (const char* f : {"ACmd-1.def", "ACmd-2.def"}) {
        std::vector<AcmdRegionRecord> r = ReadRecords(dir / f);
        for (AcmdRegionRecord& rec : r)
            if (rec.Used <= 0) {
                // Left + Right would be about 4294966600, far beyond the int limit of 2147483647,
                // so even computing a centre for such a record would overflow. Its width of 600
                // alone would not show this.
                rec.Left = rec.Top = 2147483000;
                rec.Right = rec.Bottom = 2147483600;
            }
        WriteRecords(dir / f, r);
    }
    CACmd d;
    d.SetDataFolder(dir.wstring());
    const int boxes = GetMessageBoxCount();
    EXPECT_TRUE(d.LoadDiagram(nullptr, L"ACmd-"));
    EXPECT_EQ(GetMessageBoxCount(), boxes);
    EXPECT_EQ(d.DefinitionsLoaded, 1);
    fs::remove_all(dir);
}

TEST(DiagramFiles, ANameWithAPathIsRefused)
{
    CACmd d;
    d.SetDataFolder(GeneratedImgFolder());
    const int boxes = GetMessageBoxCount();
    // Seen from the data folder this path leads back to the same intact files. The load can
    // therefore fail only because the name contains a path, not because something is missing.
    EXPECT_FALSE(d.LoadDiagram(nullptr, L"../Img/ACmd-"));
    EXPECT_EQ(GetMessageBoxCount(), boxes + 1);
    EXPECT_EQ(d.DefinitionsLoaded, 0);
}

// ---------------------------------------------------------------- clicks

TEST_F(Diagram, ClicksFindTheNearestAvailableRegion)
{
    diagram->NavigationMarksOn = 1;
    struct Case {
        const char* label;  // region whose centre is clicked
        const wchar_t* text;
    };
    const Case cases[] = {
        {"ACOA", L"_inson_ACOA_"}, {"ACA1-R-6", L"_inson_ACA1-R-6_"}, {"PCA2-L-2", L"_inson_PCA2-L-2_"},
        {"BASA", L"_inson_BASA_"},  // BA2 has the same rectangle but is no vessel of this view
        {"CCA2-R-6", L""},          // not in the view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CPoint p = CentreOf(diagram->Regions1[FindLabel(diagram->Regions1, c.label)]);
        EXPECT_EQ(diagram->HitTestInsonation(nullptr, p.x, p.y), c.text);
    }
    // The nearest region is not taken at any distance: a point too far from all of them gives an
    // empty text.
    EXPECT_EQ(diagram->HitTestInsonation(nullptr, 20, 500), L"") << "beside every region";
    // The zoom and the scroll offset map the panel point to the picture.
    diagram->Zoom = 2.0f;
    diagram->ScrollOffset = 100;
    const CPoint acoa = CentreOf(diagram->Regions1[FindLabel(diagram->Regions1, "ACOA")]);
    // The offset counts in zoomed panel pixels: picture y = (panel y + offset) / zoom. A region at
    // picture y 300 is clicked at 2 x 300 - 100 = 500, and (500 + 100) / 2 gives 300 again.
    EXPECT_EQ(diagram->HitTestInsonation(nullptr, 2 * acoa.x, 2 * acoa.y - 100), L"_inson_ACOA_");
    // Without the navigation marks only the first ten regions take clicks.
    diagram->Zoom = 1.0f;
    diagram->ScrollOffset = 0;
    diagram->NavigationMarksOn = 0;
    EXPECT_EQ(diagram->HitTestInsonation(nullptr, acoa.x, acoa.y), L"");
}

TEST_F(Diagram, AClickMovesTheSampleVolumeOntoTheVessel)
{
    const int region = FindLabel(diagram->Regions1, "ACA1-R-6");
    const CPoint p = CentreOf(diagram->Regions1[region]);
    // The returned text is ignored here; the call itself moves the sample volume, which the next
    // check reads from the image.
    diagram->HitTestInsonation(nullptr, p.x, p.y);
    EXPECT_EQ(img->DominantHitCompartment(), 52);
    // This goes the opposite way, from the sample volume back to a diagram region, so the
    // selection must end on the region that was clicked.
    diagram->SelectNearestSegments(nullptr);
    EXPECT_EQ(diagram->RightSelection, region);
}

// ---------------------------------------------------------------- indicators

TEST_F(Diagram, ClassifyValueFollowsTheThresholds)
{
    struct Case {
        int compartment, count;
        float stenosis;
        int state;
    };
    // For compartment 30 with five states the steps are below 25, from 25, from 50, above 70 and
    // from 98. The limits depend on the compartment as well as on the count: with two states, 24
    // changes at 98 but 38 already above 30. A count without a rule, such as 7 for compartment 30,
    // gives state 0 even at 100.
    const Case cases[] = {
        {30, 5, 24.9f, 0}, {30, 5, 25, 1}, {30, 5, 49, 1},  {30, 5, 50, 2}, {30, 5, 70, 2}, {30, 5, 71, 3},
        {30, 5, 97, 3},    {30, 5, 98, 4}, {75, 4, 24, 0},  {75, 4, 60, 1}, {75, 4, 61, 2}, {75, 4, 98, 3},
        {80, 3, 60, 0},    {80, 3, 61, 1}, {80, 3, 98, 2},  {38, 2, 30, 0}, {38, 2, 31, 1}, {24, 2, 97, 0},
        {24, 2, 97.5f, 0}, {24, 2, 98, 1}, {30, 7, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.compartment << " at " << c.stenosis << " of " << c.count);
        model->Stenosis[c.compartment] = c.stenosis;
        EXPECT_EQ(diagram->ClassifyValue(c.compartment, c.count), c.state);
    }
}

TEST_F(Diagram, IndicatorsFollowTheModelEveryUpdate)
{
    struct Case {
        const char* what;
        std::function<void(CCirculationModel&)> set;
        int compartment, state;
    };
    // The order of the cases matters, because the model keeps its values from one to the next.
    // "left A1 and ACoA" sets only compartment 54 and relies on 52 = 0 and 53 = 80 from the case
    // before, and "both A1" relies on the 85 left in 54. For 42 and 43 the side's spasm flag
    // chooses the set of states: 60 with spasm gives 2, while 61 without it gives 5.
    const Case cases[] = {
        {"MCAS spasm 60", [](CCirculationModel& m) { m.SpasmFlagR = 1, m.Stenosis[42] = 60; }, 42, 2},
        {"MCAS spasm 68", [](CCirculationModel& m) { m.SpasmFlagR = 1, m.Stenosis[42] = 68; }, 42, 3},
        {"MCAS stenosis 61", [](CCirculationModel& m) { m.SpasmFlagR = 0, m.Stenosis[42] = 61; }, 42, 5},
        {"MCAS stenosis 26", [](CCirculationModel& m) { m.SpasmFlagL = 0, m.Stenosis[43] = 26; }, 43, 4},
        {"PCoA normal", [](CCirculationModel& m) { m.Stenosis[62] = 60; }, 62, 0},
        {"PCoA 85", [](CCirculationModel& m) { m.Stenosis[62] = 85; }, 62, 1},
        {"PCoA 100", [](CCirculationModel& m) { m.Stenosis[63] = 100; }, 63, 2},
        {"PCoA wide", [](CCirculationModel& m) { m.Stenosis[63] = 30; }, 63, 3},
        {"ACoA 85", [](CCirculationModel& m) { m.Stenosis[54] = 85, m.Stenosis[52] = m.Stenosis[53] = 0; },
         54, 1},
        {"ACoA closed", [](CCirculationModel& m) { m.Stenosis[54] = 100; }, 54, 2},
        {"right A1 narrow", [](CCirculationModel& m) { m.Stenosis[54] = 65, m.Stenosis[52] = 80; }, 54, 3},
        {"right A1 and ACoA", [](CCirculationModel& m) { m.Stenosis[54] = 85, m.Stenosis[52] = 80; }, 54, 4},
        {"left A1",
         [](CCirculationModel& m) { m.Stenosis[54] = 65, m.Stenosis[52] = 0, m.Stenosis[53] = 80; }, 54, 5},
        {"left A1 and ACoA", [](CCirculationModel& m) { m.Stenosis[54] = 85; }, 54, 6},
        {"both A1", [](CCirculationModel& m) { m.Stenosis[52] = 60, m.Stenosis[53] = 60; }, 54, 7},
        {"ICAS 85", [](CCirculationModel& m) { m.Stenosis[30] = 85; }, 30, 3},
        {"CCA occluded", [](CCirculationModel& m) { m.Stenosis[25] = 100; }, 25, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(*model);
        diagram->UpdateIndicators(nullptr);
        // Pointer subtraction turns the found group into its index, which works because FindGroup
        // returns an element of the same array that Group indexes. It must not return null, so
        // each compartment here needs a group in the file.
        const int g = static_cast<int>(diagram->FindGroup(c.compartment) - &diagram->Group(0));
        EXPECT_EQ(diagram->ShownState(g), c.state);
        // Exactly the state's record shows; the group's first record never does.
        const AcmdSpriteGroup& group = diagram->Group(g);
        // State 3 in a group of six expects 0, 0, 0, 1, 0, 0. State 0 expects all zeros, because
        // the normal vessel is already part of the base picture.
        for (int k = 0; k < group.Count; ++k)
            EXPECT_EQ(diagram->Regions2[group.First + k].Shown, k == c.state && k > 0 ? 1 : 0) << k;
    }
}

TEST_F(Diagram, SpritesAreCopiedIntoTheBasePicture)
{
    const AcmdRegionRecord& r = diagram->Regions2[FindLabel(diagram->Regions2, "ICAS-R")];
    const int g = static_cast<int>(diagram->FindGroup(30) - &diagram->Group(0));
    // The fifth record is state 4, which compartment 30 reaches from a stenosis of 98.
    const AcmdRegionRecord& occluded = diagram->Regions2[diagram->Group(g).First + 4];
    std::shared_ptr<CPicture> sheet = CPicture::FromFile(GeneratedImgFolder() + L"ACmd-2.png", true);
    // Compares every third pixel of the rectangle with the sheet, where the sprite lies shifted by
    // SpriteX and SpriteY from its picture position.
    auto sameAsSprite = [&](const AcmdRegionRecord& s) {
        for (int y = r.Top; y < r.Bottom; y += 3)
            for (int x = r.Left; x < r.Right; x += 3)
                if (diagram->BasePicture()->GetPixel(x, y) != sheet->GetPixel(x + s.SpriteX, y + s.SpriteY))
                    return false;
        return true;
    };
    // Checked before the change too, so that the match below can only come from the update.
    EXPECT_FALSE(sameAsSprite(occluded));
    model->Stenosis[30] = 100;
    diagram->UpdateIndicators(nullptr);
    EXPECT_TRUE(sameAsSprite(occluded));
    // Without the pathology indicators the base comes back; the carotid compression stays shown.
    diagram->IndicatorsOn = 0;
    diagram->ReloadBaseImage(nullptr);
    EXPECT_FALSE(sameAsSprite(occluded));
}

TEST_F(Diagram, AClosedAcoaBlanksTheMiddleOfItsSprite)
{
    const AcmdRegionRecord& acoa = diagram->Regions2[FindLabel(diagram->Regions2, "ACOA")];
    model->Stenosis[54] = 90;
    diagram->UpdateIndicators(nullptr);
    // At 90 the middle of the sprite is still there; at 96 it has to be filled with the panel's
    // background colour.
    EXPECT_NE(diagram->BasePicture()->GetPixel(acoa.Left + 69, acoa.Top + 30), MakeARGB(255, 34, 64, 79));
    model->Stenosis[54] = 96;  // same state, a change of more than 5 forces the update
    EXPECT_TRUE(diagram->UpdateIndicators(nullptr));
    // The area is 10 rows of 12 pixels. The fatal assertion inside stops at the first wrong one
    // instead of reporting up to 120 failures.
    for (int y = acoa.Top + 25; y <= acoa.Top + 34; ++y)
        for (int x = acoa.Left + 63; x <= acoa.Left + 74; ++x)
            ASSERT_EQ(diagram->BasePicture()->GetPixel(x, y), MakeARGB(255, 34, 64, 79)) << x << "," << y;
}

// ---------------------------------------------------------------- compression

TEST_F(Diagram, CompressionStartsAtOnceAndIsLiftedOnlyInTime)
{
    const int slot0 = diagram->Slot(0).Record;
    // The second argument is a record index of the sprite table, not a slot number; an index that
    // belongs to no slot is refused with 0.
    EXPECT_EQ(diagram->SetCompression(1, slot0 + 1), 0) << "a record that is no slot";
    EXPECT_EQ(diagram->SetCompression(1, slot0), 1);
    EXPECT_EQ(model->CompressedComp, 24);
    EXPECT_EQ(model->CompressionCountdown, model->CompressionPreset);
    EXPECT_STREQ(diagram->HitTestMenu(nullptr, 0, 10, 10), L"cca") << "held while the slot is active";
    // The occlusion came within the lift time: the release lifts it.
    model->Stenosis[24] = 100;
    // The limit is exclusive: one below the threshold still reopens the artery on release, while
    // the threshold itself, tried further down, leaves it closed.
    model->SinceCompression = model->CompressionLiftThreshold - 1;
    diagram->Pressed = 1;
    EXPECT_EQ(diagram->SetCompression(0, 0), 1);
    EXPECT_EQ(model->Stenosis[24], 0.0f);
    EXPECT_EQ(diagram->Pressed, 0);
    EXPECT_EQ(model->CompressionCountdown, 0);
    // A compression held past the lift time leaves the artery closed ...
    diagram->SetCompression(1, slot0);
    model->Stenosis[24] = 100;
    model->SinceCompression = model->CompressionLiftThreshold;
    diagram->SetCompression(0, 0);
    EXPECT_EQ(model->Stenosis[24], 100.0f);
    // ... unless the command ends it.
    diagram->SetCompression(1, slot0);
    // Bit 0x200 added to the record index tells an ending by command from a plain release, which
    // passes 0.
    diagram->SetCompression(0, slot0 | 0x200);
    EXPECT_EQ(model->Stenosis[24], 0.0f);
    // A result of 1 means the call was accepted, not that a compression was lifted.
    EXPECT_EQ(diagram->SetCompression(0, 0), 1) << "nothing active: nothing changes";
}

// ---------------------------------------------------------------- menu

TEST_F(Diagram, TheMenuPastesItsEntriesOverTheItem)
{
    const int s = FindLabel(diagram->Regions2, "ACOA");
    const AcmdRegionRecord& item = diagram->Regions2[s];
    // Preset by hand, so that a single call opens the menu without simulating a long press.
    diagram->HoldCount = 16;
    EXPECT_STREQ(diagram->HitTestMenu(nullptr, 16, CentreOf(item).x, CentreOf(item).y), L"menu");
    EXPECT_EQ(diagram->MenuDrawn, 1);
    EXPECT_EQ(diagram->MenuItem, s);
    // One entry for each record of group 54, the normal state included, so an entry's number is
    // also its state.
    EXPECT_EQ(diagram->MenuEntryCount, 8);
    EXPECT_EQ(diagram->MenuVertical, 1) << "the ACoA menu opens downward";
    EXPECT_EQ(diagram->MenuHorizontal, 0);
    const int h = item.Bottom - item.Top;
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const CRect& e = diagram->MenuEntries[k];
        EXPECT_EQ(e.left, item.Left);
        EXPECT_EQ(e.Height(), h);
        // The entries are one sprite height plus 4 px apart. With a height of 60 they would start
        // 0, 64, 128 px below the item and so on.
        EXPECT_EQ(e.top, item.Top + k * (h + 4)) << "entries one below the other";
        // Each entry shows its sprite one pixel right of its rectangle.
        const AcmdRegionRecord& r = diagram->Regions2[s + k];
        std::shared_ptr<CPicture> sheet = CPicture::FromFile(GeneratedImgFolder() + L"ACmd-2.png", true);
        // Left + 31 in the picture must equal column 30 of the sprite, which is the shift of one
        // pixel; the rows match without a shift.
        EXPECT_EQ(diagram->BasePicture()->GetPixel(e.left + 31, e.top + 20),
                  sheet->GetPixel(r.Left + r.SpriteX + 30, r.Top + r.SpriteY + 20));
    }
    // Frame and halo around the copy.
    const CRect& first = diagram->MenuEntries[0];
    // Going outward from the entry: a darker grey line, a lighter one, then a halo. For the halo
    // just the top byte, the alpha value, is compared.
    EXPECT_EQ(diagram->BasePicture()->GetPixel(first.left - 1, first.top + 5), MakeARGB(255, 128, 128, 128));
    EXPECT_EQ(diagram->BasePicture()->GetPixel(first.left - 2, first.top + 5), MakeARGB(255, 192, 192, 192));
    EXPECT_EQ(diagram->BasePicture()->GetPixel(first.left - 3, first.top + 5) >> 24, 128u)
        << "half transparent";
    // A click on an entry passes its values to the model and closes the menu.
    const CRect& e = diagram->MenuEntries[5];
    // Entry 5 is the state "left A1": it sets 54 to 65 and 53 to 80, the same values that give
    // state 5 in the indicator test. The click also refreshes the indicators, as the Shown flag of
    // that record proves without a call to UpdateIndicators.
    EXPECT_TRUE(diagram->HandleClick(nullptr, (e.left + e.right) / 2, (e.top + e.bottom) / 2));
    EXPECT_EQ(model->Stenosis[54], 65.0f);
    EXPECT_EQ(model->Stenosis[53], 80.0f);
    EXPECT_EQ(diagram->MenuDrawn, 0);
    EXPECT_EQ(diagram->MenuItem, -1);
    EXPECT_EQ(diagram->Regions2[s + 5].Shown, 1);
    EXPECT_FALSE(diagram->HandleClick(nullptr, 5, 500)) << "no menu open";
}

TEST_F(Diagram, NoMenuWithoutThePathologyIndicators)
{
    diagram->IndicatorsOn = 0;
    const AcmdRegionRecord& item = diagram->Regions2[FindLabel(diagram->Regions2, "BASS")];
    // A longer hold than in the test that opens the menu, so the hold cannot be what keeps it
    // closed.
    diagram->HoldCount = 20;
    EXPECT_STREQ(diagram->HitTestMenu(nullptr, 16, CentreOf(item).x, CentreOf(item).y), L"nil");
    EXPECT_EQ(diagram->MenuItem, -1);
    EXPECT_EQ(diagram->MenuDrawn, 0);
}

// ---------------------------------------------------------------- commands and drawing

TEST_F(Diagram, CommandsSwitchTheOptions)
{
    diagram->Shown = 1;
    EXPECT_TRUE(diagram->OnAcmdCommand(nullptr, L"_acmd_insonsel=2_"));
    EXPECT_EQ(diagram->NavigationMarksOn, 0);
    // The state is 0 for an option that is off, 3 for one that is on and 5 when the command is not
    // available, as it is for a hidden panel or one without room.
    EXPECT_EQ(diagram->GetCommandState(L"_acmd_insonsel=2_"), 0);
    EXPECT_TRUE(diagram->OnAcmdCommand(nullptr, L"_acmd_pathoshowloc=1_"));
    EXPECT_EQ(diagram->LocationsOn, 1);
    EXPECT_EQ(diagram->GetCommandState(L"_acmd_pathoshowloc=2_"), 3);
    EXPECT_TRUE(diagram->OnAcmdCommand(nullptr, L"_acmd_pathoshow=0_"));
    EXPECT_EQ(diagram->IndicatorsOn, 0);
    EXPECT_EQ(diagram->IndicatorRefreshRequest, 1);
    // False means not handled, both for an unknown key in the panel's own group and for a command
    // of another group.
    EXPECT_FALSE(diagram->OnAcmdCommand(nullptr, L"_acmd_nothing_"));
    EXPECT_FALSE(diagram->OnAcmdCommand(nullptr, L"_img_display=1_"));
    diagram->Shown = 0;
    EXPECT_EQ(diagram->GetCommandState(L"_acmd_insonsel=2_"), 5);
    diagram->NoRoom = 1;
    EXPECT_EQ(diagram->GetCommandState(L"_acmd_display=2_"), 5);
}

TEST_F(Diagram, WithoutRoomOnlyTheBackgroundIsDrawn)
{
    g_DrawingEnabled = 1;
    CMemoryDC dc(1000, 700);
    dc.FillSolidRect(0, 0, 1000, 700, RGB(255, 255, 255));
    diagram->Right = 1000;
    diagram->Bottom = 700;
    diagram->Shown = 1;
    // Picture right at 578 of a split of 1000: room.
    diagram->Draw(&dc);
    EXPECT_EQ(diagram->NoRoom, 0);
    EXPECT_EQ(diagram->Shown, 1);
    const CPoint basilar = CentreOf(diagram->Regions1[FindLabel(diagram->Regions1, "BASA")]);
    // Left, Top and Zoom are read after Draw, so that a layout made while drawing is included.
    const int x = diagram->Left + static_cast<int>(basilar.x * diagram->Zoom);
    const int y = diagram->Top + static_cast<int>(basilar.y * diagram->Zoom);
    EXPECT_GT(GetRValue(dc.GetPixel(x, y)), 150) << "the vessel is drawn";
    // The picture reaching beyond 75 % of the split leaves no room.
    img->PicRight = 800;
    // The limit is 75 % of 1000 = 750: a picture ending at 578 leaves room, one ending at 800 does
    // not. Draw itself then clears Shown, which a maintainer must not mistake for the user hiding
    // the panel.
    diagram->Draw(&dc);
    EXPECT_EQ(diagram->NoRoom, 1);
    EXPECT_EQ(diagram->Shown, 0);
    EXPECT_EQ(dc.GetPixel(900, 400), RGB(34, 64, 79));
    // Room again: the panel comes back by itself; hidden by command, it stays hidden.
    img->PicRight = 578;
    diagram->Draw(&dc);
    EXPECT_EQ(diagram->Shown, 1);
    // There is room at 578, so the next Draw would show the panel if the lack of room had hidden
    // it. After the command it has to leave Shown at 0.
    diagram->OnAcmdCommand(nullptr, L"_acmd_display=0_");
    diagram->Draw(&dc);
    EXPECT_EQ(diagram->Shown, 0);
}

TEST_F(Diagram, ScrollNeverPassesThePicture)
{
    diagram->Top = 60;
    diagram->Bottom = 400;
    diagram->Zoom = 1.0f;
    diagram->Shown = 1;
    diagram->PressScrollOffset = 0;
    diagram->PressY = 5000;
    diagram->Scroll(nullptr, 61);  // a drag far upward
    // The visible height is 400 - 60 = 340, so the largest offset is 940 - 340 + 32 = 632. The
    // drag from 5000 to 61 asks for 4939 and is cut to that.
    EXPECT_EQ(diagram->ScrollOffset, 940 - (400 - 60) + 32);
    // A drag the other way, from 5000 down to 100000, asks for a negative offset and ends at 0.
    diagram->Scroll(nullptr, 100000);
    EXPECT_EQ(diagram->ScrollOffset, 0);
    diagram->Scroll(nullptr, 25);  // a point above the top is a step
    // 25 is above Top = 60, so it is added to the offset of 0 instead of being measured from
    // PressY.
    EXPECT_EQ(diagram->ScrollOffset, 25);
    diagram->OnAcmdCommand(nullptr, L"_acmd_scroll=100000_");
    // Through the command, 100000 is a distance and ends at the lower limit of 632, although the
    // same number given to Scroll as a drag point led to 0.
    EXPECT_EQ(diagram->ScrollOffset, 940 - (400 - 60) + 32);
}
