// The model's hand-off to its siblings: Doppler blocks into the I/Q rings and the sound buffer,
// pacing from the sound buffer's cursors, and no allocation while stepping.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "ModelTestSupport.h"
#include "doppler/AudioOutput.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "doppler/Emb.h"
#include "platform/SoundBuffer.h"

namespace {
std::atomic<long> g_allocations{0};
}

// Counting allocator for this test executable.
void* operator new(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Siblings {
    std::unique_ptr<CDopplerView> view = std::make_unique<CDopplerView>();
    std::unique_ptr<CDopplerChannel> channel1 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerChannel> channel2 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CAudioOutput> audio = std::make_unique<CAudioOutput>();

    void Wire(CCirculationModel& m)
    {
        channel1->SetSiblings(&m, view.get(), nullptr);
        channel2->SetSiblings(&m, view.get(), nullptr);
        m.SetSiblings(view.get(), channel1.get(), channel2.get(), channel1.get(), nullptr, nullptr,
                      audio.get(), nullptr, nullptr, nullptr, nullptr);
    }
};

}  // namespace

TEST(ModelSiblings, StepAndAdvanceDoNotAllocate)
{
    CCirculationModel m = SettledModel();
    m.Step();
    long before = g_allocations.load();
    for (int i = 0; i < 20000; ++i)
        m.Step();
    m.SetSpeedup(1);
    for (int i = 0; i < 5; ++i)
        m.Advance(nullptr);
    m.SetSpeedup(0);
    for (int i = 0; i < 5; ++i)
        m.Advance(nullptr);
    EXPECT_EQ(g_allocations.load() - before, 0);

    // Wired to a Doppler view and channels: the Doppler block does not allocate either.
    Siblings s;
    s.Wire(m);
    s.view->Prf = 8000;
    m.Advance(nullptr);
    before = g_allocations.load();
    for (int i = 0; i < 20; ++i)
        m.Advance(nullptr);
    EXPECT_EQ(g_allocations.load() - before, 0);
}

TEST(ModelSiblings, DopplerBlockFillsTheRings)
{
    struct Case {
        float prf;
        int values;
    };
    const Case cases[] = {{8000, 80}, {20000, 200}, {15000, 150}, {2000, 20}, {40000, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prf);
        CCirculationModel m = SettledModel();
        Siblings s;
        s.Wire(m);
        s.view->Prf = c.prf;
        s.view->RingWriteIndex = 0x7FFFF;  // odd: the block starts at the even index below, and wraps
        m.GenerateDopplerBlock(nullptr);
        EXPECT_EQ(s.view->RingWriteIndex, (0x7FFFE + c.values) & 0x7FFFF);
        s.view->DualDisplay = 0;
        for (int i = 0; i < c.values; ++i)
            EXPECT_EQ(s.view->IqRing2[(0x7FFFE + i) & 0x7FFFF], 0);
    }
}

TEST(ModelSiblings, DopplerBlocksKeepPaceAtPrfsOffTheBlockGrid)
{
    // 2500 Hz is 12.5 pairs per 5 ms block: blocks alternate 12 and 13 pairs, one second holds 2500.
    CCirculationModel m = SettledModel();
    Siblings s;
    s.Wire(m);
    s.view->Prf = 2500;
    s.view->RingWriteIndex = 0;
    constexpr int blocksPerSecond = 200;
    for (int b = 0; b < blocksPerSecond; ++b)
        m.GenerateDopplerBlock(nullptr);
    EXPECT_EQ(s.view->RingWriteIndex, 2 * 2500);
}

TEST(ModelSiblings, PacingFollowsTheSoundBuffer)
{
    SetVirtualAudio(true);
    CCirculationModel m = SettledModel();
    Siblings s;
    s.audio->ShowErrorBoxes = false;
    ASSERT_EQ(s.audio->Init(), 0);
    s.audio->SetVolumeIndex(2);
    s.Wire(m);
    s.view->Prf = 8000;
    m.SetStop(nullptr, 0);  // runs: restarts the sound output
    ASSERT_EQ(s.audio->WriteCursor, 8192);

    // Frames are written at the write cursor, 40 frames (160 bytes) per block at 8000 Hz.
    m.Advance(nullptr);
    const int first = m.LastStepCount;
    EXPECT_EQ(first, 128);  // fill 8192 after the restart: a = -64
    EXPECT_EQ(s.audio->WriteCursor, 8192 + (first / 5) * 160);
    EXPECT_EQ(m.SoundFillLevel, s.audio->WriteCursor);  // play cursor still at 0

    // With the play cursor advancing 50 ms per tick the model keeps real time.
    long steps = 0;
    for (int tick = 0; tick < 200; ++tick) {
        VirtualAudioAdvanceMs(50);
        m.Advance(nullptr);
        steps += m.LastStepCount;
        EXPECT_GE(m.LastStepCount, 32);
        EXPECT_LE(m.LastStepCount, 192);
    }
    EXPECT_NEAR(steps / 200.0, 50.0, 2.0);
    EXPECT_NEAR(m.SoundFillLevel, 9216 + 14 * 16, 600);

    // Muted: zeros are still written, so the pacing goes on.
    s.view->Muted = 1;
    const int cursor = s.audio->WriteCursor;
    VirtualAudioAdvanceMs(50);
    m.Advance(nullptr);
    EXPECT_NE(s.audio->WriteCursor, cursor);

    // Fast mode writes no sound.
    m.SetSpeedup(1);
    const int fastCursor = s.audio->WriteCursor;
    m.Advance(nullptr);
    EXPECT_EQ(s.audio->WriteCursor, fastCursor);
    m.SetSpeedup(0);
    s.audio->Shutdown();
    SetVirtualAudio(false);
}

TEST(ModelSiblings, EmboliFollowTheGeneratorRate)
{
    struct Case {
        float rate;  // per minute
        float ebr_dB;
        int minPaths, maxPaths;  // in 60 s
    };
    const Case cases[] = {
        {0, 10, 0, 0},  // rate 0 never sends one
        {30, 10, 15, 50},
        {30, 0.5f, 0, 0},  // at or below 1 dB nothing is sent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        CCirculationModel m = SettledModel();
        auto emb = std::make_unique<CEmb>();
        m.SetSiblings(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, emb.get(), nullptr,
                      nullptr, nullptr);
        emb->Rate = c.rate;
        emb->Ebr_dB = c.ebr_dB;
        emb->Region = 2;  // path code 1 from this region
        int paths = 0;
        for (int i = 0; i < 60000; ++i) {
            emb->PathCode = 0;
            m.Step();
            if (emb->PathCode != 0)
                ++paths;
        }
        EXPECT_GE(paths, c.minPaths);
        EXPECT_LE(paths, c.maxPaths);
    }
}
