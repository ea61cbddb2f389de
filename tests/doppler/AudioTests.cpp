/*
 * Exercises the looping sound buffer in three settings: a virtual device whose clock the tests
 * move by hand, an output that has no device, and a device opened through SDL. The usual path is
 * Init, then SetRate and Restart, after which the play position advances until Stop freezes it.
 * Positions are byte offsets, with four bytes to a stereo frame. SetVirtualAudio selects the kind
 * of device and is called before Init, which is why the virtual tests share a fixture.
 */
#include "doppler/AudioOutput.h"
#include "platform/SoundBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <vector>

namespace {

struct VirtualAudio : testing::Test {
    void SetUp() override { SetVirtualAudio(true); }
    void TearDown() override { SetVirtualAudio(false); }
};

// Lock hands out two regions when the range crosses the end of the buffer, so the second copy
// continues n1 bytes into the result. If Lock fails, the values stay zero.
std::vector<int16_t> ReadBack(CSoundBuffer& b, int offset, int bytes)
{
    void* r1 = nullptr;
    void* r2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    std::vector<int16_t> out(bytes / 2);
    if (b.Lock(offset, bytes, &r1, &n1, &r2, &n2)) {
        std::memcpy(out.data(), r1, n1);
        if (r2)
            std::memcpy(reinterpret_cast<uint8_t*>(out.data()) + n1, r2, n2);
        b.Unlock(r1, n1, r2, n2);
    }
    return out;
}

TEST_F(VirtualAudio, InitRestartAndCursors)
{
    CAudioOutput a;
    a.ShowErrorBoxes = false;
    EXPECT_EQ(a.Init(), 0);
    EXPECT_EQ(a.Created, 1);
    EXPECT_EQ(a.Playing, 0);
    EXPECT_EQ(a.Rate, 8000);
    EXPECT_EQ(a.Init(), 1);
    EXPECT_STREQ(a.LastError, L"Audio Driver already Allocated");
    a.SetRate(6000);
    a.Restart();
    EXPECT_EQ(a.WriteCursor, 8192);
    EXPECT_EQ(a.GetPlayPosition(), 0);
    EXPECT_EQ(a.Playing, 1);
    a.SoundBuffer->AdvanceMs(50.0);
    EXPECT_EQ(a.GetPlayPosition(), 300 * 4);  // 50 ms at 6000 frames per second
    // Restart put the write cursor 8192 bytes ahead, and 300 frames of 4 bytes have been played
    // since, so 6992 bytes remain.
    EXPECT_EQ(a.UpdateFillLevel(), 8192 - 1200);
    a.Stop();
    a.SoundBuffer->AdvanceMs(50.0);
    EXPECT_EQ(a.GetPlayPosition(), 300 * 4);
    a.Shutdown();
    EXPECT_EQ(a.Created, 0);
}

TEST_F(VirtualAudio, FrequencyFollowsThePrfWithinTheDeviceRange)
{
    CAudioOutput a;
    a.ShowErrorBoxes = false;
    ASSERT_EQ(a.Init(), 0);
    struct Case {
        float prf;
        int rate;
        uint32_t frequency;
    };
    // Rate keeps the requested value, while the buffer frequency is expected to stay between 2000
    // and 20000: 1500 is raised, 25000 lowered.
    for (const Case& c : {Case{15000, 15000, 15000}, Case{1500, 1500, 2000}, Case{25000, 25000, 20000}}) {
        SCOPED_TRACE(c.prf);
        a.SetRate(c.prf);
        EXPECT_EQ(a.Rate, c.rate);
        EXPECT_EQ(a.SoundBuffer->GetFrequency(), c.frequency);
    }
}

TEST_F(VirtualAudio, FramesLandLeftFirstAcrossTheWrap)
{
    CAudioOutput a;
    a.ShowErrorBoxes = false;
    ASSERT_EQ(a.Init(), 0);
    const int16_t frames[8] = {1, -1, 2, -2, 3, -3, 4, -4};  // left Q, right I
    // The eight values take 16 bytes but start 8 before the end, so the first four fill the tail
    // and the last four land at offset 0.
    EXPECT_EQ(a.WriteBuffer(AudioBufferBytes - 8, frames, sizeof frames), 1);
    const auto back = ReadBack(*a.SoundBuffer, AudioBufferBytes - 8, sizeof frames);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(back[i], frames[i]);
}

TEST_F(VirtualAudio, ToneBursts)
{
    CAudioOutput a;
    a.ShowErrorBoxes = false;
    ASSERT_EQ(a.Init(), 0);
    a.PlayTone(16000, 9);
    EXPECT_EQ(a.Playing, 0);
    a.PlayTone(16000, 200);
    const auto v = ReadBack(*a.SoundBuffer, 0, AudioBufferBytes);
    // The burst has to end between index 4999 and 5000, and the check at 65535 looks for silence
    // far behind it.
    EXPECT_NE(v[4999], 0);
    EXPECT_EQ(v[5000], 0);
    EXPECT_EQ(v[65535], 0);
    a.PlayTone(4000, 10);
    const auto w = ReadBack(*a.SoundBuffer, 0, AudioBufferBytes);
    EXPECT_NE(w[65534], 0);
}

TEST(AudioOutput, VolumeStepsAndNoDevice)
{
    CAudioOutput a;  // never initialised: no device
    struct Case {
        int index;
        int stored;
        int factor;
    };
    // Indexes are held to 0 to 10 before the factor is chosen: 14 is stored as 10 with factor 80,
    // and -3 as 0.
    for (const Case& c : {Case{2, 2, 2}, Case{0, 0, 0}, Case{10, 10, 80}, Case{14, 10, 80}, Case{-3, 0, 0}}) {
        SCOPED_TRACE(c.index);
        a.SetVolumeIndex(c.index);
        EXPECT_EQ(a.VolumeIndex, c.stored);
        EXPECT_EQ(a.VolumeFactor, c.factor);
    }
    const int16_t frames[4] = {};
    EXPECT_EQ(a.WriteBuffer(0, frames, sizeof frames), 1);
    a.Restart();
    a.Stop();
    a.SetRate(6000);
    EXPECT_EQ(a.Playing, 0);
    EXPECT_EQ(a.WriteCursor, 0);
    EXPECT_EQ(a.Rate, 6000);
    EXPECT_EQ(a.GetPlayPosition(), 0);
}

TEST(AudioOutput, FillLevelFolding)
{
    struct Case {
        int write, play, fill;
    };
    // The expected values follow one rule: take write minus play, add the buffer size when
    // negative, and above 0x8000 use the buffer size minus that distance. With 0x20000 bytes, 100
    // and 0x1FF00 give 256 + 100 = 356, while 0 and 0x1000 give 0x1F000, folded to 0x1000.
    const Case cases[] = {{9216, 0, 9216},
                          {8192, 0, 8192},
                          {0, 9216, 9216},
                          {0x8000, 0, 0x8000},
                          {0x8004, 0, AudioBufferBytes - 0x8004},
                          {100, 0x1FF00, 356},
                          {0x1000, 0x1F000, 0x2000},               // across the wrap
                          {0x9000, 0, AudioBufferBytes - 0x9000},  // beyond 32 KB: folded
                          {0, 0x1000, 0x1000}};                    // play ahead of write: folded distance
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.write << " " << c.play);
        EXPECT_EQ(CAudioOutput::FoldFill(c.write, c.play), c.fill);
    }
}

}  // namespace

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Without a usable sound device the output stays not created and says so once.
TEST(AudioDevice, NoDeviceRunsWithoutSound)
{
    SetVirtualAudio(false);
    const char* old = std::getenv("SDL_AUDIODRIVER");
    // Copied at once, because setenv may overwrite the storage that getenv points to.
    const std::string saved = old ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    CAudioOutput a;
    a.ShowErrorBoxes = false;
    const int result = a.Init();
    // Restored before the first assertion, which could leave the test early and pass the bad
    // driver name on to later tests.
    if (old)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    ASSERT_NE(result, 0) << "the sound system was already open in this process";
    EXPECT_EQ(result, 3);
    EXPECT_EQ(a.Created, 0);
    EXPECT_STREQ(a.LastError, L"Audio Driver Not Found");
    const int16_t frames[4] = {1, 2, 3, 4};
    EXPECT_EQ(a.WriteBuffer(0, frames, sizeof frames), 1);
    a.Restart();
    EXPECT_EQ(a.Playing, 0);
}

// The sound card path (SDL's dummy driver in CI): the play cursor moves while playing.
TEST(AudioDevice, SdlDevicePlaysTheLoopingBuffer)
{
    SetVirtualAudio(false);
    CAudioOutput a;
    a.ShowErrorBoxes = false;
    ASSERT_EQ(a.Init(), 0) << "SDL's dummy driver: "
                           << std::string(a.LastError, a.LastError + std::wcslen(a.LastError));
    a.SetRate(8000);
    a.Restart();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int played = a.GetPlayPosition();
    // At 8000 frames of 4 bytes a second, 200 ms are about 6400 bytes. The limits are wide because
    // a sleep can run long.
    EXPECT_GT(played, 0);
    EXPECT_LT(played, 8000 * 4);  // about 0.2 s of frames, far from a full second
    a.Stop();
    const int stopped = a.GetPlayPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(a.GetPlayPosition(), stopped);
    a.Shutdown();
}

}  // namespace
