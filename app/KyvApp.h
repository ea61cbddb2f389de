#pragma once
// The application object: starts the platform services, builds the program's
// statics in their order, creates the one main frame (allocated zero-filled,
// so every member not set by a constructor starts at 0) and takes it down.

#include "platform/Gdi.h"

class CMainFrame;

// How the application is started.
struct KyvStartOptions {
    bool headless = false;  // offscreen video, virtual sound, no message boxes
    CSize clientSize;       // headless client size (empty: maximised on the screen)
};

class CKyvApp {
public:
    CKyvApp() = default;
    ~CKyvApp();

    // Platform, statics (language table, status message, drawing kit), frame,
    // window. False (with a message on stderr) when the program cannot start.
    bool InitInstance(const KyvStartOptions& options);
    // Frame destruction (the view's shutdown), statics in reverse, platform.
    int ExitInstance();
    // Runs the window's message loop until the window closes.
    int Run();

    CMainFrame* MainFrame() const { return m_pMainFrame; }
    const wchar_t* AppId() const { return L"Kyv.AppID.NoVersion"; }

private:
    void DestroyFrame();

    CMainFrame* m_pMainFrame = nullptr;
    bool m_platformStarted = false;
};

extern CKyvApp theApp;

// The drawing kit is built after the platform has started (it needs the
// screen metrics) and destroyed after the frame.
void InitDrawKit();
void DestroyDrawKit();
