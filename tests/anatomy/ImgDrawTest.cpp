// Drawing of the anatomy view: outline tables and shades, the probe symbol, its
// knob and cable where the geometry puts them, the sample-volume marker and the
// axial beam, and the guards (display off, missing axial picture).
#include "ImgViewFixture.h"
#include "anatomy/SegFile.h"
#include "platform/Gdi.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Surfaces are filled with this before a draw, so a pixel that still equals it was not painted.
constexpr COLORREF Black = RGB(0, 0, 0);

// Adds a 1000 x 800 memory surface to the loaded view and switches drawing on. The tests call
// single draw steps and then read pixels back.
class ImgDraw : public ImgView {
protected:
    void SetUp() override
    {
        ImgView::SetUp();
        img->BuildProbeOutlines(nullptr);
        // The base TearDown sets this global back to 0, so it does not carry over into the next
        // test.
        g_DrawingEnabled = 1;
        ASSERT_TRUE(dc.Create(1000, 800));
        dc.FillSolidRect(CRect(0, 0, 1000, 800), Black);
        // Single draw steps are called without DrawView, so the origin added to the screen
        // coordinates has to be set by hand.
        img->DrawOriginX = img->PicLeft;
        img->DrawOriginY = img->PicTop;
    }
    // Reads the knob fields as they stand. Call it after the draw, or it points at the previous
    // knob position.
    CPoint Knob() const
    {
        return CPoint(img->DrawOriginX + img->KnobScreenX, img->DrawOriginY + img->KnobScreenY);
    }
    CMemoryDC dc;
};

// Compares channels instead of an exact colour, so shading may vary: (100, 120, 140) passes
// because 140 > 130 and 120 > 100. The neutral grey of the cable and the black background both
// fail.
bool IsBlueGrey(COLORREF c) { return GetBValue(c) > GetRValue(c) + 30 && GetGValue(c) > GetRValue(c); }

}  // namespace

// Needs no view or picture: the tables come from constants and the shades from SteerAngle alone.
TEST(ImgOutlines, ProbeOutlineTablesAndShades)
{
    auto img = std::make_unique<CImg>();
    img->BuildProbeOutlines(nullptr);
    EXPECT_EQ(img->OutlineCount, CImg::ProbeOutlinePoints);
    // Grid unit of the outline. Half the width is 24 u = 12.5 and half the height 18 u = 9.375;
    // the corner circles have radius 8 u around (16 u, 10 u), which meets both limits.
    constexpr float u = 25.0f / 48.0f;
    EXPECT_NEAR(img->ProbeOutline[0].X, -16 * u, 1e-4);
    EXPECT_NEAR(img->ProbeOutline[0].Y, 18 * u, 1e-4);
    // The top side stops one unit short of the corner centre's 16 u; the twelve corner points
    // follow from index 32.
    EXPECT_NEAR(img->ProbeOutline[31].X, 15 * u, 1e-4);
    EXPECT_NEAR(img->ProbeOutline[44].X, 24 * u, 1e-4) << "the right side starts after the first corner";
    EXPECT_NEAR(img->ProbeOutline[44].Y, 10 * u, 1e-4);
    EXPECT_NEAR(img->ProbeOutline[76].Y, -18 * u, 1e-4) << "bottom side";
    EXPECT_NEAR(img->ProbeOutline[120].X, -24 * u, 1e-4) << "left side";
    // Every corner point lies on its corner circle.
    for (int j = 32; j < 44; ++j)
        EXPECT_NEAR(std::hypot(img->ProbeOutline[j].X - 16 * u, img->ProbeOutline[j].Y - 10 * u), 8 * u,
                    1e-4);
    // Both tables start at 0.7 pi (126 degrees), which gives an ellipse X of about -5.29 and a
    // circle Y of about 2.43.
    EXPECT_NEAR(img->ProbeEllipse[0].X, 9.0f * std::cos(2.1991148f), 1e-4);
    EXPECT_NEAR(img->ProbeCircle[0].Y, 3.0f * std::sin(2.1991148f), 1e-4);

    struct Case {
        float Steer;
        int A, B, C, D;
    };
    // Steering shifts the four shades within 0 to 31. At 0.5 the shift is 5: 16 + 5, 16 - 5, 0 +
    // 5, 31 - 5. At -3 it is 30 the other way: 16 - 30 and 16 + 30 leave the range and end at 0
    // and 31, while the last two take the size of the shift, 30 and 1.
    const Case cases[] = {{0.0f, 16, 16, 0, 31}, {0.5f, 21, 11, 5, 26}, {-3.0f, 0, 31, 30, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Steer);
        img->SteerAngle = c.Steer;
        // The shades are static, shared by CImg objects, and follow SteerAngle only through this
        // call, so it has to come before the lookups.
        img->UpdateProbeShades();
        EXPECT_EQ(CImg::s_ProbeShade[0], c.A);
        EXPECT_EQ(CImg::s_ProbeShade[1], c.B);
        EXPECT_EQ(CImg::s_ProbeShade[2], c.C);
        EXPECT_EQ(CImg::s_ProbeShade[3], c.D);
        EXPECT_EQ(img->ProbeShadeForOutlinePoint(10), c.C) << "top side";
        EXPECT_EQ(img->ProbeShadeForOutlinePoint(90), c.D) << "bottom side";
        EXPECT_EQ(img->ProbeShadeForOutlinePoint(50), c.A);
        EXPECT_EQ(img->ProbeShadeForOutlinePoint(130), c.B);
        // This index keeps the middle shade at the three steer angles.
        EXPECT_EQ(img->ProbeShadeForOutlinePoint(160), 16);
    }
}

TEST_F(ImgDraw, ProbeKnobAndCableWhereTheGeometrySays)
{
    // Tilt the probe so body and knob separate.
    img->Seg().Header.A1_rad = 0.4f;
    // The angle was written straight into the header, so Handle has to be derived again before
    // Handle.X is compared below.
    img->UpdateBeamGeometry();
    img->DrawProbeSymbol(&dc);
    const float k = img->PixelsPerMm();
    // Origin and offset are truncated separately and then added: 100.6 and 20.7 give 120, where
    // truncating the sum would give 121. The expectation has to round the same way to match
    // exactly.
    EXPECT_EQ(img->ProbeScreenX,
              static_cast<int>(img->ScaledOriginX) + static_cast<int>(img->Header().ProbeX_mm * k));
    EXPECT_EQ(img->KnobScreenX, static_cast<int>(img->ScaledOriginX) + static_cast<int>(img->Handle.X * k));
    EXPECT_LT(img->KnobScreenX, img->ProbeScreenX) << "the knob lies behind the probe, away from the beam";
    EXPECT_EQ(dc.GetPixel(Knob()), RGB(0, 240, 0)) << "right view: green knob";
    // The body between the probe point and the knob is blue-grey.
    const CPoint probe(img->DrawOriginX + img->ProbeScreenX, img->DrawOriginY + img->ProbeScreenY);
    const CPoint mid((probe.x + Knob().x) / 2, (probe.y + Knob().y) / 2);
    EXPECT_TRUE(IsBlueGrey(dc.GetPixel(mid))) << std::hex << dc.GetPixel(mid);
    // The cable runs up the pane's left side at x 26 to just above the picture.
    const int y = (img->PicTop + Knob().y - 40) / 2;
    EXPECT_EQ(dc.GetPixel(28, y), RGB(112, 112, 112));
    EXPECT_EQ(dc.GetPixel(60, y), Black);
}

TEST_F(ImgDraw, LeftViewKnobIsOrange)
{
    CImg left;
    // The last argument is 1 here and 0 for the fixture's image; it selects the side and with it
    // the knob colour.
    left.SetSiblings(view.get(), ch1.get(), ch2.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, 1);
    left.SetDataFolder(GeneratedInsFolder());
    left.PicLeft = 0;
    ASSERT_EQ(left.LoadView(L"TL-1001", nullptr), 1);
    left.DrawOriginX = left.PicLeft;
    left.DrawOriginY = left.PicTop;
    left.DrawProbeSymbol(&dc);
    // Knob() reads the fixture's image, so the position is put together from this object's own
    // fields.
    EXPECT_EQ(dc.GetPixel(left.DrawOriginX + left.KnobScreenX, left.DrawOriginY + left.KnobScreenY),
              RGB(255, 144, 0));
}

TEST_F(ImgDraw, NothingOfTheProbeWhileTheDopplerDisplayIsOff)
{
    view->DopplerShown = 0;
    // Beyond the limit of about 1.428 rad, so the clamp inside DrawProbeSymbol shows whether the
    // call got past its display check.
    img->Seg().Header.A1_rad = 2.0f;
    img->DrawProbeSymbol(&dc);
    dc.Flush();
    int lit = 0;
    // A step of 3 reads 267 x 334 pixels instead of 800,000 and still meets a painted patch of 3 x
    // 3 or larger.
    for (int y = 0; y < 800; y += 3)
        for (int x = 0; x < 1000; x += 3)
            lit += dc.GetPixel(x, y) != Black;
    EXPECT_EQ(lit, 0);
    EXPECT_EQ(img->Header().A1_rad, 2.0f) << "not drawn, not clamped";
    view->DopplerShown = 1;
    img->DrawProbeSymbol(&dc);
    // Drawing changes the model here: the limited angle is written back, and later geometry starts
    // from it.
    EXPECT_NEAR(img->Header().A1_rad, 1.4279966f, 1e-6) << "clamped and kept in the header";
}

TEST_F(ImgDraw, SampleVolumeMarkerAtTheMeanGate)
{
    img->DrawSvMarker(&dc);
    const float k = img->PixelsPerMm();
    // Unlike the probe symbol, the sum is truncated once. Y is subtracted because model Y points
    // up and window y down.
    const int x = img->DrawOriginX + static_cast<int>(img->ScaledOriginX + img->MeanGate.X * k);
    const int y = img->DrawOriginY + static_cast<int>(img->ScaledOriginY - img->MeanGate.Y * k);
    const COLORREF c = dc.GetPixel(x, y);
    // Alpha 100 of 255 on 250 over black gives 250 * 100 / 255 = 98.
    EXPECT_NEAR(GetRValue(c), 98, 3) << "ARGB(100, 250, 250, 250) over black";
    EXPECT_EQ(GetRValue(c), GetBValue(c));
    // The marker's radius is 2.75 mm. Testing 2 px inside and outside keeps clear of the edge
    // pixels.
    const int r = static_cast<int>(2.75f * k);
    EXPECT_NE(dc.GetPixel(x + r - 2, y), Black);
    EXPECT_EQ(dc.GetPixel(x + r + 2, y), Black);
}

TEST_F(ImgDraw, AxialPanelShowsBeamAndSampleVolume)
{
    ASSERT_EQ(img->OnImgCommand(nullptr, L"_img_axial=1_"), 1);
    ASSERT_EQ(img->InvertedPicture, 1);
    // Lays out AxialPanelRect, which the checks and the separate beam draw below rely on.
    img->DrawView(&dc);
    EXPECT_EQ(diagram->Shown, 0) << "the axial panel takes the diagram's place";
    EXPECT_EQ(img->AxialPanelRect[0], img->PicRight);
    EXPECT_EQ(img->AxialPanelRect[2], PanelRight);
    // Drawn again over black: only the beam, the gate circle and the probe.
    dc.FillSolidRect(CRect(0, 0, 1000, 800), Black);
    img->DrawAxialBeam(&dc);
    const int x0 = img->AxialPanelRect[0], y0 = img->AxialPanelRect[1];
    // Gate and mark positions count from the panel's corner, not from the window's.
    const COLORREF gate = dc.GetPixel(x0 + img->AxialGate[0], y0 + img->AxialGate[1]);
    EXPECT_GT(GetBValue(gate), GetRValue(gate)) << "light blue";
    EXPECT_GT(GetBValue(gate), 80) << "gate circle over the beam";
    // The beam covers its axis between marks 0 and 1, and nothing far beside it.
    const int bx = x0 + (img->AxialMark[0][0] + img->AxialMark[1][0]) / 2;
    const int by = y0 + (img->AxialMark[0][1] + img->AxialMark[1][1]) / 2;
    EXPECT_GT(GetBValue(dc.GetPixel(bx, by)), 40);
    EXPECT_EQ(dc.GetPixel(bx, by - 60), Black);
}

TEST_F(ImgDraw, MissingAxialPictureDrawsNoPanel)
{
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("kyv-imgdraw-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path src = fs::path(KYV_TEST_PROGRAM_DIR) / "Ins";
    // The axial picture is left out on purpose; the view and its two other pictures are enough for
    // the load to succeed.
    for (const char* f : {"TR-1001.seg", "TR-10-Ins.png", "TR-10-Inv.png"})
        fs::copy_file(src / f, dir / f, fs::copy_options::overwrite_existing);
    img->SetDataFolder(dir.wstring());
    // A new data folder takes effect with the next load, so the view is loaded again from it.
    ASSERT_EQ(img->OnImgCommand(nullptr, L"_img_file:TR-1001_"), 1);
    img->OnImgCommand(nullptr, L"_img_axial=1_");
    ASSERT_EQ(img->InvertedPicture, 1);
    diagram->Shown = 1;
    img->DrawView(&dc);
    EXPECT_EQ(diagram->Shown, 1) << "no axial picture: the diagram keeps its place";
    EXPECT_EQ(dc.GetPixel(PanelRight - 20, img->PicTop + 20), Black);
    fs::remove_all(dir);
}

TEST_F(ImgDraw, NothingDrawnBeforeDrawingIsEnabledOrWhileHidden)
{
    struct Case {
        int Enabled, Shown;
    };
    // One guard is closed per case and the other left open, so neither can hide a failure of the
    // other.
    for (const Case c : {Case{0, 1}, Case{1, 0}}) {
        SCOPED_TRACE(c.Enabled);
        g_DrawingEnabled = c.Enabled;
        img->Shown = c.Shown;
        // Asks for the axial panel too; otherwise its pixel would stay black for another reason.
        img->InvertedPicture = 1;
        img->DrawView(&dc);
        img->DrawAxialPanel(&dc);
        EXPECT_EQ(dc.GetPixel(img->PicLeft + 100, img->PicTop + 100), Black);
        EXPECT_EQ(dc.GetPixel(PanelRight - 50, img->PicTop + 100), Black);
    }
}

TEST_F(ImgDraw, InvertedPictureGetsVesselTubesOfTheViewLoaded)
{
    img->OnImgCommand(nullptr, L"_img_axial=1_");
    // The temporal view first, then the foraminal one: the tubes follow the load.
    for (const wchar_t* part : {L"_img_file:TR-1001_", L"_img_approach_foram_", L"_img_approach_tempr_"}) {
        SCOPED_TRACE(part);
        img->OnImgCommand(nullptr, part);
        ASSERT_EQ(img->InvertedPicture, 1);
        // Red left by the previous view would be counted for this one.
        dc.FillSolidRect(CRect(0, 0, 1000, 800), Black);
        img->DrawView(&dc);
        // Sample centres are drawn in the red layers (a few lie under the probe or the marker).
        const CSegModel& s = img->Seg();
        ASSERT_GT(s.SampleCount, 50);
        int red = 0;
        for (int k = 0; k < s.SampleCount; ++k) {
            // Samples are projected by X and Y alone, so vessels at different Z share the picture
            // plane.
            const COLORREF v = dc.GetPixel(ToWindow(s.Samples[k].X, s.Samples[k].Y));
            red += GetRValue(v) > 90 && GetGValue(v) < 120 && GetBValue(v) < 120;
        }
        EXPECT_GT(red, s.SampleCount / 2);
    }
}
