// The emboli generator's commands and the raw-signal view: the "_emb_" keys with
// their limits, the display switch and its refusal, zoom and scale, the frame
// and traces, the marker band on the frozen spectrum and the view's input.
// The embolus in the channel's signal: its ratio to the blood signal follows
// the setting, it is one-sided and short, and it never wraps the 16-bit rings.

#include "DopplerTestRig.h"
#include "PanelTestKit.h"

#include "anatomy/ACmd.h"
#include "doppler/Emb.h"
#include "model/CompartmentNames.h"
#include "monitoring/Trd.h"
#include "monitoring/WaveDisplay.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using namespace Compartment;

namespace {

// The emboli component with a Doppler panel, trend, waveform display and diagram panel.
struct EmbRig {
    std::unique_ptr<CSpectrumImage> spectrum = std::make_unique<CSpectrumImage>();
    std::unique_ptr<CDopplerView> view = std::make_unique<CDopplerView>();
    std::unique_ptr<CTrd> trd = std::make_unique<CTrd>();
    std::unique_ptr<CWaveDisplay> wave = std::make_unique<CWaveDisplay>();
    std::unique_ptr<CACmd> acmd = std::make_unique<CACmd>();
    std::unique_ptr<CEmb> emb = std::make_unique<CEmb>();

    EmbRig()
    {
        emb->SetSiblings(view.get(), nullptr, nullptr, nullptr, nullptr, wave.get(), trd.get(), acmd.get());
        view->SetSiblings(nullptr, nullptr, nullptr, nullptr, spectrum.get(), emb.get(), acmd.get(),
                          trd.get(), wave.get(), nullptr);
        view->Init(nullptr);
        view->PanelRight = 1344;
        view->ButtonBottom = 380;
        view->ClientHeight = 1080;
    }
    int Command(const wchar_t* part, CDC* dc = nullptr) { return emb->OnEmbCommand(dc, part); }
};

TEST(EmbCommands, GeneratorKeysAndTheirLimits)
{
    struct Case {
        const wchar_t* part;
        float value;  // slider value for "_ctrl_" parts
        float rate, ebr, dr;
        int region;
    };
    const float amp30 = std::pow(10.0f, 1.5f) * 0.05f;
    const Case cases[] = {
        {L"_emb_freq=25_", 0, 25, 0, 60, 1},
        {L"_emb_freq=70_", 0, 60, 0, 60, 1},
        {L"_emb_freq=-3_", 0, 0, 0, 60, 1},
        {L"_emb_ebr=40_", 0, 10, 30, 60, 1},
        {L"_emb_dr=10_", 0, 10, 0, 20, 1},
        {L"_emb_dr=80_", 0, 10, 0, 75, 1},
        {L"_emb_region=3_", 0, 10, 0, 60, 3},
        {L"_emb_region=7_", 0, 10, 0, 60, 1},  // out of range: unchanged, still handled
        {L"_emb_freq=5_ebr=12_region=0_", 0, 5, 12, 60, 0},
        // A slider: the first key of freq, ebr, dr takes the value and ends the call.
        {L"_prm_ctrl_emb_ebr=_freq=_", 18, 18, 0, 60, 1},  // keys are looked for in this order
        {L"_prm_ctrl_emb_dr=_region=3_", 44, 10, 0, 44, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.part).c_str());
        CEmb emb;
        EXPECT_EQ(emb.SetGenerator(c.part, c.value), 1);
        EXPECT_FLOAT_EQ(emb.Rate, c.rate);
        EXPECT_FLOAT_EQ(emb.Ebr_dB, c.ebr);
        EXPECT_FLOAT_EQ(emb.DynamicRange_dB, c.dr);
        EXPECT_EQ(emb.Region, c.region);
        EXPECT_NEAR(emb.Amplitude, std::pow(10.0f, c.ebr / 20.0f) * 0.05f, 1e-5f);
        EXPECT_NEAR(emb.ClipLimit, std::pow(10.0f, c.dr / 20.0f) * 50.0f, 0.01f * emb.ClipLimit);
    }
    CEmb emb;
    emb.SetGenerator(L"_emb_ebr=40_dr=10_", 0);
    EXPECT_NEAR(emb.Amplitude, amp30, 1e-5f);
    EXPECT_NEAR(emb.ClipLimit, 500.0f, 0.01f);
    EXPECT_EQ(emb.SetGenerator(L"_emb_showraw=1_", 0), 0) << "no generator key";
}

TEST(EmbCommands, OtherKeysAndTheirResults)
{
    EmbRig r;
    CEmb& e = *r.emb;
    // A part with a generator key ends there: the raw view stays as it is.
    EXPECT_EQ(r.Command(L"_emb_freq=30_showraw=1_"), 1);
    EXPECT_FLOAT_EQ(e.Rate, 30.0f);
    EXPECT_EQ(e.RawShown, 0);

    e.EmbolusCount = 7;
    e.SecondCount = 9;
    EXPECT_EQ(r.Command(L"_emb_rstc_"), 1);
    EXPECT_EQ(e.EmbolusCount, 0);
    EXPECT_EQ(e.SecondCount, 0);

    EXPECT_EQ(r.Command(L"_emb_embdemo_"), 0);
    EXPECT_FLOAT_EQ(e.Ebr_dB, 12.0f);
    EXPECT_NEAR(e.Amplitude, std::pow(10.0f, 0.6f) * 0.05f, 1e-6f);
    EXPECT_FLOAT_EQ(e.Rate, 20.0f);
    EXPECT_EQ(e.Region, 1);
    EXPECT_EQ(r.Command(L"_emb_noemb_"), 0);
    EXPECT_FLOAT_EQ(e.Ebr_dB, 0.0f);
    EXPECT_FLOAT_EQ(e.Amplitude, 0.05f);

    g_ToolRefresh = 0;
    r.Command(L"_emb_redo_");
    EXPECT_EQ(g_ToolRefresh, 1);
    g_ToolRefresh = 0;

    EXPECT_EQ(r.Command(L"_emb_path=18_"), 0);
    EXPECT_EQ(e.PathCode, 18);
    EXPECT_EQ(e.Path[0], SiphL);
    EXPECT_EQ(e.PathLength, 4);
    // With a display key the path key is not read.
    r.Command(L"_emb_path=3_showraw=0_");
    EXPECT_EQ(e.PathCode, 18);
}

TEST(EmbCommands, ZoomAndScaleStepWithinTheirRanges)
{
    EmbRig r;
    CEmb& e = *r.emb;
    struct Case {
        const wchar_t* part;
        int zoomBefore, zoomAfter;
        float scaleBefore, scaleAfter;
    };
    const Case cases[] = {
        {L"_emb_incsw_", 2, 3, 0.08f, 0.08f},  {L"_emb_incsw_", 4, 4, 0.08f, 0.08f},
        {L"_emb_decsw_", 2, 1, 0.08f, 0.08f},  {L"_emb_decsw_", 1, 1, 0.08f, 0.08f},
        {L"_emb_incy_", 2, 2, 0.08f, 0.04f},   {L"_emb_incy_", 2, 2, 0.01f, 0.005f},
        {L"_emb_incy_", 2, 2, 0.005f, 0.005f}, {L"_emb_decy_", 2, 2, 0.08f, 0.16f},
        {L"_emb_decy_", 2, 2, 0.12f, 0.16f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::wstring(c.part).c_str() << " " << c.zoomBefore << " " << c.scaleBefore);
        e.Zoom = c.zoomBefore;
        e.Scale[0] = e.Scale[1] = c.scaleBefore;
        EXPECT_EQ(r.Command(c.part), 1);
        EXPECT_EQ(e.Zoom, c.zoomAfter);
        EXPECT_FLOAT_EQ(e.Scale[0], c.scaleAfter);
        EXPECT_FLOAT_EQ(e.Scale[1], c.scaleAfter);
    }
}

TEST(EmbCommands, DisplaySwitchHidesThePictureAndDiagramOrIsRefused)
{
    EmbRig r;
    CEmb& e = *r.emb;
    r.acmd->Shown = 1;
    g_LayoutId = 5;
    EXPECT_EQ(r.Command(L"_emb_showraw=1_"), 1);
    EXPECT_EQ(e.RawShown, 1);
    EXPECT_EQ(r.acmd->Shown, 0);
    EXPECT_EQ(g_LayoutId, 0);
    EXPECT_EQ(e.FullRedrawRequest, 1);
    e.FullRedrawRequest = 0;
    // "_display=" is the same switch; 2 toggles. Off brings the diagram panel back.
    EXPECT_EQ(r.Command(L"_emb_display=2_"), 1);
    EXPECT_EQ(e.RawShown, 0);
    EXPECT_EQ(r.acmd->Shown, 1);
    EXPECT_EQ(e.FullRedrawRequest, 1);

    // Refused while the trend or the waveform display is shown.
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which ? "wave" : "trend");
        r.trd->Shown = which == 0;
        r.wave->Shown = which == 1;
        r.view->MessageCountdown = 0;
        EXPECT_EQ(r.Command(L"_emb_showraw=2_"), 0);
        EXPECT_EQ(e.RawShown, 0);
        EXPECT_EQ(r.view->MessageText, L"Cannot Show Raw Doppler when Trend or Wave is active");
        EXPECT_GT(r.view->MessageCountdown, 0);
        EXPECT_EQ(r.acmd->Shown, 1);
    }
    // Switching off is never refused.
    r.trd->Shown = 0;
    r.wave->Shown = 0;
    r.Command(L"_emb_showraw=1_");
    r.trd->Shown = 1;
    EXPECT_EQ(r.Command(L"_emb_showraw=0_"), 1);
    EXPECT_EQ(e.RawShown, 0);
}

// ---------------------------------------------------------------- raw view drawing

struct RawViewRig : EmbRig {
    PanelTestKit kit{1920, 1080};
    RawViewRig()
    {
        kit.kit->ClientHeight = 1080;
        kit.kit->SplitX = 1400;
        emb->RawShown = 1;
        emb->LayoutRaw();
    }
    CRect TraceArea() const
    {
        return CRect(emb->TraceLeft + 1, emb->RawTop + 1, emb->TraceRight, emb->RawBottom);
    }
};

TEST(RawView, LayoutUnderTheButtonsDownToTheTimeBand)
{
    RawViewRig r;
    const CEmb& e = *r.emb;
    EXPECT_EQ(e.TraceLeft, 56);
    EXPECT_EQ(e.TraceRight, 1344);
    EXPECT_EQ(e.RawTop, 388);
    EXPECT_EQ(e.RawBottom, 1080 - 32 - 1);
    EXPECT_EQ(e.ZeroLine, (388 + 1047) / 2);
}

TEST(RawView, TracesFollowTheRingAndStayInTheirArea)
{
    RawViewRig r;
    CEmb& e = *r.emb;
    CDopplerView& v = *r.view;
    // A full-scale square wave in the ring around the raw window.
    for (int i = 0; i < IqRingSize; ++i)
        v.IqRing1[i] = static_cast<int16_t>(((i / 64) & 1) ? 32767 : -32768);
    v.RawWindowStart = 4096;
    r.kit.Fill(RGB(1, 2, 3));
    e.DrawRawSignal(r.kit.dc.get(), 0);
    const CRect area = r.TraceArea();
    EXPECT_GT(r.kit.CountNot(area, RGB(0, 0, 0)), 2000) << "traces drawn over the black area";
    // Nothing is drawn above the area (the spectrum and buttons stay).
    EXPECT_EQ(r.kit.CountNot(CRect(0, 0, 1920, e.RawTop - 8), RGB(1, 2, 3)), 0);
    // Clipped: the rows at the area's edges carry the limited trace.
    int onTop = 0;
    for (int x = area.left; x < area.right; ++x)
        onTop += r.kit.dc->GetPixel(x, e.RawTop + 1) != RGB(0, 0, 0);
    EXPECT_GT(onTop, 100);

    // Hidden: nothing is drawn.
    e.RawShown = 0;
    r.kit.Fill(RGB(1, 2, 3));
    e.DrawRawSignal(r.kit.dc.get(), 300);
    EXPECT_EQ(r.kit.CountNot(CRect(0, 0, 1920, 1080), RGB(1, 2, 3)), 0);
    EXPECT_EQ(e.SelectedX, 0) << "no selection while hidden";
}

TEST(RawView, ScaleChangeThatChangesNothingDrawsNothing)
{
    RawViewRig r;
    CEmb& e = *r.emb;
    e.Scale[0] = e.Scale[1] = 0.005f;
    r.kit.Fill(RGB(1, 2, 3));
    r.Command(L"_emb_incy_", r.kit.dc.get());
    EXPECT_EQ(r.kit.CountNot(CRect(0, 0, 1920, 1080), RGB(1, 2, 3)), 0);
    r.Command(L"_emb_decy_", r.kit.dc.get());
    EXPECT_GT(r.kit.CountNot(r.TraceArea(), RGB(1, 2, 3)), 1000) << "a change redraws";
}

TEST(RawView, FrozenSelectionSetsTheMarkerBandAroundTheColumn)
{
    RawViewRig r;
    CEmb& e = *r.emb;
    CDopplerView& v = *r.view;
    v.Frozen = 1;
    v.Hop = 30;
    e.Zoom = 2;
    e.DrawRawSignal(r.kit.dc.get(), 600);
    EXPECT_EQ(e.SelectedX, 600);
    const int half = (1344 / (2 * 30)) / 2;  // trace right / (zoom x hop), halved
    EXPECT_EQ(e.MarkerX[0], 600 - half);
    EXPECT_EQ(e.MarkerX[1], 600 + half);
    // A column at or left of x 48 keeps the selection; running, the markers go.
    e.DrawRawSignal(r.kit.dc.get(), 40);
    EXPECT_EQ(e.SelectedX, 600);
    v.Frozen = 0;
    e.DrawRawSignal(r.kit.dc.get(), 0);
    EXPECT_EQ(e.MarkerX[0], 0);
    EXPECT_EQ(e.MarkerX[1], 0);

    // The band: ten lines at the spectrum's bottom and two lines up to y = 8.
    e.MarkerX[0] = 500;
    e.MarkerX[1] = 700;
    v.Channel1Bottom = 258;
    r.kit.Fill(RGB(0, 0, 0));
    e.DrawRawMarkers(r.kit.dc.get());
    EXPECT_EQ(r.kit.CountNot(CRect(510, 248, 690, 258), RGB(0, 0, 0)), 180 * 10);
    EXPECT_NE(r.kit.dc->GetPixel(500, 9), RGB(0, 0, 0));
    EXPECT_NE(r.kit.dc->GetPixel(700, 100), RGB(0, 0, 0));
    EXPECT_EQ(r.kit.dc->GetPixel(600, 100), RGB(0, 0, 0));
    // No band for a selection left of x 64.
    e.SelectedX = 60;
    r.kit.Fill(RGB(0, 0, 0));
    e.DrawRawMarkers(r.kit.dc.get());
    EXPECT_EQ(r.kit.CountNot(CRect(0, 0, 1920, 300), RGB(0, 0, 0)), 0);
}

TEST(RawView, DragsPinchesAndTheInfoIcon)
{
    RawViewRig r;
    CEmb& e = *r.emb;
    e.DrawRawFrame(r.kit.dc.get());
    ASSERT_GT(e.InfoRect.Width(), 0);
    const CPoint info = e.InfoRect.CenterPoint();
    e.HandleLButtonDown(nullptr, info.x, info.y);
    EXPECT_EQ(e.HelpRequest, 1);
    EXPECT_EQ(e.ScaleDrag, 0);

    // A press above the view starts no drag.
    e.HandleLButtonDown(nullptr, 600, 200);
    EXPECT_EQ(e.ScaleDrag, 0);

    // Vertical drag: the scale follows 1 - dy x 0.01 of the scale at the press.
    e.HandleLButtonDown(nullptr, 600, 700);
    ASSERT_EQ(e.ScaleDrag, 1);
    e.HandleMouseMove(nullptr, 602, 703);  // within 4 px: nothing
    EXPECT_FLOAT_EQ(e.Scale[0], 0.08f);
    e.HandleMouseMove(nullptr, 602, 650);
    EXPECT_FLOAT_EQ(e.Scale[0], 0.08f * 1.5f);
    EXPECT_FLOAT_EQ(e.Scale[1], 0.08f * 1.5f);
    e.HandleMouseMove(nullptr, 602, 900);
    EXPECT_FLOAT_EQ(e.Scale[0], 0.005f) << "limited";
    // Horizontal drag: a zoom step per 40 px, the press point moves along.
    e.HandleLButtonDown(nullptr, 600, 700);
    e.HandleMouseMove(nullptr, 645, 702);
    EXPECT_EQ(e.Zoom, 3);
    e.HandleMouseMove(nullptr, 680, 702);  // 35 px from the new press point
    EXPECT_EQ(e.Zoom, 3);
    e.HandleMouseMove(nullptr, 690, 702);
    EXPECT_EQ(e.Zoom, 4);
    e.HandleMouseMove(nullptr, 600, 702);
    EXPECT_EQ(e.Zoom, 3);

    // Pinch: vertical spread scales from the start distance (at least 32 px); horizontal
    // spread steps the zoom by ratio.
    e.Scale[0] = e.Scale[1] = 0.04f;
    e.StartPinch(500, 690, 500, 710);  // 20 px apart vertically: measured from 32
    e.HandleTwoFingerMove(nullptr, 500, 660, 500, 724);
    EXPECT_FLOAT_EQ(e.Scale[0], 0.04f * 64.0f / 32.0f);
    e.Zoom = 2;
    e.StartPinch(400, 700, 600, 700);
    e.HandleTwoFingerMove(nullptr, 420, 700, 580, 700);  // 160 / 200 = 0.8: no step
    EXPECT_EQ(e.Zoom, 2);
    e.HandleTwoFingerMove(nullptr, 350, 700, 650, 700);  // 300 / 200
    EXPECT_EQ(e.Zoom, 3);
    e.HandleTwoFingerMove(nullptr, 400, 700, 600, 700);  // 200 / 300
    EXPECT_EQ(e.Zoom, 2);
    // Both fingers on one point divide by nothing: the first distance is only remembered.
    e.StartPinch(500, 700, 500, 700);
    e.HandleTwoFingerMove(nullptr, 500, 700, 500, 700);
    EXPECT_TRUE(std::isfinite(e.Scale[0]));
    EXPECT_EQ(e.Zoom, 2);
    e.HandleTwoFingerMove(nullptr, 480, 700, 520, 700);
    EXPECT_EQ(e.Zoom, 2);
    e.HandleTwoFingerMove(nullptr, 460, 700, 540, 700);  // twice the remembered distance
    EXPECT_EQ(e.Zoom, 3);
}

// ---------------------------------------------------------------- embolus in the signal

// An MCA sample volume with the generator wired in; the embolus is released by hand.
struct EmbolusRig : DopplerRig {
    CEmb emb;
    explicit EmbolusRig(float prf_Hz = 6000.0f)
    {
        ch1->SetSiblings(nullptr, view.get(), &emb);
        ch1->Inputs.PeakVelocity = peak;
        ch1->Inputs.ReferenceVelocity = reference;
        ch1->Inputs.Flow = flow;
        ch1->Inputs.TurbulenceOn = &turbulenceOn;
        view->Prf = prf_Hz;
        peak[McasR] = 55;
        peak[Mca1R] = 60;
        flow[McasR] = 3.0f;  // the MCA route
        for (int k = 0; k < 20; ++k) {
            AddHit(*ch1, McasR, 0.85f, 0.4f);
            AddHit(*ch1, Mca1R, 0.9f, 0.6f);
        }
        emb.Region = 2;
    }

    // Complex samples (I + jQ) of n blocks.
    std::vector<std::complex<float>> Record(int blocks)
    {
        std::vector<std::complex<float>> z;
        for (int b = 0; b < blocks; ++b) {
            RunBlocks(1);
            for (int i = 0; i + 1 < BlockValues(); i += 2)
                z.emplace_back(static_cast<float>(values1[i + 1]), static_cast<float>(values1[i]));
        }
        return z;
    }
};

float MeanPower(const std::vector<std::complex<float>>& z, size_t from, size_t n)
{
    double s = 0;
    for (size_t i = from; i < from + n && i < z.size(); ++i)
        s += std::norm(z[i]);
    return static_cast<float>(s / static_cast<double>(n));
}

struct Passage {
    float ratio_dB;     // strongest 64-pair window over the blood's mean power
    float duration_ms;  // time the signal stays 6 dB above the blood
    float oneSided_dB;  // energy of the embolus's side over the other side
};

// Releases emboli one after the other at the given EBR and measures each against the
// blood signal just before it: the mean ratio, the longest passage, the least one-sidedness.
Passage MeasurePassages(float ebr_dB, float prf_Hz = 6000.0f, int count = 6, uint64_t seed = 11)
{
    RandSeed(seed);
    EmbolusRig rig(prf_Hz);
    rig.emb.SetGenerator((L"_emb_ebr=" + std::to_wstring(static_cast<int>(ebr_dB)) + L"_").c_str(), 0);
    rig.RunBlocks(60);
    // Windows of about 11 ms (64 pairs at 6000 Hz), so that every PRF measures alike.
    const size_t Window = static_cast<size_t>(64.0f * prf_Hz / 6000.0f);
    Passage result{0.0f, 0.0f, 1000.0f};
    for (int k = 0; k < count; ++k) {
        const std::vector<std::complex<float>> blood = rig.Record(40);
        const float bloodPower = MeanPower(blood, 0, blood.size());
        rig.emb.PathCode = 1;
        rig.ch1->TrackEmbolus();
        EXPECT_EQ(rig.ch1->EmbolusSample, 1);
        const std::vector<std::complex<float>> z = rig.Record(40);
        EXPECT_EQ(rig.ch1->EmbolusSample, 0) << "played out within 200 ms";
        float best = 0;
        size_t bestAt = 0;
        int above = 0;
        for (size_t i = 0; i + Window <= z.size(); i += Window / 4) {
            const float p = MeanPower(z, i, Window);
            if (p > best) {
                best = p;
                bestAt = i;
            }
            above += p > 4.0f * bloodPower;
        }
        // One-sided: the windowed DFT of the strongest window, positive against negative frequencies.
        double pos = 0, neg = 0;
        const double n0 = static_cast<double>(Window);
        for (size_t f = 1; f < Window / 2; ++f) {
            std::complex<double> xp = 0, xn = 0;
            for (size_t n = 0; n < Window; ++n) {
                const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(n) / n0);
                const double a = 2 * M_PI * static_cast<double>(f * n) / n0;
                const std::complex<double> v(z[bestAt + n].real() * w, z[bestAt + n].imag() * w);
                xp += v * std::complex<double>(std::cos(a), -std::sin(a));
                xn += v * std::complex<double>(std::cos(a), std::sin(a));
            }
            pos += std::norm(xp);
            neg += std::norm(xn);
        }
        result.ratio_dB += 10.0f * std::log10(std::max(best - bloodPower, 1e-6f) / bloodPower) / count;
        result.duration_ms =
            std::max(result.duration_ms,
                     static_cast<float>(above) * static_cast<float>(Window / 4) / prf_Hz * 1000.0f);
        result.oneSided_dB = std::min(
            result.oneSided_dB,
            10.0f * static_cast<float>(std::log10(std::max(pos, neg) / std::max(1e-9, std::min(pos, neg)))));
    }
    return result;
}

TEST(EmbolusSignal, StandsAboveTheBloodByTheRatioOneSidedAndShort)
{
    const Passage low = MeasurePassages(10.0f);
    const Passage high = MeasurePassages(20.0f);
    const Passage top = MeasurePassages(30.0f);
    // The consensus on microembolic signals: at least 3 dB above the background,
    // unidirectional, shorter than 300 ms.
    for (const Passage& p : {low, high, top}) {
        EXPECT_GT(p.ratio_dB, 3.0f);
        EXPECT_GT(p.oneSided_dB, 15.0f);
        EXPECT_GT(p.duration_ms, 2.0f);
        EXPECT_LT(p.duration_ms, 300.0f);
    }
    // The embolus-to-blood ratio: 10 dB more setting, 10 dB more embolus.
    EXPECT_NEAR(high.ratio_dB - low.ratio_dB, 10.0f, 1.5f);
    EXPECT_NEAR(top.ratio_dB - high.ratio_dB, 10.0f, 1.5f);
    // The echo is set by the ratio, not by the PRF's block length.
    // (The mean of 16 passages varies by about 1.5 dB; a ratio that followed the block
    // length would move by 6 dB from one PRF to the next.)
    const float base = MeasurePassages(20.0f, 6000.0f, 16).ratio_dB;
    EXPECT_NEAR(MeasurePassages(20.0f, 12000.0f, 16).ratio_dB, base, 2.5f);
    EXPECT_NEAR(MeasurePassages(20.0f, 3000.0f, 16).ratio_dB, base, 2.5f);
}

TEST(EmbolusSignal, LoudestEmbolusSaturatesTheRingInsteadOfWrapping)
{
    RandSeed(3);
    EmbolusRig rig;
    for (int k = 0; k < 200; ++k)
        DopplerRig::AddHit(*rig.ch1, Mca1R, 0.9f, 50.0f);  // a very strong vessel
    rig.emb.SetGenerator(L"_emb_ebr=30_dr=75_", 0);
    rig.RunBlocks(60);
    rig.emb.PathCode = 1;
    rig.ch1->TrackEmbolus();
    ASSERT_EQ(rig.ch1->EmbolusSample, 1);
    const int limit = static_cast<int>(rig.emb.ClipLimit);
    int beyond16 = 0;
    int sign_flips_at_peak = 0;
    for (int b = 0; b < 40 && rig.ch1->EmbolusSample > 0; ++b) {
        const int before = rig.view->RingWriteIndex;
        rig.RunBlocks(1);
        for (int i = 0; i < rig.BlockValues(); ++i) {
            EXPECT_LE(std::abs(rig.values1[i]), limit);
            beyond16 += std::abs(rig.values1[i]) > 32767;
            const int16_t stored = rig.view->IqRing1[(before + i) & IqRingMask];
            // A value beyond 16 bits is stored at the 16-bit limit with its own sign.
            if (rig.values1[i] > 32767)
                sign_flips_at_peak += stored != 32767;
            if (rig.values1[i] < -32768)
                sign_flips_at_peak += stored != -32768;
        }
    }
    EXPECT_GT(beyond16, 0) << "the test reaches beyond 16 bits";
    EXPECT_EQ(sign_flips_at_peak, 0);
}

TEST(EmbolusSignal, RawWindowStartsBeforeTheEmbolusByTheZoom)
{
    for (int zoom = 1; zoom <= 4; ++zoom) {
        SCOPED_TRACE(zoom);
        EmbolusRig rig;
        rig.emb.Zoom = zoom;
        rig.RunBlocks(20);
        const int write = rig.view->RingWriteIndex;
        rig.emb.PathCode = 1;
        rig.ch1->TrackEmbolus();
        EXPECT_EQ(rig.view->RawWindowStart, (write - 256 / zoom) & 0x7FFFE);
        EXPECT_EQ(rig.view->RawWindowStart % 2, 0);
    }
}

}  // namespace
