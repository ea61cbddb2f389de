#pragma once
// What the waveform and rCBF tests stand on: a drawing kit with drawing on and
// a client-sized memory picture, a program folder of the test's own with a
// settings file, and the generated program folder for the pictures. Everything
// is put back when the kit goes.

#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/IconStrip.h"
#include "app/kit/Settings.h"
#include "monitoring/Cbf.h"
#include "platform/Gdi.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

struct WaveTestKit {
    std::unique_ptr<CDrawKit> kit;
    std::unique_ptr<CMemoryDC> dc;
    CDrawKit* savedKit = g_pDrawKit;
    int savedDrawing = g_DrawingEnabled;
    int savedToolSet = g_ToolSetIndex;
    int savedLayout = g_LayoutId;

    explicit WaveTestKit(int width = 1920, int height = 1080)
    {
        PlatformInit(true);
        kit = std::make_unique<CDrawKit>(1920, 1080);
        kit->ClientWidth = width;
        kit->ClientHeight = height;
        kit->SplitX = width * 5 / 8;
        kit->CreatePanelObjects();
        kit->CreateLabelFonts(1.0f, 0);
        const std::string strip = std::string(KYV_TEST_PROGRAM_DIR) + "/" + IconStrip::FileName;
        kit->LoadIconStrip(std::wstring(strip.begin(), strip.end()));
        g_pDrawKit = kit.get();
        g_DrawingEnabled = 1;
        dc = std::make_unique<CMemoryDC>(width, height);
        SetProgramFolder(L"" KYV_TEST_PROGRAM_DIR);
    }
    ~WaveTestKit()
    {
        g_pDrawKit = savedKit;
        g_DrawingEnabled = savedDrawing;
        g_ToolSetIndex = savedToolSet;
        g_LayoutId = savedLayout;
        SetProgramFolder(L"" KYV_TEST_PROGRAM_DIR);
    }
    WaveTestKit(const WaveTestKit&) = delete;
    WaveTestKit& operator=(const WaveTestKit&) = delete;

    // A settings working copy of this test's own (the reader and writer then use it).
    static std::filesystem::path UseSettings(const std::string& text)
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path folder = std::filesystem::path(KYV_TEST_BINARY_DIR) / "test-config" /
            "monitoring-settings" / (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::filesystem::path file = folder / "Kyv.ini";
        std::ofstream(file, std::ios::binary) << text;
        const std::wstring path = file.wstring();
        path.copy(g_IniFilePath, SettingsPathChars - 1);
        g_IniFilePath[std::min<size_t>(path.size(), SettingsPathChars - 1)] = L'\0';
        return file;
    }

    static std::string ReadText(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Where tests leave pictures to look at.
    static std::string ArtifactPath(const std::string& name)
    {
        const std::filesystem::path folder = std::filesystem::path(KYV_TEST_BINARY_DIR) / "test-artifacts";
        std::filesystem::create_directories(folder);
        return (folder / name).string();
    }
};

// Mean colour index of the rCBF map over the tissue of a territory.
inline double CbfMeanColour(const CCbf& map, int territory)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < CbfMapSize; ++y)
        for (int x = 0; x < CbfMapSize; ++x)
            if (CCbf::TerritoryAt(x, y) == territory && map.TissueWeight[y * CbfMapSize + x] > 0) {
                sum += map.Image[(164 - y) * CbfImageSize + 34 + x];  // map row y in image row 164 - y
                ++n;
            }
    return n ? sum / n : 0;
}
