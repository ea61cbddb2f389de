// The page file format read as text.

#include "ebook/PageText.h"

#include "app/kit/CommandTokens.h"
#include "model/CirculationModel.h"
#include "platform/Files.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <vector>

namespace {

constexpr size_t npos = std::wstring_view::npos;

bool Has(std::wstring_view text, std::wstring_view word) { return text.find(word) != npos; }

// Text between an opening and a closing tag (see ExtractPageTitle).
std::wstring ExtractTagged(std::wstring_view text, std::wstring_view open, std::wstring_view close)
{
    // Without the opening tag the text is taken from a fixed position; without the closing tag the
    // result is empty.
    size_t start = text.find(open);
    start = start == npos ? PageUntaggedStart : start + open.size();
    if (start > text.size())
        return {};
    size_t end = text.find(close, start);
    if (end == npos)
        return {};
    // Drops up to two control characters at each end, enough for one CR LF, so a title on a line
    // of its own comes out without its line breaks. Blanks have code 32 and are kept. The
    // comparison of start and end stops the two loops from crossing.
    for (int i = 0; i < 2 && start < end && text[start] < 32; ++i)
        ++start;
    for (int i = 0; i < 2 && end > start && text[end - 1] < 32; ++i)
        --end;
    return std::wstring(text.substr(start, end - start));
}

// One token of the item-kind table.
struct KindToken {
    const wchar_t* token;
    PageItemKind kind;
};
// The tokens are searched independently, so one command can set several kinds, such as a page link
// that is also a picture. PageKindPercent has no row here because it depends on the slider kind.
constexpr KindToken KindTokens[] = {
    {L"_cmd_", PageKindCommand},       {L"_radio_", PageKindRadio},  {L"_set_", PageKindToolSet},
    {L"_txt_", PageKindPageLink},      {L"_toc_", PageKindPageLink}, {L"_pdf_", PageKindPdf},
    {L"_www_", PageKindWeb},           {L"_WWW_", PageKindWeb},      {L"_heading", PageKindHeading},
    {L"_subhead", PageKindSubheading}, {L"_hr", PageKindRule},       {L"_fred", PageKindRed},
    {L"_fgry", PageKindGrey},          {L"_ctrl_", PageKindSlider},  {L"_switch_", PageKindSwitch},
    {L"_get_", PageKindLiveValue},     {L"_pict_", PageKindPicture},
};

}  // namespace

bool LoadPageText(const std::wstring& path, size_t maxBytes, std::wstring* text)
{
    text->clear();
    std::vector<uint8_t> bytes;
    if (!IsRegularFile(path) || !ReadFileBytes(path, bytes, maxBytes))
        return false;
    bool hadBom = false;
    *text = Utf16LeToWide(bytes, &hadBom);
    // Puts the mark at position 0, where HasPageSignature expects it in front of the "<".
    if (hadBom)
        text->insert(text->begin(), PageByteOrderMark);
    // The text ends at the first zero character; whatever follows it in the file is ignored.
    const size_t zero = text->find(L'\0');
    if (zero != std::wstring::npos)
        text->resize(zero);
    return true;
}

bool HasPageSignature(std::wstring_view text)
{
    return text.size() >= 2 && text[0] == PageByteOrderMark && text[1] == L'<';
}

int ReadPageIndex(std::wstring_view text)
{
    size_t start = text.find(L"<index>");
    start = start == npos ? PageUntaggedStart : start + 7;
    if (start >= text.size())
        return 0;
    // Only a short piece is copied, cut at the next tag. From "020302 </index>" remains "020302 ",
    // which is read in base 10 as 20302, so leading zeros do no harm. Text without a leading
    // number gives 0.
    std::wstring digits(text.substr(start, PageIndexMaxChars));
    const size_t lt = digits.find(L'<');
    if (lt != std::wstring::npos)
        digits.resize(lt);
    const long long v = std::wcstoll(digits.c_str(), nullptr, 10);
    // Values beyond the range of int are set to its nearest limit instead of wrapping around,
    // which would put the page in the wrong place in the sorted catalogue.
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

std::wstring ExtractPageTitle(std::wstring_view text) { return ExtractTagged(text, L"<title>", L"</title>"); }

std::wstring ExtractPageChapter(std::wstring_view text)
{
    return ExtractTagged(text, L"<chapt>", L"</chapt>");
}

int ReadHeaderFlags(std::wstring_view head)
{
    int flags = 0;
    if (Has(head, L"<notbm>"))
        flags |= PageHeaderNoBookmark;
    if (Has(head, L"<notdn>"))
        flags |= PageHeaderNoPrevious;
    if (Has(head, L"<notup>"))
        flags |= PageHeaderNoNext;
    return flags;
}

bool IsChapterStart(std::wstring_view head) { return Has(head, L"<start>"); }

PageBodyBounds FindPageBody(std::wstring_view text)
{
    PageBodyBounds body;
    const size_t open = text.size() > 1 ? text.find(L"<body>", 1) : npos;
    if (open == npos)
        return body;
    // The body starts on the line after the one with the opening tag, so the rest of that line is
    // not laid out. Unless the opening tag, an LF and the closing tag are all there, the bounds
    // stay at their defaults.
    const size_t lf = text.find(L'\n', open);
    const size_t close = text.find(L"</body>", open);
    if (lf == npos || close == npos)
        return body;
    body.found = true;
    body.firstLine = lf + 1;
    body.end = close;
    return body;
}

PageLinkBounds FindLinkSection(std::wstring_view text)
{
    PageLinkBounds link;
    const size_t open = text.find(L"<link>");
    if (open == npos)
        return link;
    link.found = true;
    link.begin = open;
    const size_t close = text.find(L"</link>", open);
    // A link section without a closing tag runs to the end of the text.
    link.end = close == npos ? text.size() : close;
    return link;
}

std::wstring_view ItemTagAt(std::wstring_view text, size_t k)
{
    if (k >= text.size())
        return {};
    const std::wstring_view rest = text.substr(k, PageItemTagMaxChars);
    const size_t gt = rest.find(L'>');
    // The closing bracket belongs to the tag, so that a search for "<a10>" does not stop at
    // "<a100>".
    return gt == npos ? rest : rest.substr(0, gt + 1);
}

std::wstring FindItemCommand(std::wstring_view text, const PageLinkBounds& link, std::wstring_view tag)
{
    if (!link.found || tag.empty())
        return {};
    // The same tag also stands in the body, so the search starts at the link section. For "<a10>"
    // and the line "<a10>_toc_20-Ctrl.txt_" the result is "_toc_20-Ctrl.txt_". If a tag occurs
    // twice, the first line counts.
    const size_t at = text.find(tag, link.begin);
    if (at == npos || at == 0 || at >= link.end)
        return {};
    const size_t gt = text.find(L'>', at);
    if (gt == npos || gt >= link.end)
        return {};
    size_t end = text.find_first_of(L"\r\n", gt + 1);
    if (end == npos || end > link.end)
        end = link.end;
    return std::wstring(text.substr(gt + 1, end - gt - 1));
}

void ClassifyPageItem(PageItem* item)
{
    const std::wstring_view command = item->Command;
    // Item slots are used again for other pages, so the flags of the earlier command must be
    // cleared first.
    for (int& k : item->Kind)
        k = 0;
    for (const KindToken& t : KindTokens)
        if (Has(command, t.token))
            item->Kind[t.kind] = 1;
    item->Kind[PageKindPercent] = item->Kind[PageKindSlider] && Has(command, L"_[%]_");

    item->Label.clear();
    item->RadioGroup = 0;
    item->RadioValue = 0.0f;
    if (!item->Kind[PageKindRadio])
        return;
    item->RadioGroup = CCirculationModel::ParseSegmentValue(item->Command.c_str(), &item->RadioValue);
    const size_t radio = command.find(L"_radio_");
    // The label is searched from the radio token on and ends at the next "_" or CR, or else at the
    // end of the command: "_lab=Rest_" gives "Rest".
    const size_t lab = command.find(L"_lab=", radio);
    if (lab == npos)
        return;
    const size_t start = lab + 5;
    size_t end = command.find_first_of(L"_\r", start);
    if (end == npos)
        end = command.size();
    item->Label = std::wstring(command.substr(start, end - start));
}

bool NextInitLine(std::wstring_view text, const PageLinkBounds& link, size_t from, size_t* begin, size_t* end)
{
    if (!link.found)
        return false;
    // To walk through the lines, a caller can pass the end of the last line found as from. A
    // smaller value, such as 0, is raised to the start of the link section. The range returned
    // begins with "_init_" itself and excludes the line break.
    const size_t at = text.find(L"_init_", std::max(from, link.begin));
    if (at == npos || at >= link.end)
        return false;
    size_t stop = text.find_first_of(L"\r\n", at);
    if (stop == npos || stop > link.end)
        stop = link.end;
    *begin = at;
    *end = stop;
    return true;
}

std::wstring PageLinkName(std::wstring_view command, size_t tokenPos)
{
    // Skips the five characters of a token such as "_txt_", "_toc_" or "_pdf_" to reach the name
    // behind it.
    return GetTokenText(command, static_cast<int>(tokenPos) + 5, 1);
}

bool IsPlainDataName(std::wstring_view name)
{
    size_t start = 0;
    // Checks the name one path segment at a time, with either slash as separator: "a/../b" is
    // refused, but "a..b" is accepted because its dots are not a whole segment. An empty name
    // passes, so DrawPagePicture tests for that separately.
    while (start <= name.size()) {
        size_t stop = name.find_first_of(L"/\\", start);
        if (stop == npos)
            stop = name.size();
        if (name.substr(start, stop - start) == L"..")
            return false;
        start = stop + 1;
    }
    return true;
}
