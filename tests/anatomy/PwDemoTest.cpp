// The pulsed-wave demonstration on the generated views: switching on and off,
// the demonstration paths, the sample near the sample volume, the animation
// with its clicks through the virtual sound device, and the return of the
// looping buffer.
#include "ImgViewFixture.h"

#include "doppler/AudioOutput.h"
#include "platform/SoundBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the pulsed-wave demonstration without real sound hardware: the fixture wires an image, its
// sibling views and an audio output together, and the tests step the animation by hand. SwitchOn
// enters the demonstration, tests then set DemoState to 1 to get past the countdown, and Steps or
// a loop calls AnimatePwDemo. Burst and echo state live in the static CImg::s_Demo, while the
// particle and the paths belong to the image. Ending the demonstration is checked through the mode
// call, a view load and the Doppler command.
constexpr int WindowWidth = 1000, WindowHeight = 900;

class PwDemo : public ImgView {
protected:
    void SetUp() override
    {
        // The virtual device is chosen before the base fixture and before Init, so that the output
        // opened below is already the virtual one. TearDown undoes this in the opposite order.
        SetVirtualAudio(true);
        ImgView::SetUp();
        audio->ShowErrorBoxes = false;
        ASSERT_EQ(audio->Init(), 0);
        audio->Restart();
        img->SetSiblings(view.get(), ch1.get(), ch2.get(), audio.get(), nullptr, nullptr, nullptr,
                         diagram.get(), nullptr, nullptr, 0);
        img->InitClipPicture(&window);
        view->DopplerShown = 1;
        g_DrawingEnabled = 1;
        // The animation state is static and outlives the image, so without this reset a test would
        // start with the burst and echo left by the previous one.
        CImg::s_Demo = PwDemoAnimation{};
    }
    void TearDown() override
    {
        audio->Shutdown();
        ImgView::TearDown();
        SetVirtualAudio(false);
    }

    // The loudest value in the sound buffer.
    int Loudest()
    {
        void* r1 = nullptr;
        void* r2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        int peak = 0;
        // Locks the whole buffer from its start and scans the first region only. The lengths are
        // in bytes, hence n1 / 2 for 16-bit values. A failed lock gives a peak of 0.
        if (audio->SoundBuffer->Lock(0, AudioBufferBytes, &r1, &n1, &r2, &n2)) {
            const int16_t* v = static_cast<const int16_t*>(r1);
            for (uint32_t i = 0; i < n1 / 2; ++i)
                peak = std::max(peak, std::abs(static_cast<int>(v[i])));
            audio->SoundBuffer->Unlock(r1, n1, r2, n2);
        }
        return peak;
    }
    void ClearBuffer()
    {
        std::vector<int16_t> zero(AudioBufferBytes / 2, 0);
        audio->WriteBuffer(0, zero.data(), AudioBufferBytes);
    }

    void SwitchOn()
    {
        img->SetPwDemoMode(&window, 1);
        // An ASSERT in a helper returns from the helper only. If the code is wrong the panel is
        // not drawn, but the calling test still goes on.
        ASSERT_EQ(std::wstring(img->ViewCode()), L"TL-1090");
        img->DrawAxialPanel(&window);  // the panel behind the animation, its probe and beam marks
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            img->AnimatePwDemo(&window, 1);
    }

    std::unique_ptr<CAudioOutput> audio = std::make_unique<CAudioOutput>();
    CMemoryDC window{WindowWidth, WindowHeight};
};

}  // namespace

TEST_F(PwDemo, SwitchingOnTakesTheDemonstrationView)
{
    SwitchOn();
    // The countdown starts at 8. Tests that need the running animation write 1 instead of stepping
    // through it.
    EXPECT_EQ(img->DemoState, 8);
    EXPECT_EQ(img->InvertedPicture, 1);
    EXPECT_EQ(img->Shown, 0) << "the anatomy picture is hidden, the axial panel stays";
    EXPECT_EQ(diagram->Shown, 0);
    EXPECT_EQ(view->DopplerShown, 0);
    EXPECT_FLOAT_EQ(view->Prf, 10000.0f);
    EXPECT_FLOAT_EQ(ch1->Depth, 48.0f);
    EXPECT_EQ(audio->Rate, 12000);
    EXPECT_EQ(audio->SoundBuffer->GetFrequency(), 12000u);
    EXPECT_EQ(audio->Playing, 1);
    // The paths: siphon, terminal ICA, M1 (stenosis part first) and distal MCA; and the ACA path.
    const CSegModel& s = img->Seg();
    // The lengths are asserted, not just expected, because the loop below indexes with length - 1,
    // which an empty path would turn into -1.
    ASSERT_GT(img->DemoPathLength[0], 10);
    ASSERT_GT(img->DemoPathLength[1], 10);
    for (int list = 0; list < 2; ++list) {
        EXPECT_STREQ(s.Name(s.Samples[img->DemoPath[list][0]].NameIndex), "SIPH-L");
        const int last = img->DemoPath[list][img->DemoPathLength[list] - 1];
        EXPECT_STREQ(s.Name(s.Samples[last].NameIndex), list == 0 ? "MCA4-L" : "ACA2-L");
    }
    // The sample near the 48 mm gate is on a path, and its position there is right.
    ASSERT_GE(img->DemoNearSample, 0);
    // List and position must lead back to the same sample index, since the particle is moved by
    // position and not by sample.
    EXPECT_EQ(img->DemoPath[img->DemoNearList][img->DemoNearPosition], img->DemoNearSample);
    // This is a squared distance, so a limit of 100 means closer than 10.
    EXPECT_LT(img->DemoNearDistance2, 100.0f);
}

TEST_F(PwDemo, ASecondSwitchOnDuringTheCountdownStartsTheAnimation)
{
    SwitchOn();
    // Any value between the start at 8 and the running state 1 would do; 6 puts the second call in
    // the middle of the countdown.
    img->DemoState = 6;
    const int serial = img->LoadSerial;
    img->SetPwDemoMode(&window, 1);
    EXPECT_EQ(img->DemoState, 1);
    EXPECT_EQ(img->LoadSerial, serial) << "no reload";
}

TEST_F(PwDemo, TheBurstClicksAndTheEchoFollowsTheCosine)
{
    img->DemoCosine = 0.96f;
    SwitchOn();
    img->DemoState = 1;
    ClearBuffer();
    PwDemoAnimation& a = CImg::s_Demo;
    int echoes = 0, transmits = 0, previousFront = 0;
    for (int i = 0; i < 2000; ++i) {
        const float burst = a.BurstX;
        img->AnimatePwDemo(&window, 1);
        // BurstX grows while the burst travels and drops back at a restart, so a smaller value
        // after a step marks a new transmit.
        if (a.BurstX < burst)
            ++transmits;
        // Counts only the change from inactive to active; the rings stay on for several steps and
        // would otherwise count as many echoes.
        if (a.RingsActive && !previousFront)
            ++echoes;
        previousFront = a.RingsActive;
        // The particle stays on its path.
        ASSERT_GE(img->DemoParticle, 0);
        // DemoParticle is a position within the path chosen by DemoNearList, so that path's length
        // is its upper limit.
        ASSERT_LT(img->DemoParticle, img->DemoPathLength[img->DemoNearList]);
    }
    EXPECT_GE(transmits, 3);
    EXPECT_GE(echoes, 2) << "the particle meets the burst at the sample volume";
    // Worked out: 1.96 x 200 = 392, and 392 / 0.04 = 9800.
    EXPECT_EQ(a.EchoPitch, 9800) << "(0.96 + 1) x 200 / (1 - 0.96)";
    EXPECT_GT(Loudest(), 3000) << "the clicks are in the buffer";
}

TEST_F(PwDemo, EchoPitchForANegativeCosineIsTooLowToPlay)
{
    img->DemoCosine = -0.96f;
    SwitchOn();
    img->DemoState = 1;
    PwDemoAnimation& a = CImg::s_Demo;
    for (int i = 0; i < 2000 && !a.RingsActive; ++i)
        img->AnimatePwDemo(&window, 1);
    ASSERT_EQ(a.RingsActive, 1);
    // The same formula gives 0.04 x 200 / 1.96 = 4.08, kept as the whole number 4.
    EXPECT_EQ(a.EchoPitch, 4);  // PlayTone ignores it (below 10 Hz)
}

TEST_F(PwDemo, WithoutFlowTheParticleWaitsAtTheSampleVolume)
{
    img->DemoCosine = 0.005f;
    SwitchOn();
    img->DemoState = 1;
    PwDemoAnimation& a = CImg::s_Demo;
    a.EchoCosine = 0.0f;
    // Run to the next burst restart: the particle is placed one sample past the sample volume.
    for (int i = 0; i < 2000; ++i) {
        const float burst = a.BurstX;
        img->AnimatePwDemo(&window, 1);
        if (a.BurstX < burst)
            break;
    }
    const int start = img->DemoParticle;
    // Both sides are positions along the path, so the + 1 is one step along the vessel and not a
    // neighbouring sample index.
    EXPECT_EQ(start, img->DemoNearPosition + 1);
    a.EchoCosine = 0.005f;
    Steps(300);
    EXPECT_EQ(img->DemoParticle, start) << "it does not move";
}

TEST_F(PwDemo, TheClicksStopAfterTheirBytesAndNothingRunsOffTL)
{
    img->DemoCosine = 0.5f;
    SwitchOn();
    img->DemoState = 1;
    audio->PlayTone(16000.0f, 200);
    // At the 12,000 Hz set by switching on, 1.5 s is 72,000 bytes, 8,000 beyond the tone's end.
    // One animation step follows before Playing is read.
    audio->SoundBuffer->AdvanceMs(1500.0);  // 18,000 frames of 4 bytes: past 64,000 bytes
    Steps(1);
    EXPECT_EQ(audio->Playing, 0);
    // On a view of another approach the animation does nothing.
    img->RelayoutOnly = 0;
    img->LoadView(L"TR-1001", &window);
    img->ServeDemoOffRequest(&window);
    // Loading the other view has ended the demonstration. Forcing the running, unpaused state back
    // leaves the view's approach as the only thing that can hold the animation still.
    img->DemoState = 1;
    img->DemoPaused = 0;
    const PwDemoAnimation before = CImg::s_Demo;
    Steps(50);
    EXPECT_EQ(CImg::s_Demo.BurstX, before.BurstX);
    EXPECT_EQ(CImg::s_Demo.Frames, before.Frames);
}

TEST_F(PwDemo, SwitchingOffReturnsToNormalDoppler)
{
    SwitchOn();
    img->DemoState = 1;
    Steps(20);
    // Stopped first, so that Playing being 1 afterwards can only come from switching off.
    audio->Stop();
    img->SetPwDemoMode(&window, 0);
    EXPECT_EQ(img->DemoState, 0);
    EXPECT_EQ(std::wstring(img->ViewCode()), L"TR-1001");
    EXPECT_EQ(img->InvertedPicture, 0);
    EXPECT_EQ(img->DemoPaused, 1);
    EXPECT_EQ(img->Shown, 1);
    EXPECT_EQ(diagram->Shown, 1);
    EXPECT_EQ(view->DopplerShown, 1);
    EXPECT_FLOAT_EQ(view->Prf, 6000.0f);
    EXPECT_EQ(audio->Playing, 1) << "the looping buffer plays again";
    EXPECT_EQ(audio->GetPlayPosition(), 0);
}

TEST_F(PwDemo, AnyOtherValueWhileOffStillSwitchesOff)
{
    img->RelayoutOnly = 0;
    img->LoadView(L"OR-1001", &window);
    // Cleared so that the last check proves the call itself turned the Doppler display back on.
    view->DopplerShown = 0;
    img->SetPwDemoMode(&window, 2);
    EXPECT_EQ(std::wstring(img->ViewCode()), L"TR-1001");
    EXPECT_EQ(view->DopplerShown, 1);
}

TEST_F(PwDemo, AnotherViewEndsItWithoutLoadingTwice)
{
    SwitchOn();
    img->RelayoutOnly = 0;
    const int serial = img->LoadSerial;
    // Ending by a view load takes two stages: LoadView clears DemoState and leaves a request, and
    // ServeDemoOffRequest then restores the Doppler settings without replacing the new view.
    img->LoadView(L"OR-1001", &window);
    EXPECT_EQ(img->LoadSerial, serial + 1) << "one load, not a nested one";
    EXPECT_EQ(img->DemoState, 0);
    EXPECT_EQ(img->DemoOffRequest, 1);
    img->ServeDemoOffRequest(&window);
    EXPECT_EQ(std::wstring(img->ViewCode()), L"OR-1001") << "the loaded view stays";
    EXPECT_EQ(img->DemoOffRequest, 0);
    EXPECT_EQ(view->DopplerShown, 1);
    EXPECT_FLOAT_EQ(view->Prf, 6000.0f);
    EXPECT_EQ(img->InvertedPicture, 0);
}

TEST_F(PwDemo, TheDopplerDisplayEndsIt)
{
    SwitchOn();
    view->OnDopCommand(&window, L"_dop_display=1_");
    EXPECT_EQ(img->DemoState, 0);
    EXPECT_EQ(std::wstring(img->ViewCode()), L"TR-1001");
    EXPECT_EQ(view->DopplerShown, 1);
}

TEST_F(PwDemo, PageKeysAndAWidePanel)
{
    // The percentage is held between 50 and 120 and stored as a factor: 30 gives 0.5, 150 gives
    // 1.2 and 90 passes through as 0.9. This works with the demonstration off, unlike the particle
    // stop below.
    img->SetDemoRangePercent(30);
    EXPECT_FLOAT_EQ(img->DemoRangeFactor, 0.5f);
    img->SetDemoRangePercent(150);
    EXPECT_FLOAT_EQ(img->DemoRangeFactor, 1.2f);
    img->SetDemoRangePercent(90);
    EXPECT_FLOAT_EQ(img->DemoRangeFactor, 0.9f);
    img->ToggleDemoFreeze();
    img->SetDemoParticleStop(1);
    EXPECT_EQ(img->DemoParticleStopped, 0) << "only while the demonstration is active";
    SwitchOn();
    const int paused = img->DemoPaused;
    img->ToggleDemoFreeze();
    EXPECT_NE(img->DemoPaused, paused);
    img->ToggleDemoFreeze();
    img->SetDemoParticleStop(1);
    EXPECT_EQ(img->DemoParticleStopped, 1);
    // The value 2 releases the particle, so the argument is not a plain nonzero flag.
    img->SetDemoParticleStop(2);
    EXPECT_EQ(img->DemoParticleStopped, 0);
    // A panel wider than the demonstration's bitmaps is drawn cut at their edge.
    img->DemoState = 1;
    img->AxialPanelRect[0] = 10;
    img->AxialPanelRect[2] = 10 + 1500;
    img->AxialPanelRect[3] = img->AxialPanelRect[1] + 1300;
    // The panel is now 1500 x 1300, larger than the 1000 x 900 window as well. The test passes if
    // this call returns; no pixels are compared.
    img->UpdatePwDemo(&window);
    SUCCEED();
}
