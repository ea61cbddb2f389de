/*
 * Runs the main and popup windows on SDL2 while offering handlers Windows-style messages. Each
 * window draws through a device context into a retained surface, and presenting copies that
 * surface to the screen. One pump call drains the SDL events, routes them by window id to the
 * handlers, paints and presents what is pending in every live window, and then fires at most one
 * due timer. Touch contacts are tracked per window and also turned into mouse messages for the
 * primary finger. The platform must be started before windows are made; creating one does this if
 * needed.
 */
#include "platform/Window.h"

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/GdiImpl.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr CSize DefaultHeadlessClient{1920, 1080};  // client size of a headless main window

bool g_initialised = false;
bool g_headless = false;
CSize g_screenOverride;

// Indexed by the number of the CursorKind, filled on first use and emptied by PlatformShutdown.
SDL_Cursor* g_cursors[3] = {};

}  // namespace

// ---------------------------------------------------------------- implementation record
struct TimerState {
    UINT period_ms = 0;
    uint64_t due_ms = 0;
};

struct TouchContact {
    SDL_FingerID finger = 0;
    DWORD id = 0;
    LONG x = 0;  // hundredths of a screen pixel
    LONG y = 0;
};

struct WindowImpl {
    SDL_Window* window = nullptr;
    Uint32 windowId = 0;
    bool popup = false;
    bool visible = false;
    bool minimized = false;
    // Two stages: a pending paint makes the pump call the handler's OnPaint and then asks for a
    // present; a pending present only copies the surface to the screen.
    bool paintPending = false;
    bool presentPending = false;
    bool quit = false;
    bool inTimer = false;
    bool manualTimers = false;
    CWndHandler* handler = nullptr;
    CBitmap surface;
    CDC dc;
    int cx = 0;
    int cy = 0;
    CPoint origin;
    std::map<UINT, TimerState> timers;
    TouchContact contacts[MaxTrackedContacts];
    int contactCount = 0;
    DWORD nextTouchId = 1;
    // Meaningful only while primaryActive is set; the flag decides, not the value of the id.
    SDL_FingerID primaryFinger = -1;
    bool primaryActive = false;
    CRect restoredRect;      // size and place after leaving the maximised state
    bool maximized = false;  // last known state (from the creation flag and the window events)
    COLORREF background = RGB(255, 255, 255);  // the window class's background
};

namespace {

std::vector<WindowImpl*> g_windows;  // every live window, for routing events

// Null is a normal result: events still queued for a window that has been destroyed find no match
// and are dropped by the callers.
WindowImpl* FindWindow(Uint32 id)
{
    for (WindowImpl* w : g_windows)
        if (w->windowId == id)
            return w;
    return nullptr;
}

void Register(WindowImpl* w) { g_windows.push_back(w); }
void Unregister(WindowImpl* w) { std::erase(g_windows, w); }

// Takes the window off the event routing and closes the SDL window; the surface stays.
void DestroyWindowOf(WindowImpl& w)
{
    // Destroying twice does no harm: the second time nothing is left to erase and the window
    // pointer is null. The destructors rely on this after an explicit Destroy.
    Unregister(&w);
    if (w.window)
        SDL_DestroyWindow(w.window);
    w.window = nullptr;
    w.windowId = 0;
    w.visible = false;
}

// New retained surface of cx x cy, erased with the window's background as a window whose whole
// client area is invalidated by a resize is erased before it is painted.
void ResizeSurface(WindowImpl& w, int cx, int cy)
{
    cx = std::max(cx, 1);
    cy = std::max(cy, 1);
    // A call with the present size keeps the pixels. This matters when a resize made by the
    // program is reported again by SDL: the second pass must not erase what has been drawn.
    if (w.surface.m_impl && w.surface.Width() == cx && w.surface.Height() == cy) {
        w.cx = cx;
        w.cy = cy;
        return;
    }
    CBitmap fresh;
    fresh.CreateBitmap(cx, cy, false);
    w.surface.m_impl = fresh.m_impl;
    // The context must be pointed at the new bitmap before the fill, or drawing would not reach
    // the surface that is presented.
    w.dc.SelectObject(&w.surface);
    w.dc.FillSolidRect(CRect(0, 0, cx, cy), w.background);
    w.cx = cx;
    w.cy = cy;
}

void PresentImpl(WindowImpl& w)
{
    // Cleared even when nothing can be shown. A minimised or hidden window loses no picture by
    // this, as restoring or showing it asks for a new paint, which presents again.
    w.presentPending = false;
    if (!w.window || w.minimized || !w.surface.m_impl)
        return;
    if (w.popup && !w.visible)
        return;
    // Fetched anew each time because SDL invalidates the window surface when the window is
    // resized.
    SDL_Surface* target = SDL_GetWindowSurface(w.window);
    if (!target)
        return;
    BitmapImpl& b = *w.surface.m_impl;
    // Cairo may hold back drawing; the flush brings it into memory before the pixels are read
    // directly.
    cairo_surface_flush(b.surface);
    // Window and surface can differ in size until the size event is handled, so only the part
    // common to both is copied.
    const int cols = std::min(target->w, b.width);
    const int rows = std::min(target->h, b.height);
    if (cols <= 0 || rows <= 0)
        return;
    if (SDL_MUSTLOCK(target))
        SDL_LockSurface(target);
    SDL_ConvertPixels(cols, rows, SDL_PIXELFORMAT_RGB888, b.Row(0), b.Stride(), target->format->format,
                      target->pixels, target->pitch);
    if (SDL_MUSTLOCK(target))
        SDL_UnlockSurface(target);
    SDL_UpdateWindowSurface(w.window);
}

// The flags come from SDL's state at the time of the call, not from the event in hand. Injected
// events do not change that state, so an injected press does not by itself add its button flag.
UINT MouseFlags()
{
    const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
    const SDL_Keymod mods = SDL_GetModState();
    UINT f = 0;
    if (buttons & SDL_BUTTON_LMASK)
        f |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK)
        f |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK)
        f |= MK_MBUTTON;
    if (mods & KMOD_SHIFT)
        f |= MK_SHIFT;
    if (mods & KMOD_CTRL)
        f |= MK_CONTROL;
    return f;
}

void SetCursorKind(CursorKind kind)
{
    const int i = static_cast<int>(kind);
    if (!g_cursors[i]) {
        // The order must follow the numbers of CursorKind, which index this table and g_cursors
        // alike. If SDL cannot make a cursor the slot stays null and the next call tries again.
        const SDL_SystemCursor ids[3] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND,
                                         SDL_SYSTEM_CURSOR_SIZEWE};
        g_cursors[i] = SDL_CreateSystemCursor(ids[i]);
    }
    if (g_cursors[i])
        SDL_SetCursor(g_cursors[i]);
}

void UpdateOrigin(WindowImpl& w)
{
    if (!w.window)
        return;
    int x = 0, y = 0;
    SDL_GetWindowPosition(w.window, &x, &y);
    w.origin = CPoint(x, y);
}

UINT SizeType(const WindowImpl& w)
{
    if (w.minimized)
        return SIZE_MINIMIZED;
    if (w.window && (SDL_GetWindowFlags(w.window) & SDL_WINDOW_MAXIMIZED))
        return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}

// ---------------------------------------------------------------- touch frames
void DeliverTouchFrame(WindowImpl& w, int changed, DWORD changedFlags)
{
    // A frame lists all current contacts, not only the one that changed. When the second of two
    // fingers lifts, the handler gets two entries, the first marked as a move and the second as
    // up. The array lives on the stack, so a handler must copy what it wants to keep.
    TOUCHINPUT frame[MaxTrackedContacts];
    for (int i = 0; i < w.contactCount; ++i) {
        frame[i].x = w.contacts[i].x;
        frame[i].y = w.contacts[i].y;
        frame[i].dwID = w.contacts[i].id;
        frame[i].dwFlags = i == changed ? changedFlags : TOUCHEVENTF_MOVE;
    }
    if (w.handler)
        w.handler->OnTouch(frame, w.contactCount);
}

CPoint ContactClientPoint(const WindowImpl& w, const TouchContact& c)
{
    // Back from hundredths of a screen pixel to client pixels: with the origin at 100, a contact
    // stored as 50000 is screen pixel 500 and client pixel 400.
    return CPoint(c.x / 100 - w.origin.x, c.y / 100 - w.origin.y);
}

void HandleFinger(WindowImpl& w, const SDL_TouchFingerEvent& e)
{
    UpdateOrigin(w);
    // SDL gives finger positions as fractions of the window. At origin 100 and width 800, a finger
    // at 0.5 is stored as (100 + 400) * 100 = 50000.
    const LONG x = static_cast<LONG>((w.origin.x + e.x * w.cx) * 100.0f);
    const LONG y = static_cast<LONG>((w.origin.y + e.y * w.cy) * 100.0f);
    int index = -1;
    for (int i = 0; i < w.contactCount; ++i)
        if (w.contacts[i].finger == e.fingerId)
            index = i;
    if (e.type == SDL_FINGERDOWN) {
        // A finger beyond the limit, or one already down, is ignored. An untracked finger's later
        // motion and up events find no contact and are dropped below.
        if (index >= 0 || w.contactCount >= MaxTrackedContacts)
            return;
        index = w.contactCount++;
        w.contacts[index] = TouchContact{e.fingerId, w.nextTouchId++, x, y};
        // Only a finger that lands when no other is down becomes primary. If it lifts while others
        // stay, none of them takes over; the next primary is the first finger after all have gone.
        const bool primary = w.contactCount == 1;
        DeliverTouchFrame(w, index, TOUCHEVENTF_DOWN);
        if (primary) {
            // The mouse messages the system makes of the primary contact.
            w.primaryFinger = e.fingerId;
            w.primaryActive = true;
            const CPoint p = ContactClientPoint(w, w.contacts[index]);
            if (w.handler) {
                w.handler->OnMouseMove(0, p);
                w.handler->OnLButtonDown(MK_LBUTTON, p);
            }
        }
        return;
    }
    if (index < 0)
        return;
    w.contacts[index].x = x;
    w.contacts[index].y = y;
    const CPoint p = ContactClientPoint(w, w.contacts[index]);
    const bool primary = w.primaryActive && e.fingerId == w.primaryFinger;
    if (e.type == SDL_FINGERMOTION) {
        DeliverTouchFrame(w, index, TOUCHEVENTF_MOVE);
        if (primary && w.handler)
            w.handler->OnMouseMove(MK_LBUTTON, p);
        return;
    }
    // Up: the frame still holds the contact, then it goes.
    DeliverTouchFrame(w, index, TOUCHEVENTF_UP);
    // Closing the gap keeps the contacts in the order they landed: of A, B and C, lifting B leaves
    // A and C. Ids stay with their contacts, so handlers should match by id and not by position.
    for (int i = index; i + 1 < w.contactCount; ++i)
        w.contacts[i] = w.contacts[i + 1];
    --w.contactCount;
    if (primary) {
        w.primaryActive = false;
        if (w.handler)
            w.handler->OnLButtonUp(0, p);
    }
}

// ---------------------------------------------------------------- events
void HandleWindowEvent(WindowImpl& w, const SDL_WindowEvent& e)
{
    switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED: w.paintPending = true; break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The surface gets its new size before OnSize, so the handler can already draw at that
        // size.
        ResizeSurface(w, e.data1, e.data2);
        if (w.handler)
            w.handler->OnSize(SizeType(w), w.cx, w.cy);
        w.paintPending = true;
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        w.minimized = true;
        if (w.handler)
            w.handler->OnSize(SIZE_MINIMIZED, 0, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        // Leaving the maximised state (not a minimised one) goes to the restored rectangle.
        if (e.event == SDL_WINDOWEVENT_RESTORED && !w.minimized && w.maximized && !w.popup &&
            w.restoredRect.Width() > 0 && w.restoredRect.Height() > 0) {
            SDL_SetWindowSize(w.window, w.restoredRect.Width(), w.restoredRect.Height());
            SDL_SetWindowPosition(w.window, w.restoredRect.left, w.restoredRect.top);
        }
        // While minimised, the restore event only ends that state, so the last known maximised
        // flag is kept.
        if (!w.minimized)
            w.maximized = e.event == SDL_WINDOWEVENT_MAXIMIZED;
        // Coming back from minimised or becoming maximised is reported here. Leaving the maximised
        // state is not: its OnSize comes with the size-change event.
        if (w.minimized || e.event == SDL_WINDOWEVENT_MAXIMIZED) {
            w.minimized = false;
            if (w.handler)
                w.handler->OnSize(SizeType(w), w.cx, w.cy);
        }
        w.paintPending = true;
        break;
    case SDL_WINDOWEVENT_MOVED:
        UpdateOrigin(w);
        if (w.handler)
            w.handler->OnMove(w.origin.x, w.origin.y);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        // The handler can refuse by returning false. A popup is only hidden and can be shown
        // again, while a main window gets its quit flag, which makes PumpOnce return false.
        if (!w.handler || w.handler->OnClose()) {
            if (w.popup) {
                SDL_HideWindow(w.window);
                w.visible = false;
            } else {
                w.quit = true;
            }
        }
        break;
    default: break;
    }
}

void HandleEvent(const SDL_Event& e)
{
    WindowImpl* w = nullptr;
    switch (e.type) {
    case SDL_QUIT:
        for (WindowImpl* m : g_windows)
            if (!m->popup && (!m->handler || m->handler->OnClose()))
                m->quit = true;
        return;
    case SDL_WINDOWEVENT:
        if ((w = FindWindow(e.window.windowID)))
            HandleWindowEvent(*w, e.window);
        break;
    case SDL_MOUSEMOTION:
        // Mouse events that SDL derives from touch are skipped, because HandleFinger sends its own
        // mouse messages and the handler would otherwise get them twice.
        if (e.motion.which == SDL_TOUCH_MOUSEID || !(w = FindWindow(e.motion.windowID)) || !w->handler)
            return;
        if (!w->handler->OnSetCursor())
            SetCursorKind(CursorKind::Arrow);
        w->handler->OnMouseMove(MouseFlags(), CPoint(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID || !(w = FindWindow(e.button.windowID)) || !w->handler)
            return;
        const CPoint p(e.button.x, e.button.y);
        const UINT flags = MouseFlags();
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (e.button.button == SDL_BUTTON_LEFT) {
            // Only the second click of a series is a double click; a third arrives as an ordinary
            // press. The press of a double click replaces OnLButtonDown, but its release is still
            // sent.
            if (down && e.button.clicks == 2)
                w->handler->OnLButtonDblClk(flags, p);
            else if (down)
                w->handler->OnLButtonDown(flags, p);
            else
                w->handler->OnLButtonUp(flags, p);
        } else if (e.button.button == SDL_BUTTON_RIGHT) {
            if (down)
                w->handler->OnRButtonDown(flags, p);
            else
                w->handler->OnRButtonUp(flags, p);
        }
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID || !(w = FindWindow(e.wheel.windowID)) || !w->handler)
            return;
        int notches = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            notches = -notches;
        if (notches == 0)
            return;
        int gx = 0, gy = 0;
        // The wheel message carries the pointer in screen coordinates, unlike the other mouse
        // messages, which use client coordinates.
        SDL_GetGlobalMouseState(&gx, &gy);
        // Limited before the cast to short, which could otherwise turn a large scroll into one in
        // the opposite direction.
        const int delta = std::clamp(notches * WHEEL_DELTA, -32768, 32767);
        w->handler->OnMouseWheel(MouseFlags(), static_cast<short>(delta), CPoint(gx, gy));
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        // Touches go to the window under them, else to the main window.
        w = e.tfinger.windowID ? FindWindow(e.tfinger.windowID) : nullptr;
        if (!w)
            for (WindowImpl* m : g_windows)
                if (!m->popup)
                    w = m;
        if (w)
            HandleFinger(*w, e.tfinger);
        break;
    default: return;
    }
    // A handler may draw into any window's surface (a dialog's button redraws the main view).
    if (w)
        for (WindowImpl* any : g_windows)
            any->presentPending = true;
}

}  // namespace

// ---------------------------------------------------------------- platform
bool PlatformInit(bool headless)
{
    // The first successful call fixes the mode. The windows call this with false when created, so
    // a headless program must start the platform itself beforehand.
    if (g_initialised)
        return true;
    g_headless = headless;
    if (headless) {
        // Must be set before SDL_Init, which picks the video driver.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        // The offscreen driver's own framebuffer; the texture emulation costs a software render per present.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    // Touch arrives as touch; the layer makes the mouse messages of a touch itself, after the frame.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "Video start failed (is there a display?): %s\n", SDL_GetError());
        return false;
    }
    // A driver without a screen (chosen through the environment) presents into its own framebuffer;
    // so does X11, whose accelerated framebuffer would re-create (unmap and map) the window at the
    // first present and so repaint it over what start-up had drawn.
    if (const char* driver = SDL_GetCurrentVideoDriver(); driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "x11") == 0))
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    g_initialised = true;
    return true;
}

void PlatformShutdown()
{
    if (!g_initialised)
        return;
    for (SDL_Cursor*& c : g_cursors) {
        if (c)
            SDL_FreeCursor(c);
        c = nullptr;
    }
    IMG_Quit();
    // Names just the subsystems started here, so an audio device opened elsewhere in the program
    // keeps its own hold on SDL. The cursors go first, while video is still running.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    g_initialised = false;
}

bool IsHeadless() { return g_headless; }

void SetScreenSizeOverride(CSize size) { g_screenOverride = size; }

CSize GetScreenSize()
{
    // The override counts only when both sides are positive, so setting a zero size turns it off
    // again.
    if (g_screenOverride.cx > 0 && g_screenOverride.cy > 0)
        return g_screenOverride;
    SDL_DisplayMode mode{};
    if (g_initialised && SDL_GetDesktopDisplayMode(0, &mode) == 0)
        return {mode.w, mode.h};
    return DefaultHeadlessClient;
}

CRect GetWorkArea()
{
    if (g_screenOverride.cx > 0 && g_screenOverride.cy > 0)
        return CRect(0, 0, g_screenOverride.cx, g_screenOverride.cy);
    SDL_Rect r{};
    if (g_initialised && SDL_GetDisplayUsableBounds(0, &r) == 0 && r.w > 0 && r.h > 0)
        return CRect(r.x, r.y, r.x + r.w, r.y + r.h);
    // Without usable bounds the whole screen is taken, with its corner at 0, 0.
    const CSize s = GetScreenSize();
    return CRect(0, 0, s.cx, s.cy);
}

// ---------------------------------------------------------------- main window
CMainWindow::CMainWindow()
    : m_impl(std::make_unique<WindowImpl>())
{
    m_impl->dc.CreateCompatibleDC(nullptr);
}

CMainWindow::~CMainWindow() { Destroy(); }

bool CMainWindow::Create(const std::wstring& title, CWndHandler* handler, CSize clientSize)
{
    if (!PlatformInit(false))
        return false;
    WindowImpl& w = *m_impl;
    w.handler = handler;
    const std::string t = WideToUtf8(title);
    if (g_headless) {
        const CSize size = clientSize.cx > 0 && clientSize.cy > 0 ? clientSize : DefaultHeadlessClient;
        // A headless window that SDL cannot create is no error: the surface is still made and can
        // be drawn to and saved, and presenting simply does nothing.
        w.window = SDL_CreateWindow(t.c_str(), 0, 0, size.cx, size.cy, SDL_WINDOW_HIDDEN);
        ResizeSurface(w, size.cx, size.cy);
        w.origin = CPoint(0, 0);
    } else {
        // Maximised; where no window manager does that, the usable bounds give the same size.
        const CRect work = GetWorkArea();
        w.window = SDL_CreateWindow(t.c_str(), work.left, work.top, work.Width(), work.Height(),
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_SHOWN);
        if (!w.window) {
            std::fprintf(stderr, "Window creation failed: %s\n", SDL_GetError());
            return false;
        }
        SDL_SetWindowMinimumSize(w.window, 200, 150);
        // The screen framebuffer now, before anything is drawn (a driver may re-create the window for it).
        SDL_GetWindowSurface(w.window);
        int cx = 0, cy = 0;
        // The window manager may have chosen another size than the one asked for, so the surface
        // follows the real one.
        SDL_GetWindowSize(w.window, &cx, &cy);
        ResizeSurface(w, cx, cy);
        UpdateOrigin(w);
    }
    if (w.window) {
        w.windowId = SDL_GetWindowID(w.window);
        w.maximized = (SDL_GetWindowFlags(w.window) & SDL_WINDOW_MAXIMIZED) != 0;
    }
    w.visible = true;
    Register(&w);
    SetCursorKind(CursorKind::Arrow);
    // The handler is called before Create returns, so it must be ready for OnSize by then. The
    // first OnPaint waits for the first pump.
    if (w.handler)
        w.handler->OnSize(SizeType(w), w.cx, w.cy);
    w.paintPending = true;
    return true;
}

void CMainWindow::Destroy() { DestroyWindowOf(*m_impl); }

void CMainWindow::SetBackgroundColour(COLORREF colour) { m_impl->background = colour; }

bool CMainWindow::IsCreated() const { return m_impl->visible; }
void CMainWindow::SetHandler(CWndHandler* handler) { m_impl->handler = handler; }
void CMainWindow::SetRestoredRect(const CRect& rect) { m_impl->restoredRect = rect; }

void CMainWindow::SetTitle(const std::wstring& title)
{
    if (m_impl->window)
        SDL_SetWindowTitle(m_impl->window, WideToUtf8(title).c_str());
}

bool CMainWindow::SetIcon(const std::wstring& pngPath)
{
    if (!m_impl->window || !IsRegularFile(pngPath))
        return false;
    SDL_Surface* icon = IMG_Load(ToNativePath(pngPath).c_str());
    if (!icon)
        return false;
    SDL_SetWindowIcon(m_impl->window, icon);
    // SDL_SetWindowIcon takes its own copy of the pixels, so the image can be freed at once.
    SDL_FreeSurface(icon);
    return true;
}

CDC* CMainWindow::GetDC() { return &m_impl->dc; }
CRect CMainWindow::GetClientRect() const { return CRect(0, 0, m_impl->cx, m_impl->cy); }

CPoint CMainWindow::GetWindowOrigin() const
{
    // The position is asked for on each call, so conversions are right even when a move event is
    // still waiting in the queue.
    UpdateOrigin(*m_impl);
    return m_impl->origin;
}

void CMainWindow::ScreenToClient(CPoint* p) const
{
    if (p)
        *p -= GetWindowOrigin();
}

void CMainWindow::ClientToScreen(CPoint* p) const
{
    if (p)
        *p += GetWindowOrigin();
}

bool CMainWindow::IsMinimized() const { return m_impl->minimized; }
void CMainWindow::Invalidate() { m_impl->paintPending = true; }
void CMainWindow::Present() { PresentImpl(*m_impl); }
void CMainWindow::SetCursor(CursorKind kind) { SetCursorKind(kind); }

void CMainWindow::SetTimer(UINT id, UINT period_ms)
{
    // Setting an existing id replaces its period and starts the wait afresh. A period of 0 is
    // raised to 1 ms, which also lets GetTimerPeriod use 0 for an unknown id.
    TimerState& t = m_impl->timers[id];
    t.period_ms = std::max(1u, period_ms);
    t.due_ms = GetTickMs() + t.period_ms;
}

void CMainWindow::KillTimer(UINT id) { m_impl->timers.erase(id); }

UINT CMainWindow::GetTimerPeriod(UINT id) const
{
    auto it = m_impl->timers.find(id);
    return it == m_impl->timers.end() ? 0 : it->second.period_ms;
}

void CMainWindow::SetManualTimers(bool manual) { m_impl->manualTimers = manual; }

void CMainWindow::FireTimer(UINT id)
{
    WindowImpl& w = *m_impl;
    // A handler that pumps messages itself gets no second tick inside the first. The id is not
    // looked up, so with manual timers a tick can be fired without SetTimer.
    if (w.inTimer || !w.handler)
        return;
    w.inTimer = true;
    w.handler->OnTimer(id);
    w.inTimer = false;
    PresentImpl(w);
}

bool CMainWindow::PumpOnce(int waitMs)
{
    WindowImpl& w = *m_impl;
    // Wait no longer than the next due timer.
    uint64_t now = GetTickMs();
    int wait = std::max(0, waitMs);
    // Cuts the wait to the nearest due time: asked for 100 ms at time 1000 with a timer due at
    // 1030, the pump waits 30 ms. Overdue timers make it 0.
    if (!w.manualTimers)
        for (const auto& [id, t] : w.timers)
            wait = std::min<int>(wait, t.due_ms > now ? static_cast<int>(t.due_ms - now) : 0);
    if (w.paintPending)
        wait = 0;
    SDL_Event e;
    bool have = wait > 0 ? SDL_WaitEventTimeout(&e, wait) != 0 : SDL_PollEvent(&e) != 0;
    // The first event ends the wait; all others already queued are handled before painting, so a
    // burst of them costs one repaint.
    while (have) {
        HandleEvent(e);
        have = SDL_PollEvent(&e) != 0;
    }
    for (WindowImpl* other : g_windows) {
        if (other->paintPending && !other->minimized && other->handler && (!other->popup || other->visible)) {
            // Cleared before the handler runs, so an Invalidate made during OnPaint is kept for
            // the next round.
            other->paintPending = false;
            other->handler->OnPaint(other->dc);
            other->presentPending = true;
        }
        if (other->presentPending)
            PresentImpl(*other);
    }
    // Checked before the timers, so a window that has been told to quit gets no further tick.
    if (w.quit)
        return false;
    // Timers: one tick when due. After an overrun the missed periods make one tick (the one that
    // fires now), and the next is a whole period later: no backlog.
    if (!w.manualTimers && !w.inTimer) {
        now = GetTickMs();
        for (auto it = w.timers.begin(); it != w.timers.end(); ++it) {
            const UINT id = it->first;
            TimerState& t = it->second;
            if (now < t.due_ms)
                continue;
            // With a period of 100 due at 1000, firing at 1050 sets the next to 1100 and keeps the
            // rhythm. Firing at 1250 finds 1100 already past and sets 1350.
            t.due_ms += t.period_ms;
            if (t.due_ms <= now)
                t.due_ms = now + t.period_ms;
            // The due time is stored before this call because the handler may kill the timer,
            // after which the reference is no longer valid.
            FireTimer(id);
            break;  // the handler may have changed the timer table
        }
    }
    // Read again because the timer handler may have asked to quit.
    return !w.quit;
}

int CMainWindow::RunMessageLoop()
{
    // The 100 ms is only an upper limit for an idle wait; events and due timers end it sooner.
    while (PumpOnce(100)) { }
    return 0;
}

void CMainWindow::PostQuit() { m_impl->quit = true; }

void CMainWindow::Resize(int cx, int cy)
{
    WindowImpl& w = *m_impl;
    if (w.window)
        SDL_SetWindowSize(w.window, cx, cy);
    // The surface changes at once, without waiting for SDL's own size event, so the client size
    // and context are right as soon as this returns.
    ResizeSurface(w, cx, cy);
    if (w.handler)
        w.handler->OnSize(SizeType(w), w.cx, w.cy);
    w.paintPending = true;
}

namespace {

// Only queues the event; handlers see it at the next pump, by the same route as real input. The
// zeroed device id keeps it from being taken for a mouse event made from touch.
void PushMouse(Uint32 id, InjectedInput kind, CPoint point, int value)
{
    SDL_Event e{};
    switch (kind) {
    case InjectedInput::MouseMove:
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = id;
        e.motion.x = point.x;
        e.motion.y = point.y;
        break;
    case InjectedInput::Wheel:
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = id;
        // The point is not used for the wheel, since the handling code reads the pointer position
        // from SDL.
        e.wheel.y = value;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        break;
    case InjectedInput::LButtonDown:
    case InjectedInput::LButtonUp:
    case InjectedInput::RButtonDown:
    case InjectedInput::RButtonUp: {
        const bool down = kind == InjectedInput::LButtonDown || kind == InjectedInput::RButtonDown;
        const bool left = kind == InjectedInput::LButtonDown || kind == InjectedInput::LButtonUp;
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = id;
        e.button.button = left ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        // For a button the value is the click count, limited to 1 or 2: the default of a zero
        // value gives a single click, and 2 on a left press gives a double click.
        e.button.clicks = static_cast<Uint8>(std::clamp(value, 1, 2));
        e.button.x = point.x;
        e.button.y = point.y;
        break;
    }
    default: return;
    }
    SDL_PushEvent(&e);
}

}  // namespace

void CMainWindow::InjectMouse(InjectedInput kind, CPoint point, int value)
{
    PushMouse(m_impl->windowId, kind, point, value);
}

void CMainWindow::InjectFinger(InjectedInput kind, long long fingerId, float x01, float y01)
{
    SDL_Event e{};
    // Any kind other than finger down or up is sent as a motion. Down, motion and up must carry
    // the same fingerId, since contacts are matched by it.
    e.type = kind == InjectedInput::FingerDown ? SDL_FINGERDOWN
        : kind == InjectedInput::FingerUp      ? SDL_FINGERUP
                                               : SDL_FINGERMOTION;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = fingerId;
    e.tfinger.x = x01;
    e.tfinger.y = y01;
    e.tfinger.windowID = m_impl->windowId;
    SDL_PushEvent(&e);
}

// Saves the retained surface and not the screen, so it includes drawing that has not been
// presented yet.
bool CMainWindow::SavePng(const std::string& pathUtf8) const { return m_impl->surface.SavePng(pathUtf8); }

// ---------------------------------------------------------------- popup windows
CPopupWindow::CPopupWindow()
    : m_impl(std::make_unique<WindowImpl>())
{
    m_impl->popup = true;
    m_impl->dc.CreateCompatibleDC(nullptr);
}

CPopupWindow::~CPopupWindow() { Destroy(); }

bool CPopupWindow::Create(const std::wstring& title, int cx, int cy, CWndHandler* handler)
{
    if (!PlatformInit(false))
        return false;
    WindowImpl& w = *m_impl;
    if (w.window)
        Destroy();
    w.handler = handler;
    w.window = SDL_CreateWindow(WideToUtf8(title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(cx, 1), std::max(cy, 1), SDL_WINDOW_HIDDEN | SDL_WINDOW_UTILITY);
    // Made whether or not SDL gave a window; IsCreated looks at the surface, so a popup without a
    // window can still be drawn to.
    ResizeSurface(w, cx, cy);
    if (w.window) {
        w.windowId = SDL_GetWindowID(w.window);
        UpdateOrigin(w);
    }
    w.visible = false;
    Register(&w);
    return true;
}

void CPopupWindow::Destroy() { DestroyWindowOf(*m_impl); }

bool CPopupWindow::IsCreated() const { return m_impl->surface.m_impl != nullptr; }

void CPopupWindow::SetTitle(const std::wstring& title)
{
    if (m_impl->window)
        SDL_SetWindowTitle(m_impl->window, WideToUtf8(title).c_str());
}

void CPopupWindow::Show(bool show)
{
    WindowImpl& w = *m_impl;
    if (!IsCreated() || w.visible == show)
        return;
    w.visible = show;
    if (w.window) {
        if (show) {
            SDL_ShowWindow(w.window);
            SDL_RaiseWindow(w.window);
        } else {
            SDL_HideWindow(w.window);
        }
    }
    // The pump does not paint hidden popups, so the surface may be out of date and is painted anew
    // on showing.
    if (show)
        w.paintPending = true;
}

bool CPopupWindow::IsVisible() const { return m_impl->visible; }

void CPopupWindow::MoveWindow(int x, int y, int cx, int cy)
{
    WindowImpl& w = *m_impl;
    if (w.window) {
        SDL_SetWindowPosition(w.window, x, y);
        SDL_SetWindowSize(w.window, std::max(cx, 1), std::max(cy, 1));
    }
    // Origin and surface are set directly, so GetWindowRect gives the new place before SDL's
    // events arrive. OnSize is not called from here; it follows if SDL reports a changed size.
    w.origin = CPoint(x, y);
    ResizeSurface(w, cx, cy);
    w.paintPending = true;
}

CRect CPopupWindow::GetWindowRect() const
{
    const WindowImpl& w = *m_impl;
    return CRect(w.origin.x, w.origin.y, w.origin.x + w.cx, w.origin.y + w.cy);
}

CDC* CPopupWindow::GetDC() { return &m_impl->dc; }
CRect CPopupWindow::GetClientRect() const { return CRect(0, 0, m_impl->cx, m_impl->cy); }
void CPopupWindow::Invalidate() { m_impl->paintPending = true; }
void CPopupWindow::Present() { PresentImpl(*m_impl); }
void CPopupWindow::InjectMouse(InjectedInput kind, CPoint point, int value)
{
    PushMouse(m_impl->windowId, kind, point, value);
}
