// Bad segment files of every kind: the view falls back as for a missing file and
// says why; no prefix or corruption of a file makes the reader, the path builder
// or the insonation read out of bounds (run once under AddressSanitizer).
#include "SegFolder.h"
#include "SegSpoils.h"
#include "anatomy/Img.h"
#include "anatomy/SegFile.h"
#include "app/kit/StatusMessage.h"
#include "doppler/DopplerChannel.h"
#include "model/CirculationModel.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace fs = std::filesystem;

namespace {

// The fallback views' pictures beside the damaged files.
struct FaultFolder : SegFolder {
    FaultFolder()
    {
        Picture("TR-10-Ins.png");
        Picture("TR-23-Ins.png");
    }
};

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

const fs::path GeneratedView = fs::path(KYV_TEST_PROGRAM_DIR) / "Ins" / "TR-1001.seg";

std::vector<uint8_t> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// A damaged file is passed over as a missing one: the fallback view loads and the
// message line names the file and what is wrong with it.
TEST(SegFileFaults, EveryKindOfDamageFallsBackWithAMessage)
{
    for (const Spoil& s : Spoils) {
        SCOPED_TRACE(s.What);
        FaultFolder f;
        f.Bytes("TR-1001.seg", SegBuilder::F1().Bytes());
        SegBuilder b = SegBuilder::F1();
        std::vector<uint8_t> bytes = b.Bytes();
        s.Apply(b, bytes);
        f.Bytes("TR-2301.seg", bytes);
        g_StatusMessageText[0] = 0;
        SegSide side(f);
        EXPECT_EQ(side.Img->LoadView(L"TR-2301", nullptr), 1);
        EXPECT_EQ(std::wstring(side.Img->ViewCode()), L"TR-1001");
        EXPECT_NE(std::wcsstr(g_StatusMessageText, L"TR-2301.seg"), nullptr) << Narrow(g_StatusMessageText);
        EXPECT_GT(side.Img->SampleCount(), 0);
    }
}

// With the last fallback damaged too, nothing loads and the view keeps its state.
TEST(SegFileFaults, DamagedLastFallbackLoadsNothing)
{
    for (const Spoil& s : Spoils) {
        SCOPED_TRACE(s.What);
        FaultFolder f;
        f.Bytes("TR-2301.seg", SegBuilder::F1().Bytes());
        SegSide side(f);
        ASSERT_EQ(side.Img->LoadView(L"TR-2301", nullptr), 1);
        const int samples = side.Img->SampleCount();
        SegBuilder b = SegBuilder::F1();
        std::vector<uint8_t> bytes = b.Bytes();
        s.Apply(b, bytes);
        f.Bytes("TR-1001.seg", bytes);
        EXPECT_EQ(side.Img->LoadView(L"TR-1001", nullptr), 0);
        EXPECT_EQ(std::wstring(side.Img->ViewCode()), L"TR-2301");
        EXPECT_EQ(side.Img->SampleCount(), samples);
    }
}

// Every prefix of a real view's file, and many random corruptions of it, either
// read back or are refused with a message; what reads back builds its paths and
// insonates over the whole depth range.
TEST(SegFileFaults, PrefixesAndCorruptionsNeverReadOutOfBounds)
{
    const std::vector<uint8_t> good =
        fs::exists(GeneratedView) ? FileBytes(GeneratedView) : SegBuilder::F1().Bytes();
    ASSERT_GT(good.size(), 512u);
    int accepted = 0, refused = 0;
    auto tryBytes = [&](const std::vector<uint8_t>& bytes) {
        auto m = std::make_unique<CSegModel>();
        std::wstring why;
        if (!m->ReadSegBytes(bytes.data(), bytes.size(), L"TR-1001", &why)) {
            EXPECT_FALSE(why.empty());
            ++refused;
            return;
        }
        ++accepted;
        m->BuildVesselPaths(nullptr, nullptr);
        ASSERT_LE(m->SampleCount, MaxVesselSamples);
        for (int k = 0; k < m->SampleCount; ++k) {
            const VesselSample& s = m->Samples[k];
            ASSERT_TRUE(std::isfinite(s.X) && std::isfinite(s.Y) && std::isfinite(s.Z));
            ASSERT_GE(s.Compartment, -1);
            ASSERT_LT(s.Compartment, CompartmentCount);
        }
    };
    for (size_t n = 0; n <= good.size(); n += (n < 600 ? 1 : 7))
        tryBytes(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
    std::mt19937 random(20261219);
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<uint8_t> bytes = good;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        tryBytes(bytes);
    }
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

// A corrupted file that still reads back loads as a view and insonates at every depth.
TEST(SegFileFaults, CorruptedViewsInsonateSafely)
{
    ASSERT_TRUE(fs::exists(GeneratedView)) << GeneratedView << " missing from the program folder";
    const std::vector<uint8_t> good = FileBytes(GeneratedView);
    std::mt19937 random(7);
    int loaded = 0;
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<uint8_t> bytes = good;
        // Damage the point records (coordinates, names, packed values) only.
        for (int i = 0; i < 6; ++i)
            bytes[512 + random() % (bytes.size() - 512)] = static_cast<uint8_t>(random());
        FaultFolder f;
        f.Bytes("TR-1001.seg", bytes);
        SegSide side(f);
        if (side.Img->LoadView(L"TR-1001", nullptr) != 1)
            continue;
        ++loaded;
        for (float depth = 10.0f; depth <= 150.0f; depth += 10.0f) {
            side.Channel1->Depth = depth;
            side.Img->SetSampleVolume(depth, 3, 5.0f);
            const InsonationHitList& h = side.Channel1->HitList;
            ASSERT_LE(h.HitCount, HitListCapacity);
            for (int i = 0; i < h.HitCount; ++i) {
                ASSERT_GE(h.HitCompartment[i], 0);
                ASSERT_LT(h.HitCompartment[i], CompartmentCount);
                ASSERT_TRUE(std::isfinite(h.HitPower[i]) && h.HitPower[i] >= 0.0f);
                ASSERT_TRUE(std::isfinite(h.HitCosine[i]));
            }
        }
    }
    EXPECT_GT(loaded, 0);
}

// Targets on the probe itself and exactly beside the probe or the window: the
// geometry's divisions are guarded, the beam stays finite and nothing is moved
// where no skin point exists.
TEST(InsonationGuards, TargetsAtAndBesideTheProbeAndWindow)
{
    SegBuilder b;
    b.Names = {"PROBE", "WINDOW", "BASA"};
    b.ProbeSquare(8, 60.25f);
    b.Add("WINDOW", 0, 0, 40, SegBuilder::Pack(0.8f, 5.0f));
    b.Add("BASA", 0, 0, 60.25f, 100u << 16);
    b.Add("BASA", 30, 0, 60.25f, 100u << 16);
    b.Add("BASA", 30, 0, 40, 100u << 16);
    b.Add("BASA", 50, 0, 40, 100u << 16);
    FaultFolder f;
    f.Bytes("TR-1001.seg", b.Bytes());
    SegSide side(f);
    ASSERT_EQ(side.Img->LoadView(L"TR-1001", nullptr), 1);
    ASSERT_GT(side.Img->SampleCount(), 10);
    // The probe exactly on the first sample.
    const VesselSample& s0 = side.Img->Sample(0);
    side.Img->SetProbe(s0.X, s0.Y, s0.Z, 0.0f, 0.0f);
    struct Case {
        const wchar_t* Command;
        bool Moves;  // the probe or beam changes
    };
    const Case cases[] = {
        {L"_inson_BASA-0_", false},       // the first sample lies on the probe: no direction
        {L"_inson_BASA-3_", true},        // beside the probe: a horizontal beam
        {L"_inson_BASA-9_uw=1_", false},  // beside the window: no skin behind it
        {L"_inson_BASA-9_", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Command, c.Command + std::wcslen(c.Command)));
        const SegFileHeader before = side.Img->Header();
        side.Img->OnInsonCommand(nullptr, c.Command);
        const SegFileHeader& h = side.Img->Header();
        for (float v :
             {h.ProbeX_mm, h.ProbeY_mm, h.ProbeZ_mm, h.A1_rad, h.A2_rad, h.Depth_mm, side.Channel1->Depth})
            EXPECT_TRUE(std::isfinite(v));
        for (const Point3& g : side.Img->Gate)
            EXPECT_TRUE(std::isfinite(g.X) && std::isfinite(g.Y) && std::isfinite(g.Z));
        const bool moved = before.A1_rad != h.A1_rad || before.A2_rad != h.A2_rad ||
            before.ProbeX_mm != h.ProbeX_mm || before.Depth_mm != h.Depth_mm;
        EXPECT_EQ(moved, c.Moves);
        const InsonationHitList& hits = side.Channel1->HitList;
        for (int i = 0; i < hits.HitCount; ++i)
            EXPECT_TRUE(std::isfinite(hits.HitPower[i]) && std::isfinite(hits.HitCosine[i]));
    }
}

// View codes name files: a code with a path in it, or too long to store, loads nothing.
TEST(SegFileFaults, ViewCodesWithPathsOrTooLongLoadNothing)
{
    FaultFolder f;
    f.Bytes("TR-1001.seg", SegBuilder::F1().Bytes());
    const fs::path sub = fs::path(f.Path()) / "sub";
    fs::create_directories(sub);
    SegSide side(f);
    side.Img->SetDataFolder((sub / "").wstring());
    for (const wchar_t* code : {L"../TR-1001", L"..", L"TR-1001/", L"TR 1001", L"TR-1001.seg",
                                L"TR-10010000000000000000000000000000000001", L""}) {
        SCOPED_TRACE(Narrow(code));
        EXPECT_EQ(side.Img->LoadView(code, nullptr), 0);
        EXPECT_EQ(side.Img->SampleCount(), 0);
    }
    side.Img->SetDataFolder(f.Path() + L"/");
    EXPECT_EQ(side.Img->LoadView(L"TR-1001", nullptr), 1);
}

// A relayout flag left set by an earlier pane resize never keeps the old model
// under a new code (the bilateral display loads its own views that way).
TEST(SegFileFaults, RelayoutFlagKeepsOnlyTheSameView)
{
    FaultFolder f;
    f.Bytes("TR-1001.seg", SegBuilder::F1().Bytes());
    SegBuilder other = SegBuilder::F1();
    other.Depth = 54.0f;
    other.Probe[0] = 2.0f;
    f.Bytes("TR-1005.seg", other.Bytes());
    SegSide side(f);
    ASSERT_EQ(side.Img->LoadView(L"TR-1001", nullptr), 1);
    side.Img->RelayoutOnly = 1;
    ASSERT_EQ(side.Img->LoadView(L"TR-1001", nullptr), 1);
    EXPECT_FLOAT_EQ(side.Img->Header().ProbeX_mm, 0.0f);
    ASSERT_EQ(side.Img->LoadView(L"TR-1005", nullptr), 1);
    EXPECT_EQ(std::wstring(side.Img->ViewCode()), L"TR-1005");
    EXPECT_FLOAT_EQ(side.Img->Header().ProbeX_mm, 2.0f);
    EXPECT_FLOAT_EQ(side.Channel1->Depth, 54.0f);
}
