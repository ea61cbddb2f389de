// "_img_" and "_inson_" commands on the generated views: view loading with the
// fallback and the set-up skip, approaches, the blocked-approach mapping with the
// skip request, display toggles, options and their tool states, and segment targets.
#include "ImgViewFixture.h"
#include "model/CirculationModel.h"
#include "model/CompartmentNames.h"

#include <cstring>
#include <cwchar>

namespace {

// Sends command strings to the image as the program would and checks the view code, the image's
// own state and what changes in its neighbours: the Doppler view's pane, the diagram and the
// circulation model. The fixture starts on TR-1001, and several tests rely on that. Commands act
// on the state left by earlier ones, so the order of calls inside a test matters. Where a test
// must tell a reload from a plain redraw, it shifts the probe and sees whether the file's value
// returns.
class ImgCommands : public ImgView {
protected:
    int Img(const wchar_t* part) { return img->OnImgCommand(nullptr, part); }
    int Inson(const wchar_t* part) { return img->OnInsonCommand(nullptr, part); }
    std::wstring Code() const { return img->ViewCode(); }

    // First and last sample of the segment named n, from the header's names.
    bool SegmentRange(const char* n, int* first, int* last) const
    {
        // The loop stops at SegMaxNames as well as at NameCount, so a header count that is too
        // large cannot lead past the names array.
        int index = -1;
        for (int i = 0; i < img->Header().NameCount && i < SegMaxNames; ++i)
            if (std::strcmp(img->Header().Names[i], n) == 0)
                index = i;
        *first = *last = -1;
        // Gives the outermost matches. Taking last - first + 1 as the sample count assumes that
        // the segment's samples lie together.
        for (int k = 0; k < img->SampleCount(); ++k)
            if (img->Sample(k).NameIndex == index) {
                if (*first < 0)
                    *first = k;
                *last = k;
            }
        return *first >= 0;
    }
    static float Distance(const Point3& p, const VesselSample& s)
    {
        return std::hypot(p.X - s.X, p.Y - s.Y, p.Z - s.Z);
    }
};

}  // namespace

TEST_F(ImgCommands, FileLoadsTheViewWithItsFallbacks)
{
    struct Case {
        const wchar_t* Part;
        const wchar_t* Code;
    };
    // Fallbacks are tried in steps and the first existing file wins: OR-2205 has no file and
    // neither has OR-2201, so OR-1001 is loaded. TL-1005 exists and is taken as it is.
    const Case cases[] = {
        {L"_img_file:TR-2305_", L"TR-2301"},  // last digits "01"
        {L"_img_file:TR-1077_", L"TR-1001"},
        {L"_img_file:OR-2205_", L"OR-1001"},  // then the first digits "10"
        {L"_img_file:TL-1005_", L"TL-1005"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Part);
        // Cleared so that the load itself has to show the view again.
        img->Shown = 0;
        EXPECT_EQ(Img(c.Part), 1);
        EXPECT_EQ(Code(), c.Code);
        EXPECT_EQ(img->Shown, 1);
    }
    // No file for any fallback: the view stays.
    Img(L"_img_file:XX-9999_");
    // XX-9901 and XX-1001 do not exist either, so the view from the last case stays.
    EXPECT_EQ(Code(), L"TL-1005");
}

TEST_F(ImgCommands, SetUpLineDoesNotReloadItsOwnView)
{
    // A reference into the image's own model, so it shows the new header values after a reload.
    SegFileHeader& h = img->Seg().Header;
    const float x = h.ProbeX_mm;
    h.ProbeX_mm = x + 3.0f;  // a reload would put the probe back
    Img(L"_img_init_file:TR-1001_");
    EXPECT_EQ(h.ProbeX_mm, x + 3.0f) << "skipped";
    Img(L"_img_file:TR-1001_");
    EXPECT_EQ(h.ProbeX_mm, x) << "without _init_ the view is loaded again";
}

TEST_F(ImgCommands, ApproachTokensLoadTheViewOfTheirApproach)
{
    EXPECT_EQ(ParseApproachToken(L"_img_approach_tempr_templ_"), ApproachTL) << "the last found wins";
    EXPECT_EQ(ParseApproachToken(L"_tempr_"), 0) << "a token at position 0 does not count";
    EXPECT_EQ(ParseApproachToken(L"_img_approach_foram_"), ApproachFC);
    // An approach token brings up that approach's 1001 view, here from TR-1001 to TL-1001.
    Img(L"_img_approach_templ_");
    EXPECT_EQ(Code(), L"TL-1001");
    Img(L"_img_approach_extr_");
    EXPECT_EQ(Code(), L"ER-1001");
    Img(L"_img_approach_extr_");
    EXPECT_EQ(Code(), L"ER-1001") << "the same approach does nothing";
}

TEST_F(ImgCommands, ApproachInTheBilateralDisplaySwitchesSide)
{
    // The second image is given the first as its partner and side number 1. It loads no view,
    // because the command should merely change which side is active.
    CImg left;
    left.SetSiblings(view.get(), ch1.get(), ch2.get(), nullptr, nullptr, nullptr, nullptr, diagram.get(),
                     nullptr, img.get(), 1);
    left.SetDataFolder(GeneratedInsFolder());
    // The command reaches the left image through this global. It is reset at the end because left
    // is a local object.
    g_pImgLeft = &left;
    view->DualDisplay = 1;
    Img(L"_img_approach_templ_");
    EXPECT_EQ(Code(), L"TR-1001") << "no view load";
    EXPECT_EQ(view->ActiveSide, 1);
    EXPECT_EQ(g_pActiveImg, &left);
    g_pImgLeft = nullptr;
}

TEST_F(ImgCommands, BlockedApproachesMapTheRequestAndSetTheSkipRequest)
{
    auto model = std::make_unique<CCirculationModel>();
    img->SetSiblings(view.get(), ch1.get(), ch2.get(), nullptr, nullptr, nullptr, model.get(), diagram.get(),
                     nullptr, nullptr, 0);
    struct Case {
        int Mask;
        const wchar_t* Part;
        const wchar_t* Code;
    };
    // In the mask, 1 blocks TR and 2 blocks TL. A request for a blocked side moves to the other
    // one, unless that is blocked too, as with mask 3.
    const Case cases[] = {
        {2, L"_img_app=2_", L"TR-1001"},  // TL blocked: TR instead
        {1, L"_img_app=1_", L"TL-1001"},  // TR blocked: TL instead
        {3, L"_img_app=1_", L"TR-1001"},  // both: a TR request stays TR
        {0, L"_img_app=4_", L"OR-1001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Part);
        ASSERT_EQ(Img(L"_img_file:TL-1001_"), 1);
        // The starting view must differ from the expected one, or nothing would be loaded and no
        // skip requested. With mask 1 the result is TL-1001, so this case starts from OR-1001
        // instead.
        if (c.Mask == 1) {
            ASSERT_EQ(Img(L"_img_file:OR-1001_"), 1);
        }
        wchar_t apb[32];
        std::swprintf(apb, 32, L"_inson_apb=%d_", c.Mask);
        Inson(apb);
        ASSERT_EQ(img->BlockedApproaches, c.Mask);
        // Reset after the set-up loads, so the 3 checked below comes from the approach command.
        model->SkipRequest = 0;
        Img(c.Part);
        EXPECT_EQ(Code(), c.Code);
        EXPECT_EQ(model->SkipRequest, 3);
    }
    // The approach of the view already shown loads nothing and asks for no skip.
    Inson(L"_inson_apb=0_");
    ASSERT_EQ(Img(L"_img_file:TR-1001_"), 1);
    model->SkipRequest = 0;
    Img(L"_img_app=1_");
    EXPECT_EQ(Code(), L"TR-1001");
    EXPECT_EQ(model->SkipRequest, 0);
    Inson(L"_inson_apb=300_");
    EXPECT_EQ(img->BlockedApproaches, 0) << "outside 0..127 the mask stays";
}

TEST_F(ImgCommands, DisplayTogglesHideWithoutReloadAndShowWithReload)
{
    SegFileHeader& h = img->Seg().Header;
    const float x = h.ProbeX_mm;
    // The shifted probe marks the loaded data: reading the file again would undo the 2 mm.
    h.ProbeX_mm = x + 2.0f;
    img->FullRedrawRequest = 0;
    // The value 2 toggles: this call hides the view and the same command below shows it again.
    Img(L"_img_display=2_");
    EXPECT_EQ(img->Shown, 0);
    EXPECT_EQ(img->FullRedrawRequest, 1);
    EXPECT_EQ(h.ProbeX_mm, x + 2.0f);
    Img(L"_img_display=2_");
    EXPECT_EQ(img->Shown, 1);
    EXPECT_EQ(view->DopplerShown, 1);
    EXPECT_EQ(diagram->Shown, 1);
    // A relayout: the probe stays where it was.
    EXPECT_EQ(h.ProbeX_mm, x + 2.0f);
    // The state answer is 3 for an option that is on and 0 for one that is off.
    EXPECT_EQ(img->GetCommandState(L"_img_display=2_"), 3);
}

TEST_F(ImgCommands, AxialOptionHalvesThePaneAndRestoresIt)
{
    // Cleared so that the width restored below cannot be one saved earlier.
    img->SavedPaneWidth = 0;
    Img(L"_img_axial=1_");
    EXPECT_EQ(img->InvertedPicture, 1);
    EXPECT_EQ(view->AnatomyPaneWidth, PanelRight / 2);
    EXPECT_EQ(img->GetCommandState(L"_img_axial=2_"), 3);
    // Another key's value does not leak into the option.
    Img(L"_img_display=1_axial=0_");
    // Taking the 1 of display for axial would have left the picture inverted.
    EXPECT_EQ(img->InvertedPicture, 0);
    EXPECT_EQ(view->AnatomyPaneWidth, PaneWidth);
    EXPECT_EQ(img->GetCommandState(L"_img_axial=2_"), 0);
}

TEST_F(ImgCommands, OptionStatesAnswerOnlyTheirOwnKeys)
{
    // The axial option is on while tracking is off, so an answer of 3 to the tracking query would
    // show that the keys are mixed up.
    img->InvertedPicture = 1;
    img->SvTracking = 0;
    EXPECT_EQ(img->GetCommandState(L"_img_svtrack=2_"), 0);
    Img(L"_img_svtrack=1_");
    EXPECT_EQ(img->SvTracking, 1);
    EXPECT_EQ(img->GetCommandState(L"_img_svtrack=2_"), 3);
    Img(L"_img_svtrack=2_");
    EXPECT_EQ(img->SvTracking, 0);
    EXPECT_EQ(img->GetCommandState(L"_img_approach_tempr_"), 3);
    EXPECT_EQ(img->GetCommandState(L"_img_approach_templ_"), 0);
    // A size is no switch, so it has no "on" state to report.
    EXPECT_EQ(img->GetCommandState(L"_img_size=50_"), 0);
}

TEST_F(ImgCommands, SizeAndSectorRotation)
{
    Img(L"_img_size=50_");
    EXPECT_EQ(view->AnatomyPaneWidth, PanelRight / 2);
    Img(L"_img_size=99_");
    // 99 is cut to the upper limit of 75 percent of the panel width.
    EXPECT_EQ(view->AnatomyPaneWidth, PanelRight * 75 / 100);
    Img(L"_img_kyvirotate=120_");
    // 120 degrees is limited to 90, about 1.57 rad; -30 lies within the range and is just
    // converted, to about -0.52 rad.
    EXPECT_NEAR(img->SteerAngle, 90.0f / 57.3f, 1e-5);
    Img(L"_img_kyvirotate=-30_");
    EXPECT_NEAR(img->SteerAngle, -30.0f / 57.3f, 1e-5);
}

TEST_F(ImgCommands, InsonSelectsTheNamedVessel)
{
    int first, last;
    ASSERT_TRUE(SegmentRange("MCA1-R", &first, &last));
    const int count = last - first + 1;
    // More than nine samples are needed for the digits 0 to 9 to point at different samples.
    ASSERT_GT(count, 9);
    struct Case {
        const wchar_t* Part;
        int Target;
    };
    // Without a digit the middle sample is the target; a digit n picks the n-th ninth. For 28
    // samples that is first + 13 without a digit and first + 15 for 5. For 9 the formula would
    // give first + 28, one past the end, so the last sample is used.
    const Case cases[] = {
        {L"_inson_MCA1-R_", first + (count - 1) / 2},
        {L"_inson_MCA1-R_5_", first + 5 * count / 9},
        {L"_inson_MCA1-R-9_", last},
        {L"_inson_MCA1-R-0_", first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Part);
        EXPECT_EQ(Inson(c.Part), 1);
        // The sample volume sits on the target (the beam vector is not of unit length).
        EXPECT_LT(Distance(img->Gate[0], img->Sample(c.Target)), 3.0f);
        // Being close to the sample is not enough: the gate must also hear mainly the named
        // vessel.
        EXPECT_EQ(img->DominantHitCompartment(), CompartmentFromCommandNameText(L"MCA1-R"));
        EXPECT_EQ(img->LastInsonCompartment, img->Sample(c.Target).Compartment);
    }
}

TEST_F(ImgCommands, InsonWithoutTargetClearsTheDiagramRegions)
{
    diagram->UsedCount1 = 3;
    // The regions start out shown, so finding them hidden below proves that the failed command
    // cleared them. The beam angle is kept to show that it did not move.
    for (int i = 0; i < 3; ++i)
        diagram->Regions1[i].Shown = 1;
    const float a1 = img->Header().A1_rad;
    EXPECT_EQ(Inson(L"MCA1-R_inson_"), 0) << "a name before _inson_ is no target";
    EXPECT_EQ(img->Header().A1_rad, a1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(diagram->Regions1[i].Shown, 0);
    EXPECT_EQ(Inson(L"_inson_approach_tempr_"), 1) << "approach parts are answered at once";
}
