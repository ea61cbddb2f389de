/*
 * Makes the window before the view that lives in it, reports failure of either as false, and shuts
 * the view down before the members themselves are destroyed.
 */
#include "app/MainFrame.h"

#include "app/kit/DrawKit.h"
#include "app/kit/IconStrip.h"
#include "app/kit/Settings.h"

CMainFrame::~CMainFrame() { Destroy(); }

void CMainFrame::PreCreateWindow()
{
    const CSize screen = GetScreenSize();
    m_restoredRect = CRect(0, 0, screen.cx - FrameRestoreMargin_px, screen.cy - FrameRestoreMargin_px);
}

bool CMainFrame::Create(CSize clientSize)
{
    PreCreateWindow();
    m_window.SetRestoredRect(m_restoredRect);
    m_window.SetBackgroundColour(BackgroundColour);
    if (!m_window.Create(Title(), &m_wndView, clientSize))
        return false;
    if (m_wndView.OnCreate(&m_window) != 0)
        return false;
    m_window.SetIcon(GetProgramFolder() + IconStrip::AppIconFileNameW);
    return true;
}

void CMainFrame::Destroy()
{
    // The destructor calls this as well, so the flag keeps OnDestroy from running twice after an
    // explicit call.
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_wndView.OnDestroy();
}
