#pragma once
// The catalogue of page files and the generated contents page: the heads of
// the files in "Txt/", sorted by page index, give the book its order; the
// contents page lists the chapters and the current chapter's pages.

#include "ebook/PageTables.h"

#include <cstddef>
#include <string>

// Index from which on a page is a main page.
constexpr int FirstPageIndex = 10000;
// Index from which on a page is a help page.
constexpr int HelpPageIndex = 900000;
// Pages of one chapter share the index divided by this.
constexpr int ChapterIndexSpan = 10000;
// Index of the generated contents page.
constexpr int ContentsPageIndex = 10;
// Name under which the contents page is opened.
constexpr const wchar_t* ContentsPageName = L"_TOC_";
// Caption of the message that lists rejected page files.
constexpr const wchar_t* BadPageFilesCaption = L"Error(s) in following text files: ";

// Lists the "*.txt" files of folder (ending in "/") in name order, at most
// 1023 of them, reads each head and sorts the entries by index (stable).
// Files without the byte-order mark and "<" at their start, and names that
// are not readable files, are left out and named in BadFiles, each followed
// by CR LF. Returns the number of files left out.
int ScanPageCatalogue(const std::wstring& folder, int firstPageThreshold, PageCatalogue* catalogue);

// Sorts the first count entries by index, keeping the order of equal
// indexes; sets the continuation flags and the first-page position.
void SortPageCatalogue(int firstPageThreshold, PageCatalogue* catalogue);

// The contents page as a page text (the byte-order mark first): the first
// page of every chapter and the pages of index 9000..9999 at the top level,
// the current chapter's other pages (continuation pages left out) indented
// below its first line. Pages that would make the text longer than maxChars
// are not listed.
std::wstring BuildContentsText(const PageCatalogue& catalogue, int currentIndex, int backLinkIndex,
                               size_t maxChars);
