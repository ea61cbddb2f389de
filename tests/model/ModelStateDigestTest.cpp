// The model's complete public state after a fixed run, checked against recorded digests so that
// work on the speed of the step cannot change its results. Set KYV_MODEL_STATE_DUMP=<file> to write
// the full state (hex floats) for a diff, KYV_MODEL_STATE_RECORD=1 to re-record the digests after an
// intended change of the model.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

#include "ModelTestSupport.h"
#include "model/CirculationModel.h"

using namespace Compartment;

namespace {

constexpr int RunSteps = 3000;  // three beats after the reset

// Scenarios that take the step through its branches: the resting state, stenoses up to occlusion
// with the fluctuations, cuffs and exercise, and the linear bed law.
void SetUpPathology(CCirculationModel& m)
{
    m.SetStenosis(IcasR, 80);   // right ICA: turbulent drop
    m.SetStenosis(McasL, 60);   // left MCA
    m.SetStenosis(Cca3L, 100);  // left CCA occluded
    m.SetStenosis(Pca1L, 40);   // left PCA1
    m.SetStenosis(Aca1L, 70);   // left ACA1
    m.MayerOn = 1;
    m.MayerFrequency = 0.1f;
    m.MayerAmplitude = 5;
    m.MayerFactor = 1;
    m.ArmCuffL = 1;
    m.LegCuffOn = 1;
    m.ExerciseSetting = 50;
    m.ShuntConductance[Mca2L] = 0.5f;  // AVM in the left MCA bed
}

void SetUpLinear(CCirculationModel& m)
{
    m.NonLinearBeds = 0;
    m.SetStenosis(PcoaL, 100);  // left PCoA closed
    m.SetStenosis(Acoa, 100);   // ACoA closed
    m.CompressedComp = Cca3R;
    m.CompressionCountdown = 500;
}

std::string RecordedStates()
{
    const auto base = std::make_unique<CCirculationModel>();
    base->SeedRandom(7);
    base->Reset();
    struct Scenario {
        const char* name;
        void (*setUp)(CCirculationModel&);
    };
    const Scenario scenarios[] = {{"rest", nullptr}, {"pathology", SetUpPathology}, {"linear", SetUpLinear}};
    std::string digests, full;
    for (const Scenario& s : scenarios) {
        auto m = std::make_unique<CCirculationModel>(*base);
        if (s.setUp)
            s.setUp(*m);
        const char* steps = std::getenv("KYV_MODEL_STATE_STEPS");  // other run lengths for a dump
        const int n = steps ? std::atoi(steps) : RunSteps;
        for (int i = 0; i < n; ++i)
            m->Step();
        digests += ModelStateDigest(*m, s.name, &full);
    }
    if (const char* path = std::getenv("KYV_MODEL_STATE_DUMP"))
        std::ofstream(path) << full;
    return digests;
}

std::string DigestPath()
{
    return std::string(KYV_TEST_SOURCE_DIR) + "/tests/model/data/ModelStateDigests.txt";
}

}  // namespace

TEST(ModelState, StepResultsMatchTheRecordedDigests)
{
    const std::string digests = RecordedStates();
    if (std::getenv("KYV_MODEL_STATE_RECORD")) {
        std::ofstream(DigestPath()) << digests;
        GTEST_SKIP() << "digests recorded in " << DigestPath();
    }
    std::ifstream in(DigestPath());
    ASSERT_TRUE(in) << DigestPath();
    std::stringstream recorded;
    recorded << in.rdbuf();
    // Line by line, so that a failure names the members that changed.
    std::istringstream a(recorded.str()), b(digests);
    std::string expected, actual;
    int mismatches = 0;
    while (std::getline(a, expected)) {
        ASSERT_TRUE(std::getline(b, actual)) << "fewer members than recorded";
        if (expected != actual && ++mismatches <= 20)
            ADD_FAILURE() << "recorded " << expected << "\nnow      " << actual;
    }
    EXPECT_FALSE(std::getline(b, actual)) << "more members than recorded";
    EXPECT_EQ(mismatches, 0);
}
