// The protocols run as a trainee runs them, through kyv-headless: manoeuvre
// commands, the stop, the marks, and where needed a drag that scrolls the
// stopped chart back. Their results land in the published ranges.

#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using headless::Num;

TEST(TrendHeadless, RunnerBuilt) { ASSERT_TRUE(headless::RunnerBuilt()); }

struct ProtocolRun {
    const char* name;
    const char* args;  // after the common start-up of the runner
    int ticks;
    const char* result;  // the result key; its valid flag is the same name with Valid
    double lo, hi;       // the published range
};

// Each protocol as a trainee runs it: the manoeuvre, the stop, the two marks and, where
// the window must move back in time, a drag that scrolls the stopped chart.
const ProtocolRun Runs[] = {
    // Breath-holding until the CO2 limit, stopped 37.5 s into the hold: the first mark on the
    // baseline before the hold (the manoeuvre's anchor), the second at its end.
    // Markus and Harrison 1992 (Stroke 23:668): normal BHI 1.2 +- 0.6 %/s.
    {"breath-holding index",
     "--cmd _trd_display=1_full=0_ --cmd _trd_sweep=8_ --at 1200:_resp_mode=4_ --at 1950:_velt_stop=1_ "
     "--at 1952:_velt_bhi_read=1_ --at 1955:_velt_bhi_read=2_",
     1960, "Trend.BhiResult", 0.6, 1.8},
    // CO2 inhalation for 90 s; the first mark on the plateau, a drag scrolls the chart back
    // 225 columns (90 s), the second mark on the baseline. Markwalder 1984 and the hypocapnia
    // studies: 2-5 % change of MCA velocity per mmHg of CO2.
    {"vasomotor reactivity",
     "--cmd _trd_display=1_full=1_ --cmd _trd_trdsel=2_ --at 1200:_resp_mode=2_ --at 3000:_velt_stop=1_ "
     "--at 3002:_velt_vmr_read=1_ --drag 3005:600,200:825,200 --at 3025:_velt_vmr_read=2_",
     3030, "Trend.VmrResult", 2.0, 5.0},
    // The blood-pressure setpoint 30 mmHg lower, 60 s of regulation: within the plateau
    // (Lassen 1959) the resistance takes most of the pressure change (CAR 100 % perfect).
    {"static autoregulation",
     "--cmd _set_carset_ --cmd '_trd_display=1_full=0_&_trd_trdsel=4_' --at 1200:_reg_pbaro=-30_ "
     "--at 2400:_velt_stop=1_ --at 2402:_velt_car_read=1_ --at 2405:_velt_car_read=2_",
     2410, "Trend.CarResult", 50.0, 110.0},
    // Thigh cuffs inflated for 150 s let go by themselves; stopped 12 s later at 80 ms per column,
    // the first mark before the release (the anchor), the second 1.6-8 s after it, over the fall
    // of the pressure/velocity ratio. Aaslid 1989 (Stroke 20:45): 0.20 +- 0.05 per second,
    // here mean +- 2 SD.
    {"rate of regulation",
     "--cmd _set_carset_ --cmd '_trd_display=1_full=1_&_trd_trdsel=4_' --cmd _trd_selcar=1_ "
     "--cmd _trd_sweep=10_ --at 200:_intrv_legcuff=1_ --at 3436:_velt_stop=1_ --at 3438:_velt_ror_read=1_ "
     "--at 3442:_velt_ror_read=2_",
     3446, "Trend.RorResult", 10.0, 30.0},
    // A 2 ml CSF bolus; stopped 15 s later, scrolled back to the baseline for the first mark
    // and forward again for the second: an index of some tens of ml (Shapiro, Marmarou and
    // Shulman 1980: about 25 ml in adults).
    {"pressure-volume index",
     "--cmd _trd_display=1_full=1_ --cmd _trd_trdsel=7_ --cmd _trd_sweep=7_ --at 1200:_icp_csf+_ "
     "--at 1500:_velt_stop=1_ --drag 1502:600,150:725,150 --at 1510:_icp_pvi=1_ "
     "--drag 1512:725,150:600,150 --at 1520:_icp_pvi=2_",
     1530, "Trend.PviResult", 10.0, 80.0},
};

class TrendHeadlessProtocol : public ::testing::TestWithParam<ProtocolRun> { };

TEST_P(TrendHeadlessProtocol, ResultInThePublishedRange)
{
    const ProtocolRun& r = GetParam();
    const auto v = headless::Run(r.args, 1, std::string("trend-") + std::to_string(&r - Runs), r.ticks);
    ASSERT_FALSE(v.empty()) << r.name;
    const std::string key = r.result;
    const std::string valid = key.substr(0, key.size() - 6) + "Valid";
    EXPECT_EQ(Num(v, valid), 1) << r.name;
    EXPECT_GE(Num(v, key), r.lo) << r.name;
    EXPECT_LE(Num(v, key), r.hi) << r.name;
    // The other protocols stay untouched.
    int others = 0;
    for (const char* flag :
         {"Trend.VmrValid", "Trend.BhiValid", "Trend.CarValid", "Trend.RorValid", "Trend.PviValid"})
        others += flag != valid && Num(v, flag) != 0;
    EXPECT_EQ(others, 0) << r.name;
}

INSTANTIATE_TEST_SUITE_P(Protocols, TrendHeadlessProtocol, ::testing::ValuesIn(Runs));

}  // namespace
