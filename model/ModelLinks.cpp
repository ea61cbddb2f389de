// The model's calls to its siblings. Every hook does nothing while its sibling is absent,
// so the model runs alone in tests and settle runs.
#include <algorithm>

#include "anatomy/Img.h"
#include "app/kit/Globals.h"
#include "app/kit/Language.h"
#include "app/kit/StatusMessage.h"
#include "doppler/AudioOutput.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "doppler/Emb.h"
#include "model/CirculationModel.h"
#include "model/ModelConstants.h"
#include "monitoring/Cbf.h"
#include "monitoring/Trd.h"
#include "monitoring/WaveDisplay.h"

using namespace ModelConstants;
using namespace Compartment;

namespace {

// Connects the model to the Doppler view, channels, audio output, trend chart, wave display, flow
// display, emboli generator and active image. Getters read a sibling's state and fall back to a
// default when the pointer is null; the other hooks pass on samples, requests or resets. Several
// only set a flag or counter in the sibling instead of drawing at once. The sound hooks also write
// back to the model, because SoundFillLevel has to follow the audio cursor.
constexpr int SkipStatusText = 25;     // language text before the remaining skip seconds
constexpr int BolusBusyText = 75;      // language text: a CSF bolus is running
constexpr int BolusBusyKind = 18;      // status kind of that message
constexpr float MusicOnReset = 0.85f;  // sound parameter of "_music=" after an age reset

// Stopping: the chart stands at the write position; marks and measurement states are cleared.
void MarkTrendStopped(CTrd& trd)
{
    trd.DisplayPosition = trd.WritePosition;
    trd.ClearProtocolMarks();
}

template<class T>
void EmboliSecond(T& emb)
{
    ++emb.SecondCount;
}

CImg* ActiveImg() { return g_pActiveImg; }

}  // namespace

int CCirculationModel::LinkSynthesize(CDopplerChannel* pChannel, int* values, float* work, int count)
{
    // Returning 0 tells the caller that nothing was written to the buffers.
    if (!pChannel || count <= 0)
        return 0;
    return pChannel->SynthesizeSamples(values, work, count);
}

// Without a view this gives the initial rate, while the other view getters fall back to 0.
float CCirculationModel::LinkPrf() const { return m_pDopplerView ? m_pDopplerView->Prf : InitialPrf_Hz; }
int CCirculationModel::LinkDualDisplay() const
{
    return m_pDopplerView && m_pDopplerView->DualDisplay ? 1 : 0;
}
int CCirculationModel::LinkActiveSide() const { return m_pDopplerView ? m_pDopplerView->ActiveSide : 0; }
int CCirculationModel::LinkDopplerShown() const
{
    return m_pDopplerView && m_pDopplerView->DopplerShown ? 1 : 0;
}

int CCirculationModel::LinkDemoRunning() const
{
    CImg* img = ActiveImg();
    return img && img->DemoState ? 1 : 0;
}

void CCirculationModel::LinkWriteRings(const int* values1, const int* values2, int count)
{
    if (m_pDopplerView)
        m_pDopplerView->StoreSamples(values1, values2, count);
}

void CCirculationModel::LinkProcessSpectra(CDC* pDC)
{
    if (m_pDopplerView)
        m_pDopplerView->ProcessSpectra(pDC);
}

void CCirculationModel::LinkEmbolusRawSignal(CDC* pDC)
{
    // Acts only when the countdown stands at exactly 1, and clears it so the signal is drawn once.
    // The countdown is cleared even without a generator.
    if (!m_pDopplerView || m_pDopplerView->RawCountdown != 1)
        return;
    m_pDopplerView->RawCountdown = 0;
    if (m_pEmb)
        m_pEmb->DrawRawSignal(pDC, 0);
}

int CCirculationModel::LinkSoundReady() const
{
    return m_pAudio && m_pAudio->Created && m_pAudio->Playing ? 1 : 0;
}

// Missing audio and a muted view both give 0, so the caller needs no separate mute test.
int CCirculationModel::LinkVolumeFactor() const
{
    if (!m_pAudio)
        return 0;
    if (m_pDopplerView && m_pDopplerView->Muted)
        return 0;
    return m_pAudio->VolumeFactor;
}

void CCirculationModel::LinkWriteSound(const int16_t* frames, int frameCount)
{
    if (!m_pAudio || frameCount <= 0)
        return;
    // A frame is two 16-bit samples, so 80 frames are 320 bytes.
    const int bytes = frameCount * 4;
    m_pAudio->WriteBuffer(m_pAudio->WriteCursor, frames, bytes);
    // Moves on only after the write, because WriteBuffer needs the old cursor. The mask wraps the
    // cursor at the buffer end, which works only for a buffer size that is a power of two.
    m_pAudio->WriteCursor = (m_pAudio->WriteCursor + bytes) & AudioBufferMask;
    SoundFillLevel = m_pAudio->UpdateFillLevel();
}

void CCirculationModel::LinkSoundRestart()
{
    if (m_pAudio)
        m_pAudio->Restart();
    // The fill is worked out anew from the cursor and play position after the restart. Without a
    // created output, SoundFillLevel keeps its last value.
    if (m_pAudio && m_pAudio->Created)
        SoundFillLevel = CAudioOutput::FoldFill(m_pAudio->WriteCursor, m_pAudio->GetPlayPosition());
}

void CCirculationModel::LinkSoundStop()
{
    if (m_pAudio)
        m_pAudio->Stop();
}

float CCirculationModel::LinkEnvelopeVelocity(int channel) const
{
    if (!m_pDopplerView)
        return 0;
    // Any channel number other than 2 means the first channel.
    return channel == 2 ? m_pDopplerView->EnvelopeVelocity2 : m_pDopplerView->EnvelopeVelocity1;
}

float CCirculationModel::LinkModelVelocity(int channel) const
{
    const CDopplerChannel* ch = channel == 2 ? m_pChannel2 : m_pChannel1;
    if (!ch)
        return 0;
    const int c = ch->DominantCompartment;
    // The channel may have no valid dominant compartment; the test keeps the index inside
    // PeakVelocity.
    if (c < 0 || c >= CompartmentCount)
        return 0;
    // The part of the velocity along the beam: 100 cm/s at a cosine of 0.5 gives 50.
    return PeakVelocity[c] * ch->DominantCosine;
}

float CCirculationModel::LinkPulsatilityIndex() const
{
    // The view keeps the index already multiplied by 100.
    return m_pDopplerView ? m_pDopplerView->PiTimes100 * 0.01f : 0.0f;
}

int CCirculationModel::LinkTrendPiOption() const { return m_pTrd && m_pTrd->PiOption ? 1 : 0; }
int CCirculationModel::LinkTrendFullScreen() const
{
    return m_pTrd && m_pTrd->Shown && m_pTrd->FullScreen ? 1 : 0;
}

void CCirculationModel::LinkTrendAddSample(CDC* pDC, const float* values, float seconds)
{
    if (!m_pTrd)
        return;
    TrendSample sample;
    // Reads at most eight values, so the caller's array must hold the smaller of TrendSlotCount
    // and 8.
    for (int i = 0; i < TrendSlotCount && i < 8; ++i)
        sample.Value[i] = values[i];
    m_pTrd->AddSample(pDC, &sample, seconds);
}

void CCirculationModel::LinkTrendNewBeat()
{
    if (m_pTrd)
        m_pTrd->NewBeatRequest = 1;
}

void CCirculationModel::LinkTrendBreathHold()
{
    if (m_pTrd)
        ++m_pTrd->BreathHoldCounter;
}

// Sends the same command as LinkTrendReset, but without a device context for callers that have
// none.
void CCirculationModel::LinkTrendClear()
{
    if (m_pTrd)
        m_pTrd->OnTrdCommand(nullptr, L"_trd_resettrd_");
}

void CCirculationModel::LinkTrendReset(CDC* pDC)
{
    if (m_pTrd)
        m_pTrd->OnTrdCommand(pDC, L"_trd_resettrd_");
}

void CCirculationModel::LinkTrendStopped(CDC* pDC)
{
    if (!m_pTrd)
        return;
    // Position and marks are updated even while the chart is hidden; only the redraw depends on
    // Shown.
    MarkTrendStopped(*m_pTrd);
    if (m_pTrd->Shown)
        m_pTrd->RedrawRequest = 4;
}

void CCirculationModel::LinkTrendRunning(CDC* pDC)
{
    if (!m_pTrd)
        return;
    m_pTrd->ClearPviResult();
    if (m_pTrd->Shown)
        m_pTrd->RedrawRequest = 4;
}

bool CCirculationModel::LinkWaveFeed(CDC* pDC, bool labels)
{
    if (!m_pWaveDisplay || !m_pWaveDisplay->Shown)
        return false;
    m_pWaveDisplay->DrawStep(pDC);
    if (labels)
        m_pWaveDisplay->DrawLabels(pDC);
    // True means that the labels were drawn. The step itself is drawn in either case, so false
    // does not mean that nothing happened.
    return labels;
}

void CCirculationModel::LinkWaveBeatSync()
{
    if (!m_pWaveDisplay || !m_pWaveDisplay->Shown)
        return;
    // Only a waiting sweep is started by the beat; one that is still running is not disturbed.
    if (m_pWaveDisplay->SweepWaiting())
        m_pWaveDisplay->RestartCountdown = WaveRestartSteps;
}

void CCirculationModel::LinkNewBeat() { g_NewBeat = 1; }

void CCirculationModel::LinkCbfFlows(const float* flows)
{
    if (!m_pCbf)
        return;
    // The six flows go to slots 0..2 and 4..6, and slot 3 is not touched: flows[4] ends up in
    // TerritoryFlow[5].
    for (int i = 0; i < 3; ++i) {
        m_pCbf->TerritoryFlow[i] = flows[i];
        m_pCbf->TerritoryFlow[4 + i] = flows[3 + i];
    }
}

void CCirculationModel::LinkEmboliTask()
{
    if (!m_pEmb)
        return;
    // path codes by the generator's region
    static constexpr int Sources[4][5] = {
        {3, 3, 3, 3, 3}, {17, 17, 17, 17, 17}, {1, 1, 1, 1, 1}, {1, 17, 1, 17, 3}};
    // The chance per call grows with Rate: 10 gives a threshold of 56. The product is cut to a
    // whole number, so a Rate below about 0.18 gives 0. No random number is drawn while Ebr_dB is
    // 1 or less.
    if (m_pEmb->Ebr_dB > 1.0f && RandomNumber() < static_cast<int>(m_pEmb->Rate * 5.6f)) {
        const int region = m_pEmb->Region;
        // Regions 4, 3 and 2 select rows 0, 1 and 2; any other region selects the mixed row 3.
        const int row = region == 4 ? 0 : region == 3 ? 1 : region == 2 ? 2 : 3;
        m_pEmb->SetPath(Sources[row][m_EmboliSourceIndex]);
        // Advances only when an embolus is released, so the mixed row gives the paths 1, 17, 1,
        // 17, 3 in turn, whatever the time between them.
        m_EmboliSourceIndex = (m_EmboliSourceIndex + 1) % 5;
        if (m_pChannel1)
            m_pChannel1->TrackEmbolus();
    }
}

void CCirculationModel::LinkEmboliSecond()
{
    if (m_pEmb)
        EmboliSecond(*m_pEmb);
}

void CCirculationModel::LinkUpdateInsonation()
{
    if (CImg* img = ActiveImg())
        img->UpdateInsonation();
}

void CCirculationModel::LinkSetSampleWeights()
{
    if (CImg* img = ActiveImg())
        img->SetSampleWeights();
}

void CCirculationModel::LinkToolRefresh() { g_ToolStatesChanged = 1; }

void CCirculationModel::LinkStatusText(const wchar_t* text, int kind) { PostStatusMessage(text, kind); }

void CCirculationModel::LinkSkipStatus(int seconds)
{
    PostStatusMessage(GetLangText(SkipStatusText) + std::to_wstring(seconds), 0);
}

void CCirculationModel::LinkBolusBusy() { PostStatusMessage(GetLangText(BolusBusyText), BolusBusyKind); }

void CCirculationModel::LinkSetFreeze(int on)
{
    // Compares first, so repeated calls with the same state do not reach SetFreeze.
    if (m_pDopplerView && m_pDopplerView->Frozen != on)
        m_pDopplerView->SetFreeze(nullptr, on);
}

void CCirculationModel::LinkResetViewExtras()
{
    if (CImg* img = ActiveImg()) {
        img->ShowPhi = 0;
        img->BlockedApproaches = 0;
    }
    if (m_pChannel1)
        m_pChannel1->MusicThreshold = MusicOnReset;
    if (m_pChannel2)
        m_pChannel2->MusicThreshold = MusicOnReset;
    // Brings the release threshold in LinkEmboliTask down to 0.
    if (m_pEmb)
        m_pEmb->Rate = 0;
}
