#pragma once
// The page file format read as text: loading a page, its head tags, the
// bounds of its body and link section, the command of an item, the item
// kinds a command gives, the "_init_" lines, and the page name of a link.
// Positions count from the byte-order mark, which stays the text's first
// character.

#include "ebook/PageTables.h"

#include <cstddef>
#include <string>
#include <string_view>

// Bytes of a page file that are used (65,536 code units with the mark).
constexpr size_t PageFileMaxBytes = 128 * 1024;
// Bytes of the head that the catalogue reads; the head tags lie within them.
constexpr size_t PageHeadBytes = 512;
// Longest item tag text, "<" to ">" ("<a255>").
constexpr size_t PageItemTagMaxChars = 6;
// Characters of the index number read after "<index>".
constexpr size_t PageIndexMaxChars = 10;
// Position from which the head values are read when their tag is missing.
constexpr size_t PageUntaggedStart = 6;
// The byte-order mark, the first character of every page text.
constexpr wchar_t PageByteOrderMark = 0xFEFF;

// Reads at most maxBytes of the file, decodes UTF-16LE (the mark kept as the
// first character) and ends the text at its first zero. False (text empty)
// when the file is not a regular file that can be read.
bool LoadPageText(const std::wstring& path, size_t maxBytes, std::wstring* text);

// True when the text starts with the byte-order mark followed by "<".
bool HasPageSignature(std::wstring_view text);

// The page index: the number after "<index>" (at most 10 characters, up to
// the next "<"), read like strtol; from position 6 without the tag. Values
// beyond the int range saturate.
int ReadPageIndex(std::wstring_view text);
// The title and chapter texts between their tags, with up to two characters
// below code 32 trimmed at each end; empty without the closing tag.
std::wstring ExtractPageTitle(std::wstring_view text);
std::wstring ExtractPageChapter(std::wstring_view text);
// Header flags of a head: 1 "<notbm>", 2 "<notdn>", 4 "<notup>".
int ReadHeaderFlags(std::wstring_view head);
// True when the head holds "<start>".
bool IsChapterStart(std::wstring_view head);

// The laid-out part of a page: from the line after the one that holds
// "<body>" up to "</body>". Not found when "<body>", the line feed after it or
// "</body>" is missing.
struct PageBodyBounds {
    bool found = false;
    size_t firstLine = 0;  // first character of the first body line
    size_t end = 0;        // position of "</body>"
};
PageBodyBounds FindPageBody(std::wstring_view text);

// The link section: from "<link>" to "</link>" (the text's end when the
// closing tag is missing). Absent when "<link>" is missing.
struct PageLinkBounds {
    bool found = false;
    size_t begin = 0;  // position of "<link>"
    size_t end = 0;    // position of "</link>", or the text's length
};
PageLinkBounds FindLinkSection(std::wstring_view text);

// The item tag that starts at position k ("<" up to and including the first
// ">", at most 6 characters).
std::wstring_view ItemTagAt(std::wstring_view text, size_t k);
// The command of an item: the rest of the line in the link section that
// starts with the tag, up to the line end or "</link>". Empty without it.
std::wstring FindItemCommand(std::wstring_view text, const PageLinkBounds& link, std::wstring_view tag);

// Sets the kind flags of the command (every token that occurs), and for a
// radio item its group, value and label.
void ClassifyPageItem(PageItem* item);

// The next "_init_" line at or after from within the link section: its first
// and one-past-last character. False when there is none.
bool NextInitLine(std::wstring_view text, const PageLinkBounds& link, size_t from, size_t* begin,
                  size_t* end);

// The page name of a link: from 5 characters after tokenPos up to the first
// "_" after the first "." (see GetTokenText).
std::wstring PageLinkName(std::wstring_view command, size_t tokenPos);

// True when the name stays inside its folder (no ".." component).
bool IsPlainDataName(std::wstring_view name);
