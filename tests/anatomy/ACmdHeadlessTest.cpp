// The diagram panel through the headless runner as a user drives it: a click
// on a vessel region of the diagram makes that vessel the dominant hit.
#include "RunnerProcess.h"

#include "anatomy/ACmd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Centre of the 1.def region with this label, in picture px; its index in *index.
bool RegionCentre(const char* label, int* x, int* y, int* index)
{
    std::vector<AcmdRegionRecord> r(AcmdRegionCount);
    std::ifstream in(std::filesystem::path(KYV_TEST_PROGRAM_DIR) / "Img" / "ACmd-1.def", std::ios::binary);
    in.read(reinterpret_cast<char*>(r.data()), AcmdFileSize);
    for (int i = 0; i < AcmdRegionCount; ++i)
        if (r[i].Used > 0 && std::strcmp(r[i].Label, label) == 0) {
            *x = (r[i].Left + r[i].Right) / 2;
            *y = (r[i].Top + r[i].Bottom) / 2;
            *index = i;
            return true;
        }
    return false;
}

}  // namespace

TEST(DiagramHeadless, AClickOnAVesselRegionInsonatesIt)
{
    ASSERT_TRUE(headless::RunnerBuilt());
    const headless::Values before = headless::Run("", 1, "acmd-layout", 10);
    ASSERT_EQ(headless::Num(before, "Diagram.DefinitionsLoaded"), 1);
    const double left = headless::Num(before, "Diagram.Left"), top = headless::Num(before, "Diagram.Top");
    const double zoom = headless::Num(before, "Diagram.Zoom");
    ASSERT_GT(zoom, 0.2);
    struct Case {
        const char* label;
        int compartment;
    };
    for (const Case& c : {Case{"ACA1-R-6", 52}, Case{"PCA1-L", 59}}) {
        SCOPED_TRACE(c.label);
        int px = 0, py = 0, index = 0;
        ASSERT_TRUE(RegionCentre(c.label, &px, &py, &index));
        const int x = static_cast<int>(left + (px + 0.5) * zoom),
                  y = static_cast<int>(top + (py + 0.5) * zoom);
        const headless::Values v =
            headless::Run("--click 10:" + std::to_string(x) + "," + std::to_string(y), 1, "acmd-click", 30);
        EXPECT_EQ(headless::Num(v, "Channel1.DominantCompartment"), c.compartment);
        EXPECT_EQ(headless::Num(v, "Diagram.RightSelection"), index);
        EXPECT_EQ(v.at("ActiveView"), "TR-1001");
    }
}
