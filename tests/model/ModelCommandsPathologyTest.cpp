// The "_patho_" keys: stenosis laws, spasm flags, arteriovenous malformation
// and the resets of stenoses and collaterals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ModelTestSupport.h"

using namespace Compartment;

// The expected areas are milder than a plain square law: 70 percent of the diameter would give 1 -
// 0.3 * 0.3 = 91 percent of the area, but 82.2 is expected. Changing the conversion to the square
// law would break these rows.
TEST(ModelPathology, DiameterStenosisBecomesAreaStenosis)
{
    struct Case {
        const wchar_t* text;
        int c;
        // These are the values expected after limiting, not the number in the text: -20 is stored
        // as 0, 300 as 100, and 95 on CCA1 as 85.
        float diameter, area;
    };
    const Case cases[] = {
        {L"_patho_ICS1-R_%s=70_", IcasR, 70, 82.1954f},
        {L"_patho_ICS1-L_%s=50_", IcasL, 50, 61.8034f},
        {L"_patho_ICS1-R_%s=0_", IcasR, 0, 0},
        {L"_patho_ICS1-R_%s=100_", IcasR, 100, 100},
        {L"_patho_ICS1-R_%s=-20_", IcasR, 0, 0},
        {L"_patho_MCS1-R_%s=100_", McasR, 85, 94.2f},  // MCAS is never closed this way
        {L"_patho_CCA1-L_%s=95_", Cca1L, 85, 94.2f},   // nor is CCA1
        {L"_patho_SUBS-R_%s=300_", SubA1R, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "compartment " << c.c << " diameter " << c.diameter);
        auto m = CopyOfSettled();
        EXPECT_TRUE(m->OnPathologyCommand(c.text, 0));
        EXPECT_FLOAT_EQ(m->DiameterStenosis[c.c], c.diameter);
        // The tolerance covers expected areas written with one decimal, such as 94.2.
        EXPECT_NEAR(m->Stenosis[c.c], c.area, 0.05f);
    }
    // A page slider passes its value instead of the number.
    auto m = CopyOfSettled();
    m->OnPathologyCommand(L"_patho_ctrl_ICS1-R_%s=10_", 50);
    EXPECT_FLOAT_EQ(m->DiameterStenosis[IcasR], 50);
}

TEST(ModelPathology, SpasmAndStenosisOfTheMcaStem)
{
    // The steps share one model on purpose, because each checks what the command before it left
    // behind.
    auto m = CopyOfSettled();
    EXPECT_TRUE(m->OnPathologyCommand(L"_patho_MCS1-R_spasm=50_", 0));
    EXPECT_EQ(m->SpasmFlagR, 1);
    EXPECT_FLOAT_EQ(m->Stenosis[McasR], 50);
    EXPECT_FLOAT_EQ(m->Stenosis[Mca1R], 50);  // MCA1 follows a spasm

    EXPECT_TRUE(m->OnPathologyCommand(L"_patho_MCS1-R_%s=50_", 0));
    EXPECT_EQ(m->SpasmFlagR, 0);
    // The same 50 now counts as diameter and becomes 61.8 percent of area, whereas the spasm key
    // stored it unchanged.
    EXPECT_NEAR(m->Stenosis[McasR], 61.8f, 0.05f);
    // Changing from spasm to stenosis must also release MCA1, or the stem would stay narrowed by a
    // spasm that no longer exists.
    EXPECT_FLOAT_EQ(m->Stenosis[Mca1R], 0);

    EXPECT_TRUE(m->OnPathologyCommand(L"_patho_MCS1-L_%as=40_", 0));
    EXPECT_EQ(m->SpasmFlagL, 0);
    EXPECT_FLOAT_EQ(m->Stenosis[McasL], 40);

    // An unknown name, or a spasm of another vessel, leaves the MCA flags alone.
    m->SpasmFlagL = 1;
    // The flag was set by hand just before, so a command that wrongly clears it is noticed.
    EXPECT_FALSE(m->OnPathologyCommand(L"_patho_NOSUCH_spasm=50_", 0));
    EXPECT_EQ(m->SpasmFlagL, 1);
    EXPECT_TRUE(m->OnPathologyCommand(L"_patho_ICS1-L_spasm=30_", 0));
    EXPECT_EQ(m->SpasmFlagL, 1);
    EXPECT_FLOAT_EQ(m->Stenosis[IcasL], 30);
}

TEST(ModelPathology, ResidualDiameter)
{
    auto m = CopyOfSettled();
    const float r = m->Radius[McasR];
    ASSERT_GT(r, 0);
    // Passing the radius as the remaining diameter gives r / 2r = 0.5, and the area lost is 1 -
    // 0.5 * 0.5 = 75 percent. This key uses the square law, unlike "%s".
    EXPECT_TRUE(m->OnPathologyCommand(L"_patho_ctrl_MCS1-R_diam=_", r));  // half the diameter
    EXPECT_NEAR(m->Stenosis[McasR], 75, 0.01f);
    EXPECT_EQ(m->SpasmFlagR, 1);
    m->OnPathologyCommand(L"_patho_MCS1-R_diam=0_", 0);
    // No diameter left closes the vessel fully; the limit of 85 that "%s" has for this compartment
    // does not apply here.
    EXPECT_FLOAT_EQ(m->Stenosis[McasR], 100);
    m->OnPathologyCommand(L"_patho_MCS1-R_diam=50_", 0);  // wider than the vessel: open
    EXPECT_FLOAT_EQ(m->Stenosis[McasR], 0);
    // The query reports the vessel's full diameter, not the 50 that was asked for.
    EXPECT_NEAR(m->GetParamValue(L"_patho_MCS1-R_diam=_"), 2 * r, 1e-4f);
}

TEST(ModelPathology, ArteriovenousMalformation)
{
    auto m = CopyOfSettled();
    EXPECT_TRUE(m->OnPathologyCommand(L"_patho_MCA2-R_avm=100_", 0));
    // At strength 100 the fed stem slows to 1 / 1.1 = 0.909, and the vessels further upstream
    // change less, to 0.909 to the power 0.75, about 0.931.
    const float d = 1 / 1.1f, up = std::pow(d, 0.75f);
    EXPECT_NEAR(m->ShuntConductance[Mca2R], 1.6667f, 1e-4f);
    for (int c : {Mca2R, Mca1R, McasR})
        EXPECT_NEAR(m->VelocityFactor[c], d, 1e-5f) << c;
    for (int c : {IcatR, SiphR, IcaR, IcasR})
        EXPECT_NEAR(m->VelocityFactor[c], up, 1e-5f) << c;
    EXPECT_FLOAT_EQ(m->VelocityFactor[Mca2L], 1.0f);

    // A second model keeps the factors of the first malformation out of these checks.
    auto p = CopyOfSettled();
    EXPECT_TRUE(p->OnPathologyCommand(L"_patho_PCA2-L_PCA2-R_avm=25_", 0));
    const float dp = 1 / 1.05f;
    // The shunt grows in proportion to strength: 25 * 0.016667 = 0.4167, a quarter of the 1.6667
    // expected for 100 above.
    EXPECT_NEAR(p->ShuntConductance[Pca2R], 25 * 0.016667f, 1e-5f);
    EXPECT_FLOAT_EQ(p->ShuntConductance[Pca2L], 0.0f);  // names after a PCA2 are not examined
    for (int c : {BasCR, BasCL, BaC, Basilar})
        EXPECT_NEAR(p->VelocityFactor[c], dp, 1e-5f) << c;
    // The loop relies on the vertebral compartments being numbered without gaps from Va1R to Va3L.
    for (int c = Va1R; c <= Va3L; ++c)
        EXPECT_NEAR(p->VelocityFactor[c], std::pow(dp, 0.75f), 1e-5f) << c;
    EXPECT_FALSE(p->OnPathologyCommand(L"_patho_ICA1-R_avm=25_", 0));
}

TEST(ModelPathology, ResetOfStenosesAndCollaterals)
{
    auto m = CopyOfSettled();
    m->OnPathologyCommand(L"_patho_ICS1-R_%s=70_", 0);
    m->OnPathologyCommand(L"_patho_MCS1-L_spasm=60_", 0);
    m->OnPathologyCommand(L"_patho_SUBS-R_%s=80_", 0);
    m->OnPathologyCommand(L"_patho_ACOA_%as=10_", 0);
    EXPECT_TRUE(m->OnPathologyCommand(L"_patho_rsts_", 0));
    // Some of these were never narrowed here; the reset must leave them open too.
    for (int c : {Cca1R, Cca1L, IcasR, IcasL, McasR, McasL, SiphR, SiphL, SubA1R, SubA1L, BaS}) {
        EXPECT_FLOAT_EQ(m->Stenosis[c], 0) << c;
        EXPECT_FLOAT_EQ(m->DiameterStenosis[c], 0) << c;
        // Resistance is checked as well as the percentages, because clearing only the percentages
        // would leave the vessel still resisting flow.
        EXPECT_NEAR(m->Resistance[c], 0.05f, 1e-6f) << c;
    }
    EXPECT_FLOAT_EQ(m->Stenosis[Acoa], 10);  // not a stenosis reset

    m->CollateralConductanceR = 0.07f;
    EXPECT_TRUE(m->OnPathologyCommand(L"_patho_rstc_", 0));
    // The collaterals return to partly closed defaults, so ACOA goes from 10 up to 65 and not to
    // 0.
    EXPECT_FLOAT_EQ(m->Stenosis[Acoa], 65);
    EXPECT_FLOAT_EQ(m->Stenosis[PcoaR], 60);
    EXPECT_FLOAT_EQ(m->Stenosis[PcoaL], 60);
    EXPECT_FLOAT_EQ(m->CollateralConductanceR, 0.005f);
    EXPECT_FLOAT_EQ(m->CollateralConductanceL, 0.005f);
}

TEST(ModelPathology, ShortTextsNeverReadBeforeTheirStart)
{
    // Keys within the first eight characters: the name lookup starts at the text's start.
    const wchar_t* texts[] = {L"_%s=50_", L"_%as=9",    L"a_diam=1", L"_a1d=",
                              L"_acd=2_", L"x_spasm=4", L"_avm=3"};
    for (const wchar_t* text : texts) {
        auto m = CopyOfSettled();
        EXPECT_FALSE(m->OnPathologyCommand(text, 0));
        // A text without a usable name is answered with -1, while the two texts below, which have
        // the full prefix but no name, give 0.
        EXPECT_EQ(m->GetParamValue(text), -1.0f);
    }
    auto m = CopyOfSettled();
    EXPECT_EQ(m->GetParamValue(L"_patho_%s=5"), 0.0f);
    EXPECT_EQ(m->GetParamValue(L"_patho_acd="), 0.0f);
}

TEST(ModelPathology, NarrowStenosesOfEveryNamedSegmentStayFinite)
{
    const wchar_t* names[] = {
        L"ICAT-R", L"SIPH-R", L"MCA1-R", L"MCS1-R", L"MCA2-R", L"ACA1-R", L"ACA2-R", L"ACOA",   L"BASA",
        L"PCA1-R", L"PCA2-R", L"PCOA-R", L"PCA1-L", L"PCOA-L", L"OPHA-L", L"VA3-R",  L"BASS",   L"PICA-L",
        L"ICA1-R", L"ICS1-R", L"CCA1-R", L"CCA2-L", L"CCA3-R", L"ECA1-L", L"ECAS-L", L"SUB1-R", L"SUBS-L",
        L"INOM-R", L"VA1-L",  L"AORASC", L"AORDE3", L"ARTFEM", L"ARAD-R", L"ARTABD", L"ARTLEG",
    };
    // The steps are close together near full closure, where the remaining area is only a few
    // percent and then nothing.
    const float percents[] = {96, 97, 97.5f, 98, 100};
    for (const wchar_t* name : names) {
        for (float percent : percents) {
            // Each of the 35 names is run at five percentages, each on a fresh copy, so a failure
            // belongs to one text alone.
            auto m = CopyOfSettled();
            const std::wstring text =
                std::wstring(L"_patho_") + name + L"_%as=" + std::to_wstring(percent) + L"_";
            // A name that is not recognised ends the whole test here, since running on would only
            // examine an unchanged model.
            ASSERT_TRUE(m->OnPathologyCommand(text.c_str(), 0));
            RunSeconds(*m, 1.5f);
            // Collecting the results in one flag gives a single failure per text instead of one
            // for each compartment and quantity.
            bool finite = true;
            for (int c = 0; c < CompartmentCount; ++c)
                finite = finite && std::isfinite(m->Pressure[c]) && std::isfinite(m->Flow[c]) &&
                    std::isfinite(m->PeakVelocity[c]) && std::isfinite(m->Volume[c]);
            EXPECT_TRUE(finite) << std::string(text.begin(), text.end());
        }
    }
}
