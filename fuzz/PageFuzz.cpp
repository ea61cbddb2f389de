// Page files: a book of its own (a drawing kit, no main view: the set-up lines
// are counted, not run) opens the fuzzed file as a page and the contents page,
// lays both out into its bitmap and works its controls; every table and the
// geometry stay within their bounds, and every command of the page goes
// through the command checks.
#include "FuzzKit.h"

#include "app/kit/DrawKit.h"
#include "app/kit/Settings.h"
#include "ebook/Ebook.h"
#include "ebook/PageText.h"
#include "platform/Files.h"

#include <filesystem>
#include <memory>

namespace {

class CountingHost : public CPageHost {
public:
    void ExecuteCommand(const wchar_t* command) override { FuzzCheckCommand(command ? command : L""); }
    int UpdateToolStates() override { return 0; }
    int IsGestureActive() const override { return 0; }
};

struct Rig {
    Rig()
    {
        namespace fs = std::filesystem;
        // A program folder of the scratch folder: the fuzzed page in Txt/, the shipped pictures in Fig/.
        const fs::path folder = ToNativePath(FuzzScratchPath(L"program"));
        fs::create_directories(folder / "Txt");
        std::error_code ec;
        fs::create_directory_symlink(ToNativePath(FuzzProgramFolder() + L"Fig"), folder / "Fig", ec);
        SetProgramFolder(Utf8ToWide(folder.string() + "/"));
        page = Utf8ToWide((folder / "Txt" / "fuzz.txt").string());
        kit = std::make_unique<CDrawKit>(1920, 1080);
        kit->ClientWidth = 1920;
        kit->ClientHeight = 1080;
        g_pDrawKit = kit.get();
        book = std::make_unique<CEbook>();
        book->SetSiblings(&host, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        book->InitPageView();
    }
    std::wstring page;
    std::unique_ptr<CDrawKit> kit;
    CountingHost host;
    std::unique_ptr<CEbook> book;
};

void CheckBounds(const CEbook& b)
{
    FuzzCheck(b.Items.Count >= 0 && b.Items.Count < PageItemCapacity, "page: item count within 0..255");
    FuzzCheck(b.PageText.size() <= PageFileMaxBytes / 2, "page: text within its 65,536 characters");
    FuzzCheck(b.ContentHeight >= 0 && b.ContentHeight <= PageBitmapHeight, "page: content within the bitmap");
    for (int i = 0; i < b.Items.Count; ++i)
        FuzzCheck(b.Items.Items[i].SliderStyle == 0 ||
                      b.Items.Items[i].SliderMaximum >= b.Items.Items[i].SliderMinimum,
                  "page: slider range");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Rig rig;
    CEbook& book = *rig.book;
    FuzzCheck(FuzzWriteScratch(rig.page, data, size), "page: scratch file written");
    FuzzCheck(book.OpenPage(L"fuzz.txt") == TRUE, "page: a readable file opens");
    CheckBounds(book);
    for (int i = 0; i < book.Items.Count; ++i)
        FuzzCheckCommand(book.Items.Items[i].Command);
    for (int y = -40; y < 1200; y += 23) {
        const int hit = book.HitTestPage(1240 + (y * 7) % 700, y);
        FuzzCheck(hit >= -1 && hit <= book.Items.Count + 2, "page: hit test result");
        book.HitTestSlider(1240 + (y * 7) % 700, y);
    }
    book.RefreshSliders(1);
    book.RefreshRadioItems();
    book.ScrollOffset = book.ContentHeight;
    book.RedrawPage();
    book.OpenPage(L"_TOC_");
    CheckBounds(book);
    return 0;
}
