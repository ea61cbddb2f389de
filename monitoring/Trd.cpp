#include "monitoring/Trd.h"

#include "doppler/DopplerView.h"
#include "doppler/Emb.h"
#include "model/CirculationModel.h"
#include "monitoring/WaveDisplay.h"

CTrd::CTrd() { SetFilter(); }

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
    // Pressure/velocity ratios: channel 6 from channel 1, channel 5 from
    // channel 0 in the dual display only.
    if (sample) {
        const float* v = sample->Value;
        sample->Value[6] = v[1] > 1.0f ? 100.0f * v[2] / v[1] : 0.0f;
        sample->Value[5] = (DualDisplayShown() && v[0] > 1.0f) ? 100.0f * v[2] / v[0] : 0.0f;
    }
    // One entry per 40 steps; the first entries after a reset are skipped.
    if (++StepCounter >= TrendDecimation) {
        StepCounter = 0;
        if (m_pModel && m_pModel->TrendSkipCount > 0)
            --m_pModel->TrendSkipCount;
        WritePosition = (WritePosition + 1) & (TrendRingSize - 1);
    }
}

bool CTrd::DualDisplayShown() const { return m_pDopplerView && m_pDopplerView->DualDisplay; }

void CTrd::Draw(CDC* /*dc*/, int /*strip*/, int /*collect*/) { }

void CTrd::DrawSahGraph(CDC* /*dc*/) { }

void CTrd::HandleLButtonDown(CDC* /*dc*/, int /*x*/, int /*y*/) { }

void CTrd::HandleMouseMove(CDC* /*dc*/, int /*x*/, int /*y*/) { }

int CTrd::OnTrdCommand(CDC* /*dc*/, const wchar_t* /*part*/) { return 0; }

int CTrd::OnSahCommand(CDC* /*dc*/, const wchar_t* /*part*/) { return 0; }

int CTrd::GetCommandState(const wchar_t* /*command*/) const { return 0; }

// Used by the model's calls to its siblings
// Protocol stubs: nothing is computed yet.
int CTrd::ComputeVmr(CDC* /*dc*/, int /*n*/) { return 0; }
int CTrd::ComputeBhi(CDC* /*dc*/, int /*n*/) { return 0; }
int CTrd::ComputeCar(CDC* /*dc*/, int /*n*/) { return 0; }
int CTrd::ComputeRor(CDC* /*dc*/, int /*n*/) { return 0; }
int CTrd::ComputePvi(CDC* /*dc*/, int /*n*/) { return 0; }

void CTrd::ClearProtocolMarks()
{
    MarkNumber[0] = MarkNumber[1] = 0;
    ManoeuvreState = 0;
    PviState = 0;
}

// No PVI result is stored yet.
void CTrd::ClearPviResult() { }
