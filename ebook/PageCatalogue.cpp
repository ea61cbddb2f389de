// The catalogue of page files and the generated contents page.

#include "ebook/PageCatalogue.h"

#include "ebook/PageText.h"
#include "platform/Files.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

namespace {

// Indexes 9000..9999 are listed at the top level of the contents page.
constexpr int TopLevelIndexMin = 9000;
// Index remainder modulo 100 up to which a page is a section entry.
constexpr int SectionEntryMaxRemainder = 2;
constexpr int SectionIndent = 7;  // blanks before a section entry
constexpr int PageIndent = 12;    // blanks before any other page
constexpr int FirstContentsItem = 10;
constexpr int LastItemNumber = 255;

// Names of the "*.txt" entries of the folder, sorted, at most the catalogue's count.
std::vector<std::wstring> ListPageNames(const std::wstring& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::wstring> names;
    std::error_code ec;
    const fs::path dir(ToNativePath(folder));
    // Directory errors go into ec instead of being thrown: a folder that cannot be opened gives an
    // empty list, and an error midway ends the loop with the names read so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".txt")
            names.push_back(Utf8ToWide(it->path().filename().string()));
    }
    // Sorting comes before the cut, so the names that survive do not depend on the order in which
    // the file system lists them. The same order later decides between pages with equal indexes,
    // because the sort by index is stable.
    std::sort(names.begin(), names.end());
    if (names.size() > static_cast<size_t>(PageCatalogueMaxCount))
        names.resize(PageCatalogueMaxCount);
    return names;
}

std::wstring ContentsHeadLines()
{
    return std::wstring(1, PageByteOrderMark) +
        L"<head> \r\n"
        L"<index>000010 </index> \r\n"
        L"<chapt> TABLE OF CONTENTS </chapt> \r\n"
        L"<title>Table of Contents </title> \r\n"
        L"</head> \r\n"
        L"<body> \r\n"
        L"<a01> </>\r\n";
}

}  // namespace

int ScanPageCatalogue(const std::wstring& folder, int firstPageThreshold, PageCatalogue* catalogue)
{
    PageCatalogue& cat = *catalogue;
    cat.Count = 0;
    cat.FirstPagePosition = 0;
    cat.BadFiles.clear();
    int rejected = 0;
    std::wstring head;
    for (const std::wstring& name : ListPageNames(folder)) {
        if (!LoadPageText(folder + name, PageHeadBytes, &head) || !HasPageSignature(head)) {
            cat.BadFiles += name + L"\r\n";
            ++rejected;
            continue;
        }
        // Count cannot pass the array's end, since ListPageNames returns at most 1023 names and
        // Entries has 1024 slots.
        PageCatalogueEntry& e = cat.Entries[cat.Count++];
        e.FileName = name;
        e.Title = ExtractPageTitle(head);
        e.Chapter = ExtractPageChapter(head);
        e.Index = ReadPageIndex(head);
        e.Flags = IsChapterStart(head) ? PageChapterStart : 0;
        e.HeaderFlags = ReadHeaderFlags(head);
    }
    SortPageCatalogue(firstPageThreshold, &cat);
    return rejected;
}

void SortPageCatalogue(int firstPageThreshold, PageCatalogue* catalogue)
{
    PageCatalogue& cat = *catalogue;
    PageCatalogueEntry* first = cat.Entries;
    std::stable_sort(first, first + cat.Count, [](const PageCatalogueEntry& a, const PageCatalogueEntry& b) {
        return a.Index < b.Index;
    });
    cat.FirstPagePosition = 0;
    for (int i = 0; i < cat.Count; ++i) {
        if (cat.Entries[i].Index >= firstPageThreshold) {
            cat.FirstPagePosition = i;
            break;
        }
    }
    for (int i = 0; i < cat.Count; ++i) {
        cat.Entries[i].Flags &= ~PageContinuation;
        // The difference is taken in 64 bits because ReadPageIndex can return INT_MIN or INT_MAX.
        // With indexes 20302, 20303, 20304 and 20304 the second and third entries become
        // continuations; the fourth differs by 0 and does not.
        if (i > 0 && static_cast<long long>(cat.Entries[i].Index) - cat.Entries[i - 1].Index == 1)
            cat.Entries[i].Flags |= PageContinuation;
    }
}

std::wstring BuildContentsText(const PageCatalogue& catalogue, int currentIndex, int backLinkIndex,
                               size_t maxChars)
{
    constexpr std::wstring_view bodyEnd = L"</body> \r\n";
    constexpr std::wstring_view linkEnd = L"</link> \r\n";
    const int current = currentIndex / ChapterIndexSpan;
    int previous = 0;
    int n = FirstContentsItem;
    std::wstring body = ContentsHeadLines();
    std::wstring link = L"\r\n<link> \r\n<a01>_subhead_ \r\n";
    for (int j = 0; j < catalogue.Count; ++j) {
        const PageCatalogueEntry& e = catalogue.Entries[j];
        const int x = e.Index;
        const int c = x / ChapterIndexSpan;
        std::wstring indent;
        // Relies on ascending index order: an index whose chapter exceeds the last one seen opens
        // a new chapter and gets no indent. previous starts at 0, so indexes below 9000 fail this
        // test and appear only while the current chapter is 0. With current 2, 20000 is a
        // top-level line, 20002 gets 7 blanks, 20003 is left out as a continuation and 20110 gets
        // 12 blanks.
        if (c > previous || (x >= TopLevelIndexMin && x < FirstPageIndex)) {
            previous = c;
        } else if (c == current && !(e.Flags & PageContinuation)) {
            const int r = x % 100;
            indent.assign(r <= SectionEntryMaxRemainder ? SectionIndent : PageIndent, L' ');
        } else {
            continue;
        }
        const std::wstring tag = L"<a" + std::to_wstring(n) + L">";
        std::wstring chapterPart;
        if (x >= FirstPageIndex && x % ChapterIndexSpan == 0 && (e.Flags & PageChapterStart))
            chapterPart = L"_chp=" + std::to_wstring(c);
        // The token makes ClassifyPageItem mark the item red, so the entry with the back link's
        // index stands out from the other links.
        const std::wstring mark = x == backLinkIndex ? L"_fred" : L"";
        const std::wstring entryBody = indent + tag + e.Title + L"</> \r\n";
        const std::wstring entryLink = tag + L"_toc_" + e.FileName + chapterPart + mark + L"_\r\n";
        // Body and link section grow together, so the test counts both with their closing tags.
        // Stopping before an entry is added keeps each listed tag paired with its command and
        // leaves room for the closing tags.
        if (body.size() + link.size() + entryBody.size() + entryLink.size() + bodyEnd.size() +
                linkEnd.size() >
            maxChars)
            break;
        body += entryBody;
        link += entryLink;
        if (n < LastItemNumber)
            ++n;
    }
    body += bodyEnd;
    link += linkEnd;
    return body + link;
}
