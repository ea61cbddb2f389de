// The anatomy design dialog's handlers on the generated view TR-1001: opening
// by its developer command, picking a control point that aims the beam and
// the sample volume at it, its readouts, the name list, "Set Names", moving
// every point and the window radius field.
#include "ImgViewFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

class DesignDialog : public ImgView {
protected:
    // The first control point of the named segment.
    int FirstPointOf(const char* name) const
    {
        const CSegModel& s = img->Seg();
        for (int k = 0; k <= s.LastPointIndex(); ++k)
            if (std::strcmp(s.Name(s.Points[k].NameIndex), name) == 0)
                return k;
        ADD_FAILURE() << name;
        return 0;
    }
};

}  // namespace

TEST_F(DesignDialog, TheDeveloperCommandOpensItAndEveryImgCommandHidesIt)
{
    img->DesignArea[0] = 1000;
    img->OnImgCommand(nullptr, L"_img_design=2_");
    EXPECT_EQ(img->DesignOpen, 1);
    EXPECT_EQ(img->DesignMode, CImg::DesignModeSampleVolume);
    EXPECT_EQ(img->DesignTitle, L"Anatomy design : TR-1001.seg");
    // The design picture sets the area (the generated sheet is 520 x 560).
    EXPECT_EQ(img->DesignArea[1], 0);
    EXPECT_EQ(img->DesignArea[2], 1000 + 520);
    EXPECT_EQ(img->DesignArea[3], 560);
    img->OnImgCommand(nullptr, L"_img_showphi=0_");
    EXPECT_EQ(img->DesignOpen, 0);
}

TEST_F(DesignDialog, APickAimsTheSampleVolumeAtTheNearestControlPoint)
{
    img->OpenDesign(nullptr, 2);
    const CSegModel& s = img->Seg();
    // A vessel point within the panel's depth range that no other point hides in the top
    // view of the design sheet: every other point lies more than twice as far from it as
    // the press beside it.
    constexpr int ClickDx_px = 3, ClickDy_px = -2;
    const double alone_px = 2.0 * std::hypot(ClickDx_px, ClickDy_px);
    const SegFileHeader& h = img->Header();
    auto distance = [&h](const SegControlPoint& p) {
        return std::hypot(p.X - h.ProbeX_mm, p.Y - h.ProbeY_mm, p.Z - h.ProbeZ_mm);
    };
    int k = -1;
    for (int i = s.FirstVesselPoint(); i <= s.LastPointIndex() && k < 0; ++i) {
        if (i == 0 || s.Points[i].NameIndex != s.Points[i - 1].NameIndex)
            continue;  // the second point of a segment or later
        if (distance(s.Points[i]) > view->MaxDepth)
            continue;
        bool alone = true;
        for (int j = 0; j <= s.LastPointIndex(); ++j)
            if (j != i &&
                std::hypot(s.PointRecords[j].UpperX - s.PointRecords[i].UpperX,
                           s.PointRecords[j].UpperY - s.PointRecords[i].UpperY) <= alone_px)
                alone = false;
        if (alone && (i < 2 || s.Points[i - 2].NameIndex != s.Points[i].NameIndex))
            k = i;
    }
    ASSERT_GE(k, 0);
    const SegPointRecord& r = s.PointRecords[k];
    img->PickControlPointSv(nullptr, r.UpperX + ClickDx_px, r.UpperY + ClickDy_px);
    EXPECT_EQ(img->SelectedPoint, k);
    const SegControlPoint& p = s.Points[k];
    const float d = distance(p);
    // The Doppler panel applies the depth in its 2 mm steps (the nearest step at or below
    // half a millimetre past the point).
    ASSERT_EQ(view->DepthStep, 2.0f);
    EXPECT_GE(ch1->Depth, d - 1.5f);
    EXPECT_LE(ch1->Depth, d + 0.5f);
    EXPECT_EQ(h.Depth_mm, ch1->Depth);
    // The angles come from the point's x and y offsets alone (asin of each), which aims
    // the beam within a few millimetres of the point at this distance.
    EXPECT_LT(std::hypot(img->MeanGate.X - p.X, img->MeanGate.Y - p.Y, img->MeanGate.Z - p.Z), 3.0f)
        << "the sample volume lies at the point";
    EXPECT_EQ(img->DesignSegText, L"Seg:" + std::to_wstring(k));
    EXPECT_EQ(img->DesignDSegText, L"dSeg:1") << "the second point of its segment";
    // Too far from every point, or outside the sample-volume mode: nothing is picked.
    const int depthBefore = static_cast<int>(ch1->Depth);
    img->PickControlPointSv(nullptr, r.UpperX + 200, r.UpperY + 300);
    EXPECT_EQ(img->SelectedPoint, k);
    img->SetDesignMode(CImg::DesignModeSegment);
    const int m = FirstPointOf("MCA1-R");
    img->PickControlPointSv(nullptr, s.PointRecords[m].UpperX, s.PointRecords[m].UpperY);
    EXPECT_EQ(img->SelectedPoint, k);
    EXPECT_EQ(static_cast<int>(ch1->Depth), depthBefore);
}

TEST_F(DesignDialog, TheNameListMarksUnusedNames)
{
    img->OpenDesign(nullptr, 1);
    EXPECT_NE(img->DesignNameList.find(L"MCA1-R\r\n"), std::wstring::npos);
    EXPECT_EQ(img->DesignNameList.find(L"\tMCA1-R"), std::wstring::npos);
}

TEST_F(DesignDialog, SetNamesMapsEveryPointIntoTheNewTable)
{
    CSegModel& s = img->Seg();
    const int k = FirstPointOf("PCOA-R");
    std::strcpy(s.Header.Names[s.Points[k].NameIndex], "XYZ");  // a name no default contains
    const int mca = FirstPointOf("MCA1-R");
    img->SetNamesFromDefaults();
    const int names = s.Header.NameCount;
    EXPECT_STREQ(s.Name(s.Points[mca].NameIndex), "MCA1-R");
    ASSERT_LT(s.Points[k].NameIndex, names) << "never an empty name slot";
    EXPECT_EQ(std::string(s.Name(s.Points[k].NameIndex)).find("NONE"), 0u);
    EXPECT_EQ(std::string(s.Name(s.Points[0].NameIndex)).find("PROBE"), 0u);
    EXPECT_NE(img->DesignNameList.find(L"NONE"), std::wstring::npos);
    EXPECT_EQ(img->DesignNameList.find(L"\tNONE"), std::wstring::npos) << "the renamed point uses it";
    for (int p = 0; p <= s.LastPointIndex(); ++p)
        EXPECT_LT(s.Points[p].NameIndex, names);
}

TEST_F(DesignDialog, MoveAllPointsShiftsTheVesselsOnly)
{
    const CSegModel& s = img->Seg();
    const int v = FirstPointOf("MCA1-R");
    const SegControlPoint vessel = s.Points[v], probe = s.Points[0];
    const float a = s.Header.AnaK;
    img->MoveAllPoints(4, -2);
    EXPECT_FLOAT_EQ(s.Points[v].X, vessel.X - 4 * 0.5f * a);
    EXPECT_FLOAT_EQ(s.Points[v].Y, vessel.Y + 2 * 0.5f * a);
    EXPECT_FLOAT_EQ(s.Points[v].Z, vessel.Z);
    EXPECT_FLOAT_EQ(s.Points[0].X, probe.X);
}

TEST_F(DesignDialog, TheWindowFieldsAreLimitedToWhatTheyHold)
{
    img->SelectedPoint = FirstPointOf("WINDOW");
    struct Case {
        float radius, stored;
    };
    for (const Case& c :
         {Case{12.34f, 12.3f}, Case{500.0f, 409.5f}, Case{-3.0f, 0.0f}, Case{409.5f, 409.5f}}) {
        SCOPED_TRACE(c.radius);
        img->SetWindowRadius(c.radius);
        EXPECT_NEAR(img->UsWinR, c.stored, 0.001f);
    }
    const uint32_t highBefore = img->Seg().Points[img->SelectedPoint].Packed >> 16;
    img->SetWindowRadius(20.0f);
    EXPECT_EQ(img->Seg().Points[img->SelectedPoint].Packed >> 16, highBefore) << "the value bits stay";
    img->SetWindowValue(0.8f);
    EXPECT_NEAR(img->UsWinD, 0.8f, 0.001f);
    EXPECT_NEAR(img->UsWinR, 20.0f, 0.001f);
    img->SetWindowValue(100.0f);
    EXPECT_NEAR(img->UsWinD, 32.767f, 0.001f);
}
