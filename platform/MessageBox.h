// Message boxes and the beep.
// Provides:
//  - MessageBox(text, caption, type): modal OK box; when headless (SetHeadlessMessages(true) or the
//    environment variable KYV_HEADLESS=1 or an offscreen/dummy video driver) it is only logged on
//    stderr. It never runs a timer tick while open. The box is a process of its own (this program
//    started again, showing only the box): SIGTERM or SIGINT while it is open closes it and queues
//    the quit that closing the window sends, so the program ends the ordinary way, once; later
//    boxes are then only logged.
//  - MessageBeep(type): logged; rings the terminal bell when KYV_BELL=1.
//  - counters of both for tests.
#pragma once

#include <string>

using UINT = unsigned int;

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr int IDOK = 1;

int MessageBox(const std::wstring& text, const std::wstring& caption, UINT type = MB_OK);
void MessageBeep(UINT type = MB_OK);

void SetHeadlessMessages(bool on);
bool IsHeadlessMessages();
bool IsInMessageBox();  // true while a modal box is open

int GetMessageBoxCount();
const std::wstring& GetLastMessageBoxText();
const std::wstring& GetLastMessageBoxCaption();
int GetMessageBeepCount();
