#include "monitoring/WaveDisplay.h"

CWaveDisplay::CWaveDisplay() = default;

CWaveDisplay::~CWaveDisplay() = default;

void CWaveDisplay::SetSiblings(CCirculationModel* model, CDopplerView* dopplerView, CTrd* trd, CEmb* emb,
                               CACmd* acmd, CImg* img)
{
    m_pModel = model;
    m_pDopplerView = dopplerView;
    m_pTrd = trd;
    m_pEmb = emb;
    m_pACmd = acmd;
    m_pImg = img;
}

void CWaveDisplay::Layout(CDC* /*dc*/, int top) { Top = top; }

void CWaveDisplay::DrawFrame(CDC* /*dc*/) { }

void CWaveDisplay::DrawStep(CDC* /*dc*/) { }

void CWaveDisplay::DrawLabels(CDC* /*dc*/) { }

void CWaveDisplay::HandleLButtonDown(CDC* /*dc*/, int /*x*/, int /*y*/) { }

void CWaveDisplay::HandleLButtonUp(CDC* /*dc*/, int /*x*/) { }

int CWaveDisplay::OnWavCommand(CDC* /*dc*/, const wchar_t* /*part*/) { return 0; }

int CWaveDisplay::GetCommandState(const wchar_t* /*command*/) const { return 0; }
