// Mutated shipped pages (bytes changed, cut short, line ends changed, grown
// past the size limit, tags and zeros inserted) open in a book of their own
// without a fault, and every table and geometry value stays in its bounds.

#include "app/kit/DrawKit.h"
#include "app/kit/Settings.h"
#include "ebook/Ebook.h"
#include "ebook/PageText.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The main view's part for a book alone: commands are counted, not run.
class RecordingHost : public CPageHost {
public:
    void ExecuteCommand(const wchar_t* command) override { commands += command ? 1 : 0; }
    int UpdateToolStates() override { return 0; }
    int IsGestureActive() const override { return 0; }
    int commands = 0;
};

// A file that can't be opened gives an empty vector. Binary mode keeps the bytes as they are on
// disk.
std::vector<uint8_t> ReadBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One mutation of a page's bytes.
std::vector<uint8_t> Mutate(std::vector<uint8_t> b, std::mt19937& rng)
{
    // Draws an index from 0 to n - 1. Zero is answered apart, because n - 1 would wrap to the
    // largest size_t and the index could land anywhere.
    auto pick = [&](size_t n) {
        return n == 0 ? size_t(0) : std::uniform_int_distribution<size_t>(0, n - 1)(rng);
    };
    // Draws 0 to 6; 6 has no label of its own and lands in the default case.
    switch (pick(7)) {
    case 0:  // a few bytes changed
        for (int i = 0, n = 1 + static_cast<int>(pick(16)); i < n && !b.empty(); ++i)
            b[pick(b.size())] = static_cast<uint8_t>(pick(256));
        break;
    case 1:  // cut short, also inside a character
        // The new length runs from 0 to the full size. An odd length splits a two-byte character.
        b.resize(pick(b.size() + 1));
        break;
    case 2: {  // CR LF to LF alone (or CR alone)
        const bool keepCr = pick(2) == 0;
        std::vector<uint8_t> out;
        // Walks in two-byte units, so a match never straddles two characters. With 5 bytes the
        // units at 0 and 2 are handled and the fifth byte is dropped.
        for (size_t i = 0; i + 1 < b.size(); i += 2) {
            const bool cr = b[i] == '\r' && b[i + 1] == 0;
            const bool lf = b[i] == '\n' && b[i + 1] == 0;
            if ((cr && !keepCr) || (lf && keepCr))
                continue;
            out.push_back(b[i]);
            out.push_back(b[i + 1]);
        }
        b = out;
        break;
    }
    case 3: {  // grown past the 128 KB that are read
        // The appended bytes come from a copy, since growing b may move its storage and invalidate
        // iterators into it.
        const std::vector<uint8_t> copy = b;
        while (b.size() < PageFileMaxBytes + 4096 && !copy.empty())
            b.insert(b.end(), copy.begin() + 2, copy.end());
        break;
    }
    case 4:  // tags, ends of tags and zeros inserted
        for (int i = 0, n = 1 + static_cast<int>(pick(40)); i < n; ++i) {
            static const char* bits[] = {"<",    ">",      "</>",     "<a",    "<a255>",
                                         "\r\n", "<body>", "</link>", "_init_"};
            const char* s = bits[pick(9)];
            std::vector<uint8_t> w;
            // Widens the ASCII text to UTF-16 little-endian: "<a" becomes 3C 00 61 00.
            for (const char* c = s; *c; ++c) {
                w.push_back(static_cast<uint8_t>(*c));
                w.push_back(0);
            }
            // About one insertion in ten becomes a single zero character instead of the tag.
            if (pick(10) == 0)
                w = {0, 0};
            // Clearing the lowest bit keeps the offset even, so 7 becomes 6 and the inserted text
            // starts on the same two-byte grid as a page of whole characters. The + 1 also allows
            // the very end.
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1) & ~size_t(1)), w.begin(),
                     w.end());
        }
        break;
    case 5: {  // a block of the text repeated: many items, a long page
        if (b.size() > 8) {
            // The start is even and the length is 2 to 4000 bytes, capped at what is left: with 10
            // bytes and a start of 8, the block is 2 bytes.
            const size_t from = pick(b.size() / 2) * 2, len = std::min(b.size() - from, 2 * (1 + pick(2000)));
            const std::vector<uint8_t> block(b.begin() + static_cast<std::ptrdiff_t>(from),
                                             b.begin() + static_cast<std::ptrdiff_t>(from + len));
            for (int i = 0, n = 1 + static_cast<int>(pick(60)); i < n; ++i)
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(from), block.begin(), block.end());
        }
        break;
    }
    default:  // the byte-order mark lost
        if (b.size() >= 2)
            b.erase(b.begin(), b.begin() + 2);
        break;
    }
    return b;
}

// Each test gets a fresh temporary program folder with an empty Txt, so it must write or copy a
// page there before opening it by name.
class PageFuzz : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        m_folder = fs::temp_directory_path() / ("kyv-page-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "Txt");
        // Pictures are reached through a link, not copied. Removing the folder later deletes the
        // link and leaves the shipped pictures alone.
        fs::create_directory_symlink(fs::path(KYV_TEST_PROGRAM_DIR) / "Fig", m_folder / "Fig");
        SetProgramFolder(Utf8ToWide(m_folder.string() + "/"));
        m_kit = std::make_unique<CDrawKit>(1920, 1080);
        m_kit->ClientWidth = 1920;
        m_kit->ClientHeight = 1080;
        // The global only borrows the kit that m_kit owns, so TearDown clears it before the
        // fixture's members are destroyed.
        g_pDrawKit = m_kit.get();
        m_book.SetSiblings(&m_host, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        m_book.InitPageView();
    }
    void TearDown() override
    {
        g_pDrawKit = nullptr;
        // The program folder is process-wide; later tests in the same run need the shipped one
        // back.
        SetProgramFolder(L"" KYV_TEST_PROGRAM_DIR);
        fs::remove_all(m_folder);
    }

    // A failed ASSERT here leaves only this function, and the calling test goes on. The trace adds
    // the page and mutation to any failure message.
    void CheckBounds(const std::string& where)
    {
        SCOPED_TRACE(where);
        const CEbook& b = m_book;
        ASSERT_GE(b.Items.Count, 0);
        ASSERT_LE(b.Items.Count, PageItemCapacity - 1);
        // Two bytes in the file make one UTF-16 unit, hence half the byte limit.
        EXPECT_LE(b.PageText.size(), PageFileMaxBytes / 2);
        EXPECT_GE(b.ContentHeight, 0);
        EXPECT_LE(b.ContentHeight, PageBitmapHeight);
        for (int i = 0; i < b.Items.Count; ++i) {
            const PageItem& it = b.Items.Items[i];
            EXPECT_LE(it.PictureBottom, PageBitmapHeight + 2 * PageBitmapWidth);
            EXPECT_TRUE(it.SliderStyle == 0 || it.SliderMaximum >= it.SliderMinimum);
        }
    }

    // Members are destroyed in reverse order, so the book goes before the host and kit it works
    // with.
    fs::path m_folder;
    std::unique_ptr<CDrawKit> m_kit;
    RecordingHost m_host;
    CEbook m_book;
};

TEST_F(PageFuzz, MutatedShippedPagesOpenWithoutAFault)
{
    std::vector<fs::path> pages;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(KYV_TEST_PROGRAM_DIR) / "Txt"))
        pages.push_back(e.path());
    // Directory order is unspecified. One generator with a fixed seed runs through all pages, so
    // sorting is what makes a failing mutation repeatable; adding or removing a page changes the
    // mutations of those after it.
    std::sort(pages.begin(), pages.end());
    ASSERT_FALSE(pages.empty());
    std::mt19937 rng(20);
    const fs::path target = m_folder / "Txt" / "fuzz.txt";
    constexpr int MutationsPerPage = 16;
    for (const fs::path& page : pages) {
        const std::vector<uint8_t> original = ReadBytes(page);
        for (int m = 0; m < MutationsPerPage; ++m) {
            std::vector<uint8_t> bytes = Mutate(original, rng);
            // Mutations 0, 3, 6, 9, 12 and 15 get a second change on top of the first.
            if (m % 3 == 0)
                bytes = Mutate(bytes, rng);
            // The temporary stream closes at the end of this statement, so the bytes are written
            // out before OpenPage reads them.
            std::ofstream(target, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            const std::string where = page.filename().string() + " mutation " + std::to_string(m);
            m_book.ScrollOffset = 0;
            EXPECT_TRUE(m_book.OpenPage(L"fuzz.txt")) << where;
            CheckBounds(where);
            // The controls and the refreshes on whatever the page holds.
            for (int y = 0; y < 1080; y += 37) {
                // The points run diagonally down the window, x from 1300 to 1892, starting again
                // at the left once y passes 600.
                m_book.HitTestPage(1300 + y % 600, y);
                m_book.HitTestSlider(1300 + y % 600, y);
            }
            m_book.RefreshSliders(1);
            m_book.RefreshRadioItems();
            // Redraws near the bottom of the content; a page shorter than 100 rows stays at 0.
            m_book.ScrollOffset = std::max(0, m_book.ContentHeight - 100);
            m_book.RedrawPage();
            m_book.OpenPage(L"_TOC_");
            CheckBounds(where + " contents");
        }
    }
    EXPECT_GT(m_host.commands, 0);  // the "_init_" lines of the intact parts ran
}

TEST_F(PageFuzz, SecondInitLeavesAValidBitmapAndWideColumnsStayInside)
{
    // SetUp has already called this once, so this is the second call.
    m_book.InitPageView();
    EXPECT_EQ(m_book.BitmapExists, 1);
    EXPECT_EQ(m_book.PageBitmap.Width(), PageBitmapWidth);
    // A client wider than the bitmap and a column offset past its bottom.
    m_kit->ClientWidth = 5000;
    m_book.LayoutPage();
    // Confirms that the layout really is wider than the bitmap; without that the checks below
    // would not exercise the wide case.
    EXPECT_GT(m_book.TextWidth + 8, PageBitmapWidth);
    fs::copy_file(fs::path(KYV_TEST_PROGRAM_DIR) / "Txt" / "11-Book.txt", m_folder / "Txt" / "11-Book.txt");
    EXPECT_TRUE(m_book.OpenPage(L"11-Book.txt"));
    m_book.OnEbookCommand(L"_ebook_yoffset=-500_");
    EXPECT_GE(m_book.ColumnHeight, 0);
    m_book.OnEbookCommand(L"_ebook_yoffset=99999_");
    EXPECT_GE(m_book.ColumnHeight, 0);
    // 1,048,576 rows, set directly on the field just before the redraw.
    m_book.ScrollOffset = 1 << 20;
    m_book.RedrawPage();
    CheckBounds("wide");
}

}  // namespace
