// The runner as a trainee uses it: a tap through the touch frames acts as a
// click does; emboli switched on with the "_emb_" keys pass the sample volume
// at about the set rate, are heard as short, loud, one-sided chirps above the
// blood signal, show in the raw view, and stop when switched off.

#include "platform/Files.h"
#include "platform/Picture.h"

#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using headless::ReadValues;

// The sound as complex samples: right (in-phase) + j left (quadrature).
struct Sound {
    int rate_Hz = 0;
    std::vector<std::complex<float>> z;
};

Sound ReadWav(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string d = ss.str();
    Sound s;
    if (d.size() < 44)
        return s;
    s.rate_Hz = (uint8_t)d[24] | (uint8_t)d[25] << 8 | (uint8_t)d[26] << 16 | (uint8_t)d[27] << 24;
    const size_t frames = (d.size() - 44) / 4;
    s.z.reserve(frames);
    for (size_t i = 0; i < frames; ++i) {
        const char* f = d.data() + 44 + 4 * i;
        const int16_t left = static_cast<int16_t>((uint8_t)f[0] | (uint8_t)f[1] << 8);
        const int16_t right = static_cast<int16_t>((uint8_t)f[2] | (uint8_t)f[3] << 8);
        s.z.emplace_back(static_cast<float>(right), static_cast<float>(left));
    }
    return s;
}

struct Transient {
    float time_s;
    float ratio_dB;     // strongest window over the median window
    float duration_ms;  // above 6 dB over the median
    float oneSided_dB;  // the stronger side of the spectrum over the other
};

// Windows of 64 samples every 16; a transient is a run of windows 12 dB above the median.
std::vector<Transient> FindTransients(const Sound& s)
{
    constexpr size_t Window = 64, Step = 16;
    std::vector<float> power;
    for (size_t i = 0; i + Window <= s.z.size(); i += Step) {
        double sum = 0;
        for (size_t k = i; k < i + Window; ++k)
            sum += std::norm(s.z[k]);
        power.push_back(static_cast<float>(sum / Window));
    }
    std::vector<float> sorted = power;
    if (sorted.empty())
        return {};
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const float median = std::max(1.0f, sorted[sorted.size() / 2]);
    std::vector<Transient> found;
    for (size_t w = 0; w < power.size();) {
        if (power[w] < 16.0f * median) {
            ++w;
            continue;
        }
        size_t first = w, last = w, peak = w;
        while (first > 0 && power[first - 1] > 4.0f * median)
            --first;
        while (last + 1 < power.size() && power[last + 1] > 4.0f * median)
            ++last;
        for (size_t k = first; k <= last; ++k)
            if (power[k] > power[peak])
                peak = k;
        // Spectrum of the strongest window: energy at positive and at negative frequencies.
        double pos = 0, neg = 0;
        for (size_t f = 1; f < Window / 2; ++f) {
            std::complex<double> xp = 0, xn = 0;
            for (size_t n = 0; n < Window; ++n) {
                const double a = 2 * M_PI * static_cast<double>(f * n) / static_cast<double>(Window);
                const std::complex<double> v(s.z[peak * Step + n]);
                xp += v * std::complex<double>(std::cos(a), -std::sin(a));
                xn += v * std::complex<double>(std::cos(a), std::sin(a));
            }
            pos += std::norm(xp);
            neg += std::norm(xn);
        }
        Transient t;
        t.time_s = static_cast<float>(peak * Step) / static_cast<float>(s.rate_Hz);
        t.ratio_dB = 10.0f * std::log10(power[peak] / median);
        t.duration_ms =
            static_cast<float>((last - first) * Step + Window) * 1000.0f / static_cast<float>(s.rate_Hz);
        t.oneSided_dB =
            10.0f * static_cast<float>(std::log10(std::max(pos, neg) / std::max(1.0, std::min(pos, neg))));
        found.push_back(t);
        w = last + 1;
    }
    return found;
}

class TraineeRunner : public headless::RunnerFixture {
protected:
    int Run(const std::string& args) const { return Launch(args).exitCode; }

    std::string File(const char* name) const
    {
        return std::string("'").append((m_dir / name).string()).append("'");
    }
};

TEST_F(TraineeRunner, HeardAboveTheBloodSeenInTheRawViewAndStoppedWhenSwitchedOff)
{
    constexpr int TicksOn = 900;  // 45 s with emboli, then 20 s without
    constexpr float Rate_per_min = 30.0f;
    ASSERT_EQ(Run("--seed 7 --ticks 1300 --cmd _emb_freq=30_ebr=15_region=2_ --cmd _emb_showraw=1_ --at " +
                  std::to_string(TicksOn) + ":_emb_noemb_ --wav " + File("e.wav") + " --values " +
                  File("e.txt") + " --png " + File("e.png")),
              0);
    const auto values = ReadValues(m_dir / "e.txt");
    ASSERT_TRUE(values.count("Emboli.Count"));
    const int passages = std::atoi(values.at("Emboli.Count").c_str());
    // The generator sends about rate x 5.6 / 32768 per 10 ms: 23 in 45 s; the ones that
    // take a route past the right MCA's sample volume are heard.
    const float sent = Rate_per_min * 5.6f * 6000.0f / 32768.0f * 0.75f;
    EXPECT_GE(passages, static_cast<int>(0.3f * sent));
    EXPECT_LE(passages, static_cast<int>(1.5f * sent));
    EXPECT_EQ(values.at("Emboli.RawShown"), "1");

    const Sound sound = ReadWav(m_dir / "e.wav");
    ASSERT_EQ(sound.rate_Hz, 6000);
    const std::vector<Transient> transients = FindTransients(sound);
    // Every passage is heard once; the sound of the last 20 s holds none.
    EXPECT_NEAR(static_cast<int>(transients.size()), passages, 2);
    const float off_s = static_cast<float>(TicksOn) * 0.05f + 0.5f;
    for (const Transient& t : transients) {
        SCOPED_TRACE(t.time_s);
        EXPECT_LT(t.time_s, off_s) << "no embolus after switching off";
        // The consensus on microembolic signals: unidirectional, shorter than 300 ms,
        // at least 3 dB above the background; at 15 dB EBR they stand far above it.
        EXPECT_GT(t.ratio_dB, 15.0f);
        EXPECT_LT(t.duration_ms, 300.0f);
        EXPECT_GT(t.oneSided_dB, 15.0f);
    }

    // The raw view under the spectrum shows the last embolus: its traces reach far out.
    const auto picture = CPicture::FromFile(Utf8ToWide((m_dir / "e.png").string()), true);
    ASSERT_TRUE(picture && !picture->IsNull());
    int bright = 0;
    for (int y = 400; y < 1040; ++y)
        for (int x = 60; x < 1300; x += 2) {
            const ARGB c = picture->GetPixel(x, y);
            bright += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200;  // the yellow Q trace
        }
    EXPECT_GT(bright, 2000);
}

TEST_F(TraineeRunner, TapActsAsAClickDoes)
{
    // The depth button's upper half and the main tools' freeze tool at 1920 x 1080.
    const char* points[] = {"90,300", "1473,1048"};
    const auto baseline = [&] {
        EXPECT_EQ(Run("--seed 2 --ticks 14 --values " + File("none.txt")), 0);
        return ReadValues(m_dir / "none.txt");
    }();
    int acted = 0;
    for (const char* p : points) {
        SCOPED_TRACE(p);
        ASSERT_EQ(Run(std::string("--seed 2 --ticks 14 --click 8:") + p + " --values " + File("click.txt")),
                  0);
        ASSERT_EQ(Run(std::string("--seed 2 --ticks 14 --tap 8:") + p + " --values " + File("tap.txt")), 0);
        const auto click = ReadValues(m_dir / "click.txt");
        const auto tap = ReadValues(m_dir / "tap.txt");
        for (const char* key : {"Doppler.Depth", "StopFlag", "ToolSet", "Doppler.Prf", "Frame.LayoutId"}) {
            SCOPED_TRACE(key);
            ASSERT_TRUE(tap.count(key));
            EXPECT_EQ(tap.at(key), click.at(key));
            acted += tap.at(key) != baseline.at(key);
        }
    }
    EXPECT_GE(acted, 2) << "the button and the tool changed something";
    // Repeated taps on the tool toggle it once each.
    ASSERT_EQ(Run("--seed 2 --ticks 20 --tap 8:1473,1048 --tap 12:1473,1048 --values " + File("twice.txt")),
              0);
    EXPECT_EQ(ReadValues(m_dir / "twice.txt").at("StopFlag"), baseline.at("StopFlag"));
    EXPECT_NE(Run("--tap 8:90"), 0) << "a bad point is refused";
}

}  // namespace
