/*
 * A constant table of controls drives both hit testing and painting of the design popup. Click
 * turns a client point into a control id and a step direction, Activate passes these on to the
 * CImg or flips a box held here, and Redraw then paints the whole dialog again. Painting reads the
 * CImg's fields afresh through Checked and EditText, so the dialog keeps no copies of the values
 * it shows. Create must have succeeded before Show or Redraw has any effect, and the CImg must
 * outlive the window because it is held by reference.
 */
#include "anatomy/ImgDesignWindow.h"

#include "anatomy/Img.h"
#include "app/kit/DrawKit.h"
#include "platform/Files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

constexpr const wchar_t* Caption = L"Anatomic design";
constexpr COLORREF DialogFace = RGB(255, 239, 224);
constexpr COLORREF ButtonFace = RGB(236, 222, 208);
constexpr COLORREF FieldFace = RGB(255, 255, 255);
constexpr COLORREF EdgeColour = RGB(120, 110, 100);
constexpr COLORREF TextColour = RGB(0, 0, 0);
constexpr COLORREF DimTextColour = RGB(140, 130, 120);  // names no control point uses

constexpr int BoxSize_px = 13;     // check box square
constexpr int ArrowWidth_px = 16;  // the arrows at the right edge of up-downs and edits
constexpr int TextInset_px = 4;    // text from a field's left edge
constexpr int LineHeight_px = 16;  // lines of the multi-line texts
constexpr int NameColumns = 2;     // columns of the name list
constexpr int NameTabIndent_px = 12;

// Steps of the edit arrows.
constexpr float FactorStep = 0.01f;    // InsK, AnaK
// Stepped snaps to multiples of the step, so these constants set the grid on which values land as
// well as the size of a click.
constexpr float WindowStep_mm = 0.1f;  // USWin R, USWin D

using K = DesignControlKind;

// The dialog's controls (client px).
constexpr DesignControl Controls[] = {
    // Edit modes: exactly one is on.
    {IdSetOrigo, K::Check, 8, 8, 110, 18, L"Set Origo"},
    {IdSegMode, K::Check, 8, 30, 110, 18, L"Seg"},
    {IdSvMode, K::Check, 8, 52, 110, 18, L"S.V."},
    {IdOffMode, K::Check, 8, 74, 110, 18, L"OFF"},
    // The point list.
    {IdAddPoint, K::Button, 126, 8, 160, 20, L"Add New Segment"},
    {IdInsertPoint, K::Button, 126, 32, 160, 20, L"Insert New Segment"},
    {IdDeletePoint, K::Button, 126, 56, 160, 20, L"Delete Segment"},
    {IdMoveToNearest, K::Button, 126, 80, 160, 20, L"Move to Nearest Seg"},
    {IdSegText, K::Text, 296, 8, 80, 20, nullptr},
    {IdPointIndex, K::UpDown, 378, 6, 20, 24, nullptr},
    {IdDSegText, K::Text, 406, 8, 90, 20, nullptr},
    {IdNameBox, K::NameBox, 296, 34, 100, 20, nullptr},
    {IdSetNames, K::Button, 296, 58, 100, 20, L"Set Names"},
    {IdListNames, K::Button, 404, 58, 100, 20, L"List Names"},
    {IdSave, K::Button, 296, 82, 100, 20, L"Save"},
    {IdFlip, K::Button, 404, 82, 100, 20, L"Flip R->L"},
    // Moving the selected point and every point.
    {IdNudgeX, K::UpDown, 126, 108, 44, 24, L"x"},
    {IdNudgeY, K::UpDown, 176, 108, 44, 24, L"y"},
    {IdNudgeZ, K::UpDown, 226, 108, 44, 24, L"z"},
    {IdMoveAllX, K::UpDown, 296, 108, 96, 24, L"Move All x"},
    {IdMoveAllY, K::UpDown, 404, 108, 96, 24, L"Move All y"},
    // Header and point values.
    {IdInsK, K::Edit, 8, 142, 160, 22, L"InsK"},
    {IdAnaK, K::Edit, 176, 142, 160, 22, L"AnaK"},
    {IdApprCode, K::Edit, 344, 142, 160, 22, L"ApprCode"},
    {IdUsWinR, K::Edit, 8, 170, 160, 22, L"USWin R"},
    {IdUsWinD, K::Edit, 176, 170, 160, 22, L"USWin D"},
    {IdRepaint, K::Button, 344, 170, 160, 22, L"Repaint"},
    // Switches.
    {IdArtPainted, K::Check, 8, 200, 110, 18, L"ArtPainted"},
    {IdArtBlocked, K::Check, 126, 200, 110, 18, L"ArtBlocked"},
    {IdHemisphere, K::Check, 244, 200, 110, 18, L"Hemisphere"},
    {IdEquisize, K::Check, 362, 200, 110, 18, L"Equisize"},
    {IdMMode, K::Check, 8, 222, 110, 18, L"M-Mode"},
    {IdMousePos, K::Check, 126, 222, 110, 18, L"MousePos"},
    // Readouts.
    {IdFileText, K::Text, 8, 248, 496, 20, nullptr},
    {IdPointText, K::Text, 8, 272, 496, 2 * LineHeight_px + 4, nullptr},
    {IdReadouts, K::Text, 8, 312, 496, 2 * LineHeight_px + 4, nullptr},
    {IdNameList, K::Text, 516, 8, 156, 356, nullptr},
};

CRect RectOf(const DesignControl& c) { return CRect(c.Left, c.Top, c.Left + c.Width, c.Top + c.Height); }

// The kinds that take clicks on their two arrows and not on their whole rectangle. Click and
// ArrowRect both depend on this, so a new kind with arrows has to be added here as well as in
// DrawControl.
bool HasArrows(K kind) { return kind == K::UpDown || kind == K::Edit; }

// A value stepped by delta steps, kept on the step's grid.
float Stepped(float value, int delta, float step)
{
    // Rounding the count of steps keeps repeated clicks from piling up float error, and pulls a
    // value that lies between steps onto the grid: 0.304 with step 0.01 and delta 1 gives 31.4
    // steps, rounded to 31, so 0.31.
    return std::round(value / step + static_cast<float>(delta)) * step;
}

std::wstring Format(const wchar_t* format, double value)
{
    wchar_t text[32];
    std::swprintf(text, std::size(text), format, value);
    return text;
}

// A face with a one-pixel edge.
void FillFramed(CDC* dc, const CRect& r, COLORREF face)
{
    // The edge goes first over the whole rectangle and the face then covers all but the outermost
    // pixel; in the other order the edge colour would hide the face.
    dc->FillSolidRect(r, EdgeColour);
    dc->FillSolidRect(CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), face);
}

// The lines of a text with "\r\n" breaks.
template<class F>
void ForEachLine(const std::wstring& text, F f)
{
    // Empty text gives no call, and a break at the very end adds no empty last line. A blank line
    // in the middle is passed on as an empty string: "a\r\n\r\nb" gives "a", "" and "b".
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find(L"\r\n", from);
        if (end == std::wstring::npos)
            end = text.size();
        f(text.substr(from, end - from));
        // Skips the two break characters. After a last line without a break this lands past the
        // end of the text, which ends the loop.
        from = end + 2;
    }
}

}  // namespace

CImgDesignWindow::CImgDesignWindow(CImg& img)
    : m_img(img)
{ }

// The window was created with this object as its handler, so it is destroyed while the handler
// still exists.
CImgDesignWindow::~CImgDesignWindow() { m_window.Destroy(); }

bool CImgDesignWindow::Create()
{
    // A second call succeeds without making another window. After a failure Created stays 0, so
    // the call can be repeated.
    if (Created)
        return true;
    if (!m_window.Create(Caption, ClientWidth, ClientHeight, this))
        return false;
    m_window.Show(false);
    Created = 1;
    return true;
}

void CImgDesignWindow::Show(bool show)
{
    // Hiding a window that is already hidden does nothing, and neither call has an effect before
    // Create.
    if (!Created || (!show && !Visible()))
        return;
    // The title is picked up at each showing, so a change of DesignTitle while the dialog is open
    // appears with the next Show(true).
    if (show)
        m_window.SetTitle(m_img.DesignTitle.empty() ? std::wstring(Caption) : m_img.DesignTitle);
    m_window.Show(show && !IsHeadless());
    // Drawing happens even when headless: the window stays hidden but its surface still gets the
    // dialog's picture.
    if (show)
        Redraw();
}

void CImgDesignWindow::Redraw()
{
    if (!Created)
        return;
    // Paints at once by calling OnPaint directly, then presents the result. Without a DC the call
    // is skipped silently.
    if (CDC* dc = m_window.GetDC()) {
        OnPaint(*dc);
        m_window.Present();
    }
}

// ---------------------------------------------------------------- table

const DesignControl* CImgDesignWindow::FindControl(int id)
{
    for (const DesignControl& c : Controls)
        if (c.Id == id)
            return &c;
    return nullptr;
}

CRect CImgDesignWindow::ControlRect(int id)
{
    // An id that is not in the table gives an empty rectangle.
    const DesignControl* c = FindControl(id);
    return c ? RectOf(*c) : CRect();
}

CRect CImgDesignWindow::ArrowRect(int id, bool up)
{
    const DesignControl* c = FindControl(id);
    if (!c || !HasArrows(c->Kind))
        return CRect();
    // The right 16 px are split at half height. For InsK at (8, 142) with size 160 x 22 both
    // arrows span x 152 to 168, the upper one y 142 to 153 and the lower one y 153 to 164. Click
    // and DrawArrows share this result, so the drawn and the clickable areas agree.
    const CRect r = RectOf(*c);
    const int middle = r.top + r.Height() / 2;
    return CRect(r.right - ArrowWidth_px, up ? r.top : middle, r.right, up ? middle : r.bottom);
}

// ---------------------------------------------------------------- input

void CImgDesignWindow::OnLButtonDown(UINT /*flags*/, CPoint point) { Click(point); }

void CImgDesignWindow::Click(CPoint point)
{
    // The first hit in table order wins and ends the search, so a click activates at most one
    // control.
    for (const DesignControl& c : Controls) {
        if (c.Kind == K::Text)
            continue;
        // A point on the label or value of such a control hits nothing here and the search goes on
        // with the next control.
        if (HasArrows(c.Kind)) {
            if (ArrowRect(c.Id, true).PtInRect(point))
                Activate(c.Id, 1);
            else if (ArrowRect(c.Id, false).PtInRect(point))
                Activate(c.Id, -1);
            else
                continue;
            return;
        }
        // The whole rectangle counts, so a check box also reacts to a click on its caption.
        if (RectOf(c).PtInRect(point)) {
            Activate(c.Id, 0);
            return;
        }
    }
}

void CImgDesignWindow::Activate(int id, int delta)
{
    CImg& img = m_img;
    // A reference to the view's live header, so the values read below are the current ones and
    // each step starts from them.
    const SegFileHeader& h = img.Header();
    switch (id) {
    // The four mode boxes set one shared DesignMode, and Checked compares against it; that is what
    // makes them exclude each other.
    case IdSetOrigo: img.SetDesignMode(CImg::DesignModeSetOrigo); break;
    case IdSegMode: img.SetDesignMode(CImg::DesignModeSegment); break;
    case IdSvMode: img.SetDesignMode(CImg::DesignModeSampleVolume); break;
    case IdOffMode: img.SetDesignMode(CImg::DesignModeOff); break;
    case IdAddPoint: img.AddSegmentPoint(); break;
    case IdInsertPoint: img.InsertSegmentPoint(); break;
    case IdDeletePoint: img.DeleteSegmentPoint(); break;
    case IdMoveToNearest: img.MoveToNearestPoint(); break;
    case IdPointIndex: img.StepSelectedPoint(delta); break;
    // The first argument is the axis: 0 for x, 1 for y, 2 for z.
    case IdNudgeX: img.NudgeSelectedPoint(0, delta); break;
    case IdNudgeY: img.NudgeSelectedPoint(1, delta); break;
    case IdNudgeZ: img.NudgeSelectedPoint(2, delta); break;
    case IdMoveAllX: img.MoveAllPoints(delta, 0); break;
    case IdMoveAllY: img.MoveAllPoints(0, delta); break;
    case IdSetNames: img.SetNamesFromDefaults(); break;
    case IdNameBox: {
        // The lower bound of 1 keeps the modulo below from dividing by zero when the header has no
        // names. With 3 names, a click on index 2 gives (2 + 1) % 3 = 0 and so wraps to the first.
        const int names = std::clamp<int32_t>(h.NameCount, 1, SegMaxNames);
        img.SetSelectedName((img.SelectedName + 1) % names);
        break;
    }
    case IdListNames: img.ListSegmentNames(); break;
    case IdInsK: img.SetInsK(Stepped(h.InsK, delta, FactorStep)); break;
    case IdAnaK: img.SetAnaK(Stepped(h.AnaK, delta, FactorStep)); break;
    case IdUsWinR: img.SetWindowRadius(Stepped(img.UsWinR, delta, WindowStep_mm)); break;
    case IdUsWinD: img.SetWindowValue(Stepped(img.UsWinD, delta, WindowStep_mm)); break;
    case IdApprCode: img.SetApprCode(img.ApprCode + delta); break;
    case IdArtPainted: img.SetArtPainted(!img.ArtPainted); break;
    case IdArtBlocked: img.SetArtBlocked(!img.ArtBlocked); break;
    case IdHemisphere:
        // This flag lives in the dialog, not in the CImg, so the design picture is repainted
        // explicitly after the change.
        Hemisphere = !Hemisphere;
        img.RepaintDesign();
        break;
    case IdEquisize:
        img.EqualSize = !img.EqualSize;
        img.RepaintDesign();
        break;
    case IdMMode: MMode = !MMode; break;
    case IdMousePos: img.DesignMousePos = !img.DesignMousePos; break;
    case IdRepaint: img.RepaintDesign(); break;
    // Returning skips the redraw, which is needed just after a handled control may have changed
    // what the dialog shows.
    default: return;  // "Save" and "Flip R->L" do nothing
    }
    Redraw();
}

BOOL CImgDesignWindow::OnClose()
{
    // Only the flag is cleared; the window is not destroyed here and Created stays 1. Clearing it
    // also switches off the design branches in CImg's mouse handlers.
    m_img.DesignOpen = 0;
    return TRUE;
}

// ---------------------------------------------------------------- drawing

bool CImgDesignWindow::Checked(int id) const
{
    switch (id) {
    case IdSetOrigo: return m_img.DesignMode == CImg::DesignModeSetOrigo;
    case IdSegMode: return m_img.DesignMode == CImg::DesignModeSegment;
    case IdSvMode: return m_img.DesignMode == CImg::DesignModeSampleVolume;
    case IdOffMode: return m_img.DesignMode == CImg::DesignModeOff;
    case IdArtPainted: return m_img.ArtPainted != 0;
    case IdArtBlocked: return m_img.ArtBlocked != 0;
    case IdHemisphere: return Hemisphere != 0;
    case IdEquisize: return m_img.EqualSize != 0;
    case IdMMode: return MMode != 0;
    case IdMousePos: return m_img.DesignMousePos != 0;
    default: return false;
    }
}

std::wstring CImgDesignWindow::EditText(int id) const
{
    // Supplies the text for edit fields, the name box and the plain texts; the name list is drawn
    // from its own string in DrawNameList. An id without text gives an empty string.
    switch (id) {
    case IdInsK: return Format(L"%.2f", m_img.Header().InsK);
    case IdAnaK: return Format(L"%.2f", m_img.Header().AnaK);
    case IdUsWinR: return Format(L"%.1f", m_img.UsWinR);
    // Two decimals show values that lie off the 0.1 grid, such as 1.24. The upper arrow then asks
    // for 1.3, because Stepped rounds 13.4 steps to 13.
    case IdUsWinD: return Format(L"%.2f", m_img.UsWinD);
    case IdApprCode: return std::to_wstring(m_img.ApprCode);
    case IdSegText: return m_img.DesignSegText;
    case IdDSegText: return m_img.DesignDSegText;
    case IdPointText: return m_img.DesignPointText;
    case IdReadouts: return m_img.Readout;
    case IdNameBox: {
        const char* n = m_img.Seg().Name(m_img.SelectedName);
        return Utf8ToWide(n);
    }
    case IdFileText: {
        const std::wstring path = m_img.DataFolder() + m_img.ViewCode() + L".seg";
        // The size is looked up at each paint, so it follows changes of the file on disk. A
        // negative size leaves the path alone on the line.
        const int64_t size = GetFileSize(path);
        return size < 0 ? path : path + L"  " + std::to_wstring(size) + L" bytes";
    }
    default: return {};
    }
}

void CImgDesignWindow::OnPaint(CDC& dc)
{
    DcState keep(&dc);
    dc.FillSolidRect(CRect(0, 0, dc.Width(), dc.Height()), DialogFace);
    // Without the draw kit the text uses whatever font the DC already has.
    if (g_pDrawKit)
        dc.SelectObject(&g_pDrawKit->FontFixed16);
    // Text is drawn over button and field faces, so an opaque background would leave boxes of
    // another colour behind it.
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(TextColour);
    // Controls are painted in table order, so a later entry would cover an earlier one where they
    // overlap.
    for (const DesignControl& c : Controls)
        DrawControl(&dc, c);
}

void CImgDesignWindow::DrawControl(CDC* dc, const DesignControl& c) const
{
    const CRect r = RectOf(c);
    // DT_NOPREFIX makes an ampersand in a name or path appear as it is instead of underlining the
    // next letter.
    const UINT line = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    switch (c.Kind) {
    case K::Check: {
        // Centres the box in the row: a height of 18 and a box of 13 put it 2 px below the top.
        const int top = r.top + (r.Height() - BoxSize_px) / 2;
        const CRect box(r.left, top, r.left + BoxSize_px, top + BoxSize_px);
        FillFramed(dc, box, FieldFace);
        if (Checked(c.Id)) {
            // The mark is a solid 7 x 7 square, the 13 px box less 3 px on each side.
            dc->FillSolidRect(CRect(box.left + 3, box.top + 3, box.right - 3, box.bottom - 3), TextColour);
        }
        CRect text(box.right + TextInset_px, r.top, r.right, r.bottom);
        dc->DrawText(c.Caption, &text, DT_LEFT | line);
        break;
    }
    case K::Button: {
        FillFramed(dc, r, ButtonFace);
        CRect text = r;
        dc->DrawText(c.Caption, &text, DT_CENTER | line);
        break;
    }
    case K::UpDown: {
        CRect text(r.left, r.top, r.right - ArrowWidth_px - 2, r.bottom);
        // The point index control has no caption; its number is shown by the separate text control
        // to its left.
        if (c.Caption)
            dc->DrawText(c.Caption, &text, DT_RIGHT | line);
        DrawArrows(dc, c.Id);
        break;
    }
    case K::Edit: {
        // The label takes the left half and the field the rest up to the arrows: at a width of 160
        // the label has 80 px less its 4 px gap, the field 64 and the arrows 16.
        const int labelWidth = r.Width() / 2;
        CRect label(r.left, r.top, r.left + labelWidth - TextInset_px, r.bottom);
        dc->DrawText(c.Caption, &label, DT_LEFT | line);
        const CRect field(r.left + labelWidth, r.top, r.right - ArrowWidth_px, r.bottom);
        FillFramed(dc, field, FieldFace);
        CRect value(field.left + TextInset_px, field.top, field.right - TextInset_px, field.bottom);
        dc->DrawText(EditText(c.Id), &value, DT_RIGHT | line);
        DrawArrows(dc, c.Id);
        break;
    }
    case K::NameBox: {
        FillFramed(dc, r, FieldFace);
        CRect text(r.left + TextInset_px, r.top, r.right - TextInset_px, r.bottom);
        dc->DrawText(EditText(c.Id) + L"  >", &text, DT_LEFT | line);
        break;
    }
    case K::Text: {
        // The list needs columns and a second text colour, which the plain line loop below does
        // not offer.
        if (c.Id == IdNameList) {
            DrawNameList(dc, r);
            break;
        }
        int y = r.top;
        ForEachLine(EditText(c.Id), [&](const std::wstring& s) {
            // A line is drawn only if it fits in full. The 20 px texts hold one line and the 36 px
            // ones two; further lines are dropped.
            if (y + LineHeight_px <= r.bottom) {
                CRect text(r.left, y, r.right, y + LineHeight_px);
                dc->DrawText(s, &text, DT_LEFT | line);
            }
            y += LineHeight_px;
        });
        break;
    }
    }
}

void CImgDesignWindow::DrawArrows(CDC* dc, int id) const
{
    for (bool up : {true, false}) {
        const CRect a = ArrowRect(id, up);
        dc->FillSolidRect(a, EdgeColour);
        // The upper arrow keeps its own top edge while the lower one leaves it out, so the bottom
        // edge of the upper arrow serves as a single dividing line.
        dc->FillSolidRect(CRect(a.left + 1, a.top + (up ? 1 : 0), a.right - 1, a.bottom - 1), ButtonFace);
        // A small triangle pointing up or down.
        const int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
        for (int i = 0; i < 3; ++i) {
            // Rows are 1, 3 and 5 px wide. For the upper arrow they run downwards from the tip,
            // for the lower one upwards from the tip, so the same loop draws both.
            const int row = up ? cy - 1 + i : cy + 1 - i;
            dc->FillSolidRect(CRect(cx - i, row, cx + i + 1, row + 1), TextColour);
        }
    }
}

// The segment names in columns; a name that no control point uses (a tab in the list) is set in and dim.
void CImgDesignWindow::DrawNameList(CDC* dc, const CRect& r) const
{
    FillFramed(dc, r, FieldFace);
    // A list 356 px high gives (356 - 8) / 16 = 21 rows, thus 42 names in two columns. The minimum
    // of 1 protects the divisions by rows below.
    const int rows = std::max(1, (r.Height() - 2 * TextInset_px) / LineHeight_px);
    const int columnWidth = r.Width() / NameColumns;
    int n = 0;
    ForEachLine(m_img.DesignNameList, [&](const std::wstring& s) {
        const int column = n / rows;
        if (column < NameColumns) {
            const bool unused = !s.empty() && s[0] == L'\t';
            const int x = r.left + column * columnWidth + TextInset_px + (unused ? NameTabIndent_px : 0);
            const int y = r.top + TextInset_px + (n % rows) * LineHeight_px;
            CRect text(x, y, r.left + (column + 1) * columnWidth, y + LineHeight_px);
            dc->SetTextColor(unused ? DimTextColour : TextColour);
            // The tab is only a marker, so it is cut off before drawing.
            dc->DrawText(unused ? s.substr(1) : s, &text, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        ++n;
    });
    // OnPaint sets the colour once for all controls, so it has to be put back for those painted
    // after the list.
    dc->SetTextColor(TextColour);
}
