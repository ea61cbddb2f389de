#pragma once
// The main frame: the one top-level window "Kyv" without a menu, maximised,
// holding the main view (and with it every component) by value.

#include "app/ChildView.h"
#include "platform/Window.h"

// Restored frame size: the screen less this margin in each direction, px.
constexpr int FrameRestoreMargin_px = 50;

class CMainFrame {
public:
    CMainFrame() = default;
    ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // Window style and placement: maximised, restored to the screen less 50 px
    // in each direction at (0, 0), no menu.
    void PreCreateWindow();
    // Creates the window and the view in it; clientSize is the headless size
    // (empty: maximised on the screen). False when the window cannot be made.
    bool Create(CSize clientSize = {});
    // Closes: the view's timer stops, then the view and the window go.
    void Destroy();

    CChildView& View() { return m_wndView; }
    CMainWindow& Window() { return m_window; }
    const CRect& RestoredRect() const { return m_restoredRect; }
    bool HasMenu() const { return false; }
    const wchar_t* Title() const { return L"Kyv"; }

private:
    // Declared first so that it goes last: the view is taken down before the window.
    CMainWindow m_window;
    CChildView m_wndView;
    CRect m_restoredRect;
    bool m_destroyed = false;
};
