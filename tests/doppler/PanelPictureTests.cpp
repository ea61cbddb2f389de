// The Doppler panel as the headless runner draws it, compared with reference
// pictures in tests/doppler/ref/. Only the panel's rectangle counts, and the
// spectrum itself (whose content follows the model) is masked out; a small
// share of differing pixels is tolerated (readout values, font rendering).
//
// To regenerate the references after a deliberate change of the drawing:
//   KYV_UPDATE_REFERENCE=1 ctest -R PanelPicture   (or run kyv_tests_doppler)
// and look at the new files before committing them.
#include "platform/Gdi.h"
#include "platform/Picture.h"

#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int ClientWidth = 1920, ClientHeight = 1080;
// Panel geometry at 1920 x 1080 with the default settings (share 0.64, scale 1).
constexpr int PanelRight = (ClientWidth * 64 / 100) & ~7;
constexpr int SpectrumLeft = 56, RightMargin = 80, ImageTop = 2, BandRows = 256;
constexpr int DifferentChannel = 48;      // a pixel differs when a channel differs by more
constexpr double TolerableShare = 0.015;  // of the pixels outside the spectrum

struct Picture {
    const char* name;
    const char* commands;
    int bands;  // spectrum bands above the time axis
};

struct Crop {
    int width = 0, height = 0;
    CRect mask;
};

Crop PanelCrop(int bands)
{
    const int channel1Bottom = ImageTop + bands * BandRows;
    const int buttonBottom = channel1Bottom + 28 + 104;
    return {PanelRight + 2, buttonBottom + 7,
            CRect(SpectrumLeft, ImageTop, PanelRight - RightMargin, channel1Bottom)};
}

std::wstring Wide(const fs::path& p)
{
    const std::string s = p.string();
    return std::wstring(s.begin(), s.end());
}

uint32_t PixelAt(const CBitmap& b, int x, int y) { return b.Bits()[y * (b.Stride() / 4) + x] & 0xFFFFFF; }

// The panel's rectangle of a window picture with the spectrum painted black.
std::shared_ptr<CPicture> CutPanel(const CBitmap& window, const Crop& crop)
{
    std::shared_ptr<CPicture> out = CPicture::Create(crop.width, crop.height);
    CBitmap& b = out->Bitmap();
    uint32_t* bits = b.Bits();
    const int stride = b.Stride() / 4;
    for (int y = 0; y < crop.height; ++y)
        for (int x = 0; x < crop.width; ++x)
            bits[y * stride + x] =
                0xFF000000u | (crop.mask.PtInRect(CPoint(x, y)) ? 0u : PixelAt(window, x, y));
    b.MarkDirty();
    return out;
}

// Share of the pixels outside the mask that differ.
double DifferentShare(const CBitmap& a, const CBitmap& b, const CRect& mask)
{
    long different = 0, compared = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            if (mask.PtInRect(CPoint(x, y)))
                continue;
            ++compared;
            const uint32_t p = PixelAt(a, x, y), q = PixelAt(b, x, y);
            for (int shift : {0, 8, 16}) {
                if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)) >
                    DifferentChannel) {
                    ++different;
                    break;
                }
            }
        }
    return compared ? static_cast<double>(different) / static_cast<double>(compared) : 0.0;
}

void PrintTo(const Picture& p, std::ostream* os) { *os << p.name; }

class PanelPicture : public ::testing::TestWithParam<Picture> { };

TEST_P(PanelPicture, MatchesItsReference)
{
    const Picture& p = GetParam();
    const fs::path dir = fs::path(KYV_TEST_BINARY_DIR) / "doppler-panel";
    // A fresh settings folder per picture: the pictures may be made side by side.
    const fs::path config = dir / (std::string("config-") + p.name);
    fs::remove_all(config);
    fs::create_directories(config);
    const fs::path shot = dir / (std::string(p.name) + "-window.png");
    fs::remove(shot);
    const std::string args = "--seed 7 --size " + std::to_string(ClientWidth) + "x" +
        std::to_string(ClientHeight) + " --ticks 120 " + p.commands + " --png '" + shot.string() + "'";
    const headless::Result run = headless::Launch(args, "XDG_CONFIG_HOME='" + config.string() + "'");
    ASSERT_EQ(run.exitCode, 0) << args << "\n" << run.output;
    std::shared_ptr<CPicture> window = CPicture::FromFile(Wide(shot), true);
    ASSERT_TRUE(window && !window->IsNull());
    const Crop crop = PanelCrop(p.bands);
    ASSERT_GE(window->GetWidth(), crop.width);
    ASSERT_GE(window->GetHeight(), crop.height);
    std::shared_ptr<CPicture> panel = CutPanel(window->Bitmap(), crop);
    const fs::path actual = dir / (std::string(p.name) + ".png");
    panel->Bitmap().SavePng(actual.string());

    const fs::path reference =
        fs::path(KYV_TEST_SOURCE_DIR) / "tests" / "doppler" / "ref" / (std::string(p.name) + ".png");
    const char* update = std::getenv("KYV_UPDATE_REFERENCE");
    if (update && std::string(update) == "1") {
        fs::create_directories(reference.parent_path());
        fs::copy_file(actual, reference, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "reference written: " << reference;
    }
    std::shared_ptr<CPicture> expected = CPicture::FromFile(Wide(reference), true);
    ASSERT_TRUE(expected && !expected->IsNull())
        << "no reference " << reference << " (make one with KYV_UPDATE_REFERENCE=1)";
    ASSERT_EQ(expected->GetWidth(), panel->GetWidth());
    ASSERT_EQ(expected->GetHeight(), panel->GetHeight());
    const double share = DifferentShare(expected->Bitmap(), panel->Bitmap(), crop.mask);
    EXPECT_LT(share, TolerableShare) << "the panel differs from " << reference << " in " << share * 100
                                     << " % of its pixels; this run's picture is " << actual;
}

// The metric sees a real change: the frozen button set against the running one.
TEST(PanelPictureMetric, TellsTheFrozenPanelFromTheRunningOne)
{
    const fs::path ref = fs::path(KYV_TEST_SOURCE_DIR) / "tests" / "doppler" / "ref";
    std::shared_ptr<CPicture> running = CPicture::FromFile(Wide(ref / "panel-pulsed.png"), true);
    std::shared_ptr<CPicture> frozen = CPicture::FromFile(Wide(ref / "panel-frozen.png"), true);
    ASSERT_TRUE(running && frozen && !running->IsNull() && !frozen->IsNull());
    ASSERT_EQ(running->GetWidth(), frozen->GetWidth());
    const Crop crop = PanelCrop(1);
    EXPECT_EQ(DifferentShare(running->Bitmap(), running->Bitmap(), crop.mask), 0.0);
    EXPECT_GT(DifferentShare(running->Bitmap(), frozen->Bitmap(), crop.mask), 2 * TolerableShare);
}

INSTANTIATE_TEST_SUITE_P(Doppler, PanelPicture,
                         ::testing::Values(Picture{"panel-pulsed", "", 1},
                                           Picture{"panel-mmode", "--cmd _dop_mmode_", 2},
                                           Picture{"panel-frozen", "--at 100:_dop_freeze=1_", 1}),
                         [](const ::testing::TestParamInfo<Picture>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
