// The waveform display as a trainee meets it through the headless runner: shown
// by its command, its picture carries the four channels' traces, and a stenosis
// shows in the traces and in the runner's values.
#include "monitoring/WaveDisplay.h"

#include "platform/Picture.h"
#include "platform/Window.h"

#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

using headless::Num;
using headless::Values;

// The runner's values after 120 normal ticks with the given arguments; empty when it failed.
Values RunRunner(const std::string& args, const std::string& tag) { return headless::Run(args, 5, tag); }

struct Picture {
    int channelPixels[WaveChannelCount] = {};
    double meanY[WaveChannelCount] = {};
    int height = 0;
};

// Channel-coloured pixels of the traces in the runner's picture (below the Doppler panel, left of the labels).
Picture ReadTraces(const fs::path& png)
{
    Picture p;
    const auto picture = CPicture::FromFile(png.wstring(), true);
    if (!picture)
        return p;
    p.height = picture->GetHeight();
    for (int y = p.height / 3; y < p.height; ++y)
        for (int x = 0; x < picture->GetWidth() * 11 / 20; ++x) {  // the traces, not the labels
            const COLORREF c = ARGBToColorRef(picture->GetPixel(x, y));
            for (int ch = 0; ch < WaveChannelCount; ++ch)
                if (c == WaveChannelColours[ch]) {
                    ++p.channelPixels[ch];
                    p.meanY[ch] += y;
                }
        }
    for (int ch = 0; ch < WaveChannelCount; ++ch)
        if (p.channelPixels[ch] > 0)
            p.meanY[ch] /= p.channelPixels[ch];
    return p;
}

TEST(WaveRunner, PictureShowsTheTracesAndAStenosisShowsInThem)
{
    PlatformInit(true);
    const std::string channels =
        "--size 1280x720 --cmd _wav_display=1_ --cmd _wav_ch=1_MCA1-R_v_ "
        "--cmd _wav_ch=2_MCA1-L_v_ --cmd _wav_ch=3_AORASC_p_ --cmd _wav_ch=4_ICP____p_ ";
    const fs::path normalPng = fs::path(KYV_TEST_BINARY_DIR) / "test-artifacts" / "wave-runner-normal.png";
    const fs::path stenosisPng =
        fs::path(KYV_TEST_BINARY_DIR) / "test-artifacts" / "wave-runner-stenosis.png";
    fs::create_directories(normalPng.parent_path());

    const Values normal = RunRunner(channels + "--png '" + normalPng.string() + "'", "wave-normal");
    ASSERT_FALSE(normal.empty());
    EXPECT_EQ(Num(normal, "ToolSet"), 7);
    const double right = Num(normal, "PeakVelocityAvg[44]");
    const double left = Num(normal, "PeakVelocityAvg[45]");
    EXPECT_GT(right, 40);  // normal middle cerebral artery peak velocities
    EXPECT_LT(right, 140);
    EXPECT_NEAR(right, left, 0.1 * left);
    const Picture a = ReadTraces(normalPng);
    ASSERT_EQ(a.height, 720);
    // Channel 2 (left) covers channel 1 (right) where both traces are alike.
    for (int ch = 1; ch < WaveChannelCount; ++ch)
        EXPECT_GT(a.channelPixels[ch], 300) << "channel " << ch + 1;
    EXPECT_LT(a.meanY[2], a.meanY[3]) << "aortic pressure above the intracranial pressure";

    const Values stenosis =
        RunRunner(channels + "--cmd _patho_ICA1-R_%s=95_ --png '" + stenosisPng.string() + "'", "wave-sten");
    ASSERT_FALSE(stenosis.empty());
    EXPECT_LT(Num(stenosis, "PeakVelocityAvg[44]"), 0.8 * Num(stenosis, "PeakVelocityAvg[45]"));
    const Picture b = ReadTraces(stenosisPng);
    // The damped right trace shows beside the left one, lower on the screen.
    EXPECT_GT(b.channelPixels[0], 300);
    EXPECT_GT(b.channelPixels[1], 300);
    EXPECT_GT(b.meanY[0], b.meanY[1] + 10);
}

}  // namespace
