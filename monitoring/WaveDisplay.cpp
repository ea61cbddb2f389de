/*
 * Shows four channels of circulation model values as sweeping traces with a column of averaged
 * readings, and handles the clicks and text commands that configure them. Layout and SetRightEdge
 * place the area; DrawFrame paints the background and parks the sweep; DrawStep then moves the
 * sweep on, samples the model through ChannelValue and draws. The samples also go into running
 * sums, which DrawLabels turns into means before it repaints the label column. Segment and
 * Variable hold what a channel shows: settings, clicks and commands set them for the drawing code.
 * Drawing and hit tests rely on the geometry Layout has set.
 */
#include "monitoring/WaveDisplay.h"

#include "anatomy/ACmd.h"
#include "anatomy/Img.h"
#include "app/kit/CommandTokens.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/IconStrip.h"
#include "app/kit/Settings.h"
#include "app/kit/ToolStates.h"
#include "doppler/DopplerView.h"
#include "doppler/Emb.h"
#include "model/CirculationModel.h"
#include "model/CompartmentNames.h"
#include "monitoring/Trd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

// Compartments below this one (none, atrium, ventricle) also offer a volume on label clicks.
constexpr int FirstVesselCompartment = Compartment::AscAo;
// Approaches allowed for the segment names of "_ch=" (every approach).
constexpr int AllApproachesMask = 127;
// Characters of a segment name in "_ch=".
constexpr int SegmentNameChars = 6;

// Geometry, pixels unless noted.
constexpr int ClientBottomGap_px = 32;     // between the trace bottom and the client bottom
constexpr int HeightStep_px = 8;           // the trace height is a multiple of this
constexpr int MinTraceHeight_px = 8;       // a tiny window still gets a trace of this height
constexpr int ZeroLineFraction = 8;        // the zero line lies an eighth of the height above the bottom
constexpr int LabelRows = 4;               // one row per channel
constexpr float LabelWidthPerScale = 128;  // label column width / drawing-kit scale
constexpr int InitialTraceLeft_px = 56;    // trace left until the first frame
constexpr float TimeBandPerScale = 30;     // time band height / spectrum scale
constexpr int BelowBandStrip_px = 40;      // panel strip under the time band
constexpr int RightAreaBelowBand_px = 32;  // panel area right of the labels, below the band
constexpr int TraceTopMargin_px = 2;       // traces stay this far under the top
constexpr int TraceBottomMargin_px = 3;    // and this far over the bottom
constexpr int GridColumnStep = 4;          // grid dots in every 4th column
constexpr float GridStepUnits = 10;        // grid dots every 10 units
constexpr int ColumnTick_px = 3;           // tick under every column
constexpr int CursorSnap_px = 8;           // a release this near a cursor line moves that line
constexpr int LabelTextMargin_px = 6;      // labels end this far left of the column's right edge
constexpr int LabelWideMargin_px = 12;     // wider texts take the smaller font
constexpr int LargeLabelRow_px = 80;       // rows this high take the larger label font
constexpr int LabelRowInset_px = 3;        // frame of the selected row inside the row
constexpr int RowHitOffset_px = 5;         // label rows are hit from this far below their top
constexpr float FlowUnitsPerMl_s = 60;     // flow is shown in ml/min

// Colours.
constexpr COLORREF AxisTextColour = RGB(255, 224, 224);
constexpr COLORREF GridDotColour = RGB(192, 192, 192);

// Settings keys of the channels.
constexpr const char* SegmentKeys[WaveChannelCount] = {"chanseg1=", "chanseg2=", "chanseg3=", "chanseg4="};
constexpr const char* VariableKeys[WaveChannelCount] = {"chanvar1=", "chanvar2=", "chanvar3=", "chanvar4="};

// Unit texts by variable.
constexpr const wchar_t* UnitTexts[WaveVariableCount] = {L"", L"mmHg", L"cm/s", L"ml/min", L"ml"};

// The perfusion and intracranial pressure slots have nothing but a pressure.
bool PressureOnly(int segment) { return segment == Compartment::CppSlot || segment == Compartment::IcpSlot; }

// Flow is left out: it is sampled and averaged like the others but appears only as a number in the
// label column.
bool DrawsTrace(int variable)
{
    return variable == WavePressure || variable == WaveVelocity || variable == WaveVolume;
}

// The variable named after the "=" of "_setv=" (later words win), -1 for none.
int VariableWord(std::wstring_view text)
{
    // The tests run one after another without else, so a text with both "=p_" and "=vel_" ends as
    // velocity. The callers pass the text with its "=" still in front, because the keys include
    // it.
    int v = -1;
    if (HasKey(text, L"=off_"))
        v = WaveOff;
    if (HasKey(text, L"=p_"))
        v = WavePressure;
    if (HasKey(text, L"=q_"))
        v = WaveFlow;
    if (HasKey(text, L"=vel_"))
        v = WaveVelocity;
    if (HasKey(text, L"=vol_"))
        v = WaveVolume;
    return v;
}

// The next sweep of the doubling sequence 1, 2, 4, 8, 1 ...
int NextSweep(int sweep)
{
    // Finds the smallest power of two above the present sweep, so a value off the sequence rejoins
    // it: 3 gives 4. A result over WaveSweepMax wraps to 1.
    int next = 1;
    while (next <= sweep)
        next *= 2;
    return next > WaveSweepMax ? 1 : next;
}

// Pens for the frame around the selected label row. The traces use the display's own pens in
// m_tracePens instead. The channel indexes the array directly and must lie in 0 to
// WaveChannelCount - 1.
CPen* ChannelPen(CDrawKit& kit, int channel)
{
    CPen* const pens[WaveChannelCount] = {&kit.PenOrangeRed2, &kit.PenGreen2, &kit.PenSkyBlue2,
                                          &kit.PenPink2};
    return pens[channel];
}

// Must be passed before g_pDrawKit is dereferenced. DrawTimeScale, DrawColumnGrid and
// DrawCursorLines do not test again and rely on their callers having done so.
bool CanDraw(const CDC* dc) { return dc && g_DrawingEnabled && g_pDrawKit; }

}  // namespace

CWaveDisplay::CWaveDisplay()
{
    for (int ch = 0; ch < WaveChannelCount; ++ch)
        m_tracePens[ch].CreatePen(PS_SOLID, 1, WaveChannelColours[ch]);
    ReadSettings();
}

CWaveDisplay::~CWaveDisplay()
{
    // Settings are stored only if the display is showing at this moment; channel choices made
    // before it was hidden are otherwise not written.
    if (Shown)
        WriteSettings();
}

// The destructor deletes none of these objects. A sibling may be null: the methods test the
// pointer before they use it.
void CWaveDisplay::SetSiblings(CCirculationModel* model, CDopplerView* dopplerView, CTrd* trd, CEmb* emb,
                               CACmd* acmd, CImg* img)
{
    m_pModel = model;
    m_pDopplerView = dopplerView;
    m_pTrd = trd;
    m_pEmb = emb;
    m_pACmd = acmd;
    m_pImg = img;
}

// ---------------------------------------------------------------- settings

void CWaveDisplay::ReadSettings()
{
    for (int i = 0; i < WaveChannelCount; ++i) {
        // Values outside the compartments or variables keep the defaults.
        int segment = Segment[i];
        // The value is read into a local first, so an out-of-range number never reaches Segment,
        // which later indexes the model's arrays.
        IniReadInt(SegmentKeys[i], &segment);
        if (segment >= 0 && segment < CompartmentCount)
            Segment[i] = segment;
        int variable = Variable[i];
        IniReadInt(VariableKeys[i], &variable);
        if (variable >= WaveOff && variable < WaveVariableCount)
            Variable[i] = variable;
    }
    // Runs after both values of a channel are settled. A perfusion or intracranial pressure slot
    // comes back as pressure even if it was stored as off.
    for (int i = 0; i < WaveChannelCount; ++i)
        if (PressureOnly(Segment[i]))
            Variable[i] = WavePressure;
}

void CWaveDisplay::WriteSettings() const
{
    for (int i = 0; i < WaveChannelCount; ++i) {
        IniWriteInt(SegmentKeys[i], Segment[i]);
        IniWriteInt(VariableKeys[i], Variable[i]);
    }
}

// ---------------------------------------------------------------- geometry

void CWaveDisplay::Layout(CDC* /*dc*/, int top)
{
    // Without a drawing kit the client height counts as 0, the computed height goes negative and
    // the minimum height takes over.
    const int clientHeight = g_pDrawKit ? g_pDrawKit->ClientHeight : 0;
    // Integer division followed by multiplication rounds down to a multiple of 8: a client height
    // of 900 with top 105 leaves 763, which becomes 760.
    const int height = (clientHeight - top - ClientBottomGap_px) / HeightStep_px * HeightStep_px;
    Height = std::max(height, MinTraceHeight_px);
    Top = top;
    Bottom = top + Height;
    ZeroY = Bottom - Height / ZeroLineFraction;
    // The four rows share the space above the zero line. With a height of 760 the zero line is 95
    // above the bottom, so a row gets 665 / 4 = 166 pixels. The minimum of 1 matters because
    // LabelRowAt divides by RowHeight.
    RowHeight = std::max(1, (ZeroY - Top) / LabelRows);
    const float scale = g_pDrawKit ? g_pDrawKit->Scale : 1.0f;
    LabelWidth = static_cast<int>(LabelWidthPerScale * scale);
    Left = 1;
    Width = Right - Left;
    TraceLeft = InitialTraceLeft_px;
    SetScales();
    for (int& y : LastY)
        y = ZeroY;
    // Right of the last trace column means parked: DrawStep draws no trace there until a countdown
    // sends the sweep back to TraceLeft.
    SweepX = TraceRight() + 1;
}

void CWaveDisplay::SetRightEdge(int right)
{
    // Has to be read before Right changes, so that a parked sweep is parked again at the new edge.
    // A running sweep keeps its column.
    const bool waiting = SweepWaiting();
    Right = right;
    Width = Right - Left;
    if (waiting)
        SweepX = TraceRight() + 1;
}

// Pixels per unit, the same for all channels: 760 pixels over a range of 200 give 3.8. This also
// replaces the tracking scale of the fourth channel until the next DrawLabels works it out again.
void CWaveDisplay::SetScales()
{
    for (float& s : Scale)
        s = static_cast<float>(Height) / VerticalRange;
}

int CWaveDisplay::LabelRowAt(int y) const
{
    // With Top 100 and rows of 166 pixels, y = 270 gives 165 / 166 = 0 and y = 271 gives row 1.
    // Positions below the fourth row return -1.
    const int row = (y - Top - RowHitOffset_px) / RowHeight;
    return row >= 0 && row < LabelRows ? row : -1;
}

// ---------------------------------------------------------------- values

float CWaveDisplay::ChannelValue(int channel) const
{
    const int segment = Segment[channel];
    // Segment 0 means an empty channel. The upper bound protects the model's arrays, which are
    // indexed with the segment.
    if (!m_pModel || segment <= 0 || segment >= CompartmentCount)
        return 0.0f;
    float v = 0.0f;
    switch (Variable[channel]) {
    case WavePressure: v = m_pModel->Pressure[segment]; break;
    case WaveVelocity: v = m_pModel->PeakVelocity[segment]; break;
    case WaveFlow: v = m_pModel->Flow[segment]; break;
    case WaveVolume: v = m_pModel->Volume[segment]; break;
    default: break;
    }
    // NaN or infinity would spoil the running sum for the whole averaging period and could not be
    // converted to a pixel position, so such values count as 0.
    return std::isfinite(v) ? v : 0.0f;
}

// Uses the mean from the last DrawLabels, not the present value. A flow mean of 5 is shown as 300,
// without decimals; other variables get one decimal. Slots that only have a pressure show no
// variable name.
std::wstring CWaveDisplay::ValueText(int channel) const
{
    const int variable = Variable[channel];
    if (variable == WaveOff)
        return L"Off ";
    char number[32];
    if (variable == WaveFlow)
        std::snprintf(number, sizeof number, "%.0f",
                      static_cast<double>(Average[channel] * FlowUnitsPerMl_s));
    else
        std::snprintf(number, sizeof number, "%.1f", static_cast<double>(Average[channel]));
    std::wstring text = PressureOnly(Segment[channel]) ? L" " : GetWaveVariableName(variable);
    text += L": ";
    // Widens the plain digits character by character, which works because the number is pure
    // ASCII.
    text.append(number, number + std::char_traits<char>::length(number));
    return text;
}

// DrawStep calls this before adding a sample and DrawLabels before dividing, so values of two
// different variables or segments never share a mean.
void CWaveDisplay::RestartChangedSum(int channel)
{
    if (SummedSegment[channel] == Segment[channel] && SummedVariable[channel] == Variable[channel])
        return;
    // What the channel shows changed since the last labels: the mean starts from its present value.
    ValueSum[channel] = ChannelValue(channel) * SumCount;
    SummedSegment[channel] = Segment[channel];
    SummedVariable[channel] = Variable[channel];
}

// ---------------------------------------------------------------- drawing

void CWaveDisplay::DrawFrame(CDC* dc)
{
    if (!Shown || !CanDraw(dc))
        return;
    // While the spectrum is being resized nothing is painted here, and the sweep and scales stay
    // as they are.
    if (m_pDopplerView && m_pDopplerView->SpectrumSizeDrag)
        return;
    CDrawKit& kit = *g_pDrawKit;
    if (m_pDopplerView) {
        // The traces start at the same column as the spectrum, and the time band grows with the
        // spectrum's scale.
        TraceLeft = m_pDopplerView->SpectrumLeft;
        TimeBandHeight = static_cast<int>(TimeBandPerScale * m_pDopplerView->SpectrumScale);
    }
    // Needed before painting because a changed VerticalRange only reaches the traces through the
    // scales.
    SetScales();
    const int band = Bottom + TimeBandHeight;

    dc->SelectObject(&kit.PenPanel);
    dc->SelectObject(&kit.BrushPanel);
    // GDI leaves out the right and bottom edge of a rectangle, hence the Right + 1 here and below.
    dc->Rectangle(Left, band - 1, Right + 1, band + BelowBandStrip_px);
    dc->SelectObject(&kit.PenGrey);
    dc->SelectObject(&kit.BrushBlack);
    dc->Rectangle(Left, Top, Right + 1, band);
    dc->SetTextColor(AxisTextColour);
    dc->SelectObject(&kit.FontAxis);
    kit.DrawScaleV(dc, Left, Top + 1, TraceLeft, Bottom, ZeroY, VerticalRange);
    DrawTimeScale(dc);

    // The black background has wiped the traces, so a pending restart is dropped and the sweep
    // parked. It runs again once RestartCountdown has been set and counted down in DrawStep.
    RestartCountdown = 0;
    SweepX = TraceRight() + 1;

    dc->SelectObject(&kit.PenPanel);
    dc->SelectObject(&kit.BrushPanel);
    dc->Rectangle(Right + 1, Top, kit.SplitX, band + RightAreaBelowBand_px);

    constexpr IconStrip::Cut icon = IconStrip::WaveSetSwitch;
    // Set even when the icon strip is not loaded, because HandleLButtonDown tests clicks against
    // this rectangle.
    SetSwitchRect =
        CRect(CPoint(Right - icon.width, Bottom - icon.height + 2), CSize(icon.width, icon.height));
    if (kit.IconStripLoaded())
        dc->BitBlt(SetSwitchRect.left, SetSwitchRect.top, icon.width, icon.height, &kit.IconStripDC, icon.x,
                   icon.y);
    PaintLabels(dc);
}

void CWaveDisplay::DrawTimeScale(CDC* dc) const
{
    CDrawKit& kit = *g_pDrawKit;
    dc->SelectObject(&kit.PenGrey);
    dc->SelectObject(&kit.BrushBlack);
    dc->SetTextColor(AxisTextColour);
    dc->SelectObject(&kit.FontAxis);
    // One step stands for a millisecond: 1000 columns at 2 steps per column span 2 seconds.
    const float seconds = static_cast<float>((Right - TraceLeft) * StepsPerColumn) / 1000.0f;
    kit.DrawScaleV2(dc, Left, Bottom, Right, Bottom + TimeBandHeight, TraceLeft, seconds);
}

// Called once per simulation step; only every StepsPerColumn-th call samples the model and moves
// the sweep. Sampling goes on while the sweep is parked or drawing is disabled, so the label means
// stay current.
void CWaveDisplay::DrawStep(CDC* dc)
{
    if (!Shown || (m_pDopplerView && m_pDopplerView->SpectrumSizeDrag))
        return;
    // Counted in steps, ahead of the column test, so the delay does not depend on the sweep speed.
    // SweepCycle runs 0 to 3, and its parity picks the tick colour of the pass.
    if (RestartCountdown > 0 && --RestartCountdown == 0) {
        SweepX = TraceLeft;
        SweepCycle = (SweepCycle + 1) % 4;
    }
    // The comparison is "less than" rather than "not equal", so lowering StepsPerColumn in
    // mid-count simply ends the column at the next step.
    if (++StepCounter < StepsPerColumn)
        return;
    StepCounter = 0;

    const int traceRight = TraceRight();
    bool lines = false;
    // The last column drawn is traceRight - 1. The step that reaches traceRight clears the flag,
    // and the sweep then rests there without touching the label column.
    if (SweepX < traceRight) {
        ++SweepX;
        lines = SweepX < traceRight;
    }
    const int x = SweepX;
    const bool draw = CanDraw(dc);
    if (lines && draw) {
        // Wipes the previous pass from this column. Grid dots and cursor lines go with it and are
        // put back before the traces, which therefore lie on top.
        dc->FillSolidRect(CRect(x, Top + 1, x + 1, Bottom), RGB(0, 0, 0));
        if (x % GridColumnStep == 0)
            DrawColumnGrid(dc, x);
        if (x == Cursor[0] || x == Cursor[1])
            DrawCursorLines(dc);
    }

    const int lowest = Top + TraceTopMargin_px, highest = Bottom - TraceBottomMargin_px;
    for (int ch = 0; ch < WaveChannelCount; ++ch) {
        if (Segment[ch] == 0)
            continue;
        RestartChangedSum(ch);
        const float v = ChannelValue(ch);
        ValueSum[ch] += v;
        const float scale = Inverted[ch] ? -Scale[ch] : Scale[ch];
        // Limiting the offset while it is still a float keeps the conversion to int defined for
        // huge values; the second clamp then holds the trace inside the frame. With a scale of
        // 3.8, a value of 90 lies 342 pixels above the zero line, or below it when inverted.
        const float offset = std::clamp(v * scale, -1.0e6f, 1.0e6f);
        const int y = std::clamp(ZeroY - static_cast<int>(offset), lowest, highest);
        if (lines && draw && DrawsTrace(Variable[ch]))
            DrawTraceStep(dc, ch, x, LastY[ch], y);
        // Kept up to date even when nothing is drawn, so a trace that starts or resumes continues
        // from the latest value and not from an old one.
        LastY[ch] = y;
    }

    // Grows once per column for all channels together, matching the one sample each active channel
    // added above.
    SumCount += 1.0f;
    if (draw) {
        dc->SelectObject(SweepCycle % 2 ? &g_pDrawKit->PenDarkGrey : &g_pDrawKit->PenSilver);
        // The tick goes under the column before the sweep, and is drawn after the traces so that
        // they cannot cover it.
        dc->MoveTo(x - 1, Bottom - 1);
        dc->LineTo(x - 1, Bottom - 1 - ColumnTick_px);
    }
}

// The step of a trace from (x - 1, from) to (x, to), two pixels thick: the 1-pixel
// line, once more a row lower and once more a column to the left.
void CWaveDisplay::DrawTraceStep(CDC* dc, int channel, int x, int from, int to)
{
    dc->SelectObject(&m_tracePens[channel]);
    dc->MoveTo(x - 1, from);
    dc->LineTo(x, to);
    dc->MoveTo(x - 1, from + 1);
    dc->LineTo(x, to + 1);
    dc->MoveTo(x - 2, from);
    dc->LineTo(x - 1, to);
}

void CWaveDisplay::DrawColumnGrid(CDC* dc, int x) const
{
    const float step_px = GridStepUnits * Scale[0];
    // A step under one pixel would crowd the dots, and with a step of 0 the loop below would never
    // reach the top. The negated test also catches NaN.
    if (!(step_px >= 1.0f))
        return;
    for (int k = 0;; ++k) {
        // Each dot is computed from the zero line, so rounding does not add up over the column. At
        // 3.8 pixels per unit the dots are 38 pixels apart.
        const int y = ZeroY - static_cast<int>(static_cast<float>(k) * step_px);
        if (y <= Top + 1)
            break;
        dc->SetPixel(x, y, GridDotColour);
    }
}

void CWaveDisplay::DrawCursorLines(CDC* dc) const
{
    dc->SelectObject(&g_pDrawKit->PenGrey);
    // A cursor position of 0 means no cursor is set.
    for (int c : Cursor) {
        if (c <= 0)
            continue;
        dc->MoveTo(c, Top);
        dc->LineTo(c, Bottom);
    }
}

// Closes the averaging period: each call divides the sums by the columns since the last call, then
// clears both. A click on the labels also comes through here and ends the period early.
void CWaveDisplay::DrawLabels(CDC* dc)
{
    if (!Shown)
        return;
    // Clicks and commands may put any variable on a pressure-only slot; this turns it back into
    // pressure, while off is left alone.
    for (int ch = 0; ch < WaveChannelCount; ++ch)
        if (PressureOnly(Segment[ch]) && Variable[ch] != WaveOff)
            Variable[ch] = WavePressure;
    for (int ch = 0; ch < WaveChannelCount; ++ch) {
        // Must be read before RestartChangedSum, which marks the new choice as summed.
        const bool changed = SummedSegment[ch] != Segment[ch] || SummedVariable[ch] != Variable[ch];
        RestartChangedSum(ch);
        // When no column was sampled since the last call there is nothing to divide by: an
        // unchanged channel keeps its old mean and a changed one takes the present value.
        if (SumCount > 0.0f)
            Average[ch] = ValueSum[ch] / SumCount;
        else if (changed)
            Average[ch] = ChannelValue(ch);
        ValueSum[ch] = 0.0f;
    }
    if (Tracking && Variable[2] == WaveVelocity && Variable[3] == WaveVelocity)
        Scale[3] = Scale[2] * Average[2] / std::max(Average[3], 0.1f);
    SumCount = 0.0f;
    PaintLabels(dc);
}

// Paints from the stored means without touching the sums, so DrawFrame can call it at any time
// without cutting the averaging period short.
void CWaveDisplay::PaintLabels(CDC* dc) const
{
    if (!Shown || !CanDraw(dc))
        return;
    CDrawKit& kit = *g_pDrawKit;
    const int left = TraceRight();
    dc->SelectObject(&kit.PenGrey);
    dc->SelectObject(&kit.BrushBlack);
    dc->Rectangle(left, Top, Right + 1, Top + LabelRows * RowHeight + 1);

    const bool large = RowHeight >= LargeLabelRow_px;
    CFont* font = large ? &kit.FontAxis : &kit.FontSmallCaption;
    CFont* smaller = large ? &kit.FontSmallCaption : &kit.FontFixed14Bold;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextAlign(TA_RIGHT | TA_TOP);
    const int textRight = Right - LabelTextMargin_px;
    for (int ch = 0; ch < WaveChannelCount; ++ch) {
        const int rowTop = Top + ch * RowHeight;
        if (ch == SelectedChannel) {
            dc->SelectObject(ChannelPen(kit, ch));
            dc->SelectObject(&kit.BrushHollow);
            dc->Rectangle(left + LabelRowInset_px, rowTop + LabelRowInset_px, Right - LabelRowInset_px + 1,
                          rowTop + RowHeight - LabelRowInset_px + 1);
        }
        const int variable = Variable[ch];
        dc->SetTextColor(WaveChannelColours[ch]);
        dc->SelectObject(font);
        // Measured with the normal font and used for the smaller one too, so the line spacing
        // stays even. The minimum of 1 protects the division below.
        const int lineHeight = std::max(1, dc->GetTextExtent(L"0").cy);
        // Rows too low for three lines keep the value, then the vessel, then the unit.
        const int lineCount = std::clamp((RowHeight - 2) / lineHeight, 1, 3);
        std::wstring lines[3] = {variable != WaveOff ? GetCompartmentLabel(Segment[ch]) : std::wstring(),
                                 ValueText(ch), UnitTexts[variable]};
        if (lineCount == 1)
            lines[0] = lines[1];
        int y = rowTop + std::max(1, (RowHeight - lineCount * lineHeight) / 2);
        for (int i = 0; i < lineCount; ++i) {
            dc->SelectObject(font);
            // The width is checked per line, so a long vessel name shrinks without affecting the
            // value under it.
            if (dc->GetTextExtent(lines[i]).cx > LabelWidth - LabelWideMargin_px)
                dc->SelectObject(smaller);
            dc->TextOut(textRight, y, lines[i]);
            y += lineHeight;
        }
    }
}

// ---------------------------------------------------------------- mouse

int CWaveDisplay::VariableCycle(int channel) const
{
    // Volume is the last variable, so a cycle one shorter leaves it out for the vessels.
    return Segment[channel] < FirstVesselCompartment ? WaveVariableCount : WaveVariableCount - 1;
}

void CWaveDisplay::HandleLButtonDown(CDC* dc, int x, int y)
{
    // Tested first because the icon lies against the right edge, where the label column would
    // otherwise take the click.
    if (SetSwitchRect.PtInRect(CPoint(x, y))) {
        g_ToolSetIndex = ToggledToolSet(g_ToolSetIndex, ToolSetWav);
        return;
    }
    if (x >= TraceRight()) {
        const int row = LabelRowAt(y);
        if (row < 0)
            return;
        // The first click on a row only selects it and remembers its variable; the next click on
        // the same row steps on from there.
        if (row == SelectedChannel) {
            LastVariable = (LastVariable + 1) % VariableCycle(row);
            Variable[row] = LastVariable;
        } else {
            SelectedChannel = row;
            LastVariable = Variable[row];
        }
        DrawLabels(dc);
        g_ToolRefresh = 1;
        return;
    }
    // A press among the traces may become a height drag or a click. HandleLButtonUp decides by
    // whether ClickPending is still set.
    DownPoint = CPoint(x, y);
    HeightDrag = 1;
    ClickPending = 1;
    LastDragY = y;
}

// Sets a cursor only for a press that began in the trace area and is still pending as a click. A
// release over the label column uses up the click without moving a cursor.
void CWaveDisplay::HandleLButtonUp(CDC* dc, int x)
{
    if (!HeightDrag || !ClickPending)
        return;
    ClickPending = 0;
    if (x >= TraceRight())
        return;
    MoveCursor(x);
    if (!CanDraw(dc) || !Shown)
        return;
    DrawCursorLines(dc);
    DrawTimeScale(dc);
}

void CWaveDisplay::MoveCursor(int x)
{
    // A click on the axis, left of the traces, removes both cursors.
    if (x < TraceLeft) {
        Cursor[0] = Cursor[1] = 0;
        return;
    }
    // Starting one above the snap distance lets a release exactly 8 pixels away still count. With
    // cursors at 200 and 400, x = 207 moves the first, while x = 300 is near neither and moves the
    // one whose turn it is.
    int nearest = -1, nearestDistance = CursorSnap_px + 1;
    for (int i = 0; i < 2; ++i) {
        const int d = std::abs(x - Cursor[i]);
        if (Cursor[i] > 0 && d < nearestDistance) {
            nearest = i;
            nearestDistance = d;
        }
    }
    if (nearest < 0) {
        nearest = NextCursor;
        // The turn changes only when it was used, so dragging a line along by snapping does not
        // disturb the alternation.
        NextCursor = 1 - NextCursor;
    }
    Cursor[nearest] = x;
}

// ---------------------------------------------------------------- commands

void CWaveDisplay::ShowDisplay(bool show)
{
    Shown = show ? 1 : 0;
    if (show) {
        if (m_pTrd)
            m_pTrd->Shown = 0;
        if (m_pEmb)
            m_pEmb->RawShown = 0;
        if (g_pActiveImg)
            g_pActiveImg->Shown = 0;
        if (m_pACmd)
            m_pACmd->Shown = 0;
        g_ToolSetIndex = WithToolSet(g_ToolSetIndex, ToolSetWav);
    } else {
        if (g_pActiveImg)
            g_pActiveImg->Shown = 1;
        if (m_pACmd)
            m_pACmd->Shown = 1;
        g_ToolSetIndex = WithToolSet(g_ToolSetIndex, ToolSetDef);
    }
    if (m_pDopplerView)
        m_pDopplerView->DopplerShown = 1;
    RelayoutRequest = 1;
    LayoutChanged = 1;
    g_LayoutId = 0;
}

// One text may carry several keys, handled in the order below whatever their order in the text.
// The result is 1 if at least one was applied. The frame is redrawn once, at the end, after all
// changes are in.
int CWaveDisplay::OnWavCommand(CDC* dc, const wchar_t* part)
{
    if (!part)
        return 0;
    const std::wstring_view t(part);
    int applied = 0;
    bool frame = false;

    if (const int at = FindKey(t, L"_sweep="); at >= 0) {
        const int n = IntAfterKey(t, at, L"_sweep=");
        // 0 steps to the next sweep of the sequence; other values outside 1 to WaveSweepMax leave
        // the speed alone, though the frame is still redrawn.
        if (n >= 1 && n <= WaveSweepMax)
            StepsPerColumn = n;
        else if (n == 0)
            StepsPerColumn = NextSweep(StepsPerColumn);
        frame = true;
        applied = 1;
    }
    if (const int at = FindKey(t, L"_display="); at >= 0) {
        ShowDisplay(SwitchValue(IntAfterKey(t, at, L"_display="), Shown) != 0);
        applied = 1;
    }
    if (const int at = FindKey(t, L"_setch="); at >= 0) {
        // Channels count from 1 in commands and from 0 inside; 7 is limited to the fourth channel.
        // Because this runs before "_setv=", a text with both applies the variable to the newly
        // selected channel.
        SelectedChannel = std::clamp(IntAfterKey(t, at, L"_setch="), 1, WaveChannelCount) - 1;
        g_ToolRefresh = 1;
        applied = 1;
    }
    if (const int at = FindKey(t, L"_setv="); at >= 0) {
        // Skips five characters of "_setv=" and so keeps the "=", which the keys of VariableWord
        // and "=inv_" begin with.
        const std::wstring_view words = t.substr(static_cast<size_t>(at) + 5);
        const int variable = VariableWord(words);
        if (variable >= 0)
            LastVariable = variable;
        if (HasKey(words, L"=inv_"))
            Inverted[SelectedChannel] ^= 1;
        // "=inv_" alone turns the trace over and keeps what the channel shows.
        if (variable >= 0)
            Variable[SelectedChannel] = LastVariable;
        g_ToolRefresh = 1;
        applied = 1;
    }
    if (HasKey(t, L"_scale+_")) {
        VerticalRange = std::min(VerticalRange + 40.0f, WaveRangeMax);
        frame = true;
        applied = 1;
    } else if (HasKey(t, L"_scale-_")) {
        VerticalRange = std::max(VerticalRange - 40.0f, WaveRangeMin);
        frame = true;
        applied = 1;
    } else if (const int at = FindKey(t, L"_scale"); at >= 0 && FindKey(t, L"=", at) >= 0) {
        // The offset of 6 points at the "=" right after "_scale". A value outside the accepted
        // range keeps the old one.
        const float v = ParseFloatAfterEq(t, at + 6);
        if (v >= WaveRangeMin && v < 400.0f)
            VerticalRange = v;
        frame = true;
        applied = 1;
    }
    if (const int at = FindKey(t, L"_track="); at >= 0) {
        Tracking = SwitchValue(IntAfterKey(t, at, L"_track="), Tracking);
        if (!Tracking)
            Scale[3] = Scale[2];
        applied = 1;
    }
    if (const int at = FindKey(t, L"_ch="); at >= 0) {
        if (OnChannelCommand(t, at)) {
            frame = true;
            applied = 1;
        }
    }
    if (frame)
        DrawFrame(dc);
    return applied;
}

// Expects a channel number, an underscore, a six-character segment name and optional flags, as in
// "_ch=2_" plus the name plus "_p_". Channel 0 means the selected one. A text of another form
// returns false before anything is changed.
bool CWaveDisplay::OnChannelCommand(std::wstring_view t, int at)
{
    const int n = ParseIntAfterEq(t, at + 4);
    if (n < 0 || n > WaveChannelCount)
        return false;
    size_t q = static_cast<size_t>(at) + 4;
    // Steps over the same number ParseIntAfterEq has read, to find where the name begins.
    if (q < t.size() && t[q] == L'-')
        ++q;
    while (q < t.size() && t[q] >= L'0' && t[q] <= L'9')
        ++q;
    if (q >= t.size() || t[q] != L'_' || q + 1 + SegmentNameChars > t.size())
        return false;
    const std::wstring name(t.substr(q + 1, SegmentNameChars));
    const int channel = n == 0 ? SelectedChannel : n - 1;
    // A negative lookup result becomes segment 0, which leaves the channel empty.
    Segment[channel] = std::max(0, CompartmentFromSegmentName(AllApproachesMask, name.c_str()));
    // The flags begin right behind the name, with their own underscore. If several are given the
    // last test wins; if none is, the channel keeps its variable.
    const std::wstring_view flags = t.substr(q + 1 + SegmentNameChars);
    if (HasKey(flags, L"_p_"))
        Variable[channel] = WavePressure;
    if (HasKey(flags, L"_v_"))
        Variable[channel] = WaveVelocity;
    if (HasKey(flags, L"_q_"))
        Variable[channel] = WaveFlow;
    if (HasKey(flags, L"_off_"))
        Variable[channel] = WaveOff;
    return true;
}

// Tells how the button of a command should look. It only reads the state, and a null or unrelated
// command gives the normal look.
int CWaveDisplay::GetCommandState(const wchar_t* command) const
{
    if (!command)
        return ToolStateNormal;
    const std::wstring_view c(command);
    if (HasKey(c, L"_display=")) {
        if (m_pModel && m_pModel->StopFlag)
            return ToolStateDisabled;
        return Shown ? ToolStateOn : ToolStateNormal;
    }
    if (const int at = FindKey(c, L"_setch="); at >= 0)
        if (IntAfterKey(c, at, L"_setch=") - 1 == SelectedChannel)
            return ToolStateSelected;
    if (const int at = FindKey(c, L"_setv="); at >= 0) {
        const std::wstring_view words = c.substr(static_cast<size_t>(at) + 5);
        // Inversion is looked at before the variable, so a command with both words shows as on
        // while the channel is inverted.
        if (HasKey(words, L"=inv_") && Inverted[SelectedChannel])
            return ToolStateOn;
        const int variable = VariableWord(words);
        if (variable >= 0)
            return Variable[SelectedChannel] == variable ? ToolStateSelected : ToolStateNormal;
    }
    return ToolStateNormal;
}
