// The command language without the view: splitting, the prefix table, layout
// numbers, and the checks of documents and web addresses.

#include "app/CommandLanguage.h"

#include "app/kit/CommandTokens.h"
#include "app/kit/Settings.h"
#include "app/kit/StatusMessage.h"
#include "platform/Files.h"
#include "platform/Shell.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>

// ---------------------------------------------------------------- splitting

void SplitCommand(std::wstring_view command, CommandSplit& split)
{
    // Neighbouring entries delimit one part, so n parts need n + 1 entries; the 32 entries here
    // hold the 31 parts that CommandSplit has room for.
    int boundary[CommandBoundaryCount] = {};
    int boundaries = 1;  // entry 0 is the start of the first part
    split.ignoredRest = 0;
    size_t from = 0;
    while (true) {
        // For "_prm_a=1&_dop_b" the search stops at p = 8 and stores 9: the first part is [0, 9)
        // with its "&", the second starts at the "_" in position 9.
        const size_t p = command.find(L"&_", from);
        if (p == std::wstring_view::npos || p == 0)
            break;
        // Reached at the 31st separator, when 30 earlier ones have filled entries 1 to 30. This
        // separator takes entry 31, the last one, so the command's end must not be stored as well.
        if (boundaries == CommandBoundaryCount - 1) {
            // The 31st part ends at this separator; the rest is not run.
            boundary[boundaries++] = static_cast<int>(p + 1);
            split.ignoredRest = 1;
            break;
        }
        boundary[boundaries++] = static_cast<int>(p + 1);
        from = p + 2;
    }
    // The command's end closes the last part. An empty command also comes here and yields one
    // empty part, so count is at least 1.
    if (!split.ignoredRest)
        boundary[boundaries++] = static_cast<int>(command.size());
    split.count = boundaries - 1;
    for (int k = 0; k < split.count; ++k) {
        split.start[k] = boundary[k];
        split.end[k] = boundary[k + 1];
    }
}

// ---------------------------------------------------------------- prefixes

const CommandPrefix CommandPrefixTable[CommandPrefixCount] = {
    {L"_prm_", CommandGroup::Parameter, true},      {L"_patho_", CommandGroup::Pathology, true},
    {L"_intrv_", CommandGroup::Intervention, true}, {L"_reg_", CommandGroup::Regulation, true},
    {L"_resp_", CommandGroup::Respiration, true},   {L"_icp_", CommandGroup::Icp, true},
    {L"_velt_", CommandGroup::Simulation, true},    {L"_layout", CommandGroup::Layout, true},
    {L"_dop_", CommandGroup::Doppler, false},       {L"_img_", CommandGroup::Image, false},
    {L"_inson_", CommandGroup::Insonation, false},  {L"_acmd_", CommandGroup::Diagram, false},
    {L"_axi_", CommandGroup::Axial, false},         {L"_emb_", CommandGroup::Emboli, false},
    {L"_trd_", CommandGroup::Trend, false},         {L"_sah_", CommandGroup::Sah, false},
    {L"_wav_", CommandGroup::Wave, false},          {L"_pdf_", CommandGroup::Pdf, false},
    {L"_www_", CommandGroup::Web, false},           {L"_set_", CommandGroup::ToolSet, false},
    {L"_ebook_", CommandGroup::Ebook, false},       {L"_toc_", CommandGroup::Contents, false},
    {L"_txt_", CommandGroup::PageText, false},      {L"_dsim_", CommandGroup::Dsim, false},
};

// Writes to groups without a bound check: the caller's array needs room for CommandPrefixCount
// entries, since one part may hold every prefix.
int MatchCommandGroups(std::wstring_view part, int backLink, CommandGroup* groups)
{
    int n = 0;
    for (const CommandPrefix& prefix : CommandPrefixTable) {
        if (backLink && prefix.skippedOnBackLink)
            continue;
        // The prefix may stand anywhere in the part, and the result follows the table, not the
        // text: a part with "_img_" before "_dop_" still gives Doppler first, then Image.
        if (part.find(prefix.text) != std::wstring_view::npos)
            groups[n++] = prefix.group;
    }
    return n;
}

// ---------------------------------------------------------------- layout numbers

LayoutRequest ParseLayoutPart(std::wstring_view part)
{
    LayoutRequest request;
    const size_t q = part.find(L"_layout=");
    if (q == std::wstring_view::npos || part.find(L"=restore") != std::wstring_view::npos)
        return request;
    request.applies = true;
    // q + 6 lies two characters before the number; the reader finds it after the "=".
    request.number = ParseIntAfterEq(part, static_cast<int>(q) + 6);
    return request;
}

// Numbers 0 to 7 are a plain set of three panes. From 8 on the bits are applied one after another
// to the same flags, so a later block overrides an earlier one and the order of the blocks is part
// of the meaning.
LayoutFlags LayoutFlagsFor(int n)
{
    LayoutFlags f;
    if (n < 0)
        return f;
    f.valid = true;
    f.fullRedraw = 1;
    // 5 = 1 + 4 shows Doppler and diagram and hides the anatomy view; 0 hides all three. Each of
    // these numbers keeps the full redraw set above.
    if (n < 8) {
        f.dopplerShown = (n & 1) ? 1 : 0;
        f.anatomyShown = (n & 2) ? 1 : 0;
        f.diagramShown = (n & 4) ? 1 : 0;
        return f;
    }
    // From 8 on a full redraw must be asked for by one of the pane bits: 8 alone or 0x100 alone
    // leaves it at 0.
    f.fullRedraw = 0;
    auto paneOff = [&f] {
        f.activeInverted = 0;
        f.anatomyShown = 0;
        f.diagramShown = 0;
        f.rawShown = 0;
    };
    if (n & 2) {
        f.anatomyShown = 1;
        f.fullRedraw = 1;
    }
    // Stands before the test of bit 4, so that 12 = 8 + 4 ends with both the inverted picture and
    // the diagram on.
    if (n & 8) {
        f.activeInverted = 1;
        f.diagramShown = 0;
    }
    if (n & 4) {
        f.diagramShown = 1;
        f.fullRedraw = 1;
    }
    if (n & 1) {
        f.dopplerShown = 1;
        f.fullRedraw = 1;
    }
    // The full-screen trend drops what the low bits chose: 0x13 sets anatomy and Doppler above,
    // and both are cleared again here.
    if (n & 0x10) {
        paneOff();
        f.trendShown = 1;
        f.trendFullScreen = 1;
        f.waveShown = 0;
        f.dopplerShown = 0;
        f.fullRedraw = 1;
    }
    if (n & 0x40) {
        paneOff();
        f.waveShown = 1;
        f.dopplerShown = 1;
        f.trendShown = 0;
        f.trendFullScreen = 0;
        f.fullRedraw = 1;
    }
    // Tested last of the three trend and wave layouts, so it wins over them: 0x70 ends with trend
    // and Doppler side by side, no wave and no full screen.
    if (n & 0x20) {
        paneOff();
        f.trendShown = 1;
        f.trendFullScreen = 0;
        f.dopplerShown = 1;
        f.waveShown = 0;
        f.fullRedraw = 1;
    }
    // Independent of the pane layouts, none of which touches this flag: 0x120 gives trend, Doppler
    // and the map.
    if (n & LayoutCbfBit)
        f.cbfShown = 1;
    return f;
}

int AxialDisplayRequest(std::wstring_view part, int rightInverted)
{
    // The "=" is the ninth character of the key, so q + 8 below hands the reader the position of
    // the "=" itself.
    const int q = FindKey(part, L"_display=");
    if (q < 0)
        return -1;
    return SwitchValue(ParseIntAfterEq(part, q + 8), rightInverted);
}

// ---------------------------------------------------------------- documents and addresses

namespace {

// Accepts a name that can be appended to a folder without leaving it: "a/b.pdf" and ".." fail,
// while "a..b.pdf" passes because only the whole name is compared with the dots.
bool IsPlainBaseName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    for (wchar_t c : name) {
        if (c < 32 || c == L'/' || c == L'\\' || c == 0x7F)
            return false;
    }
    return true;
}

// Folds the case of text but not of prefix, so prefix must be given in lower case.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (static_cast<wchar_t>(std::towlower(static_cast<wint_t>(text[i]))) != prefix[i])
            return false;
    }
    return true;
}

// Refusals go to the message line as warnings.
constexpr int RefusalMessageKind = StatusKindWarning;

}  // namespace

// The name is filled in as soon as it is read, even when a later check refuses it, so that the
// caller can show it in its message; path is set only on success.
bool ResolvePdfPath(std::wstring_view part, const std::wstring& pdfFolder, std::wstring* path,
                    std::wstring* name)
{
    path->clear();
    name->clear();
    const size_t f = part.find(L"_file:");
    if (f == std::wstring_view::npos)
        return false;
    *name = GetTokenText(part, static_cast<int>(f) + 6, 1);
    if (!IsPlainBaseName(*name))
        return false;
    // Plain concatenation: pdfFolder has to end with a separator.
    const std::wstring candidate = pdfFolder + *name;
    if (!IsRegularFile(candidate))
        return false;
    // Symbolic links must not lead out of the folder either.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::canonical(ToNativePath(pdfFolder), ec);
    if (ec)
        return false;
    // Both sides are resolved to their real location before they are compared, so a program folder
    // that is itself reached through a link still matches. A link in the folder to a file
    // elsewhere has another parent and is refused.
    const std::filesystem::path file = std::filesystem::canonical(ToNativePath(candidate), ec);
    if (ec || file.parent_path() != folder)
        return false;
    *path = candidate;
    return true;
}

bool ExtractWebAddress(std::wstring_view part, std::wstring* address)
{
    address->clear();
    const size_t w = part.find(L"_www_");
    if (w == std::wstring_view::npos)
        return false;
    std::wstring text = GetTailText(part, static_cast<int>(w) + 5);
    // A part that is not the last ends in "&" (and the address then in "_").
    while (!text.empty() && (text.back() == L'&' || text.back() == L'_' || text.back() <= 32))
        text.pop_back();
    if (!StartsWithNoCase(text, L"http://") && !StartsWithNoCase(text, L"https://"))
        return false;
    const size_t schemeEnd = text.find(L"://") + 3;
    if (schemeEnd >= text.size())
        return false;
    // Blanks at the end were stripped above, so this loop catches those inside the address.
    for (wchar_t c : text) {
        if (c <= 32 || c == 0x7F)
            return false;
    }
    *address = text;
    return true;
}

void OpenPdfCommand(const wchar_t* part)
{
    if (part == nullptr)
        return;
    const std::wstring_view text(part);
    // A part without a file key is ignored without a message; the warning below is kept for a
    // document that was named but refused.
    if (text.find(L"_file:") == std::wstring_view::npos)
        return;
    std::wstring path, name;
    if (!ResolvePdfPath(text, GetProgramFolder() + L"Pdf/", &path, &name)) {
        PostStatusMessage(L"Document not available: " + name, RefusalMessageKind);
        return;
    }
    // ShellOpen gets the path that passed the checks, not the text of the command.
    if (!ShellOpen(path))
        PostStatusMessage(L"No program could be started to open " + name, RefusalMessageKind);
}

void OpenWebLinkCommand(const wchar_t* part)
{
    if (part == nullptr)
        return;
    std::wstring address;
    if (!ExtractWebAddress(part, &address)) {
        PostStatusMessage(L"Only web addresses (http, https) can be opened", RefusalMessageKind);
        return;
    }
    if (!ShellOpen(address))
        PostStatusMessage(L"No program could be started to open the web address", RefusalMessageKind);
}
