/*
 * Start-up runs in dependency order and InitInstance returns false at the first step that fails,
 * leaving what it has already started in place for ExitInstance to take down. Teardown goes the
 * other way: frame, drawing kit, platform. Each teardown step tests a pointer or flag and clears
 * it afterwards, so a second call, or the destructor of theApp after ExitInstance, finds nothing
 * left to do.
 */
#include "app/KyvApp.h"

#include "app/MainFrame.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Settings.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/SoundBuffer.h"
#include "platform/Window.h"

#include <cstdio>
#include <cstdlib>
#include <new>

CKyvApp theApp;

namespace {

// Storage of the drawing kit: built explicitly once the platform runs.
alignas(CDrawKit) unsigned char s_drawKitStorage[sizeof(CDrawKit)];

// The program folder holds at least the settings template.
bool IsProgramFolderComplete() { return IsRegularFile(GetProgramFolder() + L"Kyv.ini"); }

}  // namespace

void InitDrawKit()
{
    if (g_pDrawKit)
        return;
    g_pDrawKit = new (s_drawKitStorage) CDrawKit();
}

void DestroyDrawKit()
{
    if (!g_pDrawKit)
        return;
    // The storage is static and was filled by placement new, so only the destructor is called by
    // hand; delete would try to free memory that never came from the heap.
    g_pDrawKit->~CDrawKit();
    g_pDrawKit = nullptr;
}

CKyvApp::~CKyvApp() { DestroyFrame(); }

bool CKyvApp::InitInstance(const KyvStartOptions& options)
{
    if (options.headless) {
        SetHeadlessMessages(true);
        SetVirtualAudio(true);
    }
    if (!PlatformInit(options.headless)) {
        std::fprintf(stderr, "kyv: the video system could not be started\n");
        return false;
    }
    m_platformStarted = true;

    if (GetProgramFolder().empty() || !IsProgramFolderComplete()) {
        std::fprintf(stderr, "kyv: the program folder cannot be found (no Kyv.ini beside the program)\n");
        if (!options.headless)
            MessageBox(L"The program folder cannot be found: Kyv.ini is missing beside the program.",
                       L"Kyv error", MB_ICONHAND);
        return false;
    }
    GetIniPath();
    InitDrawKit();

    // The frame is allocated in one piece and zero-filled before it is built.
    void* memory = std::calloc(1, sizeof(CMainFrame));
    if (!memory) {
        std::fprintf(stderr, "kyv: out of memory for the main frame\n");
        return false;
    }
    m_pMainFrame = new (memory) CMainFrame();
    if (!m_pMainFrame->Create(options.clientSize)) {
        std::fprintf(stderr, "kyv: the main window could not be created\n");
        DestroyFrame();
        return false;
    }
    return true;
}

int CKyvApp::Run()
{
    if (!m_pMainFrame)
        return 1;
    return m_pMainFrame->Window().RunMessageLoop();
}

void CKyvApp::DestroyFrame()
{
    if (!m_pMainFrame)
        return;
    // Built by placement new in a calloc block: the destructor must run explicitly before free,
    // and delete would not match that allocation.
    m_pMainFrame->~CMainFrame();
    std::free(m_pMainFrame);
    m_pMainFrame = nullptr;
}

int CKyvApp::ExitInstance()
{
    DestroyFrame();
    DestroyDrawKit();
    // Still false when PlatformInit failed, so a platform that did not start is not shut down.
    if (m_platformStarted) {
        PlatformShutdown();
        m_platformStarted = false;
    }
    return 0;
}
