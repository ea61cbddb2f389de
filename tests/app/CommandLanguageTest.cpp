/*
 * Checks the functions that read command text, using plain strings and no window. The tests follow
 * a command's path: SplitCommand cuts the text at "&_", MatchCommandGroups names the groups a part
 * reaches, and the layout, axial, web and PDF functions then read one part each. Parts and Groups
 * turn the fixed-size results of the first two into vectors, so that a case table can state the
 * expected outcome directly. The tests share no state; the PDF one builds a folder of its own on
 * disk and removes it at its end.
 */
#include "app/CommandLanguage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::wstring> Parts(const std::wstring& command)
{
    // The end index is exclusive, so a part's length is end minus start. The ignoredRest flag is
    // dropped here, and a test that needs it calls SplitCommand itself.
    CommandSplit split;
    SplitCommand(command, split);
    std::vector<std::wstring> parts;
    for (int k = 0; k < split.count; ++k)
        parts.push_back(command.substr(split.start[k], split.end[k] - split.start[k]));
    return parts;
}

std::vector<CommandGroup> Groups(const std::wstring& part, int backLink = 0)
{
    // One slot per row of the prefix table; the returned count says how many are filled, and the
    // remaining slots stay out of the result.
    CommandGroup groups[CommandPrefixCount];
    const int n = MatchCommandGroups(part, backLink, groups);
    return std::vector<CommandGroup>(groups, groups + n);
}

using G = CommandGroup;

// A cut falls between "&" and "_": the "&" stays with the left part and the "_" opens the right
// one. Whatever reads a part must therefore accept a trailing "&". An empty command still yields
// one empty part, and a separator at position 0 leaves the whole text in one piece, later
// separators included.
TEST(CommandSplitting, Cases)
{
    struct Case {
        const wchar_t* command;
        std::vector<std::wstring> parts;
    };
    const Case cases[] = {
        {L"_dop_depth=48_&_img_display=1_", {L"_dop_depth=48_&", L"_img_display=1_"}},
        {L"&_dop_depth=48_&_img_x_", {L"&_dop_depth=48_&_img_x_"}},  // "&_" at 0: no split
        {L"", {L""}},
        {L"_a_&_b_&_c_", {L"_a_&", L"_b_&", L"_c_"}},
        {L"_a_&_", {L"_a_&", L"_"}},
        {L"_a_&&_b_", {L"_a_&&", L"_b_"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.command).size() << " chars");
        EXPECT_EQ(Parts(c.command), c.parts);
    }
}

TEST(CommandSplitting, AtMost31PartsAreRun)
{
    // The counts lie on both sides of the limit: 31 parts fit with ignoredRest 0, while 32 give a
    // count of 31 and ignoredRest 1.
    for (int parts : {30, 31, 32, 40, 200}) {
        SCOPED_TRACE(parts);
        std::wstring command;
        for (int i = 0; i < parts; ++i)
            command += (i ? L"&_p" : L"_p") + std::to_wstring(i) + L"_";
        CommandSplit split;
        SplitCommand(command, split);
        const int expected = std::min(parts, CommandMaxParts);
        ASSERT_EQ(split.count, expected);
        EXPECT_EQ(split.ignoredRest, parts > CommandMaxParts ? 1 : 0);
        const std::vector<std::wstring> got = Parts(command);
        EXPECT_EQ(got.front(), parts > 1 ? L"_p0_&" : L"_p0_");
        // When the command goes on past the limit, the last part kept still ends in its separator:
        // 32 parts end with "_p30_&", 31 parts with "_p30_".
        const std::wstring last = L"_p" + std::to_wstring(expected - 1) + L"_";
        EXPECT_EQ(got.back(), parts > expected ? last + L"&" : last);
    }
}

// Keys are found anywhere in a part, not just at its start, and the hits come out in table order:
// "_dsim_side=1_dop_" gives Doppler before Dsim although the text has them the other way round.
// With the back link set, "_prm_patho_mca=50_" drops from two groups to none.
TEST(CommandRouting, PrefixTable)
{
    struct Case {
        const wchar_t* part;
        std::vector<CommandGroup> groups;
        std::vector<CommandGroup> backLinkGroups;
    };
    const Case cases[] = {
        {L"_dop_depth=48_&", {G::Doppler}, {G::Doppler}},
        {L"_img_display=1_", {G::Image}, {G::Image}},
        {L"_prm_patho_mca=50_", {G::Parameter, G::Pathology}, {}},
        {L"_toc_txt_", {G::Contents, G::PageText}, {G::Contents, G::PageText}},
        {L"", {}, {}},
        {L"_unknown_", {}, {}},
        {L"_velt_speed=2_", {G::Simulation}, {}},
        {L"_layout=3", {G::Layout}, {}},
        {L"_layout", {G::Layout}, {}},
        {L"_dsim_side=1_dop_", {G::Doppler, G::Dsim}, {G::Doppler, G::Dsim}},
        {L"_set_expand_", {G::ToolSet}, {G::ToolSet}},
        {L"_pdf_file:a.pdf_&", {G::Pdf}, {G::Pdf}},
        {L"_intrv_reg_resp_icp_", {G::Intervention, G::Regulation, G::Respiration, G::Icp}, {}},
        {L"_www_https://x.org/_", {G::Web}, {G::Web}},
        {L"_acmd_axi_emb_trd_sah_wav_ebook_inson_",
         {G::Insonation, G::Diagram, G::Axial, G::Emboli, G::Trend, G::Sah, G::Wave, G::Ebook},
         {G::Insonation, G::Diagram, G::Axial, G::Emboli, G::Trend, G::Sah, G::Wave, G::Ebook}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.part).size() << " chars");
        EXPECT_EQ(Groups(c.part, 0), c.groups);
        EXPECT_EQ(Groups(c.part, 1), c.backLinkGroups);
    }
    // The table order is the order of the enumeration, with the eight skipped groups first.
    for (int i = 0; i < CommandPrefixCount; ++i) {
        // The enumerator doubles as the row index, so a new group needs its row and its enumerator
        // at the same place, and a skipped group has to sit among the first eight.
        EXPECT_EQ(static_cast<int>(CommandPrefixTable[i].group), i);
        EXPECT_EQ(CommandPrefixTable[i].skippedOnBackLink, i < 8);
    }
}

// Such a command is not split, so its single part begins with "&". It is still routed because the
// key may stand behind other characters.
TEST(CommandRouting, ASeparatorAtTheStartStillReachesItsGroup)
{
    const std::vector<std::wstring> parts = Parts(L"&_set_expand_");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(Groups(parts[0]), std::vector<CommandGroup>{G::ToolSet});
}

// A request needs "=" directly after the key. Missing digits alone do not refuse it: "_layout=_"
// applies with number 0, while "restore" does not apply. Negative numbers are passed on as they
// are, and it is LayoutFlagsFor that marks them invalid.
TEST(LayoutCommand, Parsing)
{
    struct Case {
        const wchar_t* part;
        bool applies;
        int number;
    };
    const Case cases[] = {
        {L"_layout=3", true, 3},   {L"_layout=260_&", true, 260}, {L"_layout=restore", false, 0},
        {L"_layout", false, 0},    {L"_layout_x=3", false, 0},    {L"_layout=_", true, 0},
        {L"_layout=-4", true, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.part).size() << " chars");
        const LayoutRequest r = ParseLayoutPart(c.part);
        EXPECT_EQ(r.applies, c.applies);
        // For a request that does not apply, the number is left open and must not be relied on.
        if (c.applies) {
            EXPECT_EQ(r.number, c.number);
        }
    }
}

// The number is a set of bits, and some override others. 7 is 1 + 2 + 4 and shows Doppler, anatomy
// and diagram; adding 0x10 hides all three for the full-screen trend, and 0x20 brings Doppler and
// trend without full screen, even beside 0x10. 8 or 256 alone asks for no full redraw.
TEST(LayoutCommand, Flags)
{
    struct Case {
        int n;
        // Doppler, anatomy, diagram, trend, full screen, wave, raw, active inverted, rCBF, redraw
        int d, a, g, t, fs, w, r, inv, cbf, redraw;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {3, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1},
        {7, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1},
        {8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
        {8 + 4, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1},      // 4 after 8: the diagram comes back
        {8 + 2 + 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 1},  // axial panel beside picture and Doppler
        {0x10 | 7, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1},   // trend full screen wins over the panes
        {0x40 | 7, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1},
        {0x20 | 0x40, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1},  // 0x20 after 0x40
        {0x20 | 0x10, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1},
        {260, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1},  // 256 + 4: diagram and rCBF
        {256, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const LayoutFlags f = LayoutFlagsFor(c.n);
        EXPECT_TRUE(f.valid);
        EXPECT_EQ(f.dopplerShown, c.d);
        EXPECT_EQ(f.anatomyShown, c.a);
        EXPECT_EQ(f.diagramShown, c.g);
        EXPECT_EQ(f.trendShown, c.t);
        EXPECT_EQ(f.trendFullScreen, c.fs);
        EXPECT_EQ(f.waveShown, c.w);
        EXPECT_EQ(f.rawShown, c.r);
        EXPECT_EQ(f.activeInverted, c.inv);
        EXPECT_EQ(f.otherInverted, 0);
        EXPECT_EQ(f.cbfShown, c.cbf);
        EXPECT_EQ(f.fullRedraw, c.redraw);
    }
    EXPECT_FALSE(LayoutFlagsFor(-1).valid);
}

// The second argument is the present state and the result is the wanted one: 2 turns it over, 1
// sets it, 0 and 7 clear it. -1 means the part holds no such request, so a caller has to test for
// it before using the result as a flag.
TEST(AxialCommand, Requests)
{
    EXPECT_EQ(AxialDisplayRequest(L"_axi_display=2_", 0), 1);
    EXPECT_EQ(AxialDisplayRequest(L"_axi_display=2_", 1), 0);
    EXPECT_EQ(AxialDisplayRequest(L"_axi_display=1_", 0), 1);
    EXPECT_EQ(AxialDisplayRequest(L"_axi_display=0_", 1), 0);
    EXPECT_EQ(AxialDisplayRequest(L"_axi_display=7_", 1), 0);
    EXPECT_EQ(AxialDisplayRequest(L"_axi_other=1_", 1), -1);
}

// Closing "_" and "&" come off while inner underscores stay. The scheme is matched in either case
// but returned as written. A scheme with nothing behind it is refused, and so is an address with a
// space or a line break.
TEST(WebAddresses, OnlyHttpAndHttps)
{
    struct Case {
        const wchar_t* part;
        const wchar_t* address;  // nullptr: refused
    };
    const Case cases[] = {
        {L"_www_https://example.org/a_b_", L"https://example.org/a_b"},
        {L"_www_https://x.org/_&", L"https://x.org/"},  // a part that is not the last
        {L"_www_http://x.org/page_&", L"http://x.org/page"},
        {L"_www_HTTPS://x.org/", L"HTTPS://x.org/"},
        {L"_www_", nullptr},
        {L"_www_file:///etc/passwd_", nullptr},
        {L"_www_/usr/bin/xterm_", nullptr},
        {L"_www_--help_", nullptr},
        {L"_www_javascript:alert(1)_", nullptr},
        {L"_www_https://_", nullptr},
        {L"_www_https://x.org/a b_", nullptr},
        {L"_www_https://x.org/\nb_", nullptr},
        {L"_www_mailto:a@b.c_", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.part).size() << " chars");
        // Starts empty for each case, so the comparison below also shows that a refusal leaves the
        // output empty.
        std::wstring address;
        EXPECT_EQ(ExtractWebAddress(c.part, &address), c.address != nullptr);
        EXPECT_EQ(address, c.address ? c.address : L"");
    }
}

TEST(PdfDocuments, OnlyExistingBaseNamesInsideTheFolder)
{
    // The process number keeps simultaneous runs apart, and clearing the folder first removes what
    // an interrupted run with the same number left behind.
    const fs::path root = fs::temp_directory_path() / ("kyv-pdf-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Pdf" / "sub");
    std::ofstream(root / "Pdf" / "My guide.pdf") << "%PDF";
    std::ofstream(root / "Pdf" / "sub" / "inner.pdf") << "%PDF";
    // This file and sub/inner.pdf really exist, so their refusals below come from where they lie
    // and not from a missing file.
    std::ofstream(root / "secret.pdf") << "%PDF";
    fs::create_symlink(root / "secret.pdf", root / "Pdf" / "link.pdf");
    // The closing slash belongs to the folder text, as the accepted path is folder and name joined
    // with nothing between.
    const std::wstring folder = (root / "Pdf").wstring() + L"/";

    struct Case {
        const wchar_t* part;
        bool accepted;
    };
    const Case cases[] = {
        {L"_pdf_file:My guide.pdf_", true},
        {L"_pdf_file:My guide.pdf_&", true},
        {L"_pdf_file:missing.pdf_", false},
        {L"_pdf_file:../secret.pdf_", false},
        {L"_pdf_file:sub/inner.pdf_", false},
        {L"_pdf_file:..\\secret.pdf_", false},
        {L"_pdf_file:link.pdf_", false},  // a link that leads out of the folder
        {L"_pdf_file:_", false},
        {L"_pdf_file:sub_", false},  // a folder
        {L"_pdf_other_", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.part).size() << " chars");
        std::wstring path, name;
        EXPECT_EQ(ResolvePdfPath(c.part, folder, &path, &name), c.accepted);
        if (c.accepted)
            EXPECT_EQ(path, folder + L"My guide.pdf");
        else
            EXPECT_TRUE(path.empty());
    }
    fs::remove_all(root);
}

}  // namespace
