// The rCBF map: tissue classes, territories, smoothing, colours, the generated
// tissue picture, the colour bar, placement and the hidden headless window.
#include "monitoring/Cbf.h"

#include "WaveTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

namespace {

std::unique_ptr<CCbf> MakeMap()
{
    auto map = std::make_unique<CCbf>();
    map->InitPalette();
    return map;
}

// Flows of the three territories of each hemisphere.
void SetFlows(CCbf& map, float rightMca, float rightAca, float rightPca, float leftMca, float leftAca,
              float leftPca)
{
    const float flows[CbfTerritoryCount] = {rightMca, rightAca, rightPca, 0, leftMca, leftAca, leftPca, 0};
    std::copy(std::begin(flows), std::end(flows), map.TerritoryFlow);
}

TEST(CbfMap, TissueClassesByColourFirstRuleWins)
{
    struct Case {
        int r, g, b, tissueClass;
    };
    const Case cases[] = {
        {0, 0, 0, 0},          {2, 3, 4, 0},        {4, 4, 4, 3000},
        {10, 20, 100, 1000},   {0, 200, 255, 2000}, {200, 50, 50, 4000},
        {100, 100, 100, 3000}, {0, 100, 255, 1000},  // strongly blue and strongly green: blue wins
        {0, 41, 0, 2000},      {0, 40, 0, 3000},    {101, 0, 0, 4000},
        {100, 0, 0, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        EXPECT_EQ(CCbf::TissueClass(c.r, c.g, c.b), c.tissueClass);
    }
}

TEST(CbfMap, TerritoriesByPosition)
{
    struct Case {
        int x, y, territory;
    };
    const Case cases[] = {
        {64, 100, CbfRightGroup + CbfPosterior}, {63, 100, CbfLeftGroup + CbfPosterior},
        {10, 10, CbfLeftGroup + CbfAnterior},    {100, 50, CbfRightGroup + CbfMiddle},
        {64, 39, CbfRightGroup + CbfAnterior},   {64, 40, CbfRightGroup + CbfMiddle},
        {91, 30, CbfRightGroup + CbfAnterior},   {36, 76, CbfLeftGroup + CbfMiddle},  // c = 28: not posterior
        {37, 76, CbfLeftGroup + CbfPosterior},   {64, 75, CbfRightGroup + CbfMiddle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(CCbf::TerritoryAt(c.x, c.y), c.territory);
    }
}

TEST(CbfMap, ColourIndexStopsAtTheLastFlowColour)
{
    EXPECT_EQ(CCbf::ColourIndex(0), 0);
    EXPECT_EQ(CCbf::ColourIndex(-50), 0);
    EXPECT_EQ(CCbf::ColourIndex(5272), 30);
    EXPECT_EQ(CCbf::ColourIndex(5273), 31);
    EXPECT_EQ(CCbf::ColourIndex(8000), 31);
    EXPECT_EQ(CCbf::ColourIndex(1e9f), 31);
    EXPECT_EQ(CCbf::ColourIndex(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(CbfMap, PaletteAndColourBar)
{
    auto map = MakeMap();
    const RGBQUAD* c = map->ImageInfo.bmiColors;
    EXPECT_EQ(map->ImageInfo.bmiHeader.biWidth, 256);
    EXPECT_EQ(map->ImageInfo.bmiHeader.biHeight, 256);
    EXPECT_EQ(map->ImageInfo.bmiHeader.biXPelsPerMeter, 4000);
    EXPECT_EQ(map->ImageInfo.bmiHeader.biClrUsed, 64u);
    // Flow colours 0, 14 and 31, the grey ramp and its white end.
    EXPECT_EQ((c[0].rgbRed | c[0].rgbGreen | c[0].rgbBlue), 0);
    EXPECT_EQ(c[14].rgbGreen, 240);
    EXPECT_EQ(c[14].rgbRed, 0);
    EXPECT_EQ(c[31].rgbRed, 255);
    EXPECT_EQ(c[31].rgbGreen, 200);
    EXPECT_EQ(c[31].rgbBlue, 255);
    EXPECT_EQ(c[33].rgbRed, 8);
    EXPECT_EQ(c[62].rgbGreen, 240);
    EXPECT_EQ(c[63].rgbBlue, 255);
    // The bar: row 40 + k shows k / 4, up to the last flow colour; nothing of it outside columns 0..23.
    auto at = [&](int row, int column) { return map->Image[row * CbfImageSize + column]; };
    EXPECT_EQ(at(40, 0), 0);
    EXPECT_EQ(at(47, 23), 1);
    EXPECT_EQ(at(164, 10), 31);
    EXPECT_EQ(at(171, 0), 31) << "the top rows would read past the flow colours";
    EXPECT_EQ(at(100, 24), 0);
    EXPECT_EQ(at(39, 0), 0);
    EXPECT_EQ(at(172, 0), 0);
}

TEST(CbfMap, SmoothingKeepsAUniformFieldAndDarkensAFlowlessTerritory)
{
    auto map = MakeMap();
    std::fill(std::begin(map->TissueWeight), std::end(map->TissueWeight), 1.0f);
    SetFlows(*map, 50, 50, 50, 50, 50, 50);
    map->ComputeMap();
    // Unit gain away from the lines' starts (top, left and right edges).
    for (const auto& [x, y] : {std::pair{64, 100}, {40, 60}, {90, 70}})
        EXPECT_NEAR(map->MapValue[y * CbfMapSize + x], 50.0f, 0.5f) << x << "," << y;

    SetFlows(*map, 50, 50, 50, 0, 50, 50);
    map->ComputeMap();
    // Deep in the left middle territory the flowless tissue is black (colour 0) ...
    EXPECT_EQ(map->Image[(164 - 60) * CbfImageSize + 34 + 15], 0);
    // ... and its border with the right hemisphere is softened, not a step.
    const float border = map->MapValue[60 * CbfMapSize + 63];
    EXPECT_GT(border, 2.0f);
    EXPECT_LT(border, 48.0f);
}

TEST(CbfMap, GeneratedTissuePictureHoldsTheFiveClassesSymmetrically)
{
    WaveTestKit kit;
    auto map = MakeMap();
    ASSERT_TRUE(map->LoadTissueMap());
    int count[5] = {};
    for (int y = 0; y < CbfMapSize; ++y) {
        for (int x = 0; x < CbfMapSize; ++x) {
            const float w = map->TissueWeight[y * CbfMapSize + x];
            const int k = static_cast<int>(w / 20.0f);
            ASSERT_FLOAT_EQ(w, 20.0f * k) << "flat classes only, at " << x << "," << y;
            ASSERT_LE(k, 4);
            ++count[k];
            EXPECT_EQ(w, map->TissueWeight[y * CbfMapSize + (CbfMapSize - 1 - x)]) << x << "," << y;
        }
    }
    const int total = CbfMapSize * CbfMapSize;
    EXPECT_GT(count[0], total / 8) << "black outside the brain";
    EXPECT_LT(count[0], total / 2);
    for (int k = 1; k <= 4; ++k)
        EXPECT_GT(count[k], total / 50) << "class " << k;
    EXPECT_GT(count[2], count[4]) << "more white matter than cortex";
    // Outside in the corners; the brain reaches from the frontal to the occipital pole.
    EXPECT_EQ(map->TissueWeight[0], 0.0f);
    EXPECT_EQ(map->TissueWeight[total - 1], 0.0f);
    EXPECT_GT(map->TissueWeight[8 * CbfMapSize + 60], 0.0f);
    EXPECT_GT(map->TissueWeight[120 * CbfMapSize + 60], 0.0f);
    // Every territory holds brain tissue, cortex included.
    for (int t : {0, 1, 2, 4, 5, 6}) {
        int tissue = 0, cortex = 0;
        for (int i = 0; i < total; ++i) {
            if (CCbf::TerritoryAt(i % CbfMapSize, i / CbfMapSize) != t)
                continue;
            tissue += map->TissueWeight[i] > 0;
            cortex += map->TissueWeight[i] == 80.0f;
        }
        EXPECT_GT(tissue, 300) << "territory " << t;
        EXPECT_GT(cortex, 60) << "territory " << t;
    }
}

TEST(CbfMap, TerritoryMeansFollowTheirFlows)
{
    WaveTestKit kit;
    auto map = MakeMap();
    ASSERT_TRUE(map->LoadTissueMap());
    // Equal flows: both hemispheres alike; each territory's smoothed tissue value keeps
    // the territory's flow x weight on the whole (the smoothing moves little across borders).
    SetFlows(*map, 50, 50, 50, 50, 50, 50);
    map->ComputeMap();
    for (int t : {0, 1, 2}) {
        // (the rows are smoothed left to right first, so the halves differ a little)
        EXPECT_NEAR(CbfMeanColour(*map, CbfRightGroup + t), CbfMeanColour(*map, CbfLeftGroup + t), 0.25);
        double smoothed = 0, flowWeight = 0;
        for (int i = 0; i < CbfMapSize * CbfMapSize; ++i) {
            if (CCbf::TerritoryAt(i % CbfMapSize, i / CbfMapSize) != t)
                continue;
            smoothed += map->MapValue[i];
            flowWeight += 50.0 * map->TissueWeight[i];
        }
        EXPECT_NEAR(smoothed / flowWeight, 1.0, 0.15) << "territory " << t;
    }
    const double normal = CbfMeanColour(*map, CbfRightGroup + CbfMiddle);
    EXPECT_GT(normal, 8.0);
    EXPECT_LT(normal, 28.0);

    // Half the flow in the right middle cerebral artery's territory: its colours drop by about
    // half, the other territories stay.
    SetFlows(*map, 25, 50, 50, 50, 50, 50);
    map->ComputeMap();
    EXPECT_NEAR(CbfMeanColour(*map, CbfRightGroup + CbfMiddle), normal / 2, normal / 6);
    EXPECT_NEAR(CbfMeanColour(*map, CbfLeftGroup + CbfMiddle), normal, 0.5);
    EXPECT_NEAR(CbfMeanColour(*map, CbfRightGroup + CbfAnterior),
                CbfMeanColour(*map, CbfLeftGroup + CbfAnterior), 1.0);
}

TEST(CbfMap, MissingTissuePictureLeavesTheMapBlack)
{
    WaveTestKit kit;
    const std::filesystem::path empty =
        std::filesystem::path(KYV_TEST_BINARY_DIR) / "test-config" / "cbf-empty";
    std::filesystem::create_directories(empty);
    SetProgramFolder(empty.wstring());
    auto map = MakeMap();
    SetFlows(*map, 50, 50, 50, 50, 50, 50);
    map->UpdateMap();
    EXPECT_EQ(map->TissueRead, 1);
    EXPECT_EQ(map->MapUpdates, 1);
    for (int y = 0; y < CbfMapSize; ++y)
        for (int x = 0; x < CbfMapSize; ++x)
            ASSERT_EQ(map->Image[(164 - y) * CbfImageSize + 34 + x], 0);
}

TEST(CbfMap, HiddenHeadlessPlacedTwiceAndClosedByItsBox)
{
    WaveTestKit kit;
    kit.kit->ClientRect = CRect(0, 0, 1920, 1080);
    auto map = MakeMap();
    ASSERT_TRUE(map->Create());
    EXPECT_EQ(map->Created, 1);
    map->PlaceWindow(800);
    map->PlaceWindow(900);
    map->PlaceWindow(1000);
    EXPECT_EQ(map->WindowLeft, 900);
    EXPECT_EQ(map->WindowTop, 0);
    ASSERT_NE(map->WindowDC(), nullptr);
    EXPECT_EQ(map->WindowDC()->Width(), 326);
    EXPECT_EQ(map->WindowDC()->Height(), 288);

    g_CbfShown = 0;
    map->ShowWindow(1);
    EXPECT_EQ(g_CbfShown, 1);
    EXPECT_FALSE(map->WindowVisible()) << "headless the window stays hidden";
    SetFlows(*map, 50, 50, 50, 50, 50, 50);
    map->UpdateMap();
    EXPECT_EQ(map->MapUpdates, 1);
    // The map was drawn into the window's surface all the same: the centre of the slice is coloured.
    const COLORREF centre = map->WindowDC()->GetPixel(20 + static_cast<int>((34 + 64 - 20) * 1.9f),
                                                      static_cast<int>((167 - (164 - 64)) * 1.9f));
    EXPECT_NE(centre, RGB(0, 0, 0));

    g_ToolRefresh = 0;
    EXPECT_TRUE(map->OnClose());
    EXPECT_EQ(g_CbfShown, 0);
    EXPECT_EQ(g_ToolRefresh, 1);
    g_ToolRefresh = 0;
}

}  // namespace
