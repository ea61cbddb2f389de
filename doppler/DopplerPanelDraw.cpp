// The static parts of the Doppler panel around the spectrum: frame with the
// velocity scales and direction marks, time axis, clock and heart rate, the
// readout column, the probe picture and the bar of parameter buttons.
#include "doppler/DopplerView.h"

#include "anatomy/Img.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/IconStrip.h"
#include "app/kit/Language.h"
#include "doppler/AudioOutput.h"
#include "doppler/DopplerChannel.h"
#include "model/CirculationModel.h"
#include "platform/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr COLORREF LabelColour = RGB(255, 224, 224);    // scales, time axis, readouts
constexpr COLORREF CorrectedColour = RGB(255, 192, 0);  // velocity with angle correction
constexpr COLORREF ValueColour = RGB(248, 248, 208);    // button values
constexpr COLORREF BarColour = RGB(80, 88, 96);         // button bar background
constexpr COLORREF FrameColour = RGB(21, 39, 48);       // frame pen
constexpr COLORREF ButtonBoxColour = RGB(64, 72, 80);   // button without its picture
constexpr COLORREF ButtonBoxEdge = RGB(112, 120, 128);
constexpr COLORREF RightSideColour = RGB(0, 240, 0);   // letter "R" of the dual display
constexpr COLORREF LeftSideColour = RGB(255, 192, 0);  // letter "L"
constexpr int NormalButtonWidth = 75;                  // pixels at button scale 1
constexpr int CompactButtonWidth = 54;
constexpr int SizeHandleGap_px = 4;     // between the last button and the spectrum size handle
constexpr int ReadoutTop_px = 8;        // first readout slot below the band's top
constexpr int ReadoutSlots = 3;         // depth, mean velocity, pulsatility index
constexpr float MinReadoutFit = 0.45f;  // readouts shrink no further
constexpr int ButtonPictureHeight = 104;
// RebuildFrozen limits the index to 9.99 before it shows it. That lies inside this half-open
// range, so the mark does not hang on an exact float comparison.
constexpr float PiCapLow = 9.985f, PiCapHigh = 9.9999f;  // a capped PI reads ">9.99"
// Guards the division in ReadoutValueChars: with a factor of 0.01 or less the velocity is shown as
// measured, so a zero factor never divides.
constexpr float MinCorrectionFactor = 0.01f;
constexpr int TextHeartRateCaption = 14;
constexpr int TextHeartRateUnit = 34;
constexpr int TextPowerTicUnit = 11;
constexpr int TextDepthCaption = 15, TextVelocityCaption = 16, TextCorrectedCaption = 17;
constexpr int TextPiCaption = 18, TextCursorCaption = 19;
constexpr int TextPrfUnit = 30, TextGainUnit = 31, TextPowerUnit = 32, TextMmUnit = 33;
constexpr int TextVelocityUnit = 35, TextDepthUnit = 36;

// Flag words of the four button sets: in the frozen sets the buttons that change
// the signal are plain boxes without effect and the freeze button is highlighted;
// the M-mode sets have no sample-volume choice.
constexpr int P = CDopplerView::ButtonPicture, B = CDopplerView::ButtonDrawn,
              H = CDopplerView::ButtonPicture | CDopplerView::ButtonHighlight;
// The rows must stay in the order that ButtonSet() counts: 2 for frozen plus 1 for M-mode, so
// frozen M-mode is row 3. The columns are the button numbers used in GetParamText and
// DrawParamButton.
constexpr int ButtonSets[CDopplerView::ButtonSetCount][ButtonCountDefault] = {
    {P, P, P, P, P, P, P, P, P, P, P},  // normal
    {P, B, P, P, P, P, P, P, P, P, P},  // M-mode
    {B, B, P, B, P, P, P, B, B, H, P},  // frozen
    {B, B, P, B, P, P, P, B, B, H, P},  // frozen M-mode
};

bool CanDraw(CDC* dc) { return dc && g_DrawingEnabled; }

// A named object rather than a temporary, so that DrawParamButton can bind a const reference to
// either an array entry or this one without copying a string.
const std::wstring NoText;  // a caption or unit that is not there

void PutText(CDC* dc, int x, int y, const CDopplerView::PanelText& text)
{
    dc->TextOut(x, y, text.Chars, text.Length);
}

// Height of the clock's line in the selected font.
int ClockLineHeight(CDC* dc)
{
    // A fixed sample keeps the height independent of the time shown. The clock and the heart rate
    // both measure with it, so their boxes stack without overlap. The array size counts the
    // closing zero, hence the minus one below.
    constexpr wchar_t sample[] = L"0:00";
    return dc->GetTextExtent(sample, static_cast<int>(std::size(sample)) - 1).cy;
}

void SelectFont(CDC* dc, CFont* font)
{
    // Without a created font the device context keeps the font it has, so text still appears
    // before the kit's fonts exist.
    if (font && font->GetSafeHandle())
        dc->SelectObject(font);
}

// The kit's panel pen and brush exist after start-up phase 1; tests may draw before.
void SelectPanelObjects(CDC* dc)
{
    static CPen framePen(PS_SOLID, 1, FrameColour);
    static CBrush panelBrush(PanelColour);
    if (g_pDrawKit && g_pDrawKit->PenDeepBlueGrey.GetSafeHandle())
        dc->SelectObject(&g_pDrawKit->PenDeepBlueGrey);
    else
        dc->SelectObject(&framePen);
    if (g_pDrawKit && g_pDrawKit->BrushPanel.GetSafeHandle())
        dc->SelectObject(&g_pDrawKit->BrushPanel);
    else
        dc->SelectObject(&panelBrush);
}

void SelectPen(CDC* dc, CPen* kitPen, COLORREF fallback)
{
    static CPen pen;
    if (kitPen && kitPen->GetSafeHandle()) {
        dc->SelectObject(kitPen);
    } else {
        pen.CreatePen(PS_SOLID, 1, fallback);
        dc->SelectObject(&pen);
    }
}

bool StripReady() { return g_pDrawKit && g_pDrawKit->IconStripLoaded(); }

void BlitCut(CDC* dc, int x, int y, int width, int height, const IconStrip::Cut& cut)
{
    // StretchBlt mirrors a picture when given a negative size, so such sizes end here. They can
    // occur: a button one pixel wide asks for a picture width of w - 2 = -1.
    if (!StripReady() || width <= 0 || height <= 0)
        return;
    dc->StretchBlt(x, y, width, height, &g_pDrawKit->IconStripDC, cut.x, cut.y, cut.width, cut.height);
}

// Cuts the fraction off: 75 at factor 0.5 gives 37. NaturalButtonWidth rounds instead and gives
// 38, so the two are not interchangeable for button widths.
int Scaled(int size, float factor) { return static_cast<int>(static_cast<float>(size) * factor); }

}  // namespace

// ---------------------------------------------------------------- short texts

void CDopplerView::PanelText::Append(std::wstring_view text)
{
    // One place stays reserved for the closing zero, so Length never passes Room - 1. Text that
    // does not fit is cut without notice; once the buffer is full, n is 0 and nothing changes.
    const size_t n = std::min(text.size(), static_cast<size_t>(Room - 1 - Length));
    std::copy_n(text.data(), n, Chars + Length);
    Length += static_cast<int>(n);
    Chars[Length] = 0;
}

void CDopplerView::PanelText::AppendAscii(const char* text)
{
    // The step through unsigned char keeps bytes above 127 from turning into negative values,
    // which would widen to wrong characters.
    for (; *text && Length < Room - 1; ++text)
        Chars[Length++] = static_cast<wchar_t>(static_cast<unsigned char>(*text));
    Chars[Length] = 0;
}

void CDopplerView::PanelText::AppendNumber(const char* format, double value)
{
    char digits[Room];
    // The format must take exactly one double. Output longer than the buffer is cut but still ends
    // with a zero.
    std::snprintf(digits, sizeof digits, format, value);
    // A value that rounds to zero is shown without a sign ("0", not "-0").
    const char* shown = digits;
    // Checks whether only zeros and a point follow the minus. For "-0.00" the run covers all four
    // characters and the sign goes; for "-0.05" it stops after three of four and the sign stays.
    if (digits[0] == '-' && std::strspn(digits + 1, "0.") == std::strlen(digits + 1))
        ++shown;
    AppendAscii(shown);
}

// Clock text: "m:ss", or " h:mm:ss" (a blank before single-digit hours).
CDopplerView::PanelText CDopplerView::ClockChars(int seconds)
{
    // A negative time counts as zero, otherwise the remainders below would be negative too and
    // print signs inside the clock text.
    seconds = std::max(0, seconds);
    const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    char text[32];
    // 3725 seconds give h = 1, m = 2, s = 5 and the text " 1:02:05"; 125 seconds take the other
    // branch and give "2:05".
    if (h > 0)
        std::snprintf(text, sizeof text, "%s%d:%02d:%02d", h < 10 ? " " : "", h, m, s);
    else
        std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, s);
    PanelText result;
    result.AppendAscii(text);
    return result;
}

std::wstring CDopplerView::ClockText(int seconds)
{
    const PanelText text = ClockChars(seconds);
    return std::wstring(text.Chars, static_cast<size_t>(text.Length));
}

// ---------------------------------------------------------------- buttons: sets and geometry

int CDopplerView::ButtonSet() const { return (Frozen ? 2 : 0) + (MModeDisplay ? 1 : 0); }

int CDopplerView::ButtonFlags(int button) const
{
    // Both limits matter: ButtonCountDefault is the width of the table, ButtonCount the number of
    // buttons in use. The result 0 tells DrawParamButton to draw nothing.
    if (button < 0 || button >= ButtonCountDefault || button >= ButtonCount)
        return 0;
    return ButtonSets[ButtonSet()][button];
}

int CDopplerView::NaturalButtonWidth() const
{
    const int base = CompactButtons ? CompactButtonWidth : NormalButtonWidth;
    // At least one pixel, because ButtonFontScale divides by this width.
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(base) * ButtonScale)));
}

// A narrow panel narrows the buttons further, so that all of them and the size handle fit.
int CDopplerView::ButtonWidth() const
{
    const int handle = Scaled(IconStrip::SpectrumSizeHandle.width, SpectrumScale) + SizeHandleGap_px;
    // With 676 pixels left for 11 buttons each gets 61 instead of the normal 75 at scale 1. In a
    // very narrow panel this can be zero or negative; the lower limit in the return then still
    // gives ButtonAt a valid divisor.
    const int fit = (PanelRight - SpectrumLeft - handle) / std::max(1, ButtonCount);
    return std::max(1, std::min(NaturalButtonWidth(), fit));
}

// Label fonts follow the buttons when they are narrower than their natural width.
float CDopplerView::ButtonFontScale() const
{
    // Buttons squeezed from 75 to 61 pixels give a factor of about 0.81 on top of ButtonScale. The
    // factor never exceeds 1, so labels do not grow beyond the scale.
    return ButtonScale *
        std::min(1.0f, static_cast<float>(ButtonWidth()) / static_cast<float>(NaturalButtonWidth()));
}

CRect CDopplerView::ButtonRect(int button) const
{
    const int w = ButtonWidth();
    const int x = SpectrumLeft + button * w;
    // The two pixels cut from the width are the gap to the next button. ButtonAt divides by the
    // full width, so a click in the gap counts for the button on its left.
    return CRect(x, ButtonTop + 1, x + w - 2, ButtonBottom);
}

int CDopplerView::ButtonAt(int x, int y, int* direction) const
{
    // Set first, so the caller also finds a defined direction when the point misses the buttons
    // and -1 is returned.
    if (direction)
        *direction = 0;
    if (y <= ButtonTop || y >= ButtonBottom || x <= SpectrumLeft || x >= PanelRight)
        return -1;
    // With buttons 75 wide, a point 160 pixels right of SpectrumLeft gives button 2. The space
    // beyond the last button, where the size handle sits, gives an index of ButtonCount or more
    // and is refused below.
    const int button = std::max(0, (x - SpectrumLeft) / ButtonWidth());
    if (button >= ButtonCount)
        return -1;
    const int m = (ButtonTop + ButtonBottom) / 2;
    // Screen rows count downward, so the upper half means +1 and the lower half -1. The nine rows
    // around the middle give 0, yet the button number is still returned.
    if (direction)
        *direction = y < m - 4 ? 1 : y > m + 4 ? -1 : 0;
    return button;
}

// ---------------------------------------------------------------- labels and value texts

void CDopplerView::BuildLabels()
{
    // The same condition as in ReadoutValueChars, so that the corrected caption and colour go with
    // the corrected number. A change of either flag needs this method again before the labels
    // match.
    const bool corrected = ColourImageMode && AngleCorrection;
    ReadoutCaption[0] = GetLangText(TextDepthCaption);
    ReadoutCaption[1] = GetLangText(corrected ? TextCorrectedCaption : TextVelocityCaption);
    ReadoutCaption[2] = GetLangText(TextPiCaption);
    ReadoutCaption[3].clear();
    ReadoutUnit[0] = GetLangText(TextDepthUnit);
    ReadoutUnit[1] = GetLangText(TextVelocityUnit);
    ReadoutUnit[2].clear();
    ReadoutUnit[3] = L"ml";
    CursorCaption = GetLangText(TextCursorCaption);
    HeartRateCaption = GetLangText(TextHeartRateCaption);
    HeartRateUnit = GetLangText(TextHeartRateUnit);
    TicUnit = GetLangText(TextPowerTicUnit);
    // Every slot goes back to the plain colour first, so the correction colour does not stay
    // behind once the correction is turned off.
    for (COLORREF& c : ReadoutColour)
        c = LabelColour;
    if (corrected)
        ReadoutColour[1] = CorrectedColour;
    for (int i = 0; i < ButtonCountDefault; ++i) {
        // The button number is also the text number of its caption, so language texts 0 to 10 must
        // keep the order of the buttons.
        ButtonCaption[i] = GetLangText(i);
        ButtonUnit[i].clear();
    }
    ButtonUnit[0] = ButtonUnit[1] = GetLangText(TextMmUnit);
    ButtonUnit[3] = GetLangText(TextPrfUnit);
    ButtonUnit[6] = GetLangText(TextGainUnit);
    ButtonUnit[7] = GetLangText(TextPowerUnit);
}

std::wstring CDopplerView::GetParamText(int button)
{
    // An empty string means that DrawParamButton writes no value. Buttons without a case, and PRF
    // and gain while icons are shown, take that path.
    switch (button) {
    case 0: return DepthText;
    case 1: return SampleVolumeText;
    case 3: return UseIcons ? L"" : PrfText;
    case 6: return UseIcons ? L"" : std::to_wstring(GainDecibels());
    case 7: return PowerText;
    case 8: {
        // Without an audio object the index is 0, so the button reads "Muted" just as it does at
        // volume 0.
        const int index = Audio ? Audio->VolumeIndex : 0;
        return (index <= 0 || Muted) ? L"Muted" : std::to_wstring(index);
    }
    default: return L"";
    }
}

// ---------------------------------------------------------------- frame

void CDopplerView::DrawFrame(CDC* dc)
{
    if (!CanDraw(dc) || !DopplerShown)
        return;
    const float r = SpectrumScale;
    const int column = PanelRight - RightMargin;
    {
        DcState state(dc);
        SelectPanelObjects(dc);
        // These two rectangles paint over the scale column and the readout column, so whatever
        // stands in them has to be drawn afterwards: the indices, scales, marks and clock below.
        dc->Rectangle(PanelLeft + 2, ImageTop, SpectrumLeft, Channel1Bottom + 1);
        dc->Rectangle(column, ImageTop, PanelRight + 1, Channel1Bottom + 1);
    }
    if (g_pDrawKit)
        g_pDrawKit->CbfAnchorX = column;

    // Brings back the readouts that the rectangle has just covered, from the beat values the
    // channel holds rather than from a new computation.
    if (Channel1)
        Channel1->ShowIndices(Channel1->BeatMean, Channel1->BeatPi, dc);
    if (DualDisplay && Channel2)
        Channel2->ShowIndices(Channel2->BeatMean, Channel2->BeatPi, dc);

    DcState state(dc);
    dc->SetTextColor(LabelColour);
    if (g_pDrawKit)
        SelectFont(dc, &g_pDrawKit->FontAxis);
    auto scale = [&](int top, int bottom, int zero) {
        // Selected anew for each scale, because the line helper below leaves a different pen in
        // the device context.
        SelectPanelObjects(dc);
        if (g_pDrawKit)
            g_pDrawKit->DrawScaleV(dc, PanelLeft + 1, top, SpectrumLeft - 1, bottom, zero, VelocityFullScale);
    };
    auto directionMark = [&](const CDopplerChannel* c, int zero) {
        const int smallLabel = g_pDrawKit ? g_pDrawKit->SmallLabelHeight : 18;
        const IconStrip::Cut& cut =
            c && c->DirectionInverted ? IconStrip::DirectionInverted : IconStrip::DirectionNormal;
        // The mark starts 1.25 label heights above the zero line: 22 pixels for a label height of
        // 18. A missing channel gets the normal mark.
        BlitCut(dc, PanelLeft + 10, zero - static_cast<int>(1.25f * static_cast<float>(smallLabel)),
                Scaled(cut.width, r), Scaled(cut.height, r), cut);
    };
    auto line = [&](int x0, int y0, int x1, int y1) {
        SelectPen(dc, g_pDrawKit ? &g_pDrawKit->PenGrey : nullptr, RGB(128, 128, 128));
        dc->MoveTo(x0, y0);
        dc->LineTo(x1, y1);
    };

    scale(Channel1Top, Channel1Bottom - 1, ZeroLine1);
    line(SpectrumLeft - 1, Channel1Top, SpectrumLeft - 1, Channel1Bottom);
    directionMark(Channel1, ZeroLine1);

    if (DualDisplay) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextAlign(TA_LEFT | TA_TOP);
        dc->SetTextColor(RightSideColour);
        dc->TextOut(3, Channel1Top, L"R");
        DrawTimeAxis(dc);
        // The side letter left its own text colour behind, so the label colour and axis font are
        // set again before the second scale.
        dc->SetTextColor(LabelColour);
        if (g_pDrawKit)
            SelectFont(dc, &g_pDrawKit->FontAxis);
        // The second channel's band lies above the first one and ends on the row before
        // Channel1Top.
        scale(ImageTop, Channel1Top - 1, ZeroLine2);
        line(SpectrumLeft, ImageTop, SpectrumLeft, Channel1Bottom);
        dc->SetTextAlign(TA_LEFT | TA_TOP);
        dc->SetTextColor(LeftSideColour);
        dc->TextOut(3, ImageTop, L"L");
        directionMark(Channel2, ZeroLine2);
    }
    if (MModeDisplay) {
        SelectPanelObjects(dc);
        if (g_pDrawKit)
            g_pDrawKit->DrawDepthScale(dc, PanelLeft + 1, ImageTop + 1, SpectrumLeft, Channel1Top - 2,
                                       static_cast<int>(-84.0f * r), static_cast<float>(MModeGates), r);
        line(PanelLeft + 2, Channel1Top, SpectrumLeft, Channel1Top);
    }
    // The readout column was cleared: the clock again (the model may stand still).
    DrawClock(dc, LastClockSeconds);
}

// ---------------------------------------------------------------- time axis, clock, heart rate

void CDopplerView::DrawTimeAxis(CDC* dc)
{
    if (!CanDraw(dc) || !DopplerShown)
        return;
    {
        DcState state(dc);
        SelectPanelObjects(dc);
        // Clears the strip between spectrum and button bar, so old ticks and numbers vanish when
        // the time scale changes.
        dc->Rectangle(PanelLeft + 2, Channel1Bottom, PanelRight + 1, ButtonTop - 4);
        dc->SetTextColor(LabelColour);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextAlign(TA_CENTER | TA_TOP);
        if (g_pDrawKit)
            SelectFont(dc, &g_pDrawKit->FontSmallCaption);
        SelectPen(dc, g_pDrawKit ? &g_pDrawKit->PenWhite : nullptr, RGB(255, 255, 255));
        const int tick = static_cast<int>(4.0f * SpectrumScale);
        // One second of columns; at least a pixel so that the loop always ends.
        const float step = std::max(1.0f, Prf / static_cast<float>(std::max(1, Hop)));
        int second = 0;
        // The position keeps its fraction, so rounding does not add up. A PRF of 4000 with a hop
        // of 64 gives 62.5 columns a second, and the ticks stand 0, 62, 125 and 187 pixels from
        // the start.
        for (float fx = static_cast<float>(SpectrumLeft - 1); fx < static_cast<float>(PanelRight - 16);
             fx += step, ++second) {
            const int x = static_cast<int>(fx);
            dc->MoveTo(x, Channel1Bottom);
            dc->LineTo(x, Channel1Bottom + tick);
            dc->TextOut(x, Channel1Bottom + tick, std::to_wstring(second));
        }
        dc->MoveTo(SpectrumLeft - 1, Channel1Bottom);
        dc->LineTo(PanelRight - RightMargin, Channel1Bottom);
    }
    // In colour mode the probe picture begins 105 pixels above ButtonBottom and can reach into the
    // strip just cleared, so it is drawn again last.
    DrawProbeIcon(dc);
}

void CDopplerView::DrawClock(CDC* dc, int seconds)
{
    // Kept before the drawing test, so that a time arriving while the panel cannot be drawn is the
    // one DrawFrame shows later.
    LastClockSeconds = seconds;
    if (!CanDraw(dc) || !DopplerShown)
        return;
    DcState state(dc);
    if (g_pDrawKit)
        SelectFont(dc, &g_pDrawKit->FontSmallCaption);
    const PanelText text = ClockChars(seconds);
    // The font must be selected before this, since the height decides how much is wiped. The text
    // is drawn transparently, so without the wipe old digits would show through.
    const int height = ClockLineHeight(dc);
    dc->FillSolidRect(
        CRect(PanelRight - RightMargin + 1, Channel1Bottom - height - 1, PanelRight - 6, Channel1Bottom - 1),
        PanelColour);
    dc->SetTextColor(LabelColour);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_RIGHT | TA_BOTTOM);
    PutText(dc, PanelRight - 6, Channel1Bottom - 1, text);
    // The heart rate has no timer of its own here: it is refreshed along with each clock drawing.
    DrawHeartRate(dc);
}

// The model's heart rate, one line above the clock.
void CDopplerView::DrawHeartRate(CDC* dc)
{
    if (!CanDraw(dc) || !DopplerShown || !Model)
        return;
    DcState state(dc);
    if (g_pDrawKit)
        SelectFont(dc, &g_pDrawKit->FontSmallCaption);
    const int height = ClockLineHeight(dc);
    // One row stays free between the two boxes. With Channel1Bottom at 400 and a line height of 18
    // the clock fills 381 to 399 and the heart rate 362 to 380, the end rows not included.
    const int bottom = Channel1Bottom - height - 2;
    dc->FillSolidRect(CRect(PanelRight - RightMargin + 1, bottom - height, PanelRight - 6, bottom),
                      PanelColour);
    PanelText text;
    text.Append(HeartRateCaption);
    text.Append(L" ");
    text.AppendNumber("%.0f", static_cast<double>(Model->HeartRate));
    // No blank is added between number and unit, so a language that wants one must carry it in the
    // unit text.
    text.Append(HeartRateUnit);
    dc->SetTextColor(LabelColour);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_RIGHT | TA_BOTTOM);
    PutText(dc, PanelRight - 6, bottom, text);
}

// ---------------------------------------------------------------- readouts

void CDopplerView::DrawReadout(CDC* dc, int side, int slotCode, float value)
{
    const int s = side ? 1 : 0;
    // The low three bits choose the slot, while the whole code is compared with ReadoutBoxOnly
    // below. Slots 4 to 7 are neither stored nor drawn.
    const int slot = slotCode & 7;
    if (slot < 4) {
        // Stored before the drawing test, so the latest value and code are kept even when nothing
        // can be painted.
        Readout[s][slot] = value;
        ReadoutCode[s][slot] = slotCode;
    }
    if (!CanDraw(dc) || !DopplerShown || slot >= 4)
        return;
    const float axis = g_pDrawKit ? g_pDrawKit->AxisFontHeight : 23.0f;
    const float fit = ReadoutFit();
    // All distances in a slot are given for an axis font of height 34. At that height and full fit
    // k is 1 and the slots stand 72 pixels apart; a font of height 17 halves this to 36.
    const float k = axis / 34.0f * fit;
    CFont* captionFont = ReadoutFont(false, fit);
    CFont* valueFont = ReadoutFont(true, fit);
    const int left = PanelRight - RightMargin + 1, right = PanelRight - 6;
    const int t = (s ? ImageTop : Channel1Top) + ReadoutTop_px + static_cast<int>(72.0f * k) * slot;
    DcState state(dc);
    // In M-mode slot 0 also wipes the column beside the upper band. Anything meant to stand there
    // has to be drawn after this slot.
    if (MModeDisplay && slot == 0)
        dc->FillSolidRect(CRect(left, ImageTop, right, Channel1Top), PanelColour);
    // The box reaches down to the bottom of the unit line, which the small
    // caption font can push below the nominal box height; never into the next slot.
    int boxHeight = static_cast<int>(60.0f * k);
    if (captionFont) {
        SelectFont(dc, captionFont);
        // With k = 0.6 and a text height of 12 the unit ends at 10 + 17 + 12 = 39, below the
        // nominal box of 36 but within the limit of 42, so the box becomes 39 high.
        const int unitBottom =
            static_cast<int>(18.0f * k) + static_cast<int>(29.0f * k) + dc->GetTextExtent(L"Ag").cy;
        // std::clamp needs a lower limit no greater than the upper one. At k = 0.05 the box is 3
        // and the slot limit 2; the inner max raises the limit to 3.
        boxHeight = std::clamp(unitBottom, boxHeight, std::max(boxHeight, static_cast<int>(72.0f * k) - 1));
    }
    // Wiped before the returns below, so a readout that is switched off or left blank also loses
    // its old text.
    dc->FillSolidRect(CRect(left, t, right, t + boxHeight), PanelColour);
    if (slotCode >= ReadoutBoxOnly || !EnvelopeTraceShown)
        return;
    // DrawCursor passes exactly 0 for the pulsatility index, which leaves this slot empty while
    // the cursor's velocity is being read.
    if (Frozen && slot == 2 && value == 0.0f)
        return;

    const PanelText number = ReadoutValueChars(slot, value);
    const std::wstring& caption = (slot == 1 && CursorActive) ? CursorCaption : ReadoutCaption[slot];

    // Colour 0 counts as not set, so a slot cannot be given black text through ReadoutColour.
    dc->SetTextColor(ReadoutColour[slot] ? ReadoutColour[slot] : LabelColour);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_RIGHT | TA_TOP);
    if (captionFont)
        SelectFont(dc, captionFont);
    dc->TextOut(right, t, caption);
    if (valueFont)
        SelectFont(dc, valueFont);
    const int valueTop = t + static_cast<int>(18.0f * k);
    PutText(dc, right, valueTop, number);
    if (captionFont)
        SelectFont(dc, captionFont);
    dc->TextOut(right, valueTop + static_cast<int>(29.0f * k), ReadoutUnit[slot]);
}

// The readout slots keep their size while three of them and the heart rate and clock lines fit in
// a band; a shorter band shrinks them, the same in both bands.
float CDopplerView::ReadoutFit() const
{
    // The fallback height and the 72 to 34 ratio repeat those in DrawReadout. Both places have to
    // change together, or the slots no longer fit the space computed here.
    const float axis = g_pDrawKit ? g_pDrawKit->AxisFontHeight : 23.0f;
    const float pitch = 72.0f * axis / 34.0f;
    const float line = g_pDrawKit ? g_pDrawKit->SmallCaptionFontHeight : 18.0f;
    const int reserve = 2 * (static_cast<int>(line) + 2);
    const float available = static_cast<float>(SpectrumHeight - ReadoutTop_px - reserve);
    const float needed = ReadoutSlots * pitch;
    // With an axis font of 34 and small captions of 18, a band 200 high offers 200 - 8 - 40 = 152
    // pixels for the 216 needed, which gives a fit of about 0.70.
    return needed > available && available > 0.0f ? std::max(MinReadoutFit, available / needed) : 1.0f;
}

CFont* CDopplerView::ReadoutFont(bool value, float fit)
{
    if (!g_pDrawKit)
        return nullptr;
    CFont& kitFont = value ? g_pDrawKit->FontAxis : g_pDrawKit->FontSmallCaption;
    // At full size the kit's own font serves; the view makes its own fonts only for shrunken
    // readouts.
    if (fit >= 1.0f)
        return &kitFont;
    const float kitHeight = value ? g_pDrawKit->AxisFontHeight : g_pDrawKit->SmallCaptionFontHeight;
    const int height = std::max(1, static_cast<int>(kitHeight * fit));
    CFont& font = value ? ReadoutValueSmall : ReadoutCaptionSmall;
    int& made = value ? ReadoutSmallValueHeight : ReadoutSmallCaptionHeight;
    // The small font is kept and made again only when its height changes, as this runs for each
    // readout drawn. The view owns it, so callers must not delete what they get.
    if (!font.GetSafeHandle() || made != height) {
        font.DeleteObject();
        font.Create(height, FW_NORMAL, false, L"Calibri");
        made = height;
    }
    return &font;
}

CDopplerView::PanelText CDopplerView::ReadoutValueChars(int slot, float value) const
{
    // Keeps the index within the four slots, whatever flag bits the caller's code carries.
    slot &= 3;
    const bool corrected = ColourImageMode && AngleCorrection;
    // The correction changes only the number shown: a velocity of 50 with a factor of 0.5 reads
    // 100, while Readout keeps the 50 passed in.
    if (slot == 1 && corrected && AngleCorrectionFactor > MinCorrectionFactor)
        value /= AngleCorrectionFactor;
    PanelText number;
    if (slot == 2 && value >= PiCapLow && value < PiCapHigh)
        number.Append(L">");
    number.AppendNumber(ReadoutFormat[slot], static_cast<double>(value));
    return number;
}

std::wstring CDopplerView::ReadoutValueText(int slot, float value) const
{
    const PanelText number = ReadoutValueChars(slot, value);
    return std::wstring(number.Chars, static_cast<size_t>(number.Length));
}

// ---------------------------------------------------------------- probe picture and buttons

void CDopplerView::DrawProbeIcon(CDC* dc)
{
    if (!CanDraw(dc) || !DopplerShown || !g_pActiveImg || !g_pActiveImg->Shown)
        return;
    if (ColourImageMode)
        BlitCut(dc, PanelLeft + 9, ButtonBottom - 105, IconStrip::ProbeColour.width,
                IconStrip::ProbeColour.height, IconStrip::ProbeColour);
    else
        BlitCut(dc, PanelLeft + 9, ButtonBottom - 46, IconStrip::Probe.width, IconStrip::Probe.height,
                IconStrip::Probe);
}

void CDopplerView::DrawParamButton(CDC* dc, int i)
{
    const int flags = ButtonFlags(i);
    if (!CanDraw(dc) || !DopplerShown || flags == 0)
        return;
    const float bs = ButtonScale;
    const int w = ButtonWidth();
    const int x = SpectrumLeft + i * w;
    // Centre of the visible box, without the two-pixel gap; value, unit, caption and symbols all
    // line up on it.
    const int c = x + (w - 2) / 2;
    const int middle = (ButtonTop + ButtonBottom) / 2;
    DcState state(dc);

    // Without the loaded icon strip, picture buttons fall back to the plain box too, so the bar
    // stays usable.
    if ((flags & ButtonPicture) && StripReady()) {
        const bool lit = (flags & ButtonHighlight) != 0;
        const IconStrip::Cut& cut = CompactButtons
            ? (lit ? IconStrip::ButtonBackCompactHighlighted : IconStrip::ButtonBackCompact)
            : (lit ? IconStrip::ButtonBackHighlighted : IconStrip::ButtonBack);
        // The background is cut to the narrowed button, otherwise it would cover the gap and its
        // neighbour.
        BlitCut(dc, x, ButtonTop, std::min(Scaled(cut.width, bs), w - 2), Scaled(ButtonPictureHeight, bs),
                cut);
    } else {
        static CPen edge(PS_SOLID, 1, ButtonBoxEdge);
        static CBrush box(ButtonBoxColour);
        dc->SelectObject(&edge);
        dc->SelectObject(&box);
        dc->Rectangle(x, ButtonTop + 1, x + w - 2, ButtonBottom);
    }

    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_CENTER | TA_TOP);
    if (UseIcons) {
        // The symbol takes the caption's place in the lower half.
        const IconStrip::Cut symbol =
            IconStrip::ButtonSymbol(std::clamp(i, 0, IconStrip::ButtonSymbolCount - 1));
        const int sw = Scaled(symbol.width, bs), sh = Scaled(symbol.height, bs);
        // Centres the symbol in the lower half: with the middle at 100, the bottom at 150 and a
        // symbol 30 high, it starts at row 110.
        const int top = middle + ((ButtonBottom - middle) - sh) / 2;
        // Buttons 2, 9 and 10 get no step arrows. For the others, symbol and arrows are centred as
        // one group: widths 30 and 10 start 20 pixels left of the centre.
        const bool stepping = i != 2 && i != 9 && i != 10;
        const int arrowsW = stepping ? Scaled(IconStrip::ButtonStepArrows.width, bs) : 0;
        const int left = c - (sw + arrowsW) / 2;
        BlitCut(dc, left, top, sw, sh, symbol);
        if (stepping)
            BlitCut(dc, left + sw, top, arrowsW, sh, IconStrip::ButtonStepArrows);
    } else {
        dc->SetTextColor(LabelColour);
        if (g_pDrawKit)
            SelectFont(dc, &g_pDrawKit->FontLabel[2]);
        const std::wstring& caption = i < ButtonCountDefault ? ButtonCaption[i] : NoText;
        const int height = dc->GetTextExtent(L"Ag").cy;
        dc->TextOut(c, ButtonBottom - static_cast<int>(22.0f * bs) - height / 2, caption);
    }

    const std::wstring value = GetParamText(i);
    if (!value.empty()) {
        dc->SetTextColor(ValueColour);
        // The PRF in the larger font, at the same top so that it clears its unit.
        const int top = ButtonTop + static_cast<int>(12.0f * bs);
        if (g_pDrawKit)
            SelectFont(dc, &g_pDrawKit->FontLabel[i == 3 ? 1 : 0]);
        dc->TextOut(c, top, value);
    }

    const std::wstring& unit =
        (i == 7 && ShowTic) ? TicUnit : (i < ButtonCountDefault ? ButtonUnit[i] : NoText);
    // A unit of a single character is treated like an empty one and not drawn.
    if (unit.size() > 1) {
        dc->SetTextColor(ValueColour);
        if (g_pDrawKit)
            SelectFont(dc, &g_pDrawKit->FontLabel[0]);
        dc->SetTextAlign(TA_CENTER | TA_BOTTOM);
        dc->TextOut(c, middle - 2, unit);
    }
}

void CDopplerView::DrawPendingButtons(CDC* dc)
{
    // Bit i stands for button i. The requests are taken and cleared before drawing, so one that
    // arrives meanwhile waits for the next call instead of being lost.
    const int pending = ButtonRedraw;
    ButtonRedraw = 0;
    if (!CanDraw(dc) || !DopplerShown)
        return;
    for (int i = 0; i < ButtonCount; ++i)
        if (pending & (1 << i))
            DrawParamButton(dc, i);
}

void CDopplerView::DrawButtonBar(CDC* dc)
{
    // Set at each drawing of the bar, so these two units follow UseIcons and replace what
    // BuildLabels put there. GetParamText blanks the matching values under the same flag.
    ButtonUnit[3] = UseIcons ? L"" : L"Hz";
    ButtonUnit[6] = UseIcons ? L"" : L"dB";
    // The label fonts have to fit before any button is drawn. They are made again only when the
    // compact mode changes or the scale moves by more than 0.01, so repeated drawings reuse them.
    const float fontScale = ButtonFontScale();
    if (g_pDrawKit &&
        (CompactButtons != CompactCopy || std::fabs(fontScale - g_pDrawKit->LabelFontScale) > 0.01f)) {
        CompactCopy = CompactButtons;
        g_pDrawKit->CreateLabelFonts(fontScale, CompactButtons);
    }
    // The whole bar is drawn below, which also settles any single buttons still waiting.
    ButtonRedraw = 0;
    if (!CanDraw(dc) || !DopplerShown)
        return;
    // This fill covers the old buttons, probe picture and size handle, so all three are drawn
    // again after it.
    dc->FillSolidRect(CRect(PanelLeft + 3, ButtonTop - 2, PanelRight, ButtonBottom + 6), BarColour);
    {
        DcState state(dc);
        SelectPen(dc, g_pDrawKit ? &g_pDrawKit->PenGrey : nullptr, RGB(128, 128, 128));
        dc->MoveTo(PanelLeft + 2, ButtonTop - 4);
        dc->LineTo(PanelRight + 1, ButtonTop - 4);
    }
    for (int i = 0; i < ButtonCount; ++i)
        DrawParamButton(dc, i);
    DrawProbeIcon(dc);

    // Outside mouse mode the rectangle stays empty, so no point lies in it and an old handle
    // position cannot be hit.
    SizeHandleRect.SetRectEmpty();
    if (g_MouseMode) {
        const float r = SpectrumScale;
        const IconStrip::Cut& cut = IconStrip::SpectrumSizeHandle;
        const int hw = Scaled(cut.width, r), hh = Scaled(cut.height, r);
        // The handle sits in the lower right corner of the panel. ButtonWidth keeps this space
        // free, so the last button normally ends before it.
        SizeHandleRect = CRect(PanelRight + 1 - hw, ButtonBottom + 4 - hh, PanelRight + 1, ButtonBottom + 4);
        BlitCut(dc, SizeHandleRect.left, SizeHandleRect.top, hw, hh, cut);
    }
}
