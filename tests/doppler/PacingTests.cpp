// The model, the Doppler chain and the virtual sound device together: pacing by the
// sound buffer's fill level, and the frames written to the buffer.
#include "DopplerTestRig.h"

#include "doppler/AudioOutput.h"
#include "platform/SoundBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Joins the model, both channels, the view and the audio output to a virtual sound buffer, so that
// pacing can be tested without a sound card. Virtual audio is switched on before Init creates the
// buffer, and the objects are linked before the model is reset, the view initialised and playback
// restarted. A tick lets the model advance and write its sound, then plays 50 ms of the buffer,
// and the level left over governs how far the model goes next time. The tap collects the played
// frames and captures this, so a chain must stay where it was built.
struct PacedChain : DopplerRig {
    std::unique_ptr<CCirculationModel> model = std::make_unique<CCirculationModel>();
    CAudioOutput audio;
    std::vector<int16_t> played;

    PacedChain()
    {
        SetVirtualAudio(true);
        audio.ShowErrorBoxes = false;
        audio.Init();
        audio.SetVolumeIndex(2);
        view->SetSiblings(ch1.get(), ch2.get(), model.get(), &audio, spectrum.get(), nullptr, nullptr,
                          nullptr, nullptr, nullptr);
        for (CDopplerChannel* c : {ch1.get(), ch2.get()})
            c->SetSiblings(model.get(), view.get(), nullptr);
        model->SetSiblings(view.get(), ch1.get(), ch2.get(), ch1.get(), nullptr, nullptr, &audio, nullptr,
                           nullptr, spectrum.get(), nullptr);
        model->Reset();
        view->Init(nullptr);
        audio.SoundBuffer->SetTap([this](const int16_t* frames, size_t n, uint32_t) {
            played.insert(played.end(), frames, frames + 2 * n);
        });
        audio.Restart();
    }
    ~PacedChain() { SetVirtualAudio(false); }

    void Tick()
    {
        model->Advance(nullptr);
        audio.SoundBuffer->AdvanceMs(50.0);
    }
};

TEST(Pacing, ModelTimeFollowsTheSoundCard)
{
    PacedChain p;
    for (int k = 0; k < 12; ++k)
        DopplerRig::AddHit(*p.ch1, Compartment::Mca1R, 0.9f, 1.0f);
    int steps = 0;
    constexpr int Ticks = 200;
    for (int t = 0; t < Ticks; ++t) {
        p.Tick();
        // The first 100 ticks let the fill level settle and are not counted. The other 100 must
        // add up to between 4800 and 5200 steps.
        if (t >= Ticks / 2)
            steps += p.model->LastStepCount;
    }
    // 50 ms of sound per tick: on average 50 one-millisecond steps.
    EXPECT_NEAR(static_cast<double>(steps) / (Ticks / 2), 50.0, 2.0);
    EXPECT_NEAR(p.audio.FillLevel, 9440, 300);
    EXPECT_GT(p.view->EnvelopeVelocity1, 10.0f);
}

TEST(Pacing, FramesCarryTheListenedChannelLeftQRightI)
{
    PacedChain p;
    for (int k = 0; k < 12; ++k)
        DopplerRig::AddHit(*p.ch1, Compartment::Mca1R, 0.9f, 1.0f);
    for (int t = 0; t < 60; ++t)
        p.Tick();
    // The newest frames in the buffer are the newest ring pairs (factor 2: unchanged).
    const int frames = 64;
    std::vector<int16_t> buffer(2 * frames);
    void* r1 = nullptr;
    void* r2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    // WriteCursor counts bytes and a stereo frame takes 4, so 64 frames lie 256 bytes back. The
    // mask wraps a start that falls before the buffer's beginning.
    const int start = (p.audio.WriteCursor - frames * 4) & AudioBufferMask;
    // A range that crosses the buffer's end comes back in two parts, and r2 is null when one part
    // suffices. The copy joins them in playing order.
    ASSERT_TRUE(p.audio.SoundBuffer->Lock(start, frames * 4, &r1, &n1, &r2, &n2));
    std::memcpy(buffer.data(), r1, n1);
    if (r2)
        std::memcpy(reinterpret_cast<uint8_t*>(buffer.data()) + n1, r2, n2);
    p.audio.SoundBuffer->Unlock(r1, n1, r2, n2);
    // The ring counts 16-bit values, not bytes, so the same 64 frames are 128 positions back. The
    // match relies on volume index 2, set in the constructor, since another factor would change
    // the samples.
    const int ring = (p.view->RingWriteIndex - 2 * frames) & IqRingMask;
    for (int j = 0; j < frames; ++j) {
        ASSERT_EQ(buffer[2 * j], p.view->IqRing1[(ring + 2 * j) & IqRingMask]) << j;          // left = Q
        ASSERT_EQ(buffer[2 * j + 1], p.view->IqRing1[(ring + 2 * j + 1) & IqRingMask]) << j;  // right = I
    }
    // Muted: zero frames are still written, so pacing goes on.
    p.view->Muted = 1;
    const int before = p.audio.WriteCursor;
    p.Tick();
    EXPECT_NE(p.audio.WriteCursor, before);
    ASSERT_TRUE(
        p.audio.SoundBuffer->Lock((p.audio.WriteCursor - 64) & AudioBufferMask, 64, &r1, &n1, &r2, &n2));
    // Prefilled with ones, so the zeros found below can only have come from the sound buffer. 64
    // bytes are 32 values.
    std::vector<int16_t> muted(32, 1);
    std::memcpy(muted.data(), r1, n1);
    if (r2)
        std::memcpy(reinterpret_cast<uint8_t*>(muted.data()) + n1, r2, n2);
    p.audio.SoundBuffer->Unlock(r1, n1, r2, n2);
    for (int16_t v : muted)
        EXPECT_EQ(v, 0);
    EXPECT_FALSE(p.played.empty());
}

}  // namespace
