// The anatomy design dialog's handlers on the generated view TR-1001: opening
// by its developer command, picking a control point that aims the beam and
// the sample volume at it, its readouts, the name list, "Set Names", moving
// every point, the window radius field, adding, inserting, deleting and
// nudging points, the index and name controls and the header edits.
#include "ImgViewFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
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

// Adding, inserting and deleting points: names and places move, the packed
// values stay at their indices.
TEST_F(DesignDialog, AddAppendsAPointWithTheLastName)
{
    CSegModel& s = img->Seg();
    const int last = s.LastPointIndex();
    ASSERT_LT(last, 127);
    img->SelectedPoint = 3;
    img->AddSegmentPoint();
    EXPECT_EQ(s.LastPointIndex(), last + 1);
    EXPECT_EQ(s.Points[last + 1].NameIndex, s.Points[last].NameIndex);
    EXPECT_EQ(img->SelectedPoint, last + 1);
    EXPECT_EQ(img->DesignSegText, L"Seg:" + std::to_wstring(last + 1));
}

TEST_F(DesignDialog, AddWithEverySlotTakenKeepsTheLastPoint)
{
    CSegModel& s = img->Seg();
    s.SetLastPointIndex(127);
    s.Points[127].NameIndex = 4;
    s.Points[127].X = 7.5f;
    img->SelectedPoint = 10;
    img->AddSegmentPoint();
    EXPECT_EQ(s.LastPointIndex(), 127);
    EXPECT_EQ(img->SelectedPoint, 127);
    EXPECT_EQ(s.Points[127].NameIndex, 4);
    EXPECT_EQ(s.Points[127].X, 7.5f);
}

TEST_F(DesignDialog, InsertPutsANewPointAtTheOriginAfterTheSelectedOne)
{
    CSegModel& s = img->Seg();
    const int last = s.LastPointIndex();
    const int k = FirstPointOf("MCA1-R");
    ASSERT_LT(k + 1, last);
    SegControlPoint before[SegMaxControlPoints];
    std::copy(std::begin(s.Points), std::end(s.Points), before);
    // Distinct packed values, to see that they stay at their indices.
    for (int i = 0; i <= last + 1; ++i)
        s.Points[i].Packed = before[i].Packed = 1000u + static_cast<uint32_t>(i);
    img->SelectedPoint = k;
    img->InsertSegmentPoint();
    EXPECT_EQ(s.LastPointIndex(), last + 1);
    EXPECT_EQ(img->SelectedPoint, k + 1);
    EXPECT_EQ(s.Points[k].NameIndex, before[k].NameIndex);
    EXPECT_EQ(s.Points[k].X, before[k].X);
    EXPECT_EQ(s.Points[k + 1].NameIndex, before[k].NameIndex);
    EXPECT_EQ(s.Points[k + 1].X, 0.0f);
    EXPECT_EQ(s.Points[k + 1].Y, 0.0f);
    EXPECT_EQ(s.Points[k + 1].Z, 0.0f);
    for (int i = k + 1; i <= last; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.Points[i + 1].NameIndex, before[i].NameIndex);
        EXPECT_EQ(s.Points[i + 1].X, before[i].X);
        EXPECT_EQ(s.Points[i + 1].Y, before[i].Y);
        EXPECT_EQ(s.Points[i + 1].Z, before[i].Z);
    }
    for (int i = 0; i <= last + 1; ++i)
        EXPECT_EQ(s.Points[i].Packed, 1000u + static_cast<uint32_t>(i)) << i;
    EXPECT_EQ(img->DesignDSegText, L"dSeg:1") << "the second point of its segment";
}

TEST_F(DesignDialog, InsertOnTheLastPointAddsAndWithEverySlotTakenDoesNothing)
{
    CSegModel& s = img->Seg();
    const int last = s.LastPointIndex();
    img->SelectedPoint = last;
    img->InsertSegmentPoint();
    EXPECT_EQ(s.LastPointIndex(), last + 1);
    EXPECT_EQ(s.Points[last + 1].NameIndex, s.Points[last].NameIndex);
    EXPECT_EQ(img->SelectedPoint, last + 1);

    s.SetLastPointIndex(127);
    SegControlPoint before[SegMaxControlPoints];
    std::copy(std::begin(s.Points), std::end(s.Points), before);
    img->SelectedPoint = 5;
    img->InsertSegmentPoint();
    EXPECT_EQ(s.LastPointIndex(), 127);
    EXPECT_EQ(img->SelectedPoint, 5);
    for (int i = 0; i < SegMaxControlPoints; ++i) {
        EXPECT_EQ(s.Points[i].NameIndex, before[i].NameIndex) << i;
        EXPECT_EQ(s.Points[i].X, before[i].X) << i;
    }
}

TEST_F(DesignDialog, DeleteClosesTheGapAndClearsTheOldLastSlot)
{
    CSegModel& s = img->Seg();
    const int last = s.LastPointIndex();
    const int k = FirstPointOf("MCA1-R");
    SegControlPoint before[SegMaxControlPoints];
    std::copy(std::begin(s.Points), std::end(s.Points), before);
    img->SelectedPoint = k;
    img->DeleteSegmentPoint();
    EXPECT_EQ(s.LastPointIndex(), last - 1);
    EXPECT_EQ(img->SelectedPoint, k);
    for (int i = k; i < last; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.Points[i].NameIndex, before[i + 1].NameIndex);
        EXPECT_EQ(s.Points[i].X, before[i + 1].X);
        EXPECT_EQ(s.Points[i].Z, before[i + 1].Z);
        EXPECT_EQ(s.Points[i].Packed, before[i].Packed);
    }
    EXPECT_EQ(s.Points[last].X, 0.0f);
    EXPECT_EQ(s.Points[last].Y, 0.0f);
    EXPECT_EQ(s.Points[last].Z, 0.0f);

    // Deleting the last point selects the one before it.
    img->SelectedPoint = last - 1;
    img->DeleteSegmentPoint();
    EXPECT_EQ(s.LastPointIndex(), last - 2);
    EXPECT_EQ(img->SelectedPoint, last - 2);
    EXPECT_EQ(img->DesignSegText, L"Seg:" + std::to_wstring(last - 2));
}

TEST_F(DesignDialog, DeletingWithOnlyPointZeroLeftChangesNothing)
{
    CSegModel& s = img->Seg();
    s.SetLastPointIndex(0);
    const SegControlPoint p = s.Points[0];
    img->SelectedPoint = 0;
    img->DeleteSegmentPoint();
    EXPECT_EQ(s.LastPointIndex(), 0);
    EXPECT_EQ(img->SelectedPoint, 0);
    EXPECT_EQ(s.Points[0].NameIndex, p.NameIndex);
    EXPECT_EQ(s.Points[0].X, p.X);
    EXPECT_EQ(s.Points[0].Y, p.Y);
    EXPECT_EQ(s.Points[0].Z, p.Z);
}

TEST_F(DesignDialog, MoveToNearestTakesThePlaceOfTheNearestOtherPoint)
{
    CSegModel& s = img->Seg();
    const int k = FirstPointOf("MCA1-R");
    const SegControlPoint next = s.Points[k + 1];
    // Just beside the next point: that one is the nearest.
    s.Points[k].X = next.X + 0.05f;
    s.Points[k].Y = next.Y - 0.05f;
    s.Points[k].Z = next.Z;
    img->SelectedPoint = k;
    img->MoveToNearestPoint();
    EXPECT_EQ(s.Points[k].X, next.X);
    EXPECT_EQ(s.Points[k].Y, next.Y);
    EXPECT_EQ(s.Points[k].Z, next.Z);
    EXPECT_EQ(s.Points[k + 1].X, next.X) << "the other point stays";
}

TEST_F(DesignDialog, TheIndexUpDownWrapsBothWays)
{
    const int last = img->Seg().LastPointIndex();
    struct Case {
        int from, delta, to;
    };
    for (const Case& c :
         {Case{5, 1, 4}, Case{5, -1, 6}, Case{0, 1, last}, Case{last, -1, 0}, Case{0, -1, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.from << " " << c.delta);
        img->SelectedPoint = c.from;
        img->StepSelectedPoint(c.delta);
        EXPECT_EQ(img->SelectedPoint, c.to);
        EXPECT_EQ(img->DesignSegText, L"Seg:" + std::to_wstring(c.to));
    }
}

// Half a design-sheet pixel a step; x and z run the other way on a left view.
TEST_F(DesignDialog, TheNudgeSignFlipsForALeftView)
{
    for (const wchar_t* code : {L"TR-1001", L"TL-1001"}) {
        SCOPED_TRACE(code[1] == L'L' ? "TL-1001" : "TR-1001");
        ASSERT_EQ(img->LoadView(code, nullptr), 1);
        const bool left = code[1] == L'L';
        CSegModel& s = img->Seg();
        const int k = s.FirstVesselPoint();
        img->SelectedPoint = k;
        const SegControlPoint p = s.Points[k];
        const float a = s.Header.AnaK;
        const float across = left ? -a : a;
        img->NudgeSelectedPoint(0, 2);
        img->NudgeSelectedPoint(1, 2);
        img->NudgeSelectedPoint(2, -4);
        EXPECT_FLOAT_EQ(s.Points[k].X, p.X - across);
        EXPECT_FLOAT_EQ(s.Points[k].Y, p.Y - a);
        EXPECT_FLOAT_EQ(s.Points[k].Z, p.Z + 2.0f * across);
        // Moving all points follows the same rule.
        const SegControlPoint q = s.Points[k];
        img->MoveAllPoints(2, 0);
        EXPECT_FLOAT_EQ(s.Points[k].X, q.X - across);
    }
}

TEST_F(DesignDialog, TheNameComboBoxRenamesTheSelectedPoint)
{
    CSegModel& s = img->Seg();
    const int k = FirstPointOf("MCA1-R");
    const int pcoa = s.Points[FirstPointOf("PCOA-R")].NameIndex;
    img->SelectedPoint = k;
    img->SetSelectedName(pcoa);
    EXPECT_EQ(s.Points[k].NameIndex, pcoa);
    EXPECT_EQ(img->SelectedName, pcoa);
}

TEST_F(DesignDialog, TheHeaderEdits)
{
    SegFileHeader& h = img->Seg().Header;
    img->RedrawRequest = 0;
    img->SetInsK(0.25f);
    EXPECT_EQ(h.InsK, 0.25f);
    EXPECT_EQ(img->RedrawRequest, 1);
    img->SetInsK(0.0f);
    EXPECT_EQ(h.InsK, 0.25f) << "a divisor of 0 is not taken";
    img->SetAnaK(0.4f);
    EXPECT_EQ(h.AnaK, 0.4f);

    h.Flags = 0x7F;
    img->SetArtPainted(1);
    EXPECT_EQ(h.Flags, 0x17F);
    img->SetArtBlocked(1);
    EXPECT_EQ(h.Flags, 0x37F);
    img->SetArtPainted(0);
    EXPECT_EQ(h.Flags, 0x27F);

    // The code is cut to 7 bits; the header's bits 0-6 hold its complement.
    struct Case {
        int code, shown, flags;
    };
    for (const Case& c : {Case{0x05, 0x05, 0x27A}, Case{0x85, 0x05, 0x27A}, Case{0x7F, 0x7F, 0x200},
                          Case{0, 0, 0x27F}, Case{0x101, 0x01, 0x27E}}) {
        SCOPED_TRACE(c.code);
        img->SetApprCode(c.code);
        EXPECT_EQ(img->ApprCode, c.shown);
        EXPECT_EQ(h.Flags, c.flags);
    }
}
