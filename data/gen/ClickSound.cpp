// "Click.wav": a short synthesised click, 16-bit mono PCM.
#include "Generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr uint32_t SampleRate_Hz = 44100;    // playback rate
constexpr double ClickLength_s = 0.025;      // whole click, 25 ms
constexpr double ToneFrequency_Hz = 2200.0;  // body of the click
constexpr double Decay_per_s = 220.0;        // exponential decay rate
constexpr double PeakAmplitude = 0.6;        // of the 16-bit full scale
constexpr double Attack_s = 0.0005;          // linear rise, avoids a hard step

}  // namespace

KYV_GEN_STEP(ClickSound, kyvgen::OrderFiles)
{
    const auto frames = static_cast<uint32_t>(ClickLength_s * SampleRate_Hz);
    constexpr uint16_t channels = 1;
    constexpr uint16_t bitsPerSample = 16;
    constexpr uint16_t blockAlign = channels * bitsPerSample / 8;
    const uint32_t dataBytes = frames * blockAlign;

    kyvgen::ByteWriter w;
    w.Bytes("RIFF", 4);
    w.U32(36 + dataBytes);
    w.Bytes("WAVE", 4);
    w.Bytes("fmt ", 4);
    w.U32(16);
    w.U16(1);  // PCM
    w.U16(channels);
    w.U32(SampleRate_Hz);
    w.U32(SampleRate_Hz * blockAlign);
    w.U16(blockAlign);
    w.U16(bitsPerSample);
    w.Bytes("data", 4);
    w.U32(dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        const double t_s = static_cast<double>(i) / SampleRate_Hz;
        const double attack = std::min(1.0, t_s / Attack_s);
        const double v = PeakAmplitude * attack * std::exp(-Decay_per_s * t_s) *
            std::sin(2.0 * std::numbers::pi * ToneFrequency_Hz * t_s);
        w.I16(static_cast<int16_t>(std::lround(v * 32767.0)));
    }
    ctx.WriteBytes("Click.wav", w);
}
