// The screen after a change of layout equals the screen of a fresh start that goes straight to the
// same state: nothing of the old layout stays behind. Live parts (spectrum bands, readouts, clock,
// the tool readout) are left out of the comparison.

#include "FrameFixture.h"

#include "anatomy/ACmd.h"
#include "anatomy/Img.h"
#include "doppler/DopplerView.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// Ticks after the last step before the screen is taken.
constexpr int SettleTicks = 12;
// Share of compared pixels that may differ (anti-aliased edges of moving text).
constexpr double AllowedDifferentShare = 0.001;
// A colour channel difference up to this counts as equal.
constexpr int ChannelTolerance = 6;

struct Step {
    enum Kind { Command, Resize, Drag } kind = Command;
    std::wstring command;
    int a = 0, b = 0, c = 0, d = 0;
};

Step Cmd(const wchar_t* text) { return {Step::Command, text}; }
Step ResizeTo(int w, int h) { return {Step::Resize, L"", w, h}; }
Step DragFromTo(int x1, int y1, int x2, int y2) { return {Step::Drag, L"", x1, y1, x2, y2}; }

struct Screen {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::vector<CRect> live;  // left out of the comparison
};

class ScreenState : public FrameFixture {
protected:
    // Starts at w x h (optionally with settings lines in front of the template's), runs the
    // steps, settles and takes the screen.
    Screen Run(int w, int h, const std::vector<Step>& steps, const std::string& settings = "")
    {
        if (!settings.empty())
            WriteSettings(settings);
        Open(w, h);
        RunStartup();
        NormalTicks(4);
        for (const Step& s : steps)
            Apply(s);
        NormalTicks(SettleTicks);
        Screen screen = Take();
        Close();
        return screen;
    }

    void Apply(const Step& s)
    {
        switch (s.kind) {
        case Step::Command:
            View().ExecuteCommand(s.command.c_str());
            NormalTicks(2);
            break;
        case Step::Resize:
            Window().Resize(s.a, s.b);
            Window().PumpOnce(0);
            NormalTicks(2);
            break;
        case Step::Drag: {
            constexpr int Moves = 4;
            View().OnMouseMove(0, CPoint(s.a, s.b));
            View().OnLButtonDown(MK_LBUTTON, CPoint(s.a, s.b));
            for (int i = 1; i <= Moves; ++i) {
                Tick();
                View().OnMouseMove(MK_LBUTTON,
                                   CPoint(s.a + (s.c - s.a) * i / Moves, s.b + (s.d - s.b) * i / Moves));
            }
            View().OnLButtonUp(0, CPoint(s.c, s.d));
            NormalTicks(2);
            break;
        }
        }
    }

    // The settings working copy before the first start: these lines, then the template's.
    void WriteSettings(const std::string& lines)
    {
        namespace fs = std::filesystem;
        const fs::path folder = m_configDir / "Kyv Simulator";
        fs::create_directories(folder);
        std::ifstream in(std::string(KYV_TEST_PROGRAM_DIR) + "/Kyv.ini", std::ios::binary);
        std::stringstream tmpl;
        tmpl << in.rdbuf();
        std::ofstream out(folder / "Kyv.ini", std::ios::binary);
        out << lines << tmpl.str();
    }

    Screen Take()
    {
        Screen s;
        const CRect client = Window().GetClientRect();
        s.width = client.Width();
        s.height = client.Height();
        CBitmap copy;
        copy.CreateBitmap(s.width, s.height, false);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&copy);
        dc.BitBlt(0, 0, s.width, s.height, Window().GetDC(), 0, 0, SRCCOPY);
        dc.SelectObject(static_cast<CBitmap*>(nullptr));
        s.pixels.resize(static_cast<size_t>(s.width) * s.height);
        const uint32_t* bits = copy.Bits();
        const int stride = copy.Stride() / 4;
        for (int y = 0; y < s.height; ++y)
            std::copy(bits + y * stride, bits + y * stride + s.width, s.pixels.begin() + y * s.width);

        const CDopplerView& d = View().m_dopplerView;
        if (d.DopplerShown) {
            // Spectrum bands with the sweep, the readout column, the clock.
            s.live.emplace_back(d.SpectrumLeft, d.ImageTop, d.PanelRight - d.RightMargin,
                                d.Channel1Bottom + 1);
            s.live.emplace_back(d.PanelRight - d.RightMargin, d.ImageTop, d.PanelRight + 2,
                                d.Channel1Bottom + 1);
        }
        // The colour image's flow and speckle change from frame to frame.
        if (d.ColourImageMode)
            s.live.push_back(d.KyviAreaRect());
        // The tool panel's readout boxes (the blood pressure changes from beat to beat).
        for (int slot = 1; slot <= View().m_toolReadoutCount && slot <= MaxToolReadouts; ++slot)
            s.live.push_back(View().ToolScreenBox(View().m_toolReadoutTool[slot]));
        return s;
    }
};

bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > ChannelTolerance)
            return false;
    }
    return true;
}

// Share of compared pixels that differ, with the first differing point for the message.
double DifferentShare(const Screen& a, const Screen& b, CPoint* first)
{
    long compared = 0, different = 0;
    *first = CPoint(-1, -1);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const CPoint p(x, y);
            auto inLive = [&](const Screen& s) {
                return std::any_of(s.live.begin(), s.live.end(),
                                   [&](const CRect& r) { return r.PtInRect(p); });
            };
            if (inLive(a) || inLive(b))
                continue;
            ++compared;
            if (!Near(a.pixels[y * a.width + x], b.pixels[y * b.width + x])) {
                if (different == 0)
                    *first = p;
                ++different;
            }
        }
    return compared > 0 ? static_cast<double>(different) / compared : 1.0;
}

struct Case {
    const char* name;
    int width, height;
    std::vector<Step> change;  // from a fresh start at width x height
    int directWidth, directHeight;
    std::vector<Step> direct;  // a fresh start at the direct size, straight to the state
    std::string directSettings = "";
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"MModeFromPulsed", 1920, 1080, {Cmd(L"_dop_mmode_")}, 1920, 1080, {Cmd(L"_dop_mmode_")}},
        {"PulsedFromMMode", 1920, 1080, {Cmd(L"_dop_mmode_"), Cmd(L"_dop_pulsed_")}, 1920, 1080, {}},
        // Leaving the bilateral display keeps its right view ("TR-1005").
        {"PulsedFromBilateral",
         1920,
         1080,
         {Cmd(L"_dop_dual_"), Cmd(L"_dop_pulsed_")},
         1920,
         1080,
         {Cmd(L"_img_file:TR-1005_")}},
        {"DefaultsFromBilateral",
         1920,
         1080,
         {Cmd(L"_dop_dual_"), Cmd(L"_dop_rstdefault_")},
         1920,
         1080,
         {Cmd(L"_img_file:TR-1005_")}},
        {"BilateralFromMMode",
         1920,
         1080,
         {Cmd(L"_dop_mmode_"), Cmd(L"_dop_dual_")},
         1920,
         1080,
         {Cmd(L"_dop_dual_")}},
        {"MModeFromBilateral",
         1920,
         1080,
         {Cmd(L"_dop_dual_"), Cmd(L"_dop_mmode_")},
         1920,
         1080,
         {Cmd(L"_img_file:TR-1005_"), Cmd(L"_dop_mmode_")}},
        {"AxialOn", 1920, 1080, {Cmd(L"_img_axial=1_")}, 1920, 1080, {Cmd(L"_img_axial=1_")}},
        {"AxialOnAndOff", 1920, 1080, {Cmd(L"_img_axial=1_"), Cmd(L"_img_axial=0_")}, 1920, 1080, {}},
        {"AxialThenBilateral",
         1920,
         1080,
         {Cmd(L"_img_axial=1_"), Cmd(L"_dop_dual_")},
         1920,
         1080,
         {Cmd(L"_dop_dual_"), Cmd(L"_img_axial=1_")}},
        {"BilateralThenAxial",
         1920,
         1080,
         {Cmd(L"_dop_dual_"), Cmd(L"_img_axial=1_")},
         1920,
         1080,
         {Cmd(L"_dop_dual_"), Cmd(L"_img_axial=1_")}},
        {"AxialThenSmaller",
         1920,
         1080,
         {Cmd(L"_img_axial=1_"), ResizeTo(1280, 720)},
         1280,
         720,
         {Cmd(L"_img_axial=1_")}},
        {"SmallerThenAxial",
         1920,
         1080,
         {ResizeTo(1280, 720), Cmd(L"_img_axial=1_")},
         1280,
         720,
         {Cmd(L"_img_axial=1_")}},
        {"ColourThenSmaller",
         1920,
         1080,
         {Cmd(L"_dop_kyvi=1_"), ResizeTo(1280, 720)},
         1280,
         720,
         {Cmd(L"_dop_kyvi=1_")}},
        {"Smaller", 1920, 1080, {ResizeTo(1280, 720)}, 1280, 720, {}},
        {"Larger", 1280, 720, {ResizeTo(1920, 1080)}, 1920, 1080, {}},
        {"SmallerAndBack", 1920, 1080, {ResizeTo(1280, 720), ResizeTo(1920, 1080)}, 1920, 1080, {}},
        {"MModeThenSmaller",
         1920,
         1080,
         {Cmd(L"_dop_mmode_"), ResizeTo(1280, 720)},
         1280,
         720,
         {Cmd(L"_dop_mmode_")}},
        {"SmallerThenMMode",
         1920,
         1080,
         {ResizeTo(1280, 720), Cmd(L"_dop_mmode_")},
         1280,
         720,
         {Cmd(L"_dop_mmode_")}},
        {"PulsedFromColour", 1920, 1080, {Cmd(L"_dop_kyvi=1_"), Cmd(L"_dop_pulsed_")}, 1920, 1080, {}},
        // A page that loads its view ("_img_file:") while the trend fills the screen leaves the
        // trend whole; hiding the trend brings the picture back.
        {"StartPageOverFullTrend",
         1920,
         1080,
         {Cmd(L"_trd_display=1_full=1_"), Cmd(L"_txt_10-Start.txt_")},
         1920,
         1080,
         {Cmd(L"_trd_display=1_full=1_"), Cmd(L"_set_cancel_")}},
        {"StartPageOverFullTrendThenHidden",
         1920,
         1080,
         {Cmd(L"_trd_display=1_full=1_"), Cmd(L"_txt_10-Start.txt_"), Cmd(L"_trd_display=0_")},
         1920,
         1080,
         {Cmd(L"_trd_display=1_full=1_"), Cmd(L"_set_cancel_"), Cmd(L"_trd_display=0_")}},
        {"ToolSetAndBack", 1920, 1080, {Cmd(L"_set_dopset_"), Cmd(L"_set_cancel_")}, 1920, 1080, {}},
        {"DopplerHiddenAndShown", 1920, 1080, {Cmd(L"_layout=6_"), Cmd(L"_layout=7_")}, 1920, 1080, {}},
        // The split handle (26 px right of the split at 1232) dragged until the split lies at 1056,
        // share 0.55: the panel is 1056 wide and the split settles at 1064, as with "dopsize=55".
        {"SplitDrag", 1920, 1080, {DragFromTo(1258, 15, 1082, 15)}, 1920, 1080, {}, "dopsize=55\n"},
    };
    return cases;
}

class ScreenAfterChange : public ScreenState, public ::testing::WithParamInterface<size_t> { };

TEST_P(ScreenAfterChange, EqualsAFreshStartInTheSameState)
{
    const Case& c = Cases()[GetParam()];
    const Screen changed = Run(c.width, c.height, c.change);
    ResetGlobals();
    std::filesystem::remove_all(m_configDir);
    std::filesystem::create_directories(m_configDir);
    const Screen fresh = Run(c.directWidth, c.directHeight, c.direct, c.directSettings);
    ASSERT_EQ(changed.width, fresh.width);
    ASSERT_EQ(changed.height, fresh.height);
    CPoint first;
    const double share = DifferentShare(changed, fresh, &first);
    EXPECT_LE(share, AllowedDifferentShare)
        << c.name << ": first difference at " << first.x << "," << first.y;
    if (share > AllowedDifferentShare) {
        const std::string base = std::string(KYV_TEST_BINARY_DIR) + "/screen-" + c.name;
        auto save = [](const Screen& s, const std::string& path) {
            CBitmap b;
            b.CreateBitmap(s.width, s.height, false);
            for (int y = 0; y < s.height; ++y)
                std::copy(s.pixels.begin() + y * s.width, s.pixels.begin() + (y + 1) * s.width,
                          b.Bits() + y * (b.Stride() / 4));
            b.MarkDirty();
            b.SavePng(path);
        };
        save(changed, base + "-changed.png");
        save(fresh, base + "-fresh.png");
    }
}

INSTANTIATE_TEST_SUITE_P(Layout, ScreenAfterChange, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(Cases()[info.param].name);
                         });

// At every supported client size and in every display mode the panes lie side by side, inside the
// client area: the Doppler panel with all its buttons, the anatomy picture below it and left of the
// split, the page column and the tool panel with all its tools right of it.
class PaneGeometry : public FrameFixture { };

bool Contains(const CRect& outer, const CRect& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
        inner.bottom <= outer.bottom;
}

TEST_F(PaneGeometry, PanesFitAndNeverOverlap)
{
    struct Size {
        int w, h;
    };
    for (Size size : {Size{800, 600}, Size{1280, 720}, Size{1920, 1080}, Size{3840, 2160}}) {
        for (const wchar_t* mode :
             {L"_dop_pulsed_", L"_dop_mmode_", L"_dop_dual_", L"_dop_kyvi=1_", L"_img_axial=1_"}) {
            SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " " << std::wstring(mode).c_str());
            Open(size.w, size.h);
            RunStartup();
            View().ExecuteCommand(mode);
            if (View().m_dopplerView.ColourImageMode)
                View().m_dopplerView.SetKyviZoom(KyviMaxZoom);  // the largest image asked for
            NormalTicks(6);
            const CDrawKit& kit = *g_pDrawKit;
            const CDopplerView& d = View().m_dopplerView;
            const CImg& img = *g_pActiveImg;
            const CRect client(0, 0, size.w, size.h);
            const CRect panel(d.PanelLeft, 0, d.PanelRight + 2, d.PanelBottom);
            const CRect picture(img.PicLeft, img.PicTop, img.PicLeft + img.ScaledWidth,
                                img.PicTop + img.ScaledHeight);
            const CRect simulator(0, 0, kit.SplitX, size.h);

            EXPECT_LE(panel.right, kit.SplitX);
            const CACmd& diagram = View().m_acmd;
            if (diagram.Shown) {
                const CRect panelRect(diagram.Left, diagram.Top, diagram.Right, diagram.Bottom);
                CRect shared;
                EXPECT_FALSE(shared.IntersectRect(panelRect, picture))
                    << "diagram over the picture: diagram " << diagram.Left << "," << diagram.Top << ".."
                    << diagram.Right << "," << diagram.Bottom << " picture " << picture.left << ","
                    << picture.top << ".." << picture.right << "," << picture.bottom;
                EXPECT_LE(diagram.Right, kit.SplitX) << "diagram inside the simulator column";
                EXPECT_GE(diagram.Top, panel.bottom - 1) << "diagram below the Doppler panel";
            }
            if (img.InvertedPicture) {
                const CRect axial(img.AxialPanelRect[0], img.AxialPanelRect[1], img.AxialPanelRect[2],
                                  img.AxialPanelRect[3]);
                EXPECT_TRUE(Contains(simulator, axial)) << "axial panel inside the simulator column";
                EXPECT_LE(img.AxialPanelRect[1] + static_cast<int>(img.AxialScale * img.AxialBounds[3]),
                          size.h)
                    << "the axial picture ends above the client's bottom";
            }
            if (d.ColourImageMode) {
                EXPECT_LE(d.ImageRight, kit.SplitX) << "the colour image stays in the simulator column";
                CRect shared;
                EXPECT_FALSE(shared.IntersectRect(d.KyviAreaRect(), picture)) << "image over the picture";
            }
            EXPECT_LT(panel.bottom, size.h / 2 + size.h / 4) << "the panel leaves room for the picture";
            for (int i = 0; i < d.ButtonCount; ++i)
                EXPECT_LE(d.ButtonRect(i).right, d.PanelRight) << "button " << i;
            EXPECT_GE(picture.top, panel.bottom);
            EXPECT_LE(picture.bottom, size.h);
            EXPECT_LE(picture.right, kit.SplitX);
            EXPECT_GT(picture.Height(), 0);
            CRect overlap;
            EXPECT_FALSE(overlap.IntersectRect(panel, picture));
            EXPECT_TRUE(Contains(simulator, picture));

            const CChildView& v = View();
            for (int t = 0; t < v.m_tools.Count; ++t) {
                const CRect box = v.ToolScreenBox(t);
                EXPECT_GE(box.left, kit.SplitX - 1) << "tool " << t;
                EXPECT_LE(box.right, size.w) << "tool " << t;
                EXPECT_LE(box.bottom, size.h + 2) << "tool " << t;
                EXPECT_GE(box.top, 0) << "tool " << t;
            }
            EXPECT_TRUE(Contains(client, picture));
            Close();
            ResetGlobals();
        }
    }
}

}  // namespace
