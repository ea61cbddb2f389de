// The protocols run as a trainee runs them, through kyv-headless: manoeuvre
// commands, the stop, the marks, and where needed a drag that scrolls the
// stopped chart back. Their results land in the published ranges.

#include "anatomy/HeadlessValues.h"

#include <gtest/gtest.h>

namespace {

using headless::Num;

TEST(TrendHeadless, RunnerBuilt) { ASSERT_TRUE(headless::RunnerBuilt()); }

// Breath-holding until the CO2 limit, stopped 37.5 s into the hold: the first mark
// falls on the baseline before the hold (the manoeuvre's anchor), the second on its end.
// Markus and Harrison 1992 (Stroke 23:668): normal BHI 1.2 +- 0.6 %/s.
TEST(TrendHeadless, BreathHoldingIndex)
{
    const auto v =
        headless::Run("--cmd _trd_display=1_full=0_ --cmd _trd_sweep=8_ --at 1200:_resp_mode=4_ "
                      "--at 1950:_velt_stop=1_ --at 1952:_velt_bhi_read=1_ --at 1955:_velt_bhi_read=2_",
                      1, "trend-bhi", 1960);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(Num(v, "Trend.BhiValid"), 1);
    EXPECT_GE(Num(v, "Trend.BhiResult"), 0.6);
    EXPECT_LE(Num(v, "Trend.BhiResult"), 1.8);
}

// CO2 inhalation for 90 s; stopped, the first mark on the plateau, a drag scrolls the
// chart back 225 columns (90 s), the second mark on the baseline. Markwalder 1984 and
// the hypocapnia studies: 2-5 % change of MCA velocity per mmHg of CO2.
TEST(TrendHeadless, VasomotorReactivity)
{
    const auto v =
        headless::Run("--cmd _trd_display=1_full=1_ --cmd _trd_trdsel=2_ --at 1200:_resp_mode=2_ "
                      "--at 3000:_velt_stop=1_ --at 3002:_velt_vmr_read=1_ --drag 3005:600,200:825,200 "
                      "--at 3025:_velt_vmr_read=2_",
                      1, "trend-vmr", 3030);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(Num(v, "Trend.VmrValid"), 1);
    EXPECT_GE(Num(v, "Trend.VmrResult"), 2.0);
    EXPECT_LE(Num(v, "Trend.VmrResult"), 5.0);
}

// The blood pressure setpoint 30 mmHg lower, 60 s of regulation: static autoregulation
// within the plateau (Lassen 1959) keeps the velocity, so the resistance takes most of
// the pressure change (CAR 100 % = perfect, 0 % = none).
TEST(TrendHeadless, StaticAutoregulation)
{
    const auto v =
        headless::Run("--cmd _set_carset_ --cmd '_trd_display=1_full=0_&_trd_trdsel=4_' "
                      "--at 1200:_reg_pbaro=-30_ --at 2400:_velt_stop=1_ --at 2402:_velt_car_read=1_ "
                      "--at 2405:_velt_car_read=2_",
                      1, "trend-car", 2410);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(Num(v, "Trend.CarValid"), 1);
    EXPECT_GT(Num(v, "Trend.CarResult"), 50.0);
    EXPECT_LE(Num(v, "Trend.CarResult"), 110.0);
    EXPECT_LT(Num(v, "MeanAbp"), 85.0) << "the pressure step happened";
}

// A 2 ml CSF bolus; stopped 15 s later, the chart scrolled back to the baseline for the
// first mark and forward again for the second: a positive index of some tens of ml
// (Shapiro, Marmarou and Shulman 1980: about 25 ml in adults).
TEST(TrendHeadless, PressureVolumeIndex)
{
    const auto v = headless::Run("--cmd _trd_display=1_full=1_ --cmd _trd_trdsel=7_ --cmd _trd_sweep=7_ "
                                 "--at 1200:_icp_csf+_ --at 1500:_velt_stop=1_ --drag 1502:600,150:725,150 "
                                 "--at 1510:_icp_pvi=1_ --drag 1512:725,150:600,150 --at 1520:_icp_pvi=2_",
                                 1, "trend-pvi", 1530);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(Num(v, "Trend.PviValid"), 1);
    EXPECT_GT(Num(v, "Trend.PviResult"), 10.0);
    EXPECT_LT(Num(v, "Trend.PviResult"), 80.0);
    EXPECT_EQ(Num(v, "Trend.VmrValid"), 0) << "the other protocols untouched";
}

}  // namespace
