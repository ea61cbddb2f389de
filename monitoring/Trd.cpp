#include "monitoring/Trd.h"

#include "monitoring/WaveDisplay.h"
#include "doppler/Emb.h"

CTrd::CTrd()
{
    SetFilter();
}

void CTrd::SetSiblings(CCirculationModel* model, CDopplerView* dopplerView, CWaveDisplay* waveDisplay,
                       CEmb* emb, CACmd* acmd, CChildView* view, CAudioOutput* audio,
                       CDopplerChannel* channel1, CMsg* msg)
{
    m_pModel = model;
    m_pDopplerView = dopplerView;
    m_pWaveDisplay = waveDisplay;
    m_pEmb = emb;
    m_pACmd = acmd;
    m_pView = view;
    m_pAudio = audio;
    m_pChannel1 = channel1;
    m_pMsg = msg;
}

bool CTrd::Create()
{
    Created = 1;
    WindowShown = 0;
    return true;
}

void CTrd::Layout(int strip)
{
    PlotLeft = AreaLeft + 56;
    LayoutChannels(strip);
}

void CTrd::LayoutChannels(int /*strip*/)
{
    if (TrendLayoutIndex != 8)
        SahMode = 0;
    if (TrendLayoutIndex < 0)
        TrendLayoutIndex = 0;
    if (TrendLayoutIndex > 9)
        TrendLayoutIndex = 9;
}

void CTrd::SetFilter()
{
    if (FilterIndex < 0)
        FilterIndex = 0;
    if (FilterIndex > 11)
        FilterIndex = 11;
}

void CTrd::SetSweep(CDC* /*dc*/, int step)
{
    SweepIndex += step;
    if (SweepIndex < 0)
        SweepIndex = 0;
    if (SweepIndex > 11)
        SweepIndex = 11;
}

void CTrd::HideOtherDisplays()
{
    if (!Shown)
        return;
    if (m_pWaveDisplay)
        m_pWaveDisplay->Shown = 0;
    if (m_pEmb)
        m_pEmb->RawShown = 0;
    FullRedrawRequest = 1;
}

void CTrd::AddSample(CDC* /*dc*/, TrendSample* sample, float modelSeconds)
{
    CurrentTime = modelSeconds;
    NewBeatRequest = 0;
    if (sample) {
        sample->Value[5] = 0.0f;
        sample->Value[6] = 0.0f;
    }
    if (++StepCounter >= TrendDecimation)
        StepCounter = 0;
}

void CTrd::Draw(CDC* /*dc*/, int /*strip*/, int /*collect*/) {}

void CTrd::DrawSahGraph(CDC* /*dc*/) {}

void CTrd::HandleLButtonDown(CDC* /*dc*/, int /*x*/, int /*y*/) {}

void CTrd::HandleMouseMove(CDC* /*dc*/, int /*x*/, int /*y*/) {}

int CTrd::OnTrdCommand(CDC* /*dc*/, const wchar_t* /*part*/)
{
    return 0;
}

int CTrd::OnSahCommand(CDC* /*dc*/, const wchar_t* /*part*/)
{
    return 0;
}

int CTrd::GetCommandState(const wchar_t* /*command*/) const
{
    return 0;
}
