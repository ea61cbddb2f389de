#include "platform/SoundBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

class VirtualSound : public ::testing::Test {
protected:
    CSoundBuffer buffer;
    void SetUp() override { ASSERT_TRUE(buffer.Create(SoundBackend::Virtual, 8000)); }
    uint32_t Play() const
    {
        uint32_t play = 0, write = 0;
        EXPECT_TRUE(buffer.GetCurrentPosition(&play, &write));
        return play;
    }
    void Write(uint32_t offset, uint32_t bytes, uint8_t value)
    {
        void *p1, *p2;
        uint32_t n1, n2;
        ASSERT_TRUE(buffer.Lock(offset, bytes, &p1, &n1, &p2, &n2));
        std::memset(p1, value, n1);
        if (p2)
            std::memset(p2, value, n2);
        ASSERT_TRUE(buffer.Unlock(p1, n1, p2, n2));
    }
};

TEST_F(VirtualSound, CursorMovesOnlyWhilePlayingAndWhenTold)
{
    EXPECT_EQ(Play(), 0u);
    buffer.AdvanceFrames(100);
    EXPECT_EQ(Play(), 0u);  // stopped
    ASSERT_TRUE(buffer.Play(DSBPLAY_LOOPING));
    EXPECT_TRUE(buffer.IsPlaying());
    EXPECT_EQ(Play(), 0u);  // nothing advanced yet
    buffer.AdvanceFrames(100);
    EXPECT_EQ(Play(), 400u);
    buffer.AdvanceMs(50);  // 400 frames at 8000 Hz
    EXPECT_EQ(Play(), 400u + 1600u);
    buffer.Stop();
    buffer.AdvanceMs(1000);
    EXPECT_EQ(Play(), 2000u);  // Stop freezes the cursor
    buffer.Play();
    buffer.AdvanceMs(1);
    EXPECT_EQ(Play(), 2032u);
}

TEST_F(VirtualSound, NegativeOrNanMillisecondsPlayNothing)
{
    buffer.Play();
    buffer.AdvanceMs(-50);
    buffer.AdvanceMs(std::nan(""));
    SetVirtualAudio(true);
    CSoundBuffer global;
    ASSERT_TRUE(global.Create(SoundBackend::Default, 8000));
    global.Play();
    VirtualAudioAdvanceMs(-50);  // once took the negative count as a huge unsigned one
    VirtualAudioAdvanceMs(std::nan(""));
    SetVirtualAudio(false);
    uint32_t globalPlay = 1;
    global.GetCurrentPosition(&globalPlay, nullptr);
    EXPECT_EQ(globalPlay, 0u);
    EXPECT_EQ(Play(), 0u);
    buffer.AdvanceMs(50);  // the carried fraction is untouched
    EXPECT_EQ(Play(), 1600u);
}

TEST_F(VirtualSound, CursorWrapsAtTheRingSize)
{
    buffer.Play();
    buffer.SetCurrentPosition(SoundBufferBytes - 8);
    EXPECT_EQ(Play(), SoundBufferBytes - 8);
    buffer.AdvanceFrames(3);
    EXPECT_EQ(Play(), 4u);
    buffer.AdvanceFrames(SoundBufferFrames * 3);
    EXPECT_EQ(Play(), 4u);
    buffer.SetCurrentPosition(SoundBufferBytes + 6);  // beyond the end wraps, rounded to a frame
    EXPECT_EQ(Play(), 4u);
}

TEST_F(VirtualSound, LockGivesTwoRegionsAcrossTheWrap)
{
    struct Case {
        uint32_t offset, bytes, first, second;
    };
    const Case cases[] = {
        {0, 512, 512, 0},
        {SoundBufferBytes - 256, 512, 256, 256},
        {SoundBufferBytes - 512, 512, 512, 0},
        {0, SoundBufferBytes, SoundBufferBytes, 0},
        {8192, SoundBufferBytes, SoundBufferBytes - 8192, 8192},
        {SoundBufferBytes + 16, 32, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.bytes);
        void *p1, *p2;
        uint32_t n1, n2;
        ASSERT_TRUE(buffer.Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2));
        EXPECT_EQ(n1, c.first);
        EXPECT_EQ(n2, c.second);
        EXPECT_EQ(p2 != nullptr, c.second > 0);
        ASSERT_TRUE(buffer.Unlock(p1, n1, p2, n2));
    }
    void *p1, *p2;
    uint32_t n1, n2;
    EXPECT_FALSE(buffer.Lock(0, SoundBufferBytes + 4, &p1, &n1, &p2, &n2));
    EXPECT_FALSE(buffer.Lock(0, 0, &p1, &n1, &p2, &n2));
    // One lock at a time: a second one is refused and leaves the first one's regions alone.
    ASSERT_TRUE(buffer.Lock(0, 16, &p1, &n1, &p2, &n2));
    void *q1, *q2;
    uint32_t m1, m2;
    EXPECT_FALSE(buffer.Lock(64, 16, &q1, &m1, &q2, &m2));
    ASSERT_NE(p1, nullptr);
    ASSERT_EQ(n1, 16u);
    // A wrong unlock ends the lock without writing what was written into its region.
    std::memset(p1, 0x55, n1);
    int16_t other[8] = {};
    EXPECT_FALSE(buffer.Unlock(other, sizeof other, nullptr, 0));
    ASSERT_TRUE(buffer.Lock(0, 16, &p1, &n1, &p2, &n2));
    const std::vector<uint8_t> silent(16, 0);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1), silent);
    // The right unlock writes it.
    std::memset(p1, 0x55, n1);
    EXPECT_TRUE(buffer.Unlock(p1, n1, p2, n2));
    ASSERT_TRUE(buffer.Lock(0, 16, &p1, &n1, &p2, &n2));
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1),
              std::vector<uint8_t>(16, 0x55));
    EXPECT_TRUE(buffer.Unlock(p1, n1, p2, n2));
}

TEST_F(VirtualSound, WrittenFramesArePlayedInOrderThroughTheWrap)
{
    // Frames numbered by their left sample, written as one lock across the end.
    const uint32_t start = SoundBufferFrames - 4;
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_TRUE(buffer.Lock(start * 4, 8 * 4, &p1, &n1, &p2, &n2));
    for (uint32_t i = 0; i < 8; ++i) {
        int16_t frame[2] = {static_cast<int16_t>(i + 1), static_cast<int16_t>(-static_cast<int>(i) - 1)};
        uint8_t* dst =
            i * 4 < n1 ? static_cast<uint8_t*>(p1) + i * 4 : static_cast<uint8_t*>(p2) + (i * 4 - n1);
        std::memcpy(dst, frame, 4);
    }
    ASSERT_TRUE(buffer.Unlock(p1, n1, p2, n2));
    std::vector<int16_t> played;
    buffer.SetTap([&](const int16_t* f, size_t n, uint32_t hz) {
        EXPECT_EQ(hz, 8000u);
        played.insert(played.end(), f, f + 2 * n);
    });
    buffer.SetCurrentPosition(start * 4);
    buffer.Play();
    buffer.AdvanceFrames(8);
    ASSERT_EQ(played.size(), 16u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(played[2 * i], i + 1);
        EXPECT_EQ(played[2 * i + 1], -i - 1);
    }
    // Nothing new written (an underrun): one lap later the same frames play again.
    played.clear();
    buffer.AdvanceFrames(SoundBufferFrames - 8);
    played.clear();
    buffer.AdvanceFrames(8);
    ASSERT_EQ(played.size(), 16u);
    EXPECT_EQ(played[0], 1);
    EXPECT_EQ(played[14], 8);
}

TEST_F(VirtualSound, FrequencyChangeKeepsTheCursorAndChangesTheRate)
{
    buffer.Play();
    buffer.AdvanceMs(100);
    EXPECT_EQ(Play(), 800u * 4);
    ASSERT_TRUE(buffer.SetFrequency(15000));
    EXPECT_EQ(buffer.GetFrequency(), 15000u);
    EXPECT_EQ(Play(), 800u * 4);
    buffer.AdvanceMs(100);
    EXPECT_EQ(Play(), (800u + 1500u) * 4);
    struct Case {
        uint32_t asked, got;
    };
    for (const Case c : {Case{100, 2000}, Case{2000, 2000}, Case{20000, 20000}, Case{90000, 20000}}) {
        buffer.SetFrequency(c.asked);
        EXPECT_EQ(buffer.GetFrequency(), c.got);
    }
}

TEST(VirtualSoundGlobal, DefaultBackendFollowsTheVirtualSwitchAndAdvancesTogether)
{
    SetVirtualAudio(true);
    CSoundBuffer a, b;
    ASSERT_TRUE(a.Create(SoundBackend::Default, 6000));
    ASSERT_TRUE(b.Create(SoundBackend::Default, 12000));
    EXPECT_TRUE(a.IsVirtual());
    size_t tapped = 0;
    SetVirtualAudioTap([&](const int16_t*, size_t n, uint32_t) { tapped += n; });
    a.Play();
    b.Play();
    for (int tick = 0; tick < 3; ++tick)
        VirtualAudioAdvanceMs(50);
    uint32_t pa = 0, pb = 0;
    a.GetCurrentPosition(&pa, nullptr);
    b.GetCurrentPosition(&pb, nullptr);
    EXPECT_EQ(pa, 900u * 4);
    EXPECT_EQ(pb, 1800u * 4);
    EXPECT_EQ(tapped, 2700u);
    SetVirtualAudioTap(nullptr);
    SetVirtualAudio(false);
    EXPECT_TRUE(PlayWavAsync(L"/nonexistent.wav") == false);
}

TEST(VirtualSoundGlobal, OperationsBeforeCreateFail)
{
    CSoundBuffer buffer;
    void *p1, *p2;
    uint32_t n1, n2, play;
    EXPECT_FALSE(buffer.Lock(0, 4, &p1, &n1, &p2, &n2));
    EXPECT_FALSE(buffer.Play());
    EXPECT_FALSE(buffer.GetCurrentPosition(&play, nullptr));
    EXPECT_FALSE(buffer.SetFrequency(8000));
}

// On SDL's dummy driver: the cursor advances by frequency / device rate per consumed device frame.
TEST(SdlSound, CursorFollowsTheSetFrequencyAgainstConsumedFrames)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // this test is about the dummy driver's pacing
    CSoundBuffer buffer;
    ASSERT_TRUE(buffer.Create(SoundBackend::Sdl, 8000)) << buffer.GetErrorText();
    ASSERT_GT(buffer.GetDeviceRate(), 0u);
    struct Case {
        uint32_t frequency;
    };
    for (const Case c : {Case{8000}, Case{2000}, Case{15000}}) {
        SCOPED_TRACE(c.frequency);
        buffer.SetFrequency(c.frequency);
        buffer.Play();
        const uint64_t played0 = buffer.GetPlayedFrames();
        const uint64_t device0 = buffer.GetDeviceFramesConsumed();
        uint32_t last = 0;
        buffer.GetCurrentPosition(&last, nullptr);
        uint64_t cursorFrames = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        // The main thread is busy elsewhere; sample the cursor now and then, summing its moves.
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            uint32_t now = 0;
            buffer.GetCurrentPosition(&now, nullptr);
            cursorFrames += ((now + SoundBufferBytes - last) % SoundBufferBytes) / SoundFrameBytes;
            last = now;
        }
        const double device = static_cast<double>(buffer.GetDeviceFramesConsumed() - device0);
        const double played = static_cast<double>(buffer.GetPlayedFrames() - played0);
        ASSERT_GT(device, 10000.0);
        const double expected = device * c.frequency / buffer.GetDeviceRate();
        EXPECT_NEAR(played, expected, expected * 0.02);
        EXPECT_NEAR(static_cast<double>(cursorFrames), expected, expected * 0.05);
        buffer.Stop();
        uint32_t stopped = 0, later = 0;
        buffer.GetCurrentPosition(&stopped, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        buffer.GetCurrentPosition(&later, nullptr);
        EXPECT_EQ(stopped, later);
    }
}

// A frequency change while playing keeps the reported cursor where it was: no jump to what the
// device has already taken, no step back.
TEST(SdlSound, FrequencyChangeDoesNotMoveTheReportedCursor)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    CSoundBuffer buffer;
    ASSERT_TRUE(buffer.Create(SoundBackend::Sdl, 8000)) << buffer.GetErrorText();
    buffer.Play();
    constexpr uint32_t Margin_frames = 16;  // 2 ms at 8000 Hz beyond what the device plays meanwhile
    constexpr double FastestRate_Hz = 15000;
    // A device block that the driver hands over between the two reads (a late driver thread catching
    // up under load) moves the cursor by up to one block at once; that may happen now and then, while
    // a change of frequency that moved the cursor would show in most of the tries.
    constexpr int Tries = 40;
    constexpr int AllowedBlockSteps = 4;
    uint32_t frequency = 8000;
    int larger = 0;
    std::string steps;
    for (int i = 0; i < Tries; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3 + i % 7));
        uint32_t before = 0, after = 0;
        const auto start = std::chrono::steady_clock::now();
        buffer.GetCurrentPosition(&before, nullptr);
        frequency = frequency == 8000 ? 15000 : 8000;
        buffer.SetFrequency(frequency);
        buffer.GetCurrentPosition(&after, nullptr);
        // A slow machine may stop the thread between the calls: the cursor may then move by what
        // the device played in that time, never more.
        const double elapsed_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const uint32_t played = static_cast<uint32_t>(elapsed_s * FastestRate_Hz) + 1;
        const uint32_t step = ((after + SoundBufferBytes - before) % SoundBufferBytes) / SoundFrameBytes;
        if (step > played + Margin_frames) {
            ++larger;
            steps.append(" ").append(std::to_string(step));
        }
    }
    EXPECT_LE(larger, AllowedBlockSteps) << "cursor steps larger than played:" << steps;
    buffer.Stop();
}

}  // namespace

namespace {

TEST(ClickPlayer, PlaysTheGeneratedClickWithoutWaiting)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string path = std::string(KYV_TEST_PROGRAM_DIR) + "/Click.wav";
    const std::wstring wpath(path.begin(), path.end());
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f) << path << " missing from the program folder";
    fclose(f);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(PlayWavAsync(wpath));
    EXPECT_TRUE(PlayWavAsync(wpath));  // again at once: the first is cut off
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    StopWavPlayer();
    EXPECT_FALSE(PlayWavAsync(L"/nonexistent/Click.wav"));
    SetVirtualAudio(true);
    EXPECT_TRUE(PlayWavAsync(wpath));  // silent on the virtual device
    SetVirtualAudio(false);
}

// The device resampler on a sampled sine: close to the true curve between the samples, and
// clearly closer than a straight line between them.
TEST(Resampler, CubicFollowsASineBetweenItsSamples)
{
    struct Case {
        double samplesPerPeriod;
        double maxError;  // of full scale
    };
    const Case cases[] = {{40.0, 0.0004}, {8.0, 0.02}, {4.0, 0.12}};
    constexpr double Amplitude = 30000.0;
    constexpr int Steps = 16;  // positions between two samples
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samplesPerPeriod);
        const double w = 2.0 * std::numbers::pi / c.samplesPerPeriod;
        auto sample = [&](int n) {
            return static_cast<int16_t>(std::lround(Amplitude * std::sin(w * n + 0.3)));
        };
        double cubicError = 0.0, linearError = 0.0;
        for (int n = 1; n < 40; ++n) {
            for (int k = 0; k < Steps; ++k) {
                const float t = static_cast<float>(k) / Steps;
                const double truth = Amplitude * std::sin(w * (n + t) + 0.3);
                const int16_t v = InterpolateCubic(sample(n - 1), sample(n), sample(n + 1), sample(n + 2), t);
                const double linear = sample(n) + (sample(n + 1) - sample(n)) * static_cast<double>(t);
                cubicError = std::max(cubicError, std::abs(v - truth));
                linearError = std::max(linearError, std::abs(linear - truth));
            }
        }
        EXPECT_LT(cubicError, c.maxError * 32768.0);
        EXPECT_LT(cubicError, 0.5 * linearError);
    }
    // The samples themselves come back exactly; overshoot near full scale is limited, not wrapped.
    EXPECT_EQ(InterpolateCubic(-7, 1234, 99, 5, 0.0f), 1234);
    EXPECT_EQ(InterpolateCubic(0, 32767, 32767, 0, 0.5f), 32767);
    EXPECT_EQ(InterpolateCubic(0, -32768, -32768, 0, 0.5f), -32768);
}

}  // namespace
