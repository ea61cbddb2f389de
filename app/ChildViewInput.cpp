// Touch routing: the splash shortcut, the touch lock-out and the bookkeeping
// the tick reads. The mouse routing is in app/InputRouting.cpp.

#include "app/ChildView.h"

#include "app/kit/Globals.h"

namespace {

// A click during the splash wait (these countdown values) shortens it.
bool InSplashWait(int countdown) { return countdown == 2 || countdown == 3; }

}  // namespace

void CChildView::OnTouch(const TOUCHINPUT* inputs, int count)
{
    // Eight or more fingers are ignored; nothing beyond the eighth is read.
    if (!inputs || count <= 0 || count >= MaxTouchContacts)
        return;
    for (int i = 0; i < count; ++i) {
        const TOUCHINPUT& in = inputs[i];
        if (count == 1 && (in.dwFlags & TOUCHEVENTF_DOWN)) {
            m_touchActive = 1;
            m_touchHold = 1;
            m_touchLockout = m_touchLockoutTicks;
            m_hoverTicks = 0;
            if (InSplashWait(m_startupCountdown)) {
                m_startupCountdown = StartupPhase2Due;
                ++m_splashClicks;
            }
            if (m_startupCountdown > 0)
                continue;
            g_MouseMode = 0;
        }
        if (in.dwFlags & TOUCHEVENTF_UP) {
            m_touchActive = 0;
            m_touchHold = 0;
            m_touchLockout = m_touchLockoutTicks;
        }
    }
}
