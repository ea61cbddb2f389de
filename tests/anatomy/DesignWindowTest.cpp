// The anatomy design dialog's window on the generated view TR-1001: created
// hidden, opened by the developer command and hidden by every "_img_"
// command; clicks at the table's rectangles reach the handlers (the exclusive
// edit modes, adding and deleting points, the wrapping index control, the
// edit arrows, the name box), and its drawing, also at a tiny size.
#include "ImgViewFixture.h"

#include "anatomy/ImgDesignWindow.h"
#include "app/kit/DrawKit.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr COLORREF DialogBackground = RGB(255, 239, 224);

class DesignWindow : public ImgView {
protected:
    static void SetUpTestSuite() { PlatformInit(true); }
    void SetUp() override
    {
        ImgView::SetUp();
        savedKit = g_pDrawKit;
        kit = std::make_unique<CDrawKit>(1920, 1080);
        g_pDrawKit = kit.get();
        img->CreateDesignWindow();
        win = img->DesignWindow();
        ASSERT_NE(win, nullptr);
        img->OnImgCommand(nullptr, L"_img_design=1_");
    }
    void TearDown() override
    {
        g_pDrawKit = savedKit;
        ImgView::TearDown();
    }

    static CPoint Centre(const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    void ClickControl(int id) { win->Click(Centre(CImgDesignWindow::ControlRect(id))); }
    void ClickArrow(int id, bool up) { win->Click(Centre(CImgDesignWindow::ArrowRect(id, up))); }

    // Pixels of a rectangle that are not the dialog's background (text, boxes).
    static int InkPixels(const CDC& dc, const CRect& r)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += dc.GetPixel(x, y) != DialogBackground ? 1 : 0;
        return n;
    }

    std::unique_ptr<CDrawKit> kit;
    CDrawKit* savedKit = nullptr;
    CImgDesignWindow* win = nullptr;
};

}  // namespace

TEST_F(DesignWindow, CreatedHiddenAndClosedByEveryImgCommand)
{
    EXPECT_EQ(win->Created, 1);
    EXPECT_FALSE(win->Visible()) << "headless the window stays hidden";
    EXPECT_EQ(img->DesignOpen, 1);
    img->OnImgCommand(nullptr, L"_img_showphi=0_");
    EXPECT_EQ(img->DesignOpen, 0);
    EXPECT_FALSE(win->Visible());
    img->OnImgCommand(nullptr, L"_img_design=2_");
    EXPECT_EQ(img->DesignOpen, 1);
    EXPECT_EQ(img->DesignMode, CImg::DesignModeSampleVolume);
}

TEST_F(DesignWindow, TheModeBoxesAreExclusive)
{
    struct Case {
        int id, mode, setOrigo;
    };
    for (const Case& c :
         {Case{IdSvMode, CImg::DesignModeSampleVolume, 0}, Case{IdSetOrigo, CImg::DesignModeSetOrigo, 1},
          Case{IdOffMode, CImg::DesignModeOff, 0}, Case{IdSegMode, CImg::DesignModeSegment, 0}}) {
        SCOPED_TRACE(c.id);
        img->RedrawRequest = 0;
        ClickControl(c.id);
        EXPECT_EQ(img->DesignMode, c.mode);
        EXPECT_EQ(img->DesignSetOrigo, c.setOrigo);
        EXPECT_EQ(img->RedrawRequest, 1) << "the picture is redrawn";
    }
}

TEST_F(DesignWindow, AddDeleteAndTheWrappingIndexControl)
{
    const CSegModel& s = img->Seg();
    const int last = s.LastPointIndex();
    ClickControl(IdAddPoint);
    EXPECT_EQ(s.LastPointIndex(), last + 1);
    EXPECT_EQ(img->SelectedPoint, last + 1);
    ClickControl(IdDeletePoint);
    EXPECT_EQ(s.LastPointIndex(), last);
    EXPECT_EQ(img->SelectedPoint, last) << "deleting the last point selects the one before it";

    // The upper arrow lowers the index; past 0 it wraps to the last point and back.
    img->SelectedPoint = 1;
    ClickArrow(IdPointIndex, true);
    EXPECT_EQ(img->SelectedPoint, 0);
    ClickArrow(IdPointIndex, true);
    EXPECT_EQ(img->SelectedPoint, last);
    EXPECT_EQ(img->DesignSegText, L"Seg:" + std::to_wstring(last));
    ClickArrow(IdPointIndex, false);
    EXPECT_EQ(img->SelectedPoint, 0);
}

TEST_F(DesignWindow, TheEditArrowsStepTheValues)
{
    SegFileHeader& h = img->Seg().Header;
    h.InsK = 0.32f;
    ClickArrow(IdInsK, true);
    EXPECT_NEAR(h.InsK, 0.33f, 1e-6f);
    ClickArrow(IdInsK, false);
    ClickArrow(IdInsK, false);
    EXPECT_NEAR(h.InsK, 0.31f, 1e-6f);

    // The approach code is cut to 7 bits; the header holds its complement.
    img->SetApprCode(0x7F);
    ClickArrow(IdApprCode, true);
    EXPECT_EQ(img->ApprCode, 0);
    EXPECT_EQ(h.Flags & SegFlagApprCodeMask, 0x7F);
    ClickArrow(IdApprCode, false);
    EXPECT_EQ(img->ApprCode, 0x7F);
    EXPECT_EQ(h.Flags & SegFlagApprCodeMask, 0);

    // The window radius of the selected point in 0.1 mm steps, never below 0.
    img->SelectedPoint = 2;
    img->SetWindowRadius(0.0f);
    ClickArrow(IdUsWinR, true);
    ClickArrow(IdUsWinR, true);
    EXPECT_EQ(img->Seg().Points[2].Packed & 0xFFFu, 2u);
    ClickArrow(IdUsWinR, false);
    ClickArrow(IdUsWinR, false);
    ClickArrow(IdUsWinR, false);
    EXPECT_EQ(img->Seg().Points[2].Packed & 0xFFFu, 0u);

    // Outside the arrows an edit field takes no click.
    const CRect field = CImgDesignWindow::ControlRect(IdInsK);
    const float insK = h.InsK;
    win->Click(CPoint(field.left + 2, field.top + 2));
    EXPECT_EQ(h.InsK, insK);
}

TEST_F(DesignWindow, TheSwitchesAndTheNameBox)
{
    SegFileHeader& h = img->Seg().Header;
    h.Flags = 0;
    ClickControl(IdArtPainted);
    EXPECT_EQ(h.Flags & SegFlagArtPainted, SegFlagArtPainted);
    ClickControl(IdArtPainted);
    EXPECT_EQ(h.Flags & SegFlagArtPainted, 0);
    ClickControl(IdArtBlocked);
    EXPECT_EQ(h.Flags & SegFlagArtBlocked, SegFlagArtBlocked);
    ClickControl(IdEquisize);
    EXPECT_EQ(img->EqualSize, 1);
    ClickControl(IdMousePos);
    EXPECT_EQ(img->DesignMousePos, 1);

    // A click on the name box gives the selected point the next name.
    const CSegModel& s = img->Seg();
    img->SelectedPoint = 3;
    img->ShowControlPointInfo();
    const int name = s.Points[3].NameIndex;
    ClickControl(IdNameBox);
    EXPECT_EQ(s.Points[3].NameIndex, (name + 1) % s.Header.NameCount);
    EXPECT_EQ(img->SelectedName, s.Points[3].NameIndex);

    // "Save" and "Flip R->L" leave the model as it is.
    const int last = s.LastPointIndex();
    const float x = s.Points[3].X;
    ClickControl(IdSave);
    ClickControl(IdFlip);
    EXPECT_EQ(s.LastPointIndex(), last);
    EXPECT_EQ(s.Points[3].X, x);
}

TEST_F(DesignWindow, ItsDrawingShowsTheControlsAndSurvivesATinySurface)
{
    CMemoryDC dc(CImgDesignWindow::ClientWidth, CImgDesignWindow::ClientHeight);
    win->OnPaint(dc);
    EXPECT_EQ(dc.GetPixel(CImgDesignWindow::ClientWidth - 2, CImgDesignWindow::ClientHeight - 2),
              DialogBackground);
    // Captions, readouts and the name list leave ink in their rectangles.
    for (int id : {IdSetOrigo, IdAddPoint, IdSegText, IdInsK, IdPointText, IdFileText, IdNameList}) {
        SCOPED_TRACE(id);
        EXPECT_GT(InkPixels(dc, CImgDesignWindow::ControlRect(id)), 20);
    }
    const std::filesystem::path folder = std::filesystem::path(KYV_TEST_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(dc.SavePng((folder / "design-window.png").string()));

    CMemoryDC tiny(7, 5);
    win->OnPaint(tiny);
    EXPECT_EQ(tiny.GetPixel(3, 2), DialogBackground);
}
