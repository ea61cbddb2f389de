// The pulsed-wave demonstration in the axial panel of the left temporal view
// "TL-1090": a burst of five wave fronts runs from the probe along the beam, a
// blood particle runs along the vessel toward the sample volume, and when the
// burst meets it there five echo rings spread from it, squeezed in the
// direction of flow, and a click plays whose pitch follows the beam-vessel
// cosine. The sound output plays the clicks instead of the Doppler signal.
#include "anatomy/Img.h"

#include "anatomy/ACmd.h"
#include "anatomy/ImgPictures.h"
#include "app/kit/CommandTokens.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Settings.h"
#include "doppler/AudioOutput.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int DemoStartState = 8;
constexpr int DemoBitmapSize_px = 1024;
constexpr int PaneEighths = 3;  // the anatomy pane is 3/8 of the split during the demonstration
constexpr float DemoPrf_Hz = 10000.0f;
constexpr float NormalPrf_Hz = 6000.0f;
constexpr float DemoDepth_mm = 48.0f;
constexpr int DemoBufferRate_Hz = 12000;
constexpr int StartToneFrequency = 400;  // silent tone that starts the buffer playing
constexpr int WarmUpSteps = 250;         // animation steps before the first drawing
constexpr int DefaultPanePercent = 62;
constexpr int MinPanePercent = 25, MaxPanePercent = 75;
constexpr int MinRangePercent = 50, MaxRangePercent = 120;
constexpr float NearLimit_mm2 = 10000.0f;  // squared distance within which a sample counts as near
// Animation, in fractions of the axial panel's width w.
constexpr float Spacing = 0.0055f;  // between wave fronts
constexpr float Speed = 0.0033f;    // per step
constexpr float CatchDistance = 0.025f;
constexpr float SvShift = 0.002f;  // the sample volume's x is this much left of its sample
constexpr float BurstHalfHeight = 0.045f;
constexpr float FocusFactor = 0.033f;  // how fast the burst narrows toward the focus
constexpr float WidenFactor = 0.75f;
constexpr float ParticleRadius = 0.005f;
constexpr int RingCount = 5;
constexpr float RingMinRadius_px = 4.0f;
constexpr float RingArrival_px = 12.0f;  // the echo click plays this far before the probe
constexpr float MaxEchoCosine = 0.96f;
constexpr float StillCosine = 0.011f;   // below it the particle starts at the sample volume
constexpr float MovingCosine = 0.01f;   // above it the particle moves
constexpr float BasePitch_Hz = 200.0f;  // the echo pitch at cosine 0 (also its start value)
constexpr float EchoAmplitude = 4000.0f;
constexpr float TransmitAmplitude = 16000.0f;
constexpr int TransmitPitch_Hz = 200;
constexpr int ToneEndBytes = 64000;   // the buffer stops once its play position passed this
constexpr int ParticleEndMargin = 4;  // the particle disappears this close to its path's end
constexpr COLORREF RingColour = RGB(224, 0, 224);
constexpr COLORREF BurstColour = RGB(255, 160, 255);
constexpr COLORREF ParticleEdge = RGB(255, 255, 255);
constexpr COLORREF ParticleFill = RGB(0, 0, 0);

const char* const DemoPathNames[CImg::DemoPathCount][5] = {{"SIPH", "ICAT", "MCS1", "MCA1", "MCA4"},
                                                           {"SIPH", "ICAT", "ACA1", "ACA2", nullptr}};

}  // namespace

PwDemoAnimation CImg::s_Demo;

// ---------------------------------------------------------------- switching

void CImg::SetPwDemoMode(CDC* dc, int on)
{
    if (DemoState > 1)
        DemoState = 1;  // a repeated switch-on during the countdown starts the animation at once
    if (on == DemoState)
        return;
    if (on == 1) {
        DemoState = DemoStartState;
        if (m_dopplerView)
            m_dopplerView->AnatomyPaneWidth = SplitX() * PaneEighths / 8;
        InvertedPicture = 1;
        DemoPaused = 0;
        DemoOffRequest = 0;
        if (m_diagram)
            m_diagram->Shown = 0;
        RelayoutOnly = 0;
        DemoNearSample = -1;
        DemoNearDistance2 = 0.0f;
        DemoNearList = DemoNearPosition = 0;
        LoadView(DemoViewCode, dc);
        if (DemoState == 0)
            return;  // the demonstration's view is missing: the tick switches it off again
        BuildDemoPaths(ApproachMask());
        FindDemoSampleNearSv();
        if (m_dopplerView) {
            m_dopplerView->OnDopCommand(dc, L"_dop_display=0_");
            m_dopplerView->SetPrf(DemoPrf_Hz, dc);
            if (m_channel1)
                m_channel1->Depth = DemoDepth_mm;
            m_dopplerView->StepDepth(dc, 0);
        }
        if (m_audio) {
            m_audio->PlayTone(0.0f, StartToneFrequency);
            m_audio->SetRate(static_cast<float>(DemoBufferRate_Hz));
        }
        for (int i = 0; i < WarmUpSteps; ++i)
            AnimatePwDemo(dc, 0);
        OnImgCommand(dc, L"_img_display=0_");
        return;
    }
    SwitchPwDemoOff(dc, true);  // off: any value but 1
}

// A view load ended the demonstration: the rest of the switching off, for the
// view that was loaded (so the demonstration's own return view is not loaded).
void CImg::ServeDemoOffRequest(CDC* dc)
{
    if (DemoOffRequest)
        SwitchPwDemoOff(dc, false);
}

// Back to normal Doppler: the pane width of the settings, the diagram, the
// PRF, the Doppler display and the picture, and the looping sound buffer.
void CImg::SwitchPwDemoOff(CDC* dc, bool loadReturnView)
{
    int percent = DefaultPanePercent;
    IniReadInt("insosize=", &percent);
    if (percent < MinPanePercent || percent > MaxPanePercent)
        percent = DefaultPanePercent;
    if (m_dopplerView)
        m_dopplerView->AnatomyPaneWidth = SplitX() * percent / 100;
    DemoState = 0;
    DemoOffRequest = 0;
    InvertedPicture = 0;
    DemoPaused = 1;
    if (m_diagram)
        m_diagram->Shown = 1;
    if (loadReturnView) {
        RelayoutOnly = 0;
        LoadView(L"TR-1001", dc);
    }
    RedrawRequest = 1;
    if (m_diagram)
        m_diagram->RedrawRequest = 1;
    if (m_dopplerView) {
        m_dopplerView->SetPrf(NormalPrf_Hz, dc);
        m_dopplerView->OnDopCommand(dc, L"_dop_display=1_");
    }
    OnImgCommand(dc, L"_img_display=1_");
    if (m_audio && m_audio->Created)
        m_audio->Start();
}

void CImg::SetDemoRangePercent(int percent)
{
    DemoRangeFactor = static_cast<float>(std::clamp(percent, MinRangePercent, MaxRangePercent)) * 0.01f;
}

void CImg::ToggleDemoFreeze()
{
    if (DemoState != 0)
        DemoPaused = DemoPaused ? 0 : 1;
}

void CImg::SetDemoParticleStop(int value)
{
    if (DemoState == 0)
        return;
    DemoParticleStopped = SwitchValue(value, DemoParticleStopped);
}

// ---------------------------------------------------------------- paths

void CImg::BuildDemoPaths(int side)
{
    const char* suffix = side == 1 ? "-R" : "-L";
    const CSegModel& s = *m_seg;
    const int names = std::clamp<int32_t>(s.Header.NameCount, 0, SegMaxNames);
    for (int list = 0; list < DemoPathCount; ++list) {
        DemoPathLength[list] = 0;
        for (const char* base : DemoPathNames[list]) {
            if (!base)
                break;
            char wanted[16];
            std::snprintf(wanted, sizeof wanted, "%s%s", base, suffix);
            int nameIndex = -1;
            for (int i = 0; i < names && nameIndex < 0; ++i)
                if (std::strstr(s.Header.Names[i], wanted))
                    nameIndex = i;
            if (nameIndex < 0)
                continue;
            for (int k = 0; k < s.SampleCount; ++k) {
                if (s.Samples[k].NameIndex != nameIndex)
                    continue;
                int& n = DemoPathLength[list];
                DemoPath[list][std::min(n, DemoPathCapacity - 1)] = k;
                n = std::min(n + 1, DemoPathCapacity);
            }
        }
    }
}

void CImg::FindDemoSampleNearSv()
{
    const CSegModel& s = *m_seg;
    int nearest = -1;
    float best = NearLimit_mm2;
    for (int k = 0; k < s.SampleCount; ++k) {
        const float dx = s.Samples[k].X - MeanGate.X, dy = s.Samples[k].Y - MeanGate.Y,
                    dz = s.Samples[k].Z - MeanGate.Z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (d2 < best) {
            best = d2;
            nearest = k;
        }
    }
    if (nearest < 0)
        return;
    // List 1 first, then list 0: the last list that holds it wins.
    bool found = false;
    for (int list : {1, 0})
        for (int i = 0; i < DemoPathLength[list]; ++i)
            if (DemoPath[list][i] == nearest) {
                DemoNearList = list;
                DemoNearPosition = i;
                found = true;
                break;
            }
    if (!found)
        return;
    DemoNearSample = nearest;
    DemoNearDistance2 = best;
}

// ---------------------------------------------------------------- animation

void CImg::UpdatePwDemo(CDC* dc)
{
    if (DemoPaused || !dc || !g_DrawingEnabled)
        return;
    const int w = std::min(AxialPanelRect[2] - AxialPanelRect[0], DemoBitmapSize_px);
    const int h = std::min(AxialPanelRect[3] - AxialPanelRect[1], DemoBitmapSize_px);
    if (w <= 0 || h <= 0)
        return;
    CMemoryDC& frame = m_pictures->DemoFrame;
    if (!frame.GetSafeHdc() && !frame.Create(DemoBitmapSize_px, DemoBitmapSize_px))
        return;
    frame.BitBlt(0, 0, w, h, &m_pictures->Demo, 0, 0);
    AnimatePwDemo(&frame, 1);
    dc->BitBlt(AxialPanelRect[0], AxialPanelRect[1], w, h, &frame, 0, 0);
}

void CImg::AnimatePwDemo(CDC* dc, int draw)
{
    if (DemoPaused || ApproachMask() != ApproachTL)
        return;
    const int list = std::clamp(DemoNearList, 0, DemoPathCount - 1);
    const int count = DemoPathLength[list];
    if (DemoNearSample < 0 || DemoNearSample >= SampleCount() || count <= 0)
        return;
    const bool drawing = draw && dc;
    const bool dopplerOff = !m_dopplerView || !m_dopplerView->DopplerShown;
    const float w = static_cast<float>(AxialPanelRect[2] - AxialPanelRect[0]);
    const float spacing = Spacing * w, speed = Speed * w, catchDistance = CatchDistance * w;
    const float sx = SampleAxialX[DemoNearSample] - SvShift * w, sy = SampleAxialY[DemoNearSample];
    const float px = static_cast<float>(AxialProbe[0]), py = static_cast<float>(AxialProbe[1]);
    const float c = DemoCosine;
    const float period = 2.0f / std::min(0.99f, std::max(0.001f, std::fabs(c)));
    PwDemoAnimation& a = s_Demo;
    CPen* oldPen = nullptr;
    CBrush* oldBrush = nullptr;

    // Echo rings from the sample volume; the click plays as they reach the probe.
    if (a.RingsActive) {
        a.RingFront += speed;
        if (a.RingFront > sx - px - RingArrival_px && a.ClickPending) {
            if (draw && dopplerOff && m_audio)
                m_audio->PlayTone(EchoAmplitude, a.EchoPitch);
            a.ClickPending = 0;
        }
        CPen ringPen(PS_SOLID, 1, RingColour);
        if (drawing) {
            oldPen = dc->SelectObject(&ringPen);
            if (g_pDrawKit)
                oldBrush = dc->SelectObject(&g_pDrawKit->BrushHollow);
        }
        for (int i = 0; i < RingCount; ++i) {
            const float o = spacing / 2.0f * a.EchoCosine * static_cast<float>(i);
            const float r = a.RingFront - static_cast<float>(i - 2) * spacing + o;
            if (r > w / 2.0f)
                a.RingsActive = 0;
            if (drawing && r > RingMinRadius_px && g_pDrawKit)
                dc->Ellipse(static_cast<int>(sx - o - r), static_cast<int>(py - r),
                            static_cast<int>(sx - o + r), static_cast<int>(py + r));
        }
        if (drawing) {
            dc->SelectObject(oldPen);
            if (oldBrush)
                dc->SelectObject(oldBrush);
        }
    }

    // The burst: it narrows toward the focus and widens past it.
    a.BurstX += speed;
    const float mark0 = static_cast<float>(AxialMark[0][0]), mark1 = static_cast<float>(AxialMark[1][0]);
    const float m = mark0 - px > 1.0f ? speed * w * FocusFactor / (mark0 - px) : 0.0f;
    if (a.BurstX < mark0)
        a.BurstHalf -= m;
    if (a.BurstX > mark1)
        a.BurstHalf += WidenFactor * m;
    if (drawing) {
        CPen burstPen(PS_SOLID, 1, BurstColour);
        oldPen = dc->SelectObject(&burstPen);
        for (int i = -2; i <= 2; ++i) {
            const int x = static_cast<int>(static_cast<float>(i) * spacing + a.BurstX) - 2;
            dc->MoveTo(x, static_cast<int>(py - a.BurstHalf));
            dc->LineTo(x, static_cast<int>(py + a.BurstHalf));
        }
        dc->SelectObject(oldPen);
    }

    // The echo starts when the burst has passed the sample volume and the particle is there.
    ++a.Frames;
    if (sx >= a.BurstX) {
        ++a.FramesBeforeSv;
        a.BeforeSv = 1;
    } else if (a.BeforeSv) {
        a.PassedSv = 1;
        a.BeforeSv = 0;
    }
    if (a.PassedSv && std::hypot(a.ParticleX - sx, a.ParticleY - sy) < catchDistance) {
        a.RingsActive = 1;
        a.ClickPending = 1;
        a.RingFront = 0.0f;
        a.EchoCosine = std::clamp(c, -MaxEchoCosine, MaxEchoCosine);
        a.PassedSv = 0;
        // Rounded: 0.96 gives 9,800 Hz, which truncating the single-precision quotient misses by one.
        a.EchoPitch =
            static_cast<int>(std::lround((a.EchoCosine + 1.0f) * BasePitch_Hz / (1.0f - a.EchoCosine)));
    }

    // Back to the probe once the burst has run its range; the particle starts upstream
    // so that it reaches the sample volume with the next burst.
    if (a.BurstX > DemoRangeFactor * w) {
        a.BurstX = px;
        a.BurstHalf = BurstHalfHeight * w;
        DemoFrames = a.Frames;
        DemoFramesBeforeSv = a.FramesBeforeSv;
        a.Frames = a.FramesBeforeSv = 0;
        a.BeforeSv = a.PassedSv = 0;  // a new burst: an echo comes only after it passed the sample volume
        if (draw && dopplerOff && m_audio)
            m_audio->PlayTone(TransmitAmplitude, TransmitPitch_Hz);
        const float L = std::fabs(a.EchoCosine);
        const int k = (DemoParticleStopped || L < StillCosine)
            ? 0
            : static_cast<int>(static_cast<float>(DemoFramesBeforeSv) * L);
        DemoParticle = std::clamp(DemoNearPosition - k + 1, 0, count - 1);
        DemoSubStep = 0.0f;
        DemoParticleVisible = 1;
    }

    // The particle between its sample and the one two further on.
    DemoParticle = std::clamp(DemoParticle, 0, count - 1);
    const int from = DemoPath[list][DemoParticle];
    const int to = DemoPath[list][std::min(DemoParticle + 2, count - 1)];
    const float f = DemoParticleStopped ? 0.0f : DemoSubStep / period;
    a.ParticleX = SampleAxialX[from] + (SampleAxialX[to] - SampleAxialX[from]) * f;
    a.ParticleY = SampleAxialY[from] + (SampleAxialY[to] - SampleAxialY[from]) * f;
    if (drawing && DemoParticleVisible && g_pDrawKit) {
        const float r = ParticleRadius * w;
        CPen edge(PS_SOLID, 1, ParticleEdge);
        CBrush fill(ParticleFill);
        oldPen = dc->SelectObject(&edge);
        oldBrush = dc->SelectObject(&fill);
        dc->Ellipse(static_cast<int>(a.ParticleX - r), static_cast<int>(a.ParticleY - r),
                    static_cast<int>(a.ParticleX + r), static_cast<int>(a.ParticleY + r));
        dc->SelectObject(oldPen);
        dc->SelectObject(oldBrush);
    }
    if (DemoParticle >= count - ParticleEndMargin)
        DemoParticleVisible = 0;
    if (!DemoParticleStopped && std::fabs(a.EchoCosine) > MovingCosine) {
        DemoSubStep += 1.0f;
        if (DemoSubStep >= period) {
            if (DemoParticleVisible)
                DemoParticle = std::min(DemoParticle + 2, count - 1);
            DemoSubStep -= period;
        }
    }

    // The clicks are short: the buffer stops once they are played.
    if (dopplerOff && m_audio && m_audio->Playing && m_audio->GetPlayPosition() > ToneEndBytes)
        m_audio->Stop();
}
