/*
 * Shared helpers for the fuzz targets: an aborting check, paths and files in a per-process scratch
 * folder, a splitter that turns raw bytes into lines, and the checks for one command. A command is
 * split first and the split is verified; the token readers then run over the whole command, while
 * group, layout, document and address checks run on each part. The checks compare results with
 * rules that hold for any input, so no expected output is needed.
 */
#include "FuzzKit.h"

#include "app/CommandLanguage.h"
#include "app/kit/CommandTokens.h"
#include "platform/Files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Reader positions tried around every "=" and "_" and at the ends of a command ...
constexpr int EdgePositions[] = {-1, 0, 1};
// ... for at most this many of them (each read runs to the end of the text).
constexpr size_t MaxReaderPositions = 96;

const fs::path& ScratchFolder()
{
    static const fs::path folder = [] {
        // The process id in the name keeps fuzz processes that run at the same time out of each
        // other's files.
        const fs::path f = fs::temp_directory_path() / ("kyv-fuzz-" + std::to_string(getpid()));
        fs::create_directories(f);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(ScratchFolder(), ec);
        });
        return f;
    }();
    return folder;
}

// Parts are half-open ranges [start, end) into the command. They may touch or leave gaps but not
// overlap, and an empty command may give no part.
void CheckSplit(std::wstring_view command, const CommandSplit& split)
{
    const int length = static_cast<int>(command.size());
    FuzzCheck(split.count >= 0 && split.count <= CommandMaxParts, "split: part count within 0..31");
    FuzzCheck(length == 0 || split.count >= 1, "split: a command has a part");
    int previousEnd = 0;
    for (int k = 0; k < split.count; ++k) {
        FuzzCheck(split.start[k] >= previousEnd && split.start[k] <= split.end[k] && split.end[k] <= length,
                  "split: parts in order inside the command");
        previousEnd = split.end[k];
    }
    FuzzCheck(split.ignoredRest == 0 || split.count == CommandMaxParts,
              "split: only a full table drops parts");
}

void CheckGroups(std::wstring_view part)
{
    // Both link directions are tried, because a back link must leave out the groups whose table
    // row has skippedOnBackLink set.
    for (int backLink = 0; backLink <= 1; ++backLink) {
        CommandGroup groups[CommandPrefixCount];
        const int n = MatchCommandGroups(part, backLink, groups);
        FuzzCheck(n >= 0 && n <= CommandPrefixCount, "groups: count within the table");
        for (int i = 0; i < n; ++i) {
            const CommandPrefix* prefix = nullptr;
            for (const CommandPrefix& p : CommandPrefixTable)
                if (p.group == groups[i])
                    prefix = &p;
            FuzzCheck(prefix != nullptr, "groups: a group of the table");
            FuzzCheck(part.find(prefix->text) != std::wstring_view::npos,
                      "groups: the prefix is in the part");
            FuzzCheck(!(backLink && prefix->skippedOnBackLink), "groups: a back link skips the model groups");
        }
    }
}

// Calls the readers at positions on and just beside the separators and both ends, including -1 and
// length + 1, which lie outside the text.
void CheckReaders(std::wstring_view part)
{
    const int length = static_cast<int>(part.size());
    std::vector<int> positions;
    for (int e : EdgePositions) {
        positions.push_back(e);
        positions.push_back(length + e);
    }
    // The limit is tested once per separator. Six positions come from the ends and three from each
    // separator, so 30 separators fill the list to exactly 96 and later ones are skipped.
    for (int i = 0; i < length && positions.size() < MaxReaderPositions; ++i)
        if (part[i] == L'=' || part[i] == L'_')
            for (int e : EdgePositions)
                positions.push_back(i + e);
    for (int p : positions) {
        // The integer result has no rule to compare with; the call only has to return without
        // crashing.
        ParseIntAfterEq(part, p);
        FuzzCheck(std::isfinite(ParseFloatAfterEq(part, p)), "float reader: a finite number");
        for (int afterDot = 0; afterDot <= 1; ++afterDot) {
            const std::wstring token = GetTokenText(part, p, afterDot);
            // A negative position counts as 0. For a position past the end the allowed size is 0,
            // so with length 3 and p = 4 the token must be empty.
            const int from = std::max(p, 0);
            FuzzCheck(token.size() <= static_cast<size_t>(std::max(0, length - from)) &&
                          part.substr(std::min(from, length), token.size()) == token,
                      "token reader: text from p");
            // Only the plain mode must stop at the first separator; with afterDot set the token
            // may contain one.
            if (afterDot == 0)
                FuzzCheck(token.find_first_of(L"_ ;\r") == std::wstring::npos,
                          "token reader: stops at a separator");
        }
        const std::wstring tail = GetTailText(part, p);
        FuzzCheck(tail.empty() || (tail.back() > 31 && tail.back() != L'_'),
                  "tail reader: no trailing character below 32 or \"_\"");
        FuzzCheck(tail.empty() || part.substr(std::max(p, 0), tail.size()) == tail,
                  "tail reader: text from p");
    }
}

void CheckLayout(std::wstring_view part)
{
    const LayoutRequest request = ParseLayoutPart(part);
    FuzzCheck(!request.applies || part.find(L"_layout=") != std::wstring_view::npos,
              "layout: only a part with \"_layout=\"");
    // The flags are looked up even when the part asks for no layout, so whatever number the parser
    // leaves there must be handled too.
    const LayoutFlags f = LayoutFlagsFor(request.number);
    FuzzCheck(f.valid == (request.number >= 0), "layout: negative numbers change nothing");
    for (int r = 0; r <= 1; ++r) {
        const int axial = AxialDisplayRequest(part, r);
        FuzzCheck(axial >= -1 && axial <= 1, "axial display: -1, 0 or 1");
    }
}

void CheckDocument(std::wstring_view part)
{
    static const std::wstring pdfFolder = FuzzProgramFolder() + L"Pdf/";
    std::wstring path, name;
    if (!ResolvePdfPath(part, pdfFolder, &path, &name)) {
        FuzzCheck(path.empty(), "pdf: no path for a refused document");
        return;
    }
    FuzzCheck(!name.empty() && name.find_first_of(L"/\\") == std::wstring::npos, "pdf: a base name");
    FuzzCheck(path == pdfFolder + name, "pdf: the file inside the folder");
    std::error_code ec;
    // canonical follows symbolic links and fails for a file that does not exist. An accepted
    // document must therefore exist, and a link leading out of the folder is caught although the
    // text comparison above passes.
    const fs::path file = fs::canonical(ToNativePath(path), ec);
    FuzzCheck(!ec && file.parent_path() == fs::canonical(ToNativePath(pdfFolder), ec),
              "pdf: the file really lies inside the folder");
}

void CheckAddress(std::wstring_view part)
{
    std::wstring address;
    if (!ExtractWebAddress(part, &address)) {
        FuzzCheck(address.empty(), "www: no address for a refused part");
        return;
    }
    std::wstring lower;
    for (wchar_t c : address.substr(0, 8))
        lower.push_back(static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))));
    FuzzCheck(lower.starts_with(L"http://") || lower.starts_with(L"https://"), "www: http or https only");
    for (wchar_t c : address)
        FuzzCheck(c > 32 && c != 0x7F, "www: no blank or control character");
    // The scheme check above has already stopped on an empty address, so back() has a character to
    // read.
    FuzzCheck(address.back() != L'&' && address.back() != L'_', "www: no part separator at the end");
}

}  // namespace

void FuzzCheck(bool ok, const char* what)
{
    if (ok)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// KYV_FUZZ_PROGRAM_DIR must be a string literal, since "/" is joined to it at compile time.
std::wstring FuzzProgramFolder() { return Utf8ToWide(KYV_FUZZ_PROGRAM_DIR "/"); }

std::wstring FuzzScratchPath(const wchar_t* name)
{
    return Utf8ToWide((ScratchFolder() / WideToUtf8(name)).string());
}

bool FuzzWriteScratch(const std::wstring& path, const uint8_t* data, size_t size)
{
    // Takes a full path, not a bare name, and replaces earlier content. If the open fails, the
    // write does nothing and the result is false.
    std::ofstream out(ToNativePath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

std::vector<std::wstring> FuzzTextLines(const uint8_t* data, size_t size)
{
    const std::wstring text = Utf16LeToWide(data, size);
    std::vector<std::wstring> lines;
    size_t from = 0;
    // Runs one step past the last character so that a final line without a terminator is kept. For
    // "ab", CR, LF, "cd", i = 2 gives "ab", i = 3 gives nothing because from is also 3, and i = 6
    // gives "cd".
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != L'\0' && text[i] != L'\r' && text[i] != L'\n')
            continue;
        if (i > from)
            lines.push_back(text.substr(from, i - from));
        from = i + 1;
    }
    return lines;
}

void FuzzCheckCommand(std::wstring_view command)
{
    CommandSplit split;
    SplitCommand(command, split);
    // Has to come before the loop below, which trusts these bounds when it cuts out the parts.
    CheckSplit(command, split);
    CheckReaders(command);
    for (int k = 0; k < split.count; ++k) {
        const std::wstring_view part = command.substr(split.start[k], split.end[k] - split.start[k]);
        CheckGroups(part);
        CheckLayout(part);
        CheckDocument(part);
        CheckAddress(part);
    }
}
