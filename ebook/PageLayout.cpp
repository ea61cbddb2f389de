// The page body laid out into the page bitmap in one pass, character by
// character: words wrap at the right edge, tags change fonts and spacing,
// items take their slots with positions, boxes, underlines and pictures.
// Then the sliders, switches and the header; then the copy to the window.

#include "ebook/Ebook.h"

#include "app/kit/CommandTokens.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/Settings.h"
#include "ebook/PageText.h"
#include "model/CirculationModel.h"
#include "platform/Picture.h"

#include <algorithm>

namespace {

// Top of the first body line, px.
constexpr int FirstLineTop_px = 32;
// Below this y the lines end beside the header buttons, px.
constexpr int HeaderBand_px = 74 + 16;
// Pictures: left edge, the text width's two margins, lowest height drawn, px.
constexpr int PictureLeft_px = 32;
constexpr int PictureMargins_px = 64;
constexpr int PictureMinHeight_px = 16;
// Width percentages that float a picture left of the text.
constexpr int FloatMinPercent = 10;
constexpr int FloatMaxPercent = 75;
// Gap right of a floated picture, and below a full-width one, px.
constexpr int FloatGap_px = 16;
constexpr int BelowPictureGap_px = 4;
// Every item after the 255th shares the last slot.
constexpr int LastItemSlot = 255;

constexpr COLORREF Black = RGB(0, 0, 0);
constexpr COLORREF LinkColour = RGB(0, 0, 144);
constexpr COLORREF WebColour = RGB(0, 80, 0);
constexpr COLORREF DarkRed = RGB(128, 0, 0);
constexpr COLORREF DarkGrey = RGB(32, 32, 32);

}  // namespace

// State of one layout pass.
struct CEbook::LayoutPass {
    PageBodyBounds body;
    PageLinkBounds link;
    int h = 18;
    int y = FirstLineTop_px;
    int x = 0;
    int lh = 0;
    // Text collected since the last output, with its trailing blank or CR. For a held item this is
    // the whole item text, not a single word.
    std::wstring word;
    // Set by StartItem and cleared by OutputWord once the end tag has been seen and the last piece
    // is drawn.
    int itemActive = 0;
    int endTagSeen = 0;
    int headingLine = 0;
    int ruleLine = 0;
    int smallMode = 0;
    // 0 at first, 1 after a rule, 2 when small text follows a rule. At 2 the extra half line
    // between lines is dropped. It carries over from line to line, until another rule sets it back
    // to 1.
    int spacingMode = 0;
    int tightMode = 0;
    int lowering = 0;
    // Extra left indent beside a floated picture; it stays until a line starts below
    // pictureBottom.
    int pictureIndent = 0;
    int pictureBottom = 0;
    int pictureExtent = 0;
    // Slot of the item being filled, and at the same time the number of slots already finished.
    int itemCount = 0;
    bool ended = false;
    // Last line top the bitmap takes, and where wrapped lines are stacked past it.
    int LineLimit() const { return PageBitmapHeight - h / 2 - h; }
};

void CEbook::LayOutBody(CDC& dc)
{
    LayoutPass p;
    p.body = FindPageBody(PageText);
    p.link = FindLinkSection(PageText);
    p.h = FontHeight;
    p.lh = p.h - 4;
    p.word.reserve(256);
    size_t begin = p.body.firstLine;
    while (!p.ended) {
        const size_t lf = PageText.find(L'\n', begin);
        // A body line is laid out only if its LF comes before the end of the body.
        if (lf == std::wstring::npos || lf >= p.body.end)
            break;
        LayOutLine(dc, p, begin, lf);
        begin = lf + 1;
    }
    // The count must be stored before FinishLayout, whose slider and switch loops run up to it.
    Items.Count = p.itemCount;
    FinishLayout(dc, p.y, p.pictureExtent);
}

void CEbook::LayOutLine(CDC& dc, LayoutPass& p, size_t begin, size_t end)
{
    const int h = p.h;
    dc.SelectObject(PageFont(PageFontRegular));
    p.word.clear();
    if (p.y > p.pictureBottom) {
        p.pictureBottom = 0;
        p.pictureIndent = 0;
    }
    p.endTagSeen = 0;
    p.headingLine = 0;
    p.ruleLine = 0;
    p.x = Margin + p.pictureIndent;

    for (size_t k = begin; k < end; ++k) {
        const wchar_t c = PageText[k];
        if (c == L'<') {
            k = HandleTag(dc, p, k);
            continue;
        }
        // The blank stays part of the word, so its width is measured too and moves x on to the
        // next word. The CR of a CR LF line end flushes the last word of the line.
        p.word.push_back(c);
        if (c != L' ' && c != L'\r')
            continue;
        const PageItem& item = Items.Items[p.itemCount];
        const bool breakable =
            item.Kind[PageKindHeading] || item.Kind[PageKindSubheading] || item.Kind[PageKindRule];
        // The text of an item is held back until its end tag, so a link is measured, wrapped and
        // underlined as one piece. Headings, subheadings and rules may be longer than a line and
        // therefore wrap word by word.
        const bool held = p.itemActive && !p.endTagSeen && !breakable;
        if (!held)
            OutputWord(dc, p);
    }

    p.y += h;
    if (ContentsShown)
        p.y += h / 4;
    else if (p.spacingMode != 2)
        p.y += h / 2;
    if (p.tightMode)
        p.y -= h / 2;
    if (p.y < p.LineLimit()) {
        ContentHeight = p.y;
    } else {
        p.y = ContentHeight = PageBitmapHeight - h;
        p.ended = true;
    }
}

// A tag at position k; returns the position of its last character.
size_t CEbook::HandleTag(CDC& dc, LayoutPass& p, size_t k)
{
    const wchar_t letter = k + 1 < PageText.size() ? PageText[k + 1] : L'\0';
    if (letter == L'a')
        StartItem(dc, p, k);
    switch (letter) {
    case L's':
        p.smallMode = 1;
        if (p.spacingMode == 1)
            p.spacingMode = 2;
        dc.SelectObject(PageFont(PageFontSmall));
        break;
    case L'i': dc.SelectObject(PageFont(PageFontItalic)); break;
    case L'b': dc.SelectObject(PageFont(PageFontBold)); break;
    case L'u': p.lowering = p.h / 6; break;
    case L't': p.tightMode = 1; break;
    case L'n': p.tightMode = 0; break;
    case L'/': p.endTagSeen = 1; break;
    default: break;
    }
    // The window fits the longest item tag: in "<a255>" the closing bracket is at k + 5, in "</>"
    // at k + 2. If none is found, k itself is returned and the characters after "<" are laid out
    // as text.
    for (size_t j = k + 2; j <= k + 5 && j < PageText.size(); ++j)
        if (PageText[j] == L'>')
            return j;
    return k;
}

void CEbook::StartItem(CDC& dc, LayoutPass& p, size_t k)
{
    const int h = p.h;
    PageItem& item = Items.Items[p.itemCount];
    p.itemActive = 1;
    p.headingLine = 0;
    p.ruleLine = 0;
    // Provisional position: OutputWord sets both values again if the item wraps to a new line.
    item.LeftX = p.x;
    item.FirstLineY = p.y + p.lh;

    item.Command = FindItemCommand(PageText, p.link, ItemTagAt(PageText, k));
    ClassifyPageItem(&item);
    const int* kind = item.Kind;
    if (kind[PageKindRadio])
        Items.HasRadioItems = 1;
    if (kind[PageKindHeading] || kind[PageKindSubheading])
        p.headingLine = 1;
    if (kind[PageKindRule]) {
        p.ruleLine = 1;
        p.spacingMode = 1;
    }
    if (kind[PageKindSlider]) {
        p.y += 2 * h / 3;
        Items.HasSliders = 1;
    }
    if (kind[PageKindSwitch])
        Items.HasSwitches = 1;
    if (kind[PageKindLiveValue])
        Items.HasLiveValues = 1;
    // Placing the picture can change both p.y and p.x, so it comes before the text of the item is
    // laid out.
    if (kind[PageKindPicture])
        PlacePicture(dc, p, item);

    // The order of the colour tests matters, as a later one overrides an earlier one: a page link
    // that also carries "_fred" ends up dark red. The colour lasts until OutputWord draws the next
    // piece, which for a held item is its whole text.
    if (kind[PageKindPageLink] || kind[PageKindPdf])
        dc.SetTextColor(LinkColour);
    if (kind[PageKindWeb])
        dc.SetTextColor(WebColour);
    if (kind[PageKindSlider] || kind[PageKindPicture] || kind[PageKindLiveValue])
        dc.SetTextColor(Black);
    if (kind[PageKindHeading]) {
        dc.SetTextColor(Black);
        dc.SelectObject(PageFont(PageFontTimes));
    }
    if (kind[PageKindSubheading]) {
        p.y += h / 2;
        dc.SetTextColor(kind[PageKindWeb] ? WebColour : Black);
        dc.SelectObject(PageFont(PageFontTimesItalic));
    }
    if (kind[PageKindRule]) {
        dc.SelectObject(&m_rulePen);
        dc.MoveTo(Margin + p.pictureIndent, p.y);
        dc.LineTo(RightEdge + 4, p.y);
        p.y -= h;
    }
    if (kind[PageKindCommand] || kind[PageKindSwitch] || kind[PageKindRed])
        dc.SetTextColor(DarkRed);
    if (kind[PageKindCommand] || kind[PageKindSwitch] || kind[PageKindGrey])
        dc.SetTextColor(DarkGrey);
}

void CEbook::PlacePicture(CDC& dc, LayoutPass& p, PageItem& item)
{
    // A picture that would start beside an earlier floated one is moved half a line below it, so
    // the two do not overlap.
    if (p.y < p.pictureBottom)
        p.y = p.pictureBottom + p.h / 2;
    p.pictureIndent = 0;
    int w = 0, ph = 0;
    DrawPagePicture(&dc, item.Command, PictureLeft_px, p.y, &w, &ph);
    p.pictureBottom = p.y + ph;
    item.PictureLeft = PictureLeft_px;
    item.PictureTop = p.y;
    item.PictureRight = PictureLeft_px + w;
    item.PictureBottom = p.y + ph;
    // DrawPagePicture reports a width only for a floated picture. Zero means full width or nothing
    // drawn, and the text goes on below instead of beside it.
    if (w == 0) {
        p.y = p.pictureBottom + BelowPictureGap_px;
        p.pictureBottom = 0;
    } else {
        // Text beside the picture starts at its width plus the gap plus the margin: a width of 240
        // gives an indent of 256, to which LayOutLine and OutputWord add Margin on each new line.
        p.pictureIndent = w + FloatGap_px;
        p.x = p.pictureIndent + Margin;
        // Unlike pictureBottom this is not reset when the text passes the picture, so FinishLayout
        // can still count a picture that reaches below the last line.
        p.pictureExtent = p.pictureBottom;
    }
}

void CEbook::OutputWord(CDC& dc, LayoutPass& p)
{
    const int h = p.h;
    // The terminating CR takes no room and is not drawn.
    std::wstring_view shown = p.word;
    if (!shown.empty() && shown.back() == L'\r')
        shown.remove_suffix(1);
    const CSize size = dc.GetTextExtent(shown.data(), static_cast<int>(shown.size()));
    // Lowered text is pulled back by the width of one blank, which closes the gap left by the
    // blank after the preceding word.
    if (p.lowering > 0)
        p.x -= dc.GetTextExtent(L" ", 1).cx;
    p.lh = size.cy - 2;
    const int limit = p.y < HeaderBand_px ? HeaderRightEdge : RightEdge;
    PageItem& item = Items.Items[p.itemCount];

    // The piece does not fit, so it starts a new line. With h = 18 the step is 18 px for plain
    // text, 18 - 4 = 14 for small text and 18 + 6 = 24 within a heading.
    if (p.x + size.cx > limit) {
        p.y += h;
        if (p.smallMode)
            p.y -= h / 4;
        if (p.headingLine)
            p.y += h / 3;
        if (p.ruleLine)
            p.y -= h / 4;
        if (p.y > p.pictureBottom)
            p.pictureIndent = 0;
        p.x = Margin + p.pictureIndent;
        ContentHeight = p.y;
        // The item moves to the new line with its text, so its recorded start has to follow; the
        // underline is drawn from LeftX.
        if (p.itemActive) {
            item.LeftX = p.x;
            item.FirstLineY = p.y + p.lh;
        }
        if (p.y >= p.LineLimit())
            p.y = PageBitmapHeight - 2 * h;
    }
    // Cleared after the wrap step, so the last small piece still wraps with the reduced line step.
    if (p.endTagSeen)
        p.smallMode = 0;
    // The box is filled with the selected brush, so it has to be drawn before the text it
    // surrounds.
    if (p.itemActive && item.Kind[PageKindCommand]) {
        dc.SelectObject(&m_commandPen);
        dc.SelectObject(&m_commandBrush);
        dc.Rectangle(p.x - 4, p.y + 2, p.x + size.cx, p.y + 2 + p.lh);
    }
    if (!shown.empty())
        dc.TextOut(p.x, p.y + p.lowering, shown.data(), static_cast<int>(shown.size()));
    p.word.clear();
    p.lowering = 0;
    dc.SetTextColor(Black);
    p.x += size.cx;

    if (!p.endTagSeen)
        return;
    p.itemActive = 0;
    p.endTagSeen = 0;
    dc.SetTextColor(Black);
    // A heading keeps its font for the rest of the line; LayOutLine selects the regular font again
    // at the start of the next one.
    if (!item.Kind[PageKindHeading])
        dc.SelectObject(PageFont(PageFontRegular));
    item.RightX = p.x - 4;
    item.LastLineY = p.y + p.lh;
    const bool link = item.Kind[PageKindPageLink] || item.Kind[PageKindPdf] || item.Kind[PageKindWeb];
    if ((link && !item.Kind[PageKindPicture]) || item.Kind[PageKindSwitch]) {
        if (item.LeftX < p.x) {
            dc.SelectObject(item.Kind[PageKindSwitch]    ? &m_commandPen
                                : item.Kind[PageKindWeb] ? &m_webPen
                                                         : &m_linkPen);
            dc.MoveTo(p.x - 4, item.LastLineY);
            dc.LineTo(item.LeftX, item.LastLineY);
        }
    }
    if (p.itemCount < LastItemSlot)
        ++p.itemCount;
}

void CEbook::FinishLayout(CDC& dc, int y, int pictureExtent)
{
    // Sliders and switches wait until the whole text is laid out, because the common left edge of
    // the sliders depends on the widest slider label of the page.
    if (Items.HasSliders)
        SetUpSliders(dc);
    if (Items.HasSwitches)
        for (int i = 0; i < Items.Count; ++i)
            DrawSwitchItem(&dc, i);
    ScrollOffset = 0;
    // Replaces the running height kept during layout: the larger of the text end and the floated
    // picture's bottom, cut to the bitmap.
    ContentHeight = std::min(std::max(y, pictureExtent), PageBitmapHeight);
    DrawPageHeader(&dc);
    CopyColumnToWindow();
    LayoutPageArrows();
    DrawPageArrows();
}

void CEbook::SetUpSliders(CDC& dc)
{
    int left = Margin;
    // The first loop finds the rightmost label end, so that the sliders line up in one column.
    // Labels ending at 120 and 180 with a font height of 18 give an edge of 180 + 6 = 186.
    for (int i = 0; i < Items.Count; ++i)
        if (Items.Items[i].Kind[PageKindSlider])
            left = std::max(left, Items.Items[i].RightX);
    SliderLeftEdge = left + FontHeight / 3;
    for (int i = 0; i < Items.Count; ++i) {
        PageItem& item = Items.Items[i];
        if (!item.Kind[PageKindSlider] || !m_pModel)
            continue;
        ParamRange range;
        // Without a range from the model the item keeps its slider values and no slider is drawn.
        if (!m_pModel->GetParamRange(item.Command.c_str(), &range))
            continue;
        item.SliderStyle = range.Style;
        item.SliderMinimum = range.Minimum;
        item.SliderMaximum = range.Maximum;
        item.SliderValue = range.Value;
        DrawSliderItem(&dc, i, 1);
    }
}

// Returns FALSE only if the command names no file. TRUE does not mean that a picture was drawn:
// the height stays 0 if the name is refused, the picture is missing or it is too low.
BOOL CEbook::DrawPagePicture(CDC* dc, const std::wstring& command, int x, int y, int* width, int* height)
{
    *width = 0;
    *height = 0;
    const size_t file = command.find(L"_file:");
    if (file == std::wstring::npos)
        return FALSE;
    const std::wstring name = GetTokenText(command, static_cast<int>(file) + 6, 1);
    const size_t w = command.find(L"_w=");
    const int percent = ParseIntAfterEq(command, w == std::wstring::npos ? 2 : static_cast<int>(w) + 3);
    if (name.empty() || !IsPlainDataName(name))
        return TRUE;
    const std::shared_ptr<CPicture> picture = PictureCache::Get(GetProgramFolder() + L"Fig/" + name, true);
    if (!picture || picture->IsNull() || picture->GetHeight() < PictureMinHeight_px)
        return TRUE;
    const int full = TextWidth - PictureMargins_px;
    // The height follows the picture's proportions. With full = 600 an 800 x 400 picture becomes
    // 600 x 300; at 40 percent it becomes 240 x 120 and its width is reported, which makes
    // PlacePicture float it.
    int ph = full * picture->GetHeight() / picture->GetWidth();
    int drawnWidth = full;
    if (percent >= FloatMinPercent && percent <= FloatMaxPercent) {
        drawnWidth = full * percent / 100;
        ph = ph * percent / 100;
        *width = drawnWidth;
    }
    if (drawnWidth <= 0 || ph <= 0)
        return TRUE;
    picture->Draw(*dc, CRect(x, y, x + drawnWidth, y + ph));
    *height = ph;
    return TRUE;
}
