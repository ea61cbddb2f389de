#include "anatomy/ACmd.h"

#include <cwchar>

void CACmd::SetSiblings(CDopplerView* dopplerView, CTrd* trd, CCirculationModel* model, CEmb* emb,
                        CWaveDisplay* waveDisplay, CDopplerChannel* channel1, CDopplerChannel* channel2,
                        CMsg* msg)
{
    m_pDopplerView = dopplerView;
    m_pTrd = trd;
    m_pModel = model;
    m_pEmb = emb;
    m_pWaveDisplay = waveDisplay;
    m_pChannel1 = channel1;
    m_pChannel2 = channel2;
    m_pMsg = msg;
}

bool CACmd::Create()
{
    Created = 1;
    DialogOpen = 1;
    return true;
}

void CACmd::OnCancel() { DialogOpen = 0; }

bool CACmd::OnAcmdCommand(CDC* /*dc*/, const wchar_t* /*part*/) { return false; }

int CACmd::GetCommandState(const wchar_t* /*command*/) const { return 0; }

void CACmd::UpdateLayout(int rightEdge)
{
    if (rightEdge > 0)
        Right = rightEdge;
}

void CACmd::Draw(CDC* /*dc*/)
{
    DrawnScrollOffset = ScrollOffset;
    ++DrawCount;
}

bool CACmd::LoadDiagram(CDC* /*dc*/, const wchar_t* name)
{
    std::wcsncpy(DiagramName, name ? name : L"", std::size(DiagramName) - 1);
    DiagramName[std::size(DiagramName) - 1] = 0;
    return false;
}

void CACmd::SelectNearestSegments(CDC* /*dc*/) { }

bool CACmd::UpdateIndicators(CDC* /*dc*/) { return false; }

void CACmd::ReloadBaseImage(CDC* /*dc*/) { }

void CACmd::Scroll(CDC* /*dc*/, int y) { ScrollOffset = y; }

std::wstring CACmd::HitTestInsonation(CDC* /*dc*/, int /*x*/, int /*y*/) { return {}; }

const wchar_t* CACmd::HitTestMenu(CDC* /*dc*/, int /*holdThreshold*/, int /*x*/, int /*y*/) { return L"nil"; }

int CACmd::SetCompression(int /*on*/, int /*id*/) { return 0; }

bool CACmd::HandleClick(CDC* /*dc*/, int /*x*/, int /*y*/) { return false; }
