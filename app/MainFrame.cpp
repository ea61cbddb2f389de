#include "app/MainFrame.h"

CMainFrame::~CMainFrame()
{
    Destroy();
}

void CMainFrame::PreCreateWindow()
{
    const CSize screen = GetScreenSize();
    m_restoredRect = CRect(0, 0, screen.cx - FrameRestoreMargin_px, screen.cy - FrameRestoreMargin_px);
}

bool CMainFrame::Create(CSize clientSize)
{
    PreCreateWindow();
    if (!m_window.Create(Title(), &m_wndView, clientSize))
        return false;
    return m_wndView.OnCreate(&m_window) == 0;
}

void CMainFrame::Destroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_wndView.OnDestroy();
}
