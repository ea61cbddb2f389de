/*
 * Paints a two-button question box by hand in a pop-up window that is created once and afterwards
 * only shown or hidden. Create copies the texts out of the language table, so that table must be
 * loaded first. AskConfirmation picks the question and paints at once; a click is tested against
 * the same rectangles that painting uses and ends in OnOK or OnCancel, which leave the result for
 * TakeAnswer. Until the window exists, the action and answer are still tracked and only the
 * display is skipped.
 */
#include "app/kit/Msg.h"

#include "app/kit/DrawKit.h"
#include "app/kit/Language.h"

namespace {

// Dialog units of the template to pixels (a base unit of 6 x 13 pixels).
constexpr int DialogUnitX(int du) { return du * 6 / 4; }
// Integer division drops fractions: the height of 78 units becomes 126 pixels, not 126.75.
constexpr int DialogUnitY(int du) { return du * 13 / 8; }

// Template geometry in dialog units.
constexpr int DialogWidth_du = 241, DialogHeight_du = 78;
constexpr int TextLeft_du = 21, TextTop_du = 12, TextWidth_du = 196, TextHeight_du = 36;
// In pixels OK spans x 102 to 177 and Cancel starts at 189, so the two click areas do not overlap.
constexpr int OkLeft_du = 68, CancelLeft_du = 126, ButtonTop_du = 58;
constexpr int ButtonWidth_du = 50, ButtonHeight_du = 14;

// Language texts of the questions, the title and the buttons.
constexpr int QuestionSaveDisplayText = 40;
constexpr int QuestionSahResetText = 29;
constexpr int QuestionSavePiText = 76;
constexpr int TitleText = 41;
constexpr int OkText = 42;
constexpr int CancelText = 43;

constexpr const wchar_t* TemplateCaption = L"Please Confirm Action";
constexpr COLORREF DialogFace = RGB(240, 240, 240);
constexpr COLORREF ButtonFace = RGB(225, 225, 225);
constexpr COLORREF ButtonEdge = RGB(120, 120, 120);
constexpr COLORREF TextColour = RGB(0, 0, 0);

// Text from the language table, or a fallback while the table lacks it.
std::wstring LangOr(int number, const wchar_t* fallback)
{
    // A missing entry and an entry with empty text look the same here, and both take the fallback.
    std::wstring text = GetLangText(number);
    return text.empty() ? std::wstring(fallback) : text;
}

}  // namespace

CMsg::CMsg() = default;

CMsg::~CMsg() { m_window.Destroy(); }

bool CMsg::Create()
{
    if (Created)
        return true;
    if (!m_window.Create(TemplateCaption, DialogUnitX(DialogWidth_du), DialogUnitY(DialogHeight_du), this))
        return false;
    m_window.Show(false);
    // Must be set before OnInitDialog, which sets the window title only when Created is nonzero.
    Created = 1;
    OnInitDialog();
    return true;
}

void CMsg::OnInitDialog()
{
    Message[MsgActionSaveDisplay] = GetLangText(QuestionSaveDisplayText);
    Message[MsgActionSahReset] = GetLangText(QuestionSahResetText);
    Message[MsgActionSavePi] = GetLangText(QuestionSavePiText);
    // The other slots stay empty, and AskConfirmation then falls back to the template caption.
    for (int a = MsgActionSaveDisplay; a <= MsgActionSavePi; ++a)
        Title[a] = GetLangText(TitleText);
    OkCaption = LangOr(OkText, L"OK");
    CancelCaption = LangOr(CancelText, L"Cancel");
    if (Created)
        m_window.SetTitle(LangOr(TitleText, TemplateCaption));
    Text = (Action >= 0 && Action < MsgActionCount) ? Message[Action] : std::wstring();
}

void CMsg::AskConfirmation(int action)
{
    // Cleared first, so that an earlier answer nobody collected cannot pass for the reply to this
    // question.
    Answer = MsgNoAnswer;
    Action = action;
    // An action outside the tables is still shown, with an empty question, and OK still returns
    // its number.
    const bool known = action >= 0 && action < MsgActionCount;
    Text = known ? Message[action] : std::wstring();
    if (Created) {
        m_window.SetTitle(known && !Title[action].empty() ? Title[action] : std::wstring(TemplateCaption));
        m_window.Show(true);
        Redraw();
    }
    Shown = 1;
}

void CMsg::OnOK()
{
    Shown = 0;
    // The answer is the action number itself, so an action of 0 could not be told from Cancel.
    Answer = Action;
    if (Created)
        m_window.Show(false);
}

void CMsg::OnCancel()
{
    Answer = 0;
    Shown = 0;
    if (Created)
        m_window.Show(false);
}

int CMsg::TakeAnswer()
{
    // Read and reset together, so one click is handed out once; a second call gives -1 until the
    // next answer.
    const int answer = Answer;
    Answer = MsgNoAnswer;
    return answer;
}

CRect CMsg::OkRect() const
{
    return CRect(CPoint(DialogUnitX(OkLeft_du), DialogUnitY(ButtonTop_du)),
                 CSize(DialogUnitX(ButtonWidth_du), DialogUnitY(ButtonHeight_du)));
}

CRect CMsg::CancelRect() const
{
    return CRect(CPoint(DialogUnitX(CancelLeft_du), DialogUnitY(ButtonTop_du)),
                 CSize(DialogUnitX(ButtonWidth_du), DialogUnitY(ButtonHeight_du)));
}

void CMsg::OnPaint(CDC& dc)
{
    const CRect client(0, 0, dc.Width(), dc.Height());
    dc.FillSolidRect(client, DialogFace);
    // Without the drawing kit the text is drawn in whatever font the device context already has.
    if (g_pDrawKit)
        dc.SelectObject(&g_pDrawKit->FontFixed16);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(TextColour);
    CRect textRect(CPoint(DialogUnitX(TextLeft_du), DialogUnitY(TextTop_du)),
                   CSize(DialogUnitX(TextWidth_du), DialogUnitY(TextHeight_du)));
    dc.DrawText(Text, &textRect, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    CBrush face(ButtonFace);
    CPen edge(PS_SOLID, 1, ButtonEdge);
    dc.SelectObject(&face);
    dc.SelectObject(&edge);
    const std::pair<CRect, const std::wstring*> buttons[] = {{OkRect(), &OkCaption},
                                                             {CancelRect(), &CancelCaption}};
    for (const auto& [rect, caption] : buttons) {
        dc.Rectangle(rect);
        // DrawText takes a pointer to a modifiable rectangle, so it gets a copy of the constant
        // one.
        CRect inner = rect;
        dc.DrawText(*caption, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

void CMsg::OnLButtonDown(UINT /*flags*/, CPoint point)
{
    if (OkRect().PtInRect(point))
        OnOK();
    else if (CancelRect().PtInRect(point))
        OnCancel();
}

BOOL CMsg::OnClose()
{
    // Closing the window counts as Cancel, so the waiting side receives 0 instead of staying at
    // -1.
    OnCancel();
    return TRUE;
}

void CMsg::Redraw()
{
    if (!Created)
        return;
    // Painting is done directly rather than left to a later paint event, and Present follows once
    // the whole box is drawn.
    if (CDC* dc = m_window.GetDC()) {
        OnPaint(*dc);
        m_window.Present();
    }
}
