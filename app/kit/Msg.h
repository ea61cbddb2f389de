#pragma once
// The modeless confirmation dialog: a caller stores an action number and shows
// the question; OK copies the action into the answer, Cancel sets it to 0; the
// main view's next tick takes the answer (back to -1) and carries it out once.

#include "platform/Window.h"

#include <string>

// Actions the dialog asks about.
constexpr int MsgActionSaveDisplay = 1;  // save the display settings
constexpr int MsgActionSahReset = 2;     // clear the follow-up readings
constexpr int MsgActionSavePi = 3;       // save the pulsatility-index option
constexpr int MsgActionCount = 8;        // slots of the question and title tables
// Answer while nothing was answered.
constexpr int MsgNoAnswer = -1;
// Control and button ids of the dialog template.
constexpr int MsgTextControlId = 1069;
constexpr int MsgOkId = 1;
constexpr int MsgCancelId = 2;

class CMsg : public CWndHandler {
public:
    CMsg();
    ~CMsg() override;

    // Creates the hidden dialog window (start-up phase 1); Created is set on
    // success.
    bool Create();
    // Fills the question and title tables and the captions from the language
    // table (runs on creation).
    void OnInitDialog();
    // The caller's sequence: answer -1, the action, its question and title,
    // shown.
    void AskConfirmation(int action);
    void OnOK();
    void OnCancel();
    // Reads the answer and resets it to -1 (the tick's collection).
    int TakeAnswer();

    int Shown = 0;
    int Created = 0;
    int Action = 0;
    int Answer = MsgNoAnswer;
    std::wstring Message[MsgActionCount];
    std::wstring Title[MsgActionCount];
    std::wstring Text;  // the question shown (control 1069)
    std::wstring OkCaption = L"OK";
    std::wstring CancelCaption = L"Cancel";

    // Window events.
    void OnPaint(CDC& dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    BOOL OnClose() override;

    // Button rectangles in the dialog's client pixels.
    CRect OkRect() const;
    CRect CancelRect() const;

private:
    void Redraw();

    CPopupWindow m_window;
};
