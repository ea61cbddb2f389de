// Colour imaging: the cell field of a synthetic view, the scan conversion into
// the sector picture, the frames, clicks in the sector and the imaging commands.
#include "SegBuilder.h"
#include "anatomy/Img.h"
#include "anatomy/KyviCellField.h"
#include "app/kit/Globals.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "doppler/KyviScanConversion.h"
#include "doppler/SpectrumImage.h"
#include "model/CirculationModel.h"
#include "platform/Picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int Basilar = 76;  // compartment of the "BASA" segment in a temporal view
constexpr float StartDepth_mm = 23.0f;
constexpr float Probe[3] = {0.0f, 0.0f, 60.25f};

// A synthetic temporal view in a temporary folder: a PROBE square, one wide
// window and straight vessels, imaged by a Doppler panel with a model whose
// velocities the test sets.
class ColourView : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
            ("kyv-colour-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++));
        fs::create_directories(m_dir);
        auto picture = CPicture::Create(200, 160);
        ASSERT_TRUE(picture && picture->Bitmap().SavePng((m_dir / "TR-10-Ins.png").string()));
        model->Radius[Basilar] = 1.5f;  // a 3-mm vessel
        view->SetSiblings(ch1.get(), ch2.get(), model.get(), nullptr, spectrum.get(), nullptr, nullptr,
                          nullptr, nullptr, nullptr);
        for (CDopplerChannel* c : {ch1.get(), ch2.get()}) {
            c->SetSiblings(model.get(), view.get(), nullptr);
            c->Init();
        }
        view->FrameRedraw = 0;
        view->Prf = 6000.0f;
        view->LimitPrf();
        img->SetSiblings(view.get(), ch1.get(), ch2.get(), nullptr, nullptr, nullptr, model.get(), nullptr,
                         nullptr, nullptr, 0);
        img->SetDataFolder(m_dir.wstring());
        g_pActiveImg = g_pImgRight = img.get();
    }
    void TearDown() override
    {
        g_pActiveImg = g_pImgRight = nullptr;
        fs::remove_all(m_dir);
    }
    // A view with one vessel through the given points and, unless windowless, a
    // window of 40 mm radius between probe and vessel; loaded and imaged.
    void Load(const std::vector<Point3>& vessel, bool window = true, const char* name = "BASA",
              const char* code = "TR-1001")
    {
        SegBuilder b;
        b.Names = {"PROBE", "WINDOW", name};
        b.Probe[0] = Probe[0];
        b.Probe[1] = Probe[1];
        b.Probe[2] = Probe[2];
        b.ProbeSquare(8, Probe[2]);
        if (window)
            b.Add("WINDOW", 0, 0, 45, SegBuilder::Pack(1.0f, 40.0f));
        for (const Point3& p : vessel)
            b.Add(name, p.X, p.Y, p.Z, SegBuilder::Pack(1.0f, 0.0f));
        b.Write((m_dir / (std::string(code) + ".seg")).string());
        if (std::string(code).substr(0, 2) == "XR")
            fs::copy_file(m_dir / "TR-10-Ins.png", m_dir / "XR-10-Ins.png",
                          fs::copy_options::overwrite_existing);
        const std::wstring wide(code, code + std::strlen(code));
        ASSERT_EQ(img->LoadView(wide.c_str(), nullptr), 1);
        view->OnDopCommand(nullptr, L"_dop_kyvi=1_");
        ASSERT_EQ(view->ColourImageMode, 1);
    }
    // Centre of a cell relative to the probe (sector in the x-z plane: no steering, a1 = a2 = 0).
    static Point3 CellCentre(int line, int row)
    {
        const float a = KyviCellField::LineOffset_rad(line);
        const float r = StartDepth_mm + static_cast<float>(row);
        return {Probe[0] + r * std::sin(a), Probe[1], Probe[2] - r * std::cos(a)};
    }
    static float DistanceToSegment(const Point3& p, const Point3& a, const Point3& b)
    {
        const float vx = b.X - a.X, vy = b.Y - a.Y, vz = b.Z - a.Z;
        const float t = std::clamp(((p.X - a.X) * vx + (p.Y - a.Y) * vy + (p.Z - a.Z) * vz) /
                                       (vx * vx + vy * vy + vz * vz),
                                   0.0f, 1.0f);
        return std::hypot(p.X - (a.X + t * vx), p.Y - (a.Y + t * vy), p.Z - (a.Z + t * vz));
    }

    std::unique_ptr<CCirculationModel> model = std::make_unique<CCirculationModel>();
    std::unique_ptr<CSpectrumImage> spectrum = std::make_unique<CSpectrumImage>();
    std::unique_ptr<CDopplerChannel> ch1 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerChannel> ch2 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerView> view = std::make_unique<CDopplerView>();
    std::unique_ptr<CImg> img = std::make_unique<CImg>();

private:
    fs::path m_dir;
    static inline int s_next = 0;
};

}  // namespace

// One straight vessel across the sector: layers in the cells it passes, with the
// sign of its direction (towards the probe positive), and no layers elsewhere.
TEST_F(ColourView, CellsFollowOneVesselWithItsDirection)
{
    const Point3 deep{-20, 0, 10}, shallow{20, 0, 30};  // rises towards the probe as x grows
    for (const bool towards : {true, false}) {
        SCOPED_TRACE(towards ? "towards the probe" : "away from the probe");
        const Point3 from = towards ? deep : shallow, to = towards ? shallow : deep;
        Load({from, to});
        const KyviCellField& f = img->Kyvi();
        int reached = 0;
        for (int n = 0; n < KyviCellField::LineCount; ++n) {
            for (int r = 0; r < KyviCellField::RowCount; ++r) {
                const int cell = KyviCellField::Cell(n, r);
                const float d = DistanceToSegment(CellCentre(n, r), deep, shallow);
                if (f.Layers[cell] == 0) {
                    // Cells well inside the vessel's line, away from its ends, are reached.
                    const bool inner = std::fabs(CellCentre(n, r).X) < 15.0f;
                    EXPECT_FALSE(d < 0.5f && inner) << "line " << n << " row " << r;
                    continue;
                }
                ++reached;
                EXPECT_LT(d, 3.0f) << "line " << n << " row " << r;
                EXPECT_EQ(f.Layers[cell], 1);
                const int slot = KyviCellField::Slot(cell, 0);
                EXPECT_EQ(f.Compartment[slot], Basilar);
                EXPECT_GT(f.Power[slot], 0.0f);
                // The vessel's direction is perpendicular to the sector's edge line, so only the
                // lines inside it show the direction clearly.
                if (n < KyviCellField::LineCount - 4) {
                    if (towards)
                        EXPECT_GT(f.VelocityFactor[slot], 0.0f) << "line " << n;
                    else
                        EXPECT_LT(f.VelocityFactor[slot], 0.0f) << "line " << n;
                }
            }
        }
        EXPECT_GT(reached, 60);
    }
}

// Without windows nothing reaches the cells; samples without a compartment never do.
TEST_F(ColourView, NoWindowOrNoCompartmentGivesNoCells)
{
    const Point3 a{0, 0, 30}, b{0, 0, -10};  // straight down the beam axis
    auto layered = [&] {
        int n = 0;
        for (int cell = 0; cell < KyviCellField::CellCount; ++cell)
            n += img->Kyvi().Layers[cell] > 0;
        return n;
    };
    Load({a, b});
    EXPECT_GT(layered(), 30);
    Load({a, b}, false);
    EXPECT_EQ(layered(), 0);
    for (float wf : img->Kyvi().WindowFactor)
        EXPECT_EQ(wf, 0.0f);
    // "NONE" has no compartment in the XR view: geometry only.
    Load({a, b}, true, "NONE", "XR-1001");
    ASSERT_GT(img->SampleCount(), 0);
    EXPECT_EQ(layered(), 0);
}

// The window transmission in colour imaging comes from the sample volume's line,
// before the hit powers, and is never left from an earlier view or position.
TEST_F(ColourView, WindowTransmissionIsNeverStale)
{
    const Point3 a{0, 0, 30}, b{0, 0, -10};
    Load({a, b});
    const float open = ch1->WindowTransmission;
    EXPECT_FLOAT_EQ(open, img->Kyvi().WindowFactor[KyviCellField::AxisLine]);
    EXPECT_GT(open, 0.9f);
    const float power = ch1->HitList.HitPower[0];
    img->UpdateInsonation();
    EXPECT_FLOAT_EQ(ch1->HitList.HitPower[0], power);  // a second pass changes nothing
    // A view without windows: transmission 1, whatever the channel had.
    ch1->WindowTransmission = 0.123f;
    Load({a, b}, false);
    EXPECT_EQ(ch1->WindowTransmission, 1.0f);
}

// The frames: power shows flow in both directions alike, the directional image
// gives them opposite signs.
TEST_F(ColourView, PowerShowsFlowWithoutDirection)
{
    // One vessel over the sector's middle: rising towards the probe on the left, falling away on the right.
    Load({{-18, 0, 20}, {-9, 0, 27}, {0, 0, 34}, {9, 0, 27}, {18, 0, 20}});
    model->MeanVelocity[Basilar] = 40.0f;
    const KyviCellField& f = img->Kyvi();
    img->ComputeKyviPowerFrame(nullptr);
    float left = 0, right = 0, background = 0;
    int nl = 0, nr = 0, nb = 0;
    for (int n = 0; n < KyviCellField::LineCount; ++n)
        for (int r = 0; r < KyviCellField::RowCount; ++r) {
            const int cell = KyviCellField::Cell(n, r);
            const float x = CellCentre(n, r).X;
            if (f.Layers[cell] == 0) {
                background += f.PowerFrame[cell];
                ++nb;
            } else if (x < 0) {
                left += f.PowerFrame[cell];
                ++nl;
            } else {
                right += f.PowerFrame[cell];
                ++nr;
            }
        }
    ASSERT_GT(nl, 10);
    ASSERT_GT(nr, 10);
    ASSERT_GT(nb, 0);
    EXPECT_NEAR(left / nl, right / nr, 0.25f * right / nr);
    EXPECT_GT(left / nl, 5.0f * background / nb);

    img->ComputeKyviVelocityFrame(nullptr);
    int toward = 0, away = 0;
    for (int cell = 0; cell < KyviCellField::CellCount; ++cell) {
        if (f.Layers[cell] == 0 || f.PowerFrame[cell] <= 0.0f)
            continue;
        const int line = cell / KyviCellField::RowCount;
        const float v = f.VelocityFrame[cell];
        if (line < KyviCellField::AxisLine - 4)
            toward += v > 1.0f;
        else if (line > KyviCellField::AxisLine + 4)
            away += v < -1.0f;
    }
    EXPECT_GT(toward, 10);
    EXPECT_GT(away, 10);
}

// Scan conversion: the level steps and known cells at known pixels; pixels
// outside the sector have no cell.
TEST(KyviScanConversion, KnownCellsAtKnownPixels)
{
    auto view = std::make_unique<CDopplerView>();
    view->BuildKyviScanConversion();
    const KyviScanConversion& t = view->KyviTables;
    const struct {
        int Level, FirstValue;
    } steps[] = {{1, 8}, {2, 9}, {3, 11}, {4, 13}, {5, 15}, {10, 37}, {20, 224}, {30, 1385}, {31, 1662}};
    for (const auto& s : steps) {
        EXPECT_EQ(t.Level[s.FirstValue], s.Level);
        EXPECT_EQ(t.Level[s.FirstValue - 1], s.Level - 1);
    }
    EXPECT_EQ(t.Level[2047], 31);

    // Cell (line, row) lies at range 2 (23 + row) px, at its line's angle from the apex.
    const struct {
        int Line, Row;
    } cells[] = {{32, 10}, {32, 0}, {0, 40}, {63, 79}, {16, 60}, {48, 5}};
    for (const auto& c : cells) {
        const float a = KyviCellField::LineOffset_rad(c.Line);
        const float range = 2.0f * (StartDepth_mm + static_cast<float>(c.Row));
        const int column =
            KyviScanConversion::ApexColumn + static_cast<int>(std::lround(range * std::sin(a)));
        const int row = static_cast<int>(std::lround(range * std::cos(a) - 0.5f));
        const KyviScanConversion::PixelRecord& p = t.Pixels[KyviScanConversion::Width * row + column];
        SCOPED_TRACE(testing::Message()
                     << "cell " << c.Line << "," << c.Row << " pixel " << column << "," << row);
        EXPECT_EQ(p.Line[0], c.Line);
        EXPECT_EQ(p.Row[0], c.Row);
        EXPECT_GT(p.Weight[0], 0.25f);
        EXPECT_NEAR(p.Weight[0] + p.Weight[1] + p.Weight[2] + p.Weight[3], 1.0f, 1e-4f);
    }
    const struct {
        int Column, Row;
    } outside[] = {{0, 0}, {97, 30}, {97, 209}, {0, 120}, {194, 120}};
    for (const auto& o : outside)
        EXPECT_EQ(t.Pixels[KyviScanConversion::Width * o.Row + o.Column].Weight[0], 0.0f)
            << o.Column << "," << o.Row;
    // Rows above the first cells' near edge (22.5 mm = 45 px at the sector's edge) hold no cell;
    // further down the first column lies on the sector's left edge.
    EXPECT_EQ(t.FirstColumn[39], KyviScanConversion::Width);
    EXPECT_LT(t.FirstColumn[41], KyviScanConversion::Width);
    EXPECT_NEAR(t.FirstColumn[100], KyviScanConversion::ApexColumn - 100.5f * 0.5f, 1.0f);
}

// The synthesis writes the level of the weighed cell values (or the velocity
// colour) into the sector picture only, leaving every other pixel alone.
TEST(KyviScanConversion, SynthesisWritesOnlyTheSector)
{
    auto spectrum = std::make_unique<CSpectrumImage>();
    auto view = std::make_unique<CDopplerView>();
    view->SetSiblings(nullptr, nullptr, nullptr, nullptr, spectrum.get(), nullptr, nullptr, nullptr, nullptr,
                      nullptr);
    view->BuildKyviScanConversion();
    auto field = std::make_unique<KyviCellField>();
    constexpr uint8_t Untouched = 77;
    const int axisPixel = (KyviScanConversion::TopBitsRow - 100) * SpectrumBitmapWidth +
        KyviScanConversion::FirstBitsColumn + KyviScanConversion::ApexColumn;

    // Power: 2 x 112 = 224 is the first value of level 20, 223 is still level 19.
    const struct {
        float Value;
        int Index;
    } powers[] = {{112.0f, 192 + 20}, {111.5f, 192 + 19}, {0.0f, 192}, {5000.0f, 192 + 31}};
    for (const auto& p : powers) {
        std::fill(std::begin(spectrum->Bits), std::end(spectrum->Bits), Untouched);
        std::fill(std::begin(field->PowerFrame), std::end(field->PowerFrame), p.Value);
        view->ScanConvertKyviPower(*field, StartDepth_mm);
        EXPECT_EQ(spectrum->Bits[axisPixel], p.Index) << p.Value;
    }
    int changed = 0, outside = 0;
    for (int r = 0; r < SpectrumBitmapHeight; ++r)
        for (int c = 0; c < SpectrumBitmapWidth; ++c) {
            if (spectrum->Row(r)[c] == Untouched)
                continue;
            ++changed;
            outside += r > KyviScanConversion::TopBitsRow || c < KyviScanConversion::FirstBitsColumn;
        }
    EXPECT_GT(changed, 15000);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(spectrum->Row(KyviScanConversion::TopBitsRow)[KyviScanConversion::FirstBitsColumn], Untouched);

    // Directional: with a velocity range of 105.6 cm/s, q = 1 palette step per cm/s at full power;
    // zero velocity is 160, the colours wrap at 32 steps (index 0 and 63 meet).
    view->VelocityFullScale = 105.6f;
    const struct {
        float Velocity, Power;
        int Index;
    } velocities[] = {{0, 300, 160},  {10, 300, 150},  {-10, 300, 170}, {31, 300, 129},
                      {32, 300, 128}, {-31, 300, 191}, {10, 100, 155},  {40, 20, 160}};
    for (const auto& v : velocities) {
        std::fill(std::begin(field->VelocityFrame), std::end(field->VelocityFrame), v.Velocity);
        std::fill(std::begin(field->PowerFrame), std::end(field->PowerFrame), v.Power);
        view->ScanConvertKyviDirectional(*field, StartDepth_mm);
        EXPECT_EQ(spectrum->Bits[axisPixel], v.Index) << v.Velocity << " cm/s, power " << v.Power;
    }
    EXPECT_FLOAT_EQ(view->KyviVelocityScale, 1.0f);
}

// The colour bar in the sector picture's right margin.
TEST(KyviScanConversion, ColourBarOfBothImages)
{
    auto spectrum = std::make_unique<CSpectrumImage>();
    auto view = std::make_unique<CDopplerView>();
    view->SetSiblings(nullptr, nullptr, nullptr, nullptr, spectrum.get(), nullptr, nullptr, nullptr, nullptr,
                      nullptr);
    view->Layout(false);
    const struct {
        int Power, Row, Index;
    } bar[] = {{1, 178, 223}, {1, 115, 192}, {1, 116, 192}, {1, 179, 0}, {0, 125, 160},
               {0, 156, 129}, {0, 94, 191},  {0, 157, 0},   {0, 93, 0}};
    for (const auto& b : bar) {
        view->PowerImage = b.Power;
        view->PaintKyviBackground();
        EXPECT_EQ(spectrum->Row(b.Row)[4083], b.Index) << "power " << b.Power << " row " << b.Row;
        EXPECT_EQ(spectrum->Row(b.Row)[4092], b.Index);
        EXPECT_EQ(spectrum->Row(b.Row)[4093], 0);
    }
}

// A click in the sector: line and depth from the apex, the spectrum's sample
// volume on the cells' line there; clicks too near the apex or beside the
// sector change nothing.
TEST_F(ColourView, ClickPlacesTheSampleVolume)
{
    Load({{0, 0, 30}, {0, 0, -10}});
    view->Layout(false);
    const float k = view->KyviDisplayScale();
    const float ax = view->KyviApexX();
    const int ay = view->KyviApexY();
    ASSERT_EQ(ay, 2 + 38);

    // At zoom 1, 100 px straight below the apex: 100 x 0.5 / 1.71 = 29.2 mm.
    EXPECT_EQ(view->SetKyviSampleVolume(nullptr, static_cast<int>(ax), ay + 100), 1);
    EXPECT_NEAR(ch1->Depth, 29.24f, 0.1f);
    EXPECT_NEAR(img->SvOffsetAngle, 0.0f, 0.01f);
    EXPECT_EQ(img->SvPlacedInSector, 1);

    // On the pixel of cell (line 12, row 40): that line and 23 + 40 mm.
    const float a = KyviCellField::LineOffset_rad(12);
    const float range = 2.0f * (StartDepth_mm + 40.0f) * k;
    EXPECT_EQ(view->SetKyviSampleVolume(nullptr, static_cast<int>(std::lround(ax + range * std::sin(a))),
                                        ay + static_cast<int>(std::lround(range * std::cos(a)))),
              1);
    EXPECT_EQ(KyviCellField::LineOfOffset(img->SvOffsetAngle), 12);
    EXPECT_NEAR(ch1->Depth, 63.0f, 0.6f);
    // The gate lies on that line of the cell field.
    const Point3 centre = CellCentre(12, 40);
    EXPECT_NEAR(img->Gate[0].X, centre.X, 0.7f);
    EXPECT_NEAR(img->Gate[0].Z, centre.Z, 0.7f);

    // Refused: 32 px or less below the apex, or beyond the sector's slope of 0.5; still consumed.
    const float depth = ch1->Depth;
    EXPECT_EQ(view->SetKyviSampleVolume(nullptr, static_cast<int>(ax), ay + 32), 1);
    EXPECT_EQ(view->SetKyviSampleVolume(nullptr, static_cast<int>(ax + 0.6f * 150.0f), ay + 150), 1);
    EXPECT_EQ(ch1->Depth, depth);
    EXPECT_EQ(img->SvPlacedInSector, 0);
    // Beside the imaging area: not taken.
    EXPECT_EQ(view->SetKyviSampleVolume(nullptr, view->ImageRight + 5, ay + 150), 0);
    // Near the apex the depth is the start depth, limited to the imaging range's 24 mm.
    EXPECT_EQ(view->SetKyviSampleVolume(nullptr, static_cast<int>(ax), ay + 50), 1);
    EXPECT_EQ(ch1->Depth, 24.0f);
}

// The imaging keys of the "_dop_" group with their limits.
TEST_F(ColourView, ImagingCommandsAndLimits)
{
    Load({{0, 0, 30}, {0, 0, -10}});
    const struct {
        const wchar_t* Command;
        float Steer, Phi;
        int Correction;
    } cases[] = {
        {L"_dop_kyvi_rotate=120_", 1.570790f, 0.0f, 1},
        {L"_dop_kyvi_rotate=-30_", -0.523598f, 0.0f, 1},
        {L"_dop_kyvi_setphi=100_", -0.523598f, 1.396258f, 1},
        {L"_dop_kyvi_setphi=-45_", -0.523598f, -0.785395f, 1},
        {L"_dop_kyvicorr=2_", -0.523598f, -0.785395f, 0},
        {L"_dop_kyvicorr=2_", -0.523598f, -0.785395f, 1},
        {L"_dop_kyvicorr=5_", -0.523598f, -0.785395f, 0},
        {L"_dop_kyvicorr=1_", -0.523598f, -0.785395f, 1},
    };
    for (const auto& c : cases) {
        view->OnDopCommand(nullptr, c.Command);
        SCOPED_TRACE(testing::Message() << std::wstring(c.Command).c_str());
        EXPECT_NEAR(img->SteerAngle, c.Steer, 1e-5f);
        EXPECT_NEAR(view->ImageProbeAngle, c.Phi, 1e-5f);
        EXPECT_EQ(view->AngleCorrection, c.Correction);
    }
    // "_kyvi=" 2 toggles the image type; twice restores it.
    EXPECT_EQ(view->PowerImage, 0);
    view->OnDopCommand(nullptr, L"_dop_kyvi=2_");
    EXPECT_EQ(view->PowerImage, 1);
    EXPECT_EQ(view->DisplayMode, 4);
    view->OnDopCommand(nullptr, L"_dop_kyvi=2_");
    EXPECT_EQ(view->PowerImage, 0);
    EXPECT_EQ(view->DisplayMode, 3);
    // The zoom keys can only bring the zoom back to 1 (on a panel wide enough for the largest image).
    view->SetClientSize(3840, 2160);
    view->SetKyviZoom(2.5f);
    EXPECT_FLOAT_EQ(view->ColourImageScale, 2.5f);
    EXPECT_EQ(view->GetCommandState(L"_dop_kyvizoom=-1_"), 0);
    view->OnDopCommand(nullptr, L"_dop_kyvizoom=1_");
    EXPECT_FLOAT_EQ(view->ColourImageScale, 1.0f);
    EXPECT_EQ(view->GetCommandState(L"_dop_kyvizoom=-1_"), 5);
    EXPECT_EQ(view->GetCommandState(L"_dop_kyvizoom=1_"), 0);
    view->SetKyviZoom(7.0f);
    EXPECT_FLOAT_EQ(view->ColourImageScale, 3.0f);
    EXPECT_EQ(view->GetCommandState(L"_dop_kyvizoom=1_"), 5);
    // On a narrow panel the zoom is held so that the image and some spectrum fit the panel.
    view->SetClientSize(1280, 720);
    view->Layout(false);
    EXPECT_LT(view->ColourImageScale, 3.0f);
    EXPECT_LE(view->ImageRight, static_cast<int>(1280 * view->DopplerShare));
    EXPECT_GE(view->PanelRight, MinColourSpectrumWidth_px);
    // Outside the colour image its tools are disabled.
    view->OnDopCommand(nullptr, L"_dop_pulsed_");
    EXPECT_EQ(view->GetCommandState(L"_dop_kyvizoom=1_"), 5);
    EXPECT_EQ(view->GetCommandState(L"_dop_kyvicorr=2_"), 5);
    EXPECT_EQ(view->GetCommandState(L"_dop_kyvi=1_"), 0);
}

// "_inson_" in colour imaging turns the sample volume's line within the sector
// (up to its edge) and leaves the probe's aim.
TEST_F(ColourView, InsonateLocationTurnsTheSectorLine)
{
    Load({{-12, 0, 30}, {-12, 0, 0}});
    const float a1 = img->Header().A1_rad;
    // The middle sample of the vessel (x = -12, z = 15): 45.25 mm deep, 0.259 rad to the left.
    ASSERT_EQ(img->OnInsonCommand(nullptr, L"_inson_BASA_"), 1);
    EXPECT_FLOAT_EQ(img->Header().A1_rad, a1);
    EXPECT_NEAR(img->SvOffsetAngle, std::asin(-12.0f / std::hypot(12.0f, 45.25f)), 0.02f);
    // Steered more than 0.25 rad: the probe is aimed instead.
    img->SteerAngle = 0.3f;
    ASSERT_EQ(img->OnInsonCommand(nullptr, L"_inson_BASA_"), 1);
    EXPECT_EQ(img->SvOffsetAngle, 0.0f);
    EXPECT_NEAR(img->Header().A1_rad, std::asin(-12.0f / std::hypot(12.0f, 45.25f)), 0.02f);
}
