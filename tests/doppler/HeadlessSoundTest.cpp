// The sound that kyv-headless records: continuous, left = quadrature and right =
// in-phase, and its Doppler shift where 2 f0 v cos(theta) / c puts the velocity
// that the spectrum's envelope shows.
#include "RunnerProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double Carrier_Hz = 2.0e6;       // transmit frequency f0
constexpr double SoundSpeed_m_s = 1560.0;  // c in tissue
constexpr int FftPoints = 128;             // as the spectrum
constexpr int AnalysisHop = 64;            // frames between analysed blocks
constexpr double SettleSeconds = 1.0;      // skipped at the start of the recording
constexpr double EdgeOverFloor = 30.0;     // a bin above this many times the floor carries signal
constexpr int Ticks = 100;                 // normal ticks of a run
constexpr double TickSeconds = 0.05;

struct Wav {
    int Rate = 0;
    int Channels = 0;
    std::vector<int16_t> Left, Right;
};

uint32_t U32(const std::string& s, size_t at)
{
    return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
        static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

Wav ReadWav(const fs::path& path)
{
    Wav w;
    std::ifstream in(path, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (s.size() < 44 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0)
        return w;
    for (size_t at = 12; at + 8 <= s.size();) {
        const std::string id = s.substr(at, 4);
        const uint32_t size = U32(s, at + 4);
        const size_t body = at + 8;
        if (id == "fmt " && body + 16 <= s.size()) {
            w.Channels = static_cast<uint8_t>(s[body + 2]);
            w.Rate = static_cast<int>(U32(s, body + 4));
        } else if (id == "data" && w.Channels == 2) {
            const size_t frames = std::min<size_t>(size, s.size() - body) / 4;
            for (size_t f = 0; f < frames; ++f) {
                int16_t l, r;
                std::memcpy(&l, s.data() + body + 4 * f, 2);
                std::memcpy(&r, s.data() + body + 4 * f + 2, 2);
                w.Left.push_back(l);
                w.Right.push_back(r);
            }
        }
        at = body + size + (size & 1);
    }
    return w;
}

struct RunResult {
    headless::Values Values;
    Wav Sound;
    bool Ok = false;
};

RunResult RunHeadless(const std::string& args, const std::string& tag)
{
    RunResult run;
    const fs::path base = fs::path(KYV_TEST_BINARY_DIR) / ("sound-" + tag + "-" + std::to_string(::getpid()));
    const fs::path values = base.string() + ".txt", wav = base.string() + ".wav";
    const headless::Result r =
        headless::Launch("--seed 3 --ticks " + std::to_string(Ticks) + " " + args + " --values '" +
                         values.string() + "' --wav '" + wav.string() + "'");
    if (r.exitCode != 0) {
        ADD_FAILURE() << "kyv-headless " << args << " exited with " << r.exitCode << ":\n" << r.output;
        return run;
    }
    run.Values = headless::ReadValues(values);
    // A change of the buffer frequency starts the next file: the last one holds the run.
    fs::path last = wav;
    for (int i = 1; fs::exists(wav.string() + "." + std::to_string(i)); ++i)
        last = wav.string() + "." + std::to_string(i);
    run.Sound = ReadWav(last);
    fs::remove(values);
    fs::remove(wav);
    for (int i = 1; fs::remove(wav.string() + "." + std::to_string(i)); ++i) { }
    run.Ok = run.Sound.Rate > 0;
    return run;
}

double Num(const RunResult& r, const std::string& key) { return headless::Num(r.Values, key); }

// Over sine-windowed 128-frame blocks of z = R - jL (in-phase minus j quadrature):
// the share of the power at positive Doppler shifts and the mean upper edge of
// the shifts of the flow's direction, Hz.
struct ShiftAnalysis {
    double ForwardShare = 0;
    double MeanEdge_Hz = 0;
};

ShiftAnalysis Analyse(const Wav& w, bool towardProbe)
{
    using cd = std::complex<double>;
    std::vector<cd> twiddle(FftPoints);
    for (int k = 0; k < FftPoints; ++k)
        twiddle[k] = std::polar(1.0, -2.0 * std::numbers::pi * k / FftPoints);
    double forward = 0, total = 0, edgeSum = 0;
    int blocks = 0;
    const size_t first = static_cast<size_t>(SettleSeconds * w.Rate);
    for (size_t b = first; b + FftPoints <= w.Left.size(); b += AnalysisHop) {
        double p[FftPoints];
        for (int k = 0; k < FftPoints; ++k) {
            cd sum = 0;
            for (int i = 0; i < FftPoints; ++i) {
                const double win = std::sin(std::numbers::pi * i / (FftPoints - 1));
                sum += cd(w.Right[b + i], -w.Left[b + i]) * win * twiddle[(i * k) % FftPoints];
            }
            p[k] = std::norm(sum);
        }
        double sorted[FftPoints];
        std::copy(p, p + FftPoints, sorted);
        std::nth_element(sorted, sorted + FftPoints / 4, sorted + FftPoints);
        const double floor = sorted[FftPoints / 4];
        int edge = 0;
        double pos = 0, neg = 0;
        for (int k = 1; k < FftPoints / 2; ++k) {
            pos += p[k];
            neg += p[FftPoints - k];
            if (p[towardProbe ? k : FftPoints - k] > EdgeOverFloor * floor)
                edge = k;
        }
        forward += pos;
        total += pos + neg;
        edgeSum += edge * static_cast<double>(w.Rate) / FftPoints;
        ++blocks;
    }
    ShiftAnalysis a;
    if (blocks > 0 && total > 0) {
        a.ForwardShare = forward / total;
        a.MeanEdge_Hz = edgeSum / blocks;
    }
    return a;
}

double VelocityOfShift_cm_s(double shift_Hz)
{
    return shift_Hz * SoundSpeed_m_s / (2.0 * Carrier_Hz) * 100.0;
}

}  // namespace

TEST(HeadlessSound, ContinuousStereoWithTheShiftOfTheShownVelocity)
{
    struct Case {
        const char* What;
        const char* Args;
        bool Forward;  // flow toward the probe
        int Prf_Hz;
    };
    const Case cases[] = {
        {"right MCA toward the temporal probe", "", true, 6000},
        {"contralateral MCA away from it", "--cmd \"_dop_bidir=1_\" --cmd \"_dop_depth=95_\"", false, 6000},
        {"PRF 10000 Hz", "--cmd \"_dop_prf=10000_\"", true, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const RunResult run = RunHeadless(c.Args, std::to_string(&c - cases));
        ASSERT_TRUE(run.Ok) << "runner or WAV failed";
        const Wav& w = run.Sound;
        EXPECT_EQ(w.Channels, 2);
        // The buffer plays at the PRF.
        EXPECT_EQ(w.Rate, c.Prf_Hz);
        // Every tick's frames reach the recording: about PRF x run time, and after
        // the start no gap of silence.
        const double seconds = static_cast<double>(w.Left.size()) / w.Rate;
        EXPECT_GE(seconds, Ticks * TickSeconds - 0.5);
        EXPECT_LE(seconds, Ticks * TickSeconds + 1.0);
        int zeroRun = 0, longest = 0;
        for (size_t f = static_cast<size_t>(SettleSeconds * w.Rate); f < w.Left.size(); ++f) {
            zeroRun = (w.Left[f] == 0 && w.Right[f] == 0) ? zeroRun + 1 : 0;
            longest = std::max(longest, zeroRun);
        }
        EXPECT_LT(longest, 8) << "silent gap in the sound";
        // Left = quadrature, right = in-phase: the shift's sign is the flow direction.
        const ShiftAnalysis a = Analyse(w, c.Forward);
        if (c.Forward)
            EXPECT_GT(a.ForwardShare, 0.9);
        else
            EXPECT_LT(a.ForwardShare, 0.1);
        // The upper edge of the sound's shift is the envelope velocity of the spectrum.
        const double envelope = std::fabs(Num(run, "Channel1.EnvelopeMean"));
        const double soundVelocity = VelocityOfShift_cm_s(a.MeanEdge_Hz);
        EXPECT_GT(envelope, 40.0);
        EXPECT_NEAR(soundVelocity, envelope, 0.12 * envelope) << "edge " << a.MeanEdge_Hz << " Hz";
    }
}
