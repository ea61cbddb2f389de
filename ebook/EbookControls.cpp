// The page's items as controls: hit tests, clicks with the click sound, the
// slider drag, and the drawing and refresh of sliders, radio items, switches
// and live values from the state of their owners.

#include "ebook/Ebook.h"

#include "anatomy/ACmd.h"
#include "anatomy/Img.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Settings.h"
#include "doppler/DopplerView.h"
#include "doppler/Emb.h"
#include "model/CirculationModel.h"
#include "platform/SoundBuffer.h"
#include "platform/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A grabbed slider follows the pointer only over a range of at least this.
constexpr float MinSliderRange = 0.01f;
// The knob is grabbed within this distance, px.
constexpr int KnobGrabDistance_px = 32;
// Radio items redrawn in one refresh at most.
constexpr int MaxRadioRedraws = 30;
// A radio item of a compartment matches within this many stenosis percent.
constexpr float RadioStenosisTolerance = 3.0f;
// Radio groups: compartment or emboli region in the low bits.
constexpr int RadioCompartmentBit = 0x400;
constexpr int RadioRegionBit = 0x800;
// Group 0x405 is compartment 5 and group 0x803 is emboli region 3; the compartment flag is tested
// first.
constexpr int RadioIndexMask = 0x3FF;
// Live values: room erased right of the item beside the text, px.
constexpr int ValueEraseExtra_px = 110;
constexpr ARGB KnobColour = MakeARGB(200, 16, 96, 16);

bool Has(const std::wstring& text, const wchar_t* word) { return text.find(word) != std::wstring::npos; }

std::wstring FormatValue(const char* format, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return std::wstring(buffer, buffer + std::char_traits<char>::length(buffer));
}

}  // namespace

// ---------------------------------------------------------------- hit tests

int CEbook::HitTestPage(int x, int y)
{
    // Answers 0 to Count - 1 are item indices. Count, Count + 1 and Count + 2 stand for the
    // settings, contents and back buttons, so a caller must compare with the current Items.Count
    // before it indexes the table.
    const CPoint p = ToPage(x, y);
    const int n = Items.Count;
    // Cleared at each call, so the flag describes the latest pointer position alone. Reload has no
    // code of its own: it answers -1 like empty paper and is known by this flag.
    PointerOverReload = 0;
    if (SettingsRect.PtInRect(p))
        return n;
    if (ContentsRect.PtInRect(p))
        return n + 1;
    // DrawPageHeader fills either the back or the reload rectangle and empties the other. An empty
    // rectangle contains no point, so both can be tested without asking which page is open.
    if (BackRect.PtInRect(p))
        return n + 2;
    if (ReloadRect.PtInRect(p)) {
        PointerOverReload = 1;
        return -1;
    }
    for (int j = 0; j < n; ++j) {
        const PageItem& it = Items.Items[j];
        if (it.Kind[PageKindPicture] && (it.Kind[PageKindPageLink] || it.Kind[PageKindToolSet]) &&
            CRect(it.PictureLeft, it.PictureTop, it.PictureRight, it.PictureBottom).PtInRect(p))
            return j;
    }
    // FirstLineY and LastLineY mark the bottoms of text rows. With a font height of 20, d is 16,
    // and an item on a single row at y 100 takes pointer rows 85 to 104.
    const int h = FontHeight;
    const int d = h - h / 5;
    for (int j = 0; j < n; ++j) {
        const PageItem& it = Items.Items[j];
        if (!(p.y > it.FirstLineY - d && p.y < it.LastLineY + h / 4))
            continue;
        // Less than 4 px between first and last row means the item fits on one row, bounded by
        // LeftX and RightX. A wrapped item is tested by its two ends: the last row from the margin
        // to RightX, the first from LeftX to the right text edge.
        if (it.LastLineY < it.FirstLineY + 4) {
            if (p.x > it.LeftX && p.x < it.RightX)
                return j;
        } else if (p.x < it.RightX && p.x > Margin && p.y > it.LastLineY - d && p.y < it.LastLineY) {
            return j;
        } else if (p.x > it.LeftX && p.x < RightEdge && p.y < it.FirstLineY) {
            return j;
        }
    }
    return -1;
}

BOOL CEbook::IsPageItemClickable(int i)
{
    if (i < 0 || i >= Items.Count)
        return FALSE;
    // The order of the tests decides for an item with several kinds: a subheading is judged by its
    // web link alone, the passive kinds come next, and a picture needs some target. What is left,
    // such as a text link or a switch, reacts.
    const int* k = Items.Items[i].Kind;
    if (k[PageKindSubheading])
        return k[PageKindWeb] ? TRUE : FALSE;
    if (k[PageKindHeading] || k[PageKindLiveValue] || k[PageKindRule] || k[PageKindSlider] || k[PageKindGrey])
        return FALSE;
    if (k[PageKindPicture])
        return (k[PageKindToolSet] || k[PageKindPageLink] || k[PageKindCommand] || k[PageKindRadio] ||
                k[PageKindSwitch] || k[PageKindPdf] || k[PageKindWeb])
            ? TRUE
            : FALSE;
    return TRUE;
}

int CEbook::HitTestSlider(int x, int y)
{
    const CPoint p = ToPage(x, y);
    if (!Items.HasSliders || p.y < 0)
        return -1;
    const int h = FontHeight;
    for (int i = 0; i < Items.Count; ++i) {
        const PageItem& it = Items.Items[i];
        if (!it.Kind[PageKindSlider] || !(p.y > it.FirstLineY - h && p.y < it.LastLineY))
            continue;
        if (p.x > it.KnobX - KnobGrabDistance_px && p.x < it.KnobX + KnobGrabDistance_px) {
            // Remembers where on the knob the press landed, so the knob does not jump to the
            // pointer when the drag starts. With the knob at 200 and a press at 210, OnSliderDrag
            // takes the 10 off again.
            SliderGrabOffset = p.x - it.KnobX;
            return i;
        }
    }
    return -1;
}

// ---------------------------------------------------------------- clicks

void CEbook::OnPageItemClick(int i)
{
    // Text that does not react to the pointer does nothing when clicked.
    if (!IsPageItemClickable(i))
        return;
    // The command may open another page, which replaces the table.
    const PageItem item = Items.Items[i];
    if (m_pHost)
        m_pHost->ExecuteCommand(item.Command.c_str());
    // Two switches may show the same state (GetSwitchState answers "_showraw=" and "_display="
    // alike), so the whole set is redrawn and not item i alone, whose index may by now belong to
    // another page. Switches return before the click sound.
    if (item.Kind[PageKindSwitch]) {
        RedrawSwitchItems();
        return;
    }
    if (!item.Kind[PageKindSlider] && g_ClickSoundOn)
        PlaySound();
}

void CEbook::PlaySound() { PlayWavAsync(GetProgramFolder() + L"Click.wav"); }

void CEbook::OnSliderDrag(int x)
{
    // The drag does not touch the item. The value goes to the model, and the next RefreshSliders
    // reads the model's answer back and moves the knob, so the knob shows what the model holds,
    // not what the pointer asked for.
    const int i = Items.GrabbedSlider;
    if (i < 0 || i >= Items.Count || !m_pModel || !g_pDrawKit)
        return;
    const PageItem& it = Items.Items[i];
    const float range = it.SliderMaximum - it.SliderMinimum;
    const int span = SliderRightEnd - SliderLeftEdge;
    // Written as a negated comparison so that a NaN range is refused as well; a span of 0 would
    // divide by zero below.
    if (!(range >= MinSliderRange) || span <= 0)
        return;
    // The column's left edge, the grab offset and the track's left edge come off the pointer
    // position. With x 700, SplitX 400, offset 10 and track edge 128, t is 162. The clamp holds a
    // pointer beyond either end at the slider's minimum or maximum.
    const int t = std::clamp(x - g_pDrawKit->SplitX - SliderGrabOffset - SliderLeftEdge, 0, span);
    const float value = static_cast<float>(t) * range / static_cast<float>(span) + it.SliderMinimum;
    m_pModel->OnParameterCommand(m_pWindow ? m_pWindow->GetDC() : nullptr, it.Command.c_str(), value);
}

// ---------------------------------------------------------------- sliders

BOOL CEbook::DrawSliderItem(CDC* dc, int i, int withNumbers)
{
    if (!dc || i < 0 || i >= PageItemCapacity || !g_pDrawKit)
        return FALSE;
    PageItem& it = Items.Items[i];
    if (!it.Kind[PageKindSlider] || it.SliderStyle < 1)
        return FALSE;
    const int h = FontHeight;
    const int b = it.FirstLineY + 1;
    const int top = b - h - 4;
    const int left = SliderLeftEdge;
    const int span = SliderRightEnd - left;
    const float range = it.SliderMaximum - it.SliderMinimum;

    dc->SelectObject(&m_erasePen);
    dc->SelectObject(&m_pageBrush);
    dc->Rectangle(left, top, TextWidth + 7, b);
    dc->SelectObject(&m_trackPen);
    dc->SelectObject(&m_whiteBrush);
    dc->RoundRect(left, b - h / 5, RightEdge + 1, b, h / 10, h / 10);

    const bool mapped = span > 0 && std::isfinite(range) && range > 0.0f;
    // KnobX is the position that HitTestSlider grabs and RefreshSliders compares with. Left edge
    // 128, span 400, range 2, minimum 1 and value 1.5 give 128 + 200 x 0.5 = 228; OnSliderDrag
    // computes the inverse.
    it.KnobX = mapped
        ? left + static_cast<int>(static_cast<float>(span) / range * (it.SliderValue - it.SliderMinimum))
        : left;
    const int tip = std::min(it.KnobX + 4, SliderRightEnd + 2);
    const PointF knob[3] = {
        PointF(static_cast<float>(std::max(tip - h / 3, left)), static_cast<float>(top + h / 5)),
        PointF(static_cast<float>(tip + h / 3), static_cast<float>(top + h / 5)),
        PointF(static_cast<float>(tip), static_cast<float>(b - h / 5 + 2))};
    dc->FillPolygon(KnobColour, knob, 3);

    std::wstring text;
    if (it.Kind[PageKindPercent]) {
        text = FormatValue("%.0f", it.SliderValue * 100.0);
    } else {
        const char* format = it.SliderMaximum < 1 ? "%.3f"
            : it.SliderMaximum < 10               ? "%.2f"
            : it.SliderMaximum < 100              ? "%.1f"
                                                  : "%.0f";
        text = FormatValue(format, it.SliderValue);
    }
    dc->SelectObject(PageFont(PageFontRegular));
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkMode(TRANSPARENT);
    UINT oldAlign = dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
    dc->TextOut(tip + h / 2, b - h / 4, text);
    dc->SetTextAlign(oldAlign);

    if (it.SliderStyle != 3 || !mapped)
        return TRUE;
    // k is the number of ticks per unit, so tick n stands for the value n / k. A range of 0.4
    // keeps 20 ticks per unit, that is steps of 0.05 with two decimals.
    float k = 20.0f;
    const char* format = "%.2f";
    if (range >= 0.5f) {
        k = 5.0f;
        format = "%.1f";
        // The tests climb and each one that holds overwrites k, so their order matters. A range of
        // 10 passes 1.5, 3 and 6 and ends with k 0.5, steps of 2, printed without decimals by the
        // format set on the way.
        if (range > 1.5f)
            k = 2.0f;
        if (range > 3.0f) {
            k = 1.0f;
            format = "%.0f";
        }
        if (range > 6.0f)
            k = 0.5f;
        if (range > 15.0f)
            k = 0.2f;
        if (range > 30.0f)
            k = 0.1f;
        if (range > 60.0f)
            k = 0.05f;
        if (range > 150.0f)
            k = 0.02f;
        if (range > 300.0f)
            k = 0.01f;
    }
    const float perUnit = static_cast<float>(span) / range;
    const int tick = (b - top) * 3 / 8;
    dc->SelectObject(&m_tickPen);
    dc->SelectObject(PageFont(PageFontSmall));
    oldAlign = dc->SetTextAlign(TA_CENTER | TA_TOP);
    const int first = static_cast<int>(it.SliderMaximum * k);
    const int last = static_cast<int>(it.SliderMinimum * k);
    for (int n = first; n >= last; --n) {
        // The 4 px repeat the shift of the knob's tip, so tip and tick meet at the same value.
        // Cutting the lowest tick number toward zero can give a value under the minimum; if its
        // tick falls left of the track it is dropped below.
        const int x = left + 4 + static_cast<int>(static_cast<float>(n) * perUnit / k) -
            static_cast<int>(it.SliderMinimum * perUnit);
        if (x < left)
            continue;
        dc->MoveTo(x, b - tick / 2);
        dc->LineTo(x, b + tick / 4);
        // The numbers start at b or lower, outside the area wiped above. RefreshSliders therefore
        // passes 0, and numbers already on the page stay untouched instead of being drawn over
        // themselves.
        if (withNumbers)
            dc->TextOut(x, b + tick / 10, FormatValue(format, static_cast<double>(n) / k));
    }
    dc->SetTextAlign(oldAlign);
    return TRUE;
}

void CEbook::RefreshSliders(int force)
{
    if (!Items.HasSliders || !m_pModel)
        return;
    bool marked[PageItemCapacity] = {};
    bool any = false;
    for (int i = 0; i < Items.Count; ++i) {
        PageItem& it = Items.Items[i];
        if (!it.Kind[PageKindSlider] || it.SliderStyle <= 1)
            continue;
        const float v = m_pModel->GetParamValue(it.Command.c_str());
        // A value outside the slider's limits, or NaN, leaves the last value and knob in place.
        if (!(v >= it.SliderMinimum && v <= it.SliderMaximum))
            continue;
        it.SliderValue = v;
        const float range = it.SliderMaximum - it.SliderMinimum;
        const int span = SliderRightEnd - SliderLeftEdge;
        // Must stay the same formula as in DrawSliderItem; if the two gave different pixels, the
        // slider would be marked at each refresh.
        const int knob = span > 0 && range > 0.0f
            ? SliderLeftEdge + static_cast<int>(static_cast<float>(span) / range * (v - it.SliderMinimum))
            : SliderLeftEdge;
        if (knob != it.KnobX) {
            marked[i] = true;
            any = true;
        }
    }
    if (!(any || force) || !BitmapExists)
        return;
    CDC pageDC;
    pageDC.CreateCompatibleDC(m_pWindow ? m_pWindow->GetDC() : nullptr);
    CBitmap* old = pageDC.SelectObject(&PageBitmap);
    for (int i = 0; i < Items.Count; ++i)
        if (marked[i] || (force && Items.Items[i].Kind[PageKindSlider]))
            DrawSliderItem(&pageDC, i, 0);
    // GDI lets a bitmap be selected into one memory DC at a time. RedrawPage selects PageBitmap
    // into a DC of its own, so it has to be released here first; the other refresh methods keep
    // the same order.
    pageDC.SelectObject(old);
    RedrawPage();
}

// ---------------------------------------------------------------- radio items

void CEbook::RefreshRadioItems()
{
    if (!Items.HasRadioItems || !m_pModel)
        return;
    bool marked[PageItemCapacity] = {};
    for (int i = 0; i < Items.Count; ++i) {
        PageItem& it = Items.Items[i];
        if (!it.Kind[PageKindRadio])
            continue;
        const int g = it.RadioGroup;
        const int index = g & RadioIndexMask;
        bool match = false;
        if (g & RadioCompartmentBit) {
            // Compartments count from 1 to 109; with another index Stenosis is not read and the
            // item keeps its state.
            if (index < 1 || index > 109)
                continue;
            // Strictly less than 3: an item for 50 lights at 52.9 but not at 53.
            match = std::fabs(m_pModel->Stenosis[index] - it.RadioValue) < RadioStenosisTolerance;
        } else if (g & RadioRegionBit) {
            // Region 0 never matches, so no item lights for it. A group with neither flag keeps
            // match false and is shown off.
            match = index != 0 && m_pEmb && m_pEmb->Region == index;
        }
        if (match && (!it.RadioOn || Items.RadioRedraw)) {
            it.RadioOn = 1;
            marked[i] = true;
        } else if (!match && (it.RadioOn || Items.RadioRedraw)) {
            it.RadioOn = 0;
            marked[i] = true;
        }
    }
    Items.RadioRedraw = 0;
    if (!BitmapExists)
        return;
    CDC pageDC;
    pageDC.CreateCompatibleDC(m_pWindow ? m_pWindow->GetDC() : nullptr);
    CBitmap* old = pageDC.SelectObject(&PageBitmap);
    int drawn = 0;
    for (int i = 0; i < Items.Count && drawn < MaxRadioRedraws; ++i) {
        if (marked[i]) {
            DrawRadioItem(&pageDC, i);
            ++drawn;
        }
    }
    pageDC.SelectObject(old);
    if (drawn > 0)
        RedrawPage();
}

BOOL CEbook::DrawRadioItem(CDC* dc, int i)
{
    if (!dc || i < 0 || i >= PageItemCapacity || !Items.Items[i].Kind[PageKindRadio])
        return FALSE;
    const PageItem& it = Items.Items[i];
    const int h = FontHeight;
    dc->SelectObject(it.RadioOn ? &m_radioOnPen : &m_radioOffPen);
    dc->SelectObject(it.RadioOn ? &m_whiteBrush : &m_radioOffBrush);
    dc->Rectangle(it.LeftX, it.FirstLineY + 1 - h, it.RightX, it.FirstLineY + 4);
    dc->SelectObject(PageFont(PageFontRegular));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    const UINT oldAlign = dc->SetTextAlign(TA_CENTER | TA_BOTTOM);
    dc->TextOut((it.LeftX + it.RightX) / 2, it.FirstLineY + 1, it.Label);
    dc->SetTextAlign(oldAlign);
    return TRUE;
}

// ---------------------------------------------------------------- switches

BOOL CEbook::DrawSwitchItem(CDC* dc, int i)
{
    if (!dc || i < 0 || i >= PageItemCapacity || !Items.Items[i].Kind[PageKindSwitch])
        return FALSE;
    PageItem& it = Items.Items[i];
    const int b = 7 * FontHeight / 10;
    dc->SelectObject(&m_switchPen);
    dc->SelectObject(&m_whiteBrush);
    dc->Rectangle(it.LeftX, it.FirstLineY + 1 - b, it.LeftX + b, it.FirstLineY + 1);
    // The owner is asked at the moment of drawing and the answer kept, since RefreshSwitchItems
    // compares against what was last drawn.
    it.SwitchOn = GetSwitchState(i) ? 1 : 0;
    if (it.SwitchOn) {
        // The tick is two strokes scaled to the box. For font height 20, b is 14 and c is 13: from
        // (1, -4) down to (4, -1) and up to (10, -10), counted from x0, y0.
        const int c = b - 1;
        const int x0 = it.LeftX + 1;
        const int y0 = it.FirstLineY - 1;
        dc->SelectObject(&m_switchTickPen);
        dc->MoveTo(x0 + 1, y0 - c / 3);
        dc->LineTo(x0 + c / 3, y0 - 1);
        dc->LineTo(x0 + 5 * c / 6, y0 - 5 * c / 6);
    }
    return TRUE;
}

void CEbook::RedrawSwitchItems()
{
    if (BitmapExists) {
        CDC pageDC;
        pageDC.CreateCompatibleDC(m_pWindow ? m_pWindow->GetDC() : nullptr);
        CBitmap* old = pageDC.SelectObject(&PageBitmap);
        for (int i = 0; i < Items.Count; ++i)
            DrawSwitchItem(&pageDC, i);
        pageDC.SelectObject(old);
    }
    RedrawPage();
}

void CEbook::RefreshSwitchItems()
{
    if (!Items.HasSwitches || !BitmapExists)
        return;
    CDC pageDC;
    pageDC.CreateCompatibleDC(m_pWindow ? m_pWindow->GetDC() : nullptr);
    CBitmap* old = pageDC.SelectObject(&PageBitmap);
    bool drawn = false;
    for (int i = 0; i < Items.Count; ++i) {
        const PageItem& it = Items.Items[i];
        if (it.Kind[PageKindSwitch] && it.SwitchOn != (GetSwitchState(i) ? 1 : 0)) {
            DrawSwitchItem(&pageDC, i);
            drawn = true;
        }
    }
    pageDC.SelectObject(old);
    if (drawn)
        RedrawPage();
}

BOOL CEbook::GetSwitchState(int i)
{
    if (i < 0 || i >= PageItemCapacity)
        return FALSE;
    // The first word found picks the owner and later ones are not tried: an "_img_" command with
    // an unknown setting is off, not passed on to the model. An owner that does not exist also
    // counts as off.
    const std::wstring& c = Items.Items[i].Command;
    if (Has(c, L"_dop_"))
        return m_pDopplerView && m_pDopplerView->IsCommandChecked(c.c_str()) ? TRUE : FALSE;
    if (Has(c, L"_img_")) {
        const CImg* img = g_pActiveImg;
        if (!img)
            return FALSE;
        if (Has(c, L"_axial="))
            return img->InvertedPicture ? TRUE : FALSE;
        if (Has(c, L"_svtrack="))
            return img->SvTracking ? TRUE : FALSE;
        return FALSE;
    }
    if (Has(c, L"_acmd_")) {
        if (!m_pACmd)
            return FALSE;
        if (Has(c, L"_insonsel="))
            return m_pACmd->NavigationMarksOn ? TRUE : FALSE;
        // The "=" belongs to the search word: without it, "_pathoshowloc=" would match here too
        // and show the state of the indicators.
        if (Has(c, L"_pathoshow="))
            return m_pACmd->IndicatorsOn ? TRUE : FALSE;
        if (Has(c, L"_pathoshowloc="))
            return m_pACmd->LocationsOn ? TRUE : FALSE;
        return FALSE;
    }
    if (Has(c, L"_emb_")) {
        if (Has(c, L"_showraw=") || Has(c, L"_display="))
            return m_pEmb && m_pEmb->RawShown ? TRUE : FALSE;
        return FALSE;
    }
    return m_pModel && m_pModel->IsCommandChecked(c.c_str()) ? TRUE : FALSE;
}

// ---------------------------------------------------------------- live values

std::wstring CEbook::GetValueItemText(int i)
{
    if (i < 0 || i >= PageItemCapacity)
        return {};
    const std::wstring& c = Items.Items[i].Command;
    if (!Has(c, L"_velt_") || !m_pModel)
        return L"Test of system";
    return m_pModel->GetValueText(c.c_str());
}

void CEbook::RefreshValueItems()
{
    if (!g_ValueTextsChanged)
        return;
    g_ValueTextsChanged = 0;
    if (!Items.HasLiveValues || !BitmapExists || !g_pDrawKit)
        return;
    const int h = FontHeight;
    CDC pageDC;
    pageDC.CreateCompatibleDC(m_pWindow ? m_pWindow->GetDC() : nullptr);
    CBitmap* old = pageDC.SelectObject(&PageBitmap);
    pageDC.SelectObject(PageFont(PageFontRegular));
    pageDC.SetBkMode(TRANSPARENT);
    pageDC.SetTextColor(RGB(0, 0, 0));
    for (int i = 0; i < Items.Count; ++i) {
        const PageItem& it = Items.Items[i];
        if (!it.Kind[PageKindLiveValue])
            continue;
        const std::wstring text = GetValueItemText(i);
        const CSize size = pageDC.GetTextExtent(text);
        pageDC.SelectObject(&m_erasePen);
        pageDC.SelectObject(&m_pageBrush);
        // The wiped area reaches past the new text so that the remains of a longer old one
        // disappear: LeftX 100, RightX 180 and a text 60 px wide clear up to 350.
        pageDC.Rectangle(it.LeftX, it.FirstLineY + 2 - size.cy, it.RightX + ValueEraseExtra_px + size.cx,
                         it.FirstLineY + 2);
        pageDC.TextOut(it.LeftX, it.FirstLineY + 2 - h, text);
    }
    pageDC.SelectObject(old);
    RedrawPage();
}
