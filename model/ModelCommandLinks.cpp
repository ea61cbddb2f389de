// What the model's command groups and state queries reach in the other
// components. Every hook does nothing (or answers a neutral value) while its
// component is absent, so the commands also run in tests and headless.
#include "anatomy/Img.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/ToolStates.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "doppler/Emb.h"
#include "model/CirculationModel.h"
#include "monitoring/Cbf.h"
#include "monitoring/Trd.h"
#include "monitoring/WaveDisplay.h"

namespace {
constexpr int CbfWindowGap = 10;  // the rCBF window stands this far left of its anchor
// Answered by LinkMusicThreshold while there is no first channel.
constexpr float DefaultMusicThreshold = 0.86f;
constexpr int TrendRedrawAll = 4;  // redraw state of all strips

// Any number other than 0 to 3 ends in ComputePvi, so a new protocol needs its own case before the
// default.
void ComputeProtocol(CTrd& trd, int protocol, CDC* pDC, int n)
{
    switch (protocol) {
    case 0: trd.ComputeVmr(pDC, n); break;
    case 1: trd.ComputeBhi(pDC, n); break;
    case 2: trd.ComputeCar(pDC, n); break;
    case 3: trd.ComputeRor(pDC, n); break;
    default: trd.ComputePvi(pDC, n); break;
    }
}

}  // namespace

int CCirculationModel::LinkEmbGenerator(const wchar_t* part, float value)
{
    return m_pEmb ? m_pEmb->SetGenerator(part, value) : 0;
}

// Any selector other than 0 or 1 reads the dynamic range.
float CCirculationModel::LinkEmbValue(int which) const
{
    if (!m_pEmb)
        return 0;
    if (which == 0)
        return m_pEmb->Rate;
    if (which == 1)
        return m_pEmb->Ebr_dB;
    return m_pEmb->DynamicRange_dB;
}

// The value is kept in the active image only; with no active image it is dropped, and
// LinkDemoCosine then answers DemoVelocity.
void CCirculationModel::LinkSetDemoCosine(float v)
{
    if (g_pActiveImg)
        g_pActiveImg->DemoCosine = v;
}

float CCirculationModel::LinkDemoCosine() const
{
    return g_pActiveImg ? g_pActiveImg->DemoCosine : DemoVelocity;
}

void CCirculationModel::LinkDopplerCommand(CDC* pDC, const wchar_t* command)
{
    if (m_pDopplerView)
        m_pDopplerView->OnDopCommand(pDC, command);
}

// The column is passed on unchanged, and the redraw is only requested here, not carried out.
void CCirculationModel::LinkClipOverlay(int secondColumn)
{
    if (!g_pActiveImg)
        return;
    g_pActiveImg->ClipOverlay = 1;
    g_pActiveImg->ClipColumn = secondColumn;
    g_pActiveImg->RedrawRequest = 1;
}

// Bits of g_ToolSetIndex outside the mask are dropped, so the result is not the raw global.
int CCirculationModel::LinkToolSet() const { return g_ToolSetIndex & ToolSetNumberMask; }

int CCirculationModel::LinkClickSound() const { return g_ClickSoundOn; }

int CCirculationModel::LinkWaveShown() const { return m_pWaveDisplay ? m_pWaveDisplay->Shown : 0; }

int CCirculationModel::LinkCbfShown() const { return g_CbfShown; }

void CCirculationModel::LinkPageValuesChanged() { g_ValueTextsChanged = 1; }

void CCirculationModel::LinkShowCbf(int on)
{
    // Stored before the window test, so LinkCbfShown reports the request even when there is no
    // window.
    g_CbfShown = on ? 1 : 0;
    if (!m_pCbf)
        return;
    if (on) {
        const int anchor = g_pDrawKit ? g_pDrawKit->CbfAnchorX : 0;
        // The window's right edge ends CbfWindowGap left of the anchor: anchor 800 and width 300
        // place it at 490. It is placed before it is shown, and hiding leaves the position alone.
        m_pCbf->PlaceWindow(anchor - m_pCbf->WindowWidth - CbfWindowGap);
    }
    m_pCbf->ShowWindow(g_CbfShown);
}

float CCirculationModel::LinkMusicThreshold() const
{
    return m_pChannel1 ? m_pChannel1->MusicThreshold : DefaultMusicThreshold;
}

void CCirculationModel::LinkSetMusicThreshold(float v)
{
    if (m_pChannel1)
        m_pChannel1->MusicThreshold = v;
}

// Prefers m_pChannel and falls back to m_pChannel1, whereas the music threshold is tied to
// m_pChannel1 alone.
float CCirculationModel::LinkMModeNoiseWeight() const
{
    const CDopplerChannel* channel = m_pChannel ? m_pChannel : m_pChannel1;
    return channel ? channel->MModeNoiseWeight : 0.0f;
}

// ---------------------------------------------------------------- trend monitor

int CCirculationModel::LinkTrendLayout() const { return m_pTrd ? m_pTrd->TrendLayoutIndex : 0; }

void CCirculationModel::LinkTrendCommand(CDC* pDC, const wchar_t* command)
{
    if (m_pTrd)
        m_pTrd->OnTrdCommand(pDC, command);
}

void CCirculationModel::LinkTrendAnchorNow()
{
    if (m_pTrd)
        m_pTrd->MarkManoeuvre();
}

void CCirculationModel::LinkTrendManoeuvre(int state)
{
    if (m_pTrd)
        m_pTrd->ManoeuvreState = state;
}

void CCirculationModel::LinkTrendBreathPhase(int phase)
{
    if (m_pTrd)
        m_pTrd->BreathHoldPhase = phase;
}

// Only the counter restarts; the breath phase is set separately through LinkTrendBreathPhase.
void CCirculationModel::LinkTrendBreathHoldStart()
{
    if (m_pTrd)
        m_pTrd->BreathHoldCounter = 0;
}

// The enum's numeric value selects the case in ComputeProtocol, so renumbering TrendProtocol would
// change which result is computed.
void CCirculationModel::LinkTrendProtocol(TrendProtocol protocol, CDC* pDC, int n)
{
    if (m_pTrd)
        ComputeProtocol(*m_pTrd, static_cast<int>(protocol), pDC, n);
}

// The protocol argument is ignored: the same clearing call is made for each one.
void CCirculationModel::LinkTrendClearProtocol(TrendProtocol)
{
    if (m_pTrd)
        m_pTrd->ClearProtocolMarks();
}

void CCirculationModel::LinkTrendRedraw(CDC* pDC)
{
    if (m_pTrd)
        m_pTrd->Draw(pDC, TrendRedrawAll, 0);
}

// Returns a copy taken at the time of the call, so it does not follow later changes. Without a
// trend monitor the caller gets the struct as default-constructed.
CCirculationModel::TrendProtocolState CCirculationModel::LinkTrendState() const
{
    TrendProtocolState s;
    if (!m_pTrd)
        return s;
    s.shown = m_pTrd->Shown != 0;
    // A mark number of 0 counts as not set.
    s.firstMark = m_pTrd->MarkNumber[0] != 0;
    s.secondMark = m_pTrd->MarkNumber[1] != 0;
    s.breathPhase = m_pTrd->BreathHoldPhase;
    s.manoeuvre = m_pTrd->ManoeuvreState;
    s.carVariant = m_pTrd->CarVariant;
    s.pviState = m_pTrd->PviState;
    s.logOption = m_pTrd->LogOption;
    return s;
}
