// Windows, events and the timer.
// Provides:
//  - PlatformInit / PlatformShutdown (video; headless = SDL offscreen driver), IsHeadless()
//  - screen metrics before any window exists: GetScreenSize(), GetWorkArea()
//  - CWndHandler: handlers named after window messages (OnPaint, OnTimer, OnSize, OnMove, mouse,
//    wheel (120 per notch), touch frames (all contacts, read up to 8; hundredths of a screen pixel) followed by
//    the mouse messages a touch produces, OnSetCursor, OnClose)
//  - CMainWindow: the one resizable, maximised main window "Kyv" with a retained surface (GetDC) that
//    may be drawn at any time and is presented after the handlers of each event batch and after every
//    tick (not while minimised);
//    Invalidate -> OnPaint; timer 1 driven by the main loop (at most one pending tick, no backlog,
//    never re-entered); cursors; client/screen coordinates; SavePng; headless resize and timer firing.
//  - CPopupWindow: small second windows for modeless dialogs (show/hide/move, clicks to a handler).
#pragma once

#include "platform/Gdi.h"

#include <memory>
#include <string>

// Mouse key flags (the flags argument of the mouse handlers).
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

// OnSize types.
constexpr UINT SIZE_RESTORED = 0;
constexpr UINT SIZE_MINIMIZED = 1;
constexpr UINT SIZE_MAXIMIZED = 2;

constexpr int WHEEL_DELTA = 120;  // zDelta per wheel notch

// Touch contact flags.
constexpr DWORD TOUCHEVENTF_MOVE = 0x0001;
constexpr DWORD TOUCHEVENTF_DOWN = 0x0002;
constexpr DWORD TOUCHEVENTF_UP = 0x0004;
constexpr int MaxTouchContacts = 8;     // contacts a handler reads from one frame
constexpr int MaxTrackedContacts = 10;  // contacts the layer tracks (a frame holds at most these)

// One contact of a touch frame: position in hundredths of a screen pixel.
struct TOUCHINPUT {
    LONG x = 0;
    LONG y = 0;
    DWORD dwID = 0;
    DWORD dwFlags = 0;
};

enum class CursorKind { Arrow, Hand, SizeWE };

// Input made up by tests and the runner; it goes through the same queue as the system's input.
enum class InjectedInput {
    LButtonDown,
    LButtonUp,
    RButtonDown,
    RButtonUp,
    MouseMove,
    Wheel,
    FingerDown,
    FingerMove,
    FingerUp
};

class CWndHandler {
public:
    virtual ~CWndHandler() = default;
    virtual void OnPaint(CDC& dc) { }
    virtual void OnTimer(UINT id) { }
    virtual void OnSize(UINT type, int cx, int cy) { }
    virtual void OnMove(int x, int y) { }
    virtual void OnLButtonDown(UINT flags, CPoint point) { }
    virtual void OnLButtonUp(UINT flags, CPoint point) { }
    virtual void OnLButtonDblClk(UINT flags, CPoint point) { }
    virtual void OnRButtonDown(UINT flags, CPoint point) { }
    virtual void OnRButtonUp(UINT flags, CPoint point) { }
    virtual void OnMouseMove(UINT flags, CPoint point) { }
    // point: screen coordinates of the pointer (as the Windows message gives them).
    virtual BOOL OnMouseWheel(UINT flags, short zDelta, CPoint point) { return FALSE; }
    // A frame of all current contacts (count may exceed MaxTouchContacts; read at most that many);
    // the changed one carries DOWN/UP, the others MOVE. Then the primary contact's mouse messages follow.
    virtual void OnTouch(const TOUCHINPUT* inputs, int count) { }
    // Before each mouse move; return TRUE when the handler set the cursor itself.
    virtual BOOL OnSetCursor() { return FALSE; }
    // The user closes the window. Return TRUE to let it close (the main loop ends / a popup hides).
    virtual BOOL OnClose() { return TRUE; }
};

// Video start; headless uses the offscreen driver (no display needed). Safe to call twice.
bool PlatformInit(bool headless);
void PlatformShutdown();
bool IsHeadless();
// Desktop size and the usable area (without panels); valid after PlatformInit.
CSize GetScreenSize();
CRect GetWorkArea();
// Headless runs: the screen size to report (and the work area), e.g. the runner's --size.
void SetScreenSizeOverride(CSize size);

struct WindowImpl;

class CMainWindow {
public:
    CMainWindow();
    ~CMainWindow();
    CMainWindow(const CMainWindow&) = delete;
    CMainWindow& operator=(const CMainWindow&) = delete;

    // Opens the window maximised (headless: of clientSize, default 1920 x 1080). Calls
    // handler->OnSize once the size is known.
    bool Create(const std::wstring& title, CWndHandler* handler, CSize clientSize = {});
    void Destroy();
    bool IsCreated() const;
    void SetHandler(CWndHandler* handler);
    // The colour a resize erases the client area with before the paint (default white).
    void SetBackgroundColour(COLORREF colour);
    // Where a window manager's "restore" puts the maximised window (screen coordinates); empty:
    // where the manager likes.
    void SetRestoredRect(const CRect& rect);
    void SetTitle(const std::wstring& title);
    // Window icon from a PNG file (false when it cannot be read; the window keeps its default icon).
    bool SetIcon(const std::wstring& pngPath);

    // The retained surface of the client area (valid after Create; re-created by a resize).
    CDC* GetDC();
    CRect GetClientRect() const;
    void GetClientRect(CRect* r) const { *r = GetClientRect(); }
    CPoint GetWindowOrigin() const;  // client origin in screen coordinates
    void ScreenToClient(CPoint* p) const;
    void ClientToScreen(CPoint* p) const;
    bool IsMinimized() const;

    void Invalidate();  // OnPaint at the next pass of the loop
    void Present();     // copies the surface to the screen now (nothing while minimised)
    void SetCursor(CursorKind kind);

    // Timer ids are small integers; period in ms. Setting again changes the period.
    void SetTimer(UINT id, UINT period_ms);
    void KillTimer(UINT id);
    UINT GetTimerPeriod(UINT id) const;  // 0 when not set
    // Headless runs: timers do not fire by the clock; FireTimer calls OnTimer and presents.
    void SetManualTimers(bool manual);
    void FireTimer(UINT id);

    // One pass: events, a due paint, a due timer tick; waits up to waitMs for an event.
    // Returns false once the window was closed (OnClose returned TRUE) or PostQuit was called.
    bool PumpOnce(int waitMs);
    // Runs PumpOnce until the window closes; returns 0.
    int RunMessageLoop();
    void PostQuit();

    // Queues input for the next PumpOnce: mouse at a client point (clicks 2 = double click; Wheel:
    // value = notches); fingers by id at a client position in 0..1 of the client size.
    void InjectMouse(InjectedInput kind, CPoint point, int value = 1);
    void InjectFinger(InjectedInput kind, long long fingerId, float x01, float y01);

    // Headless: changes the client size (new surface, OnSize).
    void Resize(int cx, int cy);
    bool SavePng(const std::string& pathUtf8) const;

    WindowImpl* GetImpl() const { return m_impl.get(); }

private:
    std::unique_ptr<WindowImpl> m_impl;
};

// A small second window (modeless dialog). It has its own retained surface and handler; its
// buttons are drawn by the owner. Its close box calls OnClose and hides it when that returns TRUE.
class CPopupWindow {
public:
    CPopupWindow();
    ~CPopupWindow();
    CPopupWindow(const CPopupWindow&) = delete;
    CPopupWindow& operator=(const CPopupWindow&) = delete;

    bool Create(const std::wstring& title, int cx, int cy, CWndHandler* handler);
    void Destroy();
    bool IsCreated() const;
    void SetTitle(const std::wstring& title);
    void Show(bool show);
    bool IsVisible() const;
    void MoveWindow(int x, int y, int cx, int cy);  // screen coordinates of the client area
    CRect GetWindowRect() const;
    CDC* GetDC();
    CRect GetClientRect() const;
    void Invalidate();
    void Present();
    // Queues a mouse message for this window (as CMainWindow::InjectMouse).
    void InjectMouse(InjectedInput kind, CPoint point, int value = 1);

    WindowImpl* GetImpl() const { return m_impl.get(); }

private:
    std::unique_ptr<WindowImpl> m_impl;
};
