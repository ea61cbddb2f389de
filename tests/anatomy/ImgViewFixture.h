// The generated right temporal view TR-1001 with a Doppler panel and both
// channels: the fixture of the drawing, command and pointer tests.
#pragma once

#include "anatomy/ACmd.h"
#include "anatomy/Img.h"
#include "app/kit/Globals.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

// Characters are widened one by one, so the configured path is taken to be plain ASCII. The result
// ends in a slash.
inline std::wstring GeneratedInsFolder()
{
    const std::string dir = std::string(KYV_TEST_PROGRAM_DIR) + "/Ins/";
    return std::wstring(dir.begin(), dir.end());
}

// Wires a view, two channels and the diagram to one CImg and loads TR-1001 from disk, so derived
// tests start with a valid geometry and hit list. No window is involved.
class ImgView : public ::testing::Test {
protected:
    static constexpr int PanelRight = 1000;  // split x without a drawing kit
    static constexpr int PaneWidth = 578;    // the pictures' width: scale 1
    static constexpr int AnatomyTop = 60;

    void SetUp() override
    {
        view->SetSiblings(ch1.get(), ch2.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr);
        view->FrameRedraw = 0;
        // Pane sizes are set before LoadView so that the layout finds them.
        view->PanelRight = PanelRight;
        view->AnatomyPaneWidth = PaneWidth;
        view->AnatomyTop = AnatomyTop;
        diagram->Right = PanelRight;
        diagram->Shown = 1;
        img->SetSiblings(view.get(), ch1.get(), ch2.get(), nullptr, nullptr, nullptr, nullptr, diagram.get(),
                         nullptr, nullptr, 0);
        img->SetDataFolder(GeneratedInsFolder());
        img->PicLeft = 0;
        g_pActiveImg = img.get();
        g_pImgRight = img.get();
        ASSERT_EQ(img->LoadView(L"TR-1001", nullptr), 1);
    }
    // Clears the global pointers before the members they point to are destroyed.
    void TearDown() override
    {
        g_pActiveImg = nullptr;
        g_pImgRight = nullptr;
        g_DrawingEnabled = 0;
    }

    // Window point of a model point (x, y mm) on the picture as drawn.
    CPoint ToWindow(float x, float y) const
    {
        const float k = img->PixelsPerMm();
        return CPoint(img->PicLeft + static_cast<int>(std::lround(img->ScaledOriginX + x * k)),
                      img->PicTop - img->ScrollOffset +
                          static_cast<int>(std::lround(img->ScaledOriginY - y * k)));
    }
    CPoint ProbePoint() const { return ToWindow(img->Header().ProbeX_mm, img->Header().ProbeY_mm); }
    CPoint KnobPoint() const { return ToWindow(img->Handle.X, img->Handle.Y); }

    // A set ignores the order of hits, so two lists differ only if their samples do. Channel 1
    // alone is read.
    std::set<int> HitSamples() const
    {
        std::set<int> s;
        for (int i = 0; i < ch1->HitList.HitCount; ++i)
            s.insert(ch1->HitList.HitSample[i]);
        return s;
    }

    std::unique_ptr<CDopplerChannel> ch1 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerChannel> ch2 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerView> view = std::make_unique<CDopplerView>();
    std::unique_ptr<CACmd> diagram = std::make_unique<CACmd>();
    // Declared last and so destroyed first, while the objects it was given pointers to still
    // exist.
    std::unique_ptr<CImg> img = std::make_unique<CImg>();
};
