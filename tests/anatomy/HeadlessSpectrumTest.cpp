// Through the headless runner: the default views' probes make the spectrum of
// the vessel under the sample volume.
#include "RunnerProcess.h"
#include "model/CompartmentNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

headless::Values RunHeadless(const std::string& args) { return headless::Run(args, 7, "anatomy-values"); }

using headless::Num;

}  // namespace

TEST(HeadlessSpectrum, DefaultProbesHearTheirVessels)
{
    struct Case {
        const char* Args;
        const char* View;
        int Compartment;
        double MinVelocity, MaxVelocity;  // envelope mean, cm/s
    };
    const Case cases[] = {
        {"", "TR-1001", Compartment::Mca1R, 35, 110},                              // right MCA at 50 mm
        {"--cmd \"_img_file:TL-1001_\"", "TL-1001", Compartment::Mca1L, 35, 110},  // left MCA
        {"--cmd \"_img_file:OR-1001_\"", "OR-1001", Compartment::OphaR, 3, 40},    // ophthalmic artery
        {"--cmd \"_img_file:ER-1001_\" --cmd \"_inson_CCA2-R_\"", "ER-1001", Compartment::Cca2R, 8,
         60},  // common carotid, flowing up toward the probe
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.View);
        const auto v = RunHeadless(c.Args);
        ASSERT_FALSE(v.empty()) << "runner failed";
        EXPECT_EQ(v.at("ActiveView"), c.View);
        EXPECT_EQ(static_cast<int>(Num(v, "Channel1.DominantCompartment")), c.Compartment);
        const double envelope = Num(v, "Channel1.EnvelopeMean");
        EXPECT_GE(envelope, c.MinVelocity);
        EXPECT_LE(envelope, c.MaxVelocity);
        // The envelope follows the model's velocity of that vessel (times the beam cosine).
        const double model = Num(v, "PeakVelocityAvg[" + std::to_string(c.Compartment) + "]");
        EXPECT_GT(model, 0.0);
        EXPECT_LE(envelope, 1.3 * model);
        EXPECT_GE(envelope, 0.5 * model);
        // The last beat's peak is its systolic maximum, above the beat's mean.
        EXPECT_GT(Num(v, "Channel1.EnvelopePeak"), envelope);
    }
}
