// The page format read as text, the catalogue with its order and flags, the
// generated contents page, and the steps through the book, without a window.

#include "ebook/PageCatalogue.h"
#include "ebook/PageNavigation.h"
#include "ebook/PageText.h"
#include "model/CompartmentNames.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A page text as loaded: the mark first, lines ending in CR LF.
std::wstring Page(const std::vector<std::wstring>& lines)
{
    // The count comes first in this constructor: one mark character. Offsets into a page text
    // therefore start at 1 for the first visible character.
    std::wstring t(1, PageByteOrderMark);
    for (const std::wstring& l : lines)
        t += l + L"\r\n";
    return t;
}

// The sample page of the reading notes, with every control kind.
const std::wstring SamplePage = Page({
    L"<index>010100 </index>",
    L"<chapt> Getting started </chapt>",
    L"<title>Page controls </title>",
    L"<body>",
    L"<a01>Page controls</>",
    L"<a20>Full-width picture</>",
    L"</body>",
    L"",
    L"<link>",
    L"<a01>_heading_",
    L"<a02>_subhead_",
    L"<a03>_cmd__trd_display=1_",
    L"<a04>_txt_36-VMR.txt_",
    L"<a05>_hr_",
    L"<a06>_switch__trd_display=2_",
    L"<a07>_get__velt__HR_",
    L"<a08>_ctrl__lv__rate=_",
    L"<a09>_radio__patho_ICA1-R_%s=50_lab=50%_",
    L"<a10>_radio__patho_ICA1-R_%s=70_lab=70%_",
    L"<a11>_radio__patho_ICA1-R_%s=0_lab=off_",
    L"<a12>_radio__emb_region=3_lab=R3_",
    L"<a13>_set__vmrset_",
    L"<a14>_pdf__file:Manual.pdf_",
    L"<a15>_www_https://example.org/",
    L"<a16>_fred_",
    L"<a17>_fgry_",
    L"<a18>_ctrl__[%]__tpr=_",
    L"<a19>_pict__txt_33-Sah.txt_file:Circle.png_w=40_",
    L"<a20>_pict_file:Probe.jpg_",
    L"<a100>_cmd__dop_freeze=2_",
    L"_init__trd_display=1_&_trd_trdsel=2_&_velt_arisel=1_",
    L"</link>",
});

// Takes an item through the usual order: find the link section, fetch the item's line, classify
// it. ClassifyPageItem works from Command, so that must be filled first. A tag without a line
// leaves Command empty and sets no kind.
PageItem ItemOf(const std::wstring& text, const wchar_t* tag)
{
    PageItem item;
    item.Command = FindItemCommand(text, FindLinkSection(text), tag);
    ClassifyPageItem(&item);
    return item;
}

TEST(PageText, HeadOfTheSamplePage)
{
    // The index is read as decimal in spite of its leading zero, and the blank before the closing
    // tag is ignored.
    EXPECT_EQ(ReadPageIndex(SamplePage), 10100);
    // Blanks inside the tags are kept, here at the end of the title and below at the start of the
    // chapter.
    EXPECT_EQ(ExtractPageTitle(SamplePage), L"Page controls ");
    EXPECT_EQ(ExtractPageChapter(SamplePage), L" Getting started ");
    EXPECT_TRUE(HasPageSignature(SamplePage));
    EXPECT_EQ(ReadHeaderFlags(SamplePage), 0);
    // Having a chapter name does not make a page the start of a chapter; the catalogue test below
    // gets that flag from "<start>".
    EXPECT_FALSE(IsChapterStart(SamplePage));
}

TEST(PageText, HeadTagsEdgeCases)
{
    struct Case {
        const wchar_t* text;
        int index;
        const wchar_t* title;
    };
    const Case cases[] = {
        {L"\uFEFF<index>  000010 </index><title>\r\nWelcome\r\n</title>", 10, L"Welcome"},
        {L"\uFEFF<ndx>123456<title>x</title>", 123456, L"x"},      // no tag: from position 6
        {L"\uFEFF<index>-42</index><title>\r</title>", -42, L""},  // trimmed to nothing, never negative
        {L"\uFEFF<index>99999999999</index><title>No end", 2147483647, L""},  // saturates; no closing tag
        {L"\uFEFF<index>12", 12, L""},
        {L"", 0, L""},
    };
    for (const Case& c : cases) {
        // The trace names a case by the length of its text, which differs in each row.
        SCOPED_TRACE(testing::Message() << static_cast<int>(std::wstring(c.text).size()));
        EXPECT_EQ(ReadPageIndex(c.text), c.index);
        EXPECT_EQ(ExtractPageTitle(c.text), c.title);
    }
    // Each of the three tags sets a bit of its own, so together they give 7. "<notdn>" stands for
    // no previous page and "<notup>" for no next page.
    EXPECT_EQ(ReadHeaderFlags(L"<notbm><notdn><notup>"), 7);
    EXPECT_EQ(ReadHeaderFlags(L"<notup>"), PageHeaderNoNext);
    // The mark alone is not enough when a blank follows it, and a tag without the mark in front
    // fails as well.
    EXPECT_FALSE(HasPageSignature(L"\uFEFF "));
    EXPECT_FALSE(HasPageSignature(L"<head>"));
}

TEST(PageText, ItemKindsOfTheSamplePage)
{
    using K = PageItemKind;
    struct Case {
        const wchar_t* tag;
        std::vector<K> kinds;
    };
    const Case cases[] = {
        {L"<a01>", {PageKindHeading}},
        {L"<a02>", {PageKindSubheading}},
        {L"<a03>", {PageKindCommand}},
        {L"<a04>", {PageKindPageLink}},
        {L"<a05>", {PageKindRule}},
        {L"<a06>", {PageKindSwitch}},
        {L"<a07>", {PageKindLiveValue}},
        {L"<a08>", {PageKindSlider}},
        {L"<a09>", {PageKindRadio}},
        {L"<a12>", {PageKindRadio}},
        {L"<a13>", {PageKindToolSet}},
        {L"<a14>", {PageKindPdf}},
        {L"<a15>", {PageKindWeb}},
        {L"<a16>", {PageKindRed}},
        {L"<a17>", {PageKindGrey}},
        {L"<a18>", {PageKindSlider, PageKindPercent}},
        {L"<a19>", {PageKindPicture, PageKindPageLink}},
        {L"<a20>", {PageKindPicture}},
        {L"<a21>", {}},  // no item line: no kind
    };
    for (const Case& c : cases) {
        // Copies exactly five characters, which fits the two-digit tags of this table; a tag such
        // as "<a100>" would be cut short.
        SCOPED_TRACE(testing::Message() << std::string(c.tag, c.tag + 5));
        const PageItem item = ItemOf(SamplePage, c.tag);
        // Runs over all kinds and not just the expected ones, so an item that picks up an extra
        // kind fails too. Some items do have two: "<a19>" is a picture that also links to a page.
        for (int k = 0; k < PageItemKindCount; ++k) {
            const bool expected = std::find(c.kinds.begin(), c.kinds.end(), k) != c.kinds.end();
            EXPECT_EQ(item.Kind[k], expected ? 1 : 0) << "kind " << k;
        }
    }
    const PageItem r50 = ItemOf(SamplePage, L"<a09>");
    // The group joins a type bit with a number: 0x400 with the compartment for vessel items, 0x800
    // with the region for the region item below. This keeps a compartment and a region with equal
    // numbers apart.
    EXPECT_EQ(r50.RadioGroup, 0x400 | Compartment::IcaR);
    // RadioValue is a converted figure, not the number in the command: 50 becomes about 61.80 and
    // 70 about 82.20. Code that compares it with a setting must use the converted scale.
    EXPECT_NEAR(r50.RadioValue, 61.8034f, 0.01f);
    EXPECT_EQ(r50.Label, L"50%");
    EXPECT_NEAR(ItemOf(SamplePage, L"<a10>").RadioValue, 82.1954f, 0.01f);
    const PageItem region = ItemOf(SamplePage, L"<a12>");
    EXPECT_EQ(region.RadioGroup, 0x800 | 3);
    EXPECT_EQ(region.Label, L"R3");
}

TEST(PageText, ItemLinesAndInitLines)
{
    // The page is laid out to mislead a plain text search: "<a10>" also stands in the body,
    // "<a100>" comes before "<a10>" in the link section, and one init line follows "</link>".
    const std::wstring page = Page({
        L"<body>",
        L"<a10>x</>",
        L"</body>",
        L"<link>",
        L"<a01>_subhead_ ",
        L"<a100>_cmd__dop_freeze=2_",
        L"<a10>_txt_a_b.txt_more",
        L"<a02>_cmd__trd_display=1_ _init__dop_depth=48_",
        L"_init__layout=7_",
        L"</link>",
        L"_init__after_the_section_",
    });
    const PageLinkBounds link = FindLinkSection(page);
    EXPECT_EQ(FindItemCommand(page, link, L"<a01>"), L"_subhead_ ");  // the rest of the line, blank kept
    EXPECT_EQ(FindItemCommand(page, link, L"<a10>"), L"_txt_a_b.txt_more");  // not "<a100>"
    EXPECT_EQ(FindItemCommand(page, link, L"<a100>"), L"_cmd__dop_freeze=2_");
    // A file name may contain underscores, so the name ends after ".txt" and not at the next
    // underscore. Whatever follows it, such as "_chp=3_", is not part of the name.
    EXPECT_EQ(PageLinkName(L"_txt_a_b.txt_more", 0), L"a_b.txt");
    EXPECT_EQ(PageLinkName(L"_toc_36-VMR.txt_chp=3_fred_", 0), L"36-VMR.txt");

    std::vector<std::wstring> lines;
    size_t from = 0, begin = 0, end = 0;
    while (NextInitLine(page, link, from, &begin, &end)) {
        lines.push_back(page.substr(begin, end - begin));
        // The next search has to start at the end of the line just found; with the old offset the
        // loop would find the same line for ever.
        from = end;
    }
    // Must stop the test on a mismatch, since the lines are indexed next. Two also means that the
    // init line after "</link>" was left out.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], L"_init__dop_depth=48_");  // inside an item line, to its end
    EXPECT_EQ(lines[1], L"_init__layout=7_");

    const PageBodyBounds body = FindPageBody(page);
    ASSERT_TRUE(body.found);
    // The first line begins after the line feed that ends the "<body>" line, not directly after
    // the tag.
    EXPECT_EQ(page.substr(body.firstLine, 5), L"<a10>");
}

TEST(PageText, MissingSectionsOpenWhatIsThere)
{
    // No "<link>": no item lines and no init lines; no "</link>": the section runs to the end.
    const std::wstring noLink = Page({L"<body>", L"<a01>x</>", L"</body>", L"<a01>_cmd_x_"});
    EXPECT_FALSE(FindLinkSection(noLink).found);
    EXPECT_EQ(FindItemCommand(noLink, FindLinkSection(noLink), L"<a01>"), L"");
    // The init line is added without CR LF, so both the section and its last line have to end at
    // the end of the text.
    const std::wstring open = Page({L"<body>", L"</body>", L"<link>", L"<a01>_cmd_x_"}) + L"_init__y_";
    const PageLinkBounds link = FindLinkSection(open);
    ASSERT_TRUE(link.found);
    EXPECT_EQ(link.end, open.size());
    EXPECT_EQ(FindItemCommand(open, link, L"<a01>"), L"_cmd_x_");
    size_t b = 0, e = 0;
    ASSERT_TRUE(NextInitLine(open, link, 0, &b, &e));
    EXPECT_EQ(open.substr(b, e - b), L"_init__y_");
    // No body, no line feed after "<body>", no "</body>".
    EXPECT_FALSE(FindPageBody(Page({L"<title>t</title>"})).found);
    // "<body>" and "</body>" are both present here, but with no line feed between them there is no
    // first line to point to.
    EXPECT_FALSE(FindPageBody(L"\uFEFF<body></body>").found);
    EXPECT_FALSE(FindPageBody(Page({L"<body>", L"text"})).found);
    // A radio item without "_lab=" has an empty label.
    PageItem radio;
    radio.Command = L"_radio__patho_ICA1-R_%s=50_";
    ClassifyPageItem(&radio);
    EXPECT_EQ(radio.Label, L"");
    // A subfolder is allowed in a data name. A step up to the parent folder is refused with either
    // kind of slash, also when it comes after a folder name.
    EXPECT_TRUE(IsPlainDataName(L"dev/x.txt"));
    EXPECT_FALSE(IsPlainDataName(L"../Kyv.ini"));
    EXPECT_FALSE(IsPlainDataName(L"dev\\..\\..\\x.txt"));
}

// ---------------------------------------------------------------- catalogue

class Catalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test runs that go on at the same time out of each other's
        // folders.
        m_dir = fs::temp_directory_path() / ("kyv-catalogue-" + std::to_string(::getpid()));
        // An earlier run that broke off may have left files under the same number, and they would
        // change the counts below.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void Write(const std::string& name, const std::wstring& text)
    {
        // The text is written just as given: pages bring their mark along from Page, and a text
        // without one makes a file without one, which the rejection test relies on.
        const std::vector<uint8_t> bytes = WideToUtf16Le(text, false);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before any scan reads it. Binary mode keeps the two-byte characters
        // unaltered.
        std::ofstream(m_dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Writes a page that has only a head, which is all the catalogue tests need. The flags go in
    // as raw tags after the title.
    void WritePage(const std::string& name, int index, const std::wstring& flags = L"")
    {
        Write(name,
              Page({L"<head>", L"<index>" + std::to_wstring(index) + L"</index>", L"<chapt>C</chapt>",
                    L"<title>T" + std::to_wstring(index) + L"</title>" + flags, L"</head>"}));
    }
    std::wstring Folder() const { return Utf8ToWide(m_dir.string()) + L"/"; }

    fs::path m_dir;
};

TEST_F(Catalogue, OrderFlagsAndRejectedFiles)
{
    WritePage("b.txt", 20000, L"<start>");
    WritePage("a.txt", 10100);
    WritePage("c.txt", 10101);  // the index after a: a continuation page
    WritePage("d.txt", 10100);  // same index as a: after it (name order)
    WritePage("e.txt", 900000, L"<notdn><notup>");
    WritePage("f.txt", 2500000);            // beyond the rejects' index: kept all the same
    Write("bad.txt", L"<index>5</index>");  // no byte-order mark
    fs::create_directories(m_dir / "folder.txt");
    WritePage("other.dat", 5);

    PageCatalogue cat;
    // The result is the number of rejected files: bad.txt and the folder that is named like a
    // page. other.dat is neither counted nor listed, because its ending rules it out beforehand.
    EXPECT_EQ(ScanPageCatalogue(Folder(), FirstPageIndex, &cat), 2);
    EXPECT_EQ(cat.BadFiles, L"bad.txt\r\nfolder.txt\r\n");
    ASSERT_EQ(cat.Count, 6);
    const wchar_t* order[] = {L"a.txt", L"d.txt", L"c.txt", L"b.txt", L"e.txt", L"f.txt"};
    // Flags are listed in sorted order. c.txt is a continuation because 10101 is one more than the
    // 10100 before it, while d.txt only repeats an index and stays an ordinary page.
    const int flags[] = {0, 0, PageContinuation, PageChapterStart, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cat.Entries[i].FileName, order[i]) << i;
        EXPECT_EQ(cat.Entries[i].Flags, flags[i]) << i;
    }
    EXPECT_EQ(cat.Entries[1].Title, L"T10100");
    EXPECT_EQ(cat.Entries[4].HeaderFlags, PageHeaderNoPrevious | PageHeaderNoNext);
    EXPECT_EQ(cat.FirstPagePosition, 0);
}

// Builds a catalogue in memory, without files. Callers give only index and chapter start; names
// and titles are derived from the index.
PageCatalogue MakeCatalogue(std::initializer_list<std::pair<int, bool>> pages)
{
    PageCatalogue cat;
    for (const auto& [index, start] : pages) {
        PageCatalogueEntry& e = cat.Entries[cat.Count++];
        e.Index = index;
        e.FileName = L"p" + std::to_wstring(index) + L".txt";
        e.Title = L"Page " + std::to_wstring(index);
        e.Flags = start ? PageChapterStart : 0;
    }
    // Needed even when the pages are given in order, because the sort also works out
    // FirstPagePosition, which the start page depends on.
    SortPageCatalogue(FirstPageIndex, &cat);
    return cat;
}

// Splits a text at CR LF and drops the mark. Empty lines are kept, but a last piece without a line
// end is lost, so a missing final CR LF shows up as a missing line.
std::vector<std::wstring> BodyLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 1;  // after the mark
    for (size_t lf = text.find(L"\r\n", start); lf != std::wstring::npos; lf = text.find(L"\r\n", start)) {
        lines.push_back(text.substr(start, lf - start));
        start = lf + 2;
    }
    return lines;
}

TEST(ContentsPage, ExactLinesForTheCurrentChapter)
{
    // 20001 follows directly on 20000, so it is a continuation page: it gets no line in the
    // contents and uses up no item number. The items therefore run 20000, 20100, 20103, 30000.
    const PageCatalogue cat =
        MakeCatalogue({{20000, true}, {20001, false}, {20100, false}, {20103, false}, {30000, true}});
    const std::vector<std::wstring> lines = BodyLines(BuildContentsText(cat, 20100, 20100, 65535));
    const std::vector<std::wstring> expected = {
        L"<head> ",
        L"<index>000010 </index> ",
        L"<chapt> TABLE OF CONTENTS </chapt> ",
        L"<title>Table of Contents </title> ",
        L"</head> ",
        L"<body> ",
        L"<a01> </>",
        L"<a10>Page 20000</> ",
        L"       <a11>Page 20100</> ",
        L"            <a12>Page 20103</> ",
        L"<a13>Page 30000</> ",
        L"</body> ",
        L"",
        L"<link> ",
        L"<a01>_subhead_ ",
        L"<a10>_toc_p20000.txt_chp=2_",
        L"<a11>_toc_p20100.txt_fred_",
        L"<a12>_toc_p20103.txt_",
        L"<a13>_toc_p30000.txt_chp=3_",
        L"</link> ",
    };
    EXPECT_EQ(lines, expected);
    // In chapter 3, chapter 2 shows its first line only.
    const std::wstring other = BuildContentsText(cat, 30000, 10000, 65535);
    EXPECT_EQ(other.find(L"Page 20100"), std::wstring::npos);
    // Number 11 proves that the closed chapter 2 took a single item, number 10.
    EXPECT_NE(other.find(L"<a11>Page 30000</> "), std::wstring::npos);
}

TEST(ContentsPage, ItemNumbersStopAt255AndTheTextStaysInItsBuffer)
{
    PageCatalogue cat;
    for (int i = 0; i < 400; ++i) {
        PageCatalogueEntry& e = cat.Entries[cat.Count++];
        // Chapter starts are listed even when their chapter is closed, so all 400 pages ask for an
        // item. Numbers from 10 to 255 leave room for only 246 of them.
        e.Index = (i + 1) * ChapterIndexSpan;  // every page starts a chapter
        e.FileName = L"p" + std::to_wstring(i) + L".txt";
        e.Title = std::wstring(120, L'x');
    }
    const std::wstring text = BuildContentsText(cat, 10, 0, 65535);
    EXPECT_LE(text.size(), 65535u);
    EXPECT_NE(text.find(L"<a255>"), std::wstring::npos);
    EXPECT_EQ(text.find(L"<a256>"), std::wstring::npos);
    EXPECT_NE(text.find(L"</link> \r\n"), std::wstring::npos);  // complete, though shortened
}

// ---------------------------------------------------------------- stepping

TEST(Navigation, ArrowsStepOverChapterStartsAndContinuationPages)
{
    // Positions:         0            1       2       3       4       5       6             7
    const PageCatalogue cat = MakeCatalogue({{10000, true},
                                             {10001, false},
                                             {10100, false},
                                             {10101, false},
                                             {10102, false},
                                             {10105, false},
                                             {20000, true},
                                             {30000, true}});
    // The result is an offset to add to the position, not a position: 5 - 3 = 2.
    EXPECT_EQ(PreviousArrowStep(cat, 5), -3);  // back over two continuation pages to 10100
    EXPECT_EQ(NextArrowStep(cat, 5), 2);       // forward over the chapter start 20000
    EXPECT_EQ(PreviousArrowStep(cat, 2), -2);  // 10001 continues 10000: back to 10000
    EXPECT_EQ(PreviousArrowStep(cat, 1), 0);   // after the first chapter start: the page again
    // 7 - 2 = 5. Page 10105 is not skipped, because 10104 does not exist and so 10105 continues
    // nothing.
    EXPECT_EQ(PreviousArrowStep(cat, 7), -2);  // over the chapter start 20000 to 10105

    PageStep s = StepCatalogue(cat, 5, 2);
    EXPECT_EQ(s.position, 7);
    EXPECT_EQ(s.open, 7);
    s = StepCatalogue(cat, 7, 1);  // past the end: nothing opens, the position stays on the last entry
    // The position to keep and the page to open are separate results; -1 in open means that the
    // shown page stays.
    EXPECT_EQ(s.position, 7);
    EXPECT_EQ(s.open, -1);
    s = StepCatalogue(cat, 5, -3);
    EXPECT_EQ(s.open, 2);

    const PageCatalogue few = MakeCatalogue({{10000, false}, {10100, false}, {10200, false}});
    // A next entry does exist here, so it is the small page count that blocks the step. Stepping
    // back has no such limit, as the next line shows.
    EXPECT_EQ(StepCatalogue(few, 0, 1).open, -1);  // fewer than 5 pages: no step forward
    EXPECT_EQ(StepCatalogue(few, 2, -1).open, 1);
}

TEST(Navigation, StartPageFromTheLastIndex)
{
    const PageCatalogue cat = MakeCatalogue({{500, false},
                                             {10000, true},
                                             {10102, false},
                                             {20300, false},
                                             {20302, false},
                                             {20400, false},
                                             {900000, true}});
    // Page 500 sorts to position 0 but lies below FirstPageIndex, so the first page is the one
    // after it.
    EXPECT_EQ(cat.FirstPagePosition, 1);
    EXPECT_EQ(cat.Entries[StartPagePosition(cat, 1)].Index, 10000);      // first start
    EXPECT_EQ(cat.Entries[StartPagePosition(cat, 20305)].Index, 20302);  // the section's third number
    // The section of 10000 gives 10002 as its third number. No such page exists, so the next
    // higher one, 10102, is taken, even though 10000 itself is in the catalogue.
    EXPECT_EQ(cat.Entries[StartPagePosition(cat, 10000)].Index, 10102);
    EXPECT_EQ(cat.Entries[StartPagePosition(cat, 99999999)].Index, 10000);  // none qualifies: the first page
    // An empty catalogue has no page to start with, so a caller must check for -1 before using the
    // result as an index.
    EXPECT_EQ(StartPagePosition(PageCatalogue{}, 1), -1);
}

}  // namespace
