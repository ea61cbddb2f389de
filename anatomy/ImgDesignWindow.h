// The anatomy design dialog's window: a small popup beside the main window
// with the design controls of one anatomy view (mode check boxes, point
// buttons, up-down controls, the header edits and the readouts). Every click
// goes to the view's handler and the window is drawn again. The platform has
// no keyboard input, so each edit field carries small arrows that step it.
#pragma once

#include "platform/Gdi.h"
#include "platform/Window.h"

class CImg;

enum class DesignControlKind {
    Check,    // check box: caption right of the box
    Button,   // push button
    UpDown,   // up-down control: caption left, the arrows at the right edge
    Edit,     // value field with stepping arrows at the right edge
    NameBox,  // the segment name; a click steps to the next name
    Text      // read-only text
};

struct DesignControl {
    int Id;
    DesignControlKind Kind;
    int Left, Top, Width, Height;  // client px
    const wchar_t* Caption;
};

// Control ids of the dialog.
enum DesignControlId {
    IdReadouts = 1025,
    IdSetOrigo = 1026,
    IdSegMode = 1027,
    IdOffMode = 1028,
    IdAddPoint = 1029,
    IdPointIndex = 1032,
    IdSegText = 1033,
    IdInsertPoint = 1034,
    IdDeletePoint = 1035,
    IdSave = 1036,
    IdFileText = 1037,
    IdInsK = 1038,
    IdMoveToNearest = 1039,
    IdSetNames = 1040,
    IdAnaK = 1042,
    IdNameList = 1043,
    IdNudgeX = 1044,
    IdNudgeY = 1045,
    IdNudgeZ = 1046,
    IdUsWinR = 1047,
    IdUsWinD = 1048,
    IdMMode = 1049,
    IdFlip = 1050,
    IdMoveAllY = 1051,
    IdSvMode = 1052,
    IdMoveAllX = 1053,
    IdHemisphere = 1054,
    IdEquisize = 1055,
    IdDSegText = 1056,
    IdRepaint = 1057,
    IdArtPainted = 1058,
    IdPointText = 1059,
    IdArtBlocked = 1060,
    IdApprCode = 1061,
    IdNameBox = 1065,
    IdMousePos = 1066,
    IdListNames = 1067
};

class CImgDesignWindow : public CWndHandler {
public:
    static constexpr int ClientWidth = 680;   // px
    static constexpr int ClientHeight = 372;  // px

    explicit CImgDesignWindow(CImg& img);
    ~CImgDesignWindow() override;

    // Creates the hidden window (start-up phase 1); Created is set on success.
    bool Create();
    // Shows or hides the window (stays hidden headless) and draws it when shown.
    void Show(bool show);
    bool Visible() const { return m_window.IsVisible(); }
    // Draws the dialog into its window surface and presents it.
    void Redraw();
    CDC* WindowDC() { return m_window.GetDC(); }

    // The control table and the places a click aims at.
    static const DesignControl* FindControl(int id);
    static CRect ControlRect(int id);
    // Upper (up) or lower arrow of an up-down or edit control; empty for other kinds.
    static CRect ArrowRect(int id, bool up);

    // A click at a client point: the control's handler, then the window drawn again.
    void Click(CPoint point);
    // The handler of one control; delta +1 for the upper arrow, -1 for the lower one.
    void Activate(int id, int delta);

    // Window events.
    void OnPaint(CDC& dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    BOOL OnClose() override;

    int Created = 0;
    int Hemisphere = 0, MMode = 0;  // boxes that only the dialog holds

private:
    bool Checked(int id) const;
    std::wstring EditText(int id) const;
    void DrawControl(CDC* dc, const DesignControl& c) const;
    void DrawArrows(CDC* dc, int id) const;
    void DrawNameList(CDC* dc, const CRect& r) const;

    CImg& m_img;
    CPopupWindow m_window;
};
