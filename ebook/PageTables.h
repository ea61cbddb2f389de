#pragma once
// Tables of the page view: the item slots of the open page and the catalogue
// of page files. Both are members of the main view.

#include <string>

// Item slots of one page.
constexpr int PageItemCapacity = 256;
// Catalogue entries (at most one less are used).
constexpr int PageCatalogueCapacity = 1024;
constexpr int PageCatalogueMaxCount = 1023;
// Kind flags of an item (one per token of the item-kind table).
constexpr int PageItemKindCount = 16;

enum PageItemKind {
    PageKindCommand = 0,  // "_cmd_"
    PageKindRadio,        // "_radio_"
    PageKindToolSet,      // "_set_"
    PageKindPageLink,     // "_txt_" or "_toc_"
    PageKindPdf,          // "_pdf_"
    PageKindWeb,          // "_www_" or "_WWW_"
    PageKindHeading,      // "_heading"
    PageKindSubheading,   // "_subhead"
    PageKindRule,         // "_hr"
    PageKindRed,          // "_fred"
    PageKindGrey,         // "_fgry"
    PageKindSlider,       // "_ctrl_"
    PageKindPercent,      // "_[%]_"
    PageKindSwitch,       // "_switch_"
    PageKindLiveValue,    // "_get_"
    PageKindPicture       // "_pict_"
};

struct PageItem {
    int Kind[PageItemKindCount] = {};
    std::wstring Command;
    std::wstring Label;
    int RadioGroup = 0;
    float RadioValue = 0.0f;
    int RadioOn = 0;
    int SwitchOn = -1;  // the state a switch was last drawn with
    int LeftX = 0, RightX = 0, FirstLineY = 0, LastLineY = 0;
    int PictureLeft = 0, PictureTop = 0, PictureRight = 0, PictureBottom = 0;
    int SliderStyle = 0;
    int KnobX = 0;
    float SliderMinimum = 0.0f;
    float SliderMaximum = 100.0f;
    float SliderValue = 50.0f;
};

struct PageItemTable {
    PageItem Items[PageItemCapacity];
    int Count = 0;
    int HasSliders = 0;
    int HasSwitches = 0;
    int HasRadioItems = 0;
    int HasLiveValues = 0;
    int RadioRedraw = 1;
    int GrabbedSlider = -1;
    int HoveredItem = -1;
};

// Header flags of a page (catalogue entry and shown page).
constexpr int PageHeaderNoBookmark = 1;  // "<notbm>": recorded, nothing acts on it
constexpr int PageHeaderNoPrevious = 2;  // "<notdn>": no previous arrow
constexpr int PageHeaderNoNext = 4;      // "<notup>": no next arrow
// Catalogue flags of an entry.
constexpr int PageContinuation = 1;  // index is the previous entry's plus 1
constexpr int PageChapterStart = 2;  // "<start>"

struct PageCatalogueEntry {
    std::wstring FileName;
    std::wstring Title;
    std::wstring Chapter;
    int Index = 0;
    int Flags = 0;        // 1 continuation page, 2 chapter start
    int HeaderFlags = 0;  // 1 "<notbm>", 2 "<notdn>", 4 "<notup>"
};

struct PageCatalogue {
    PageCatalogueEntry Entries[PageCatalogueCapacity];
    int Count = 0;
    int FirstPagePosition = 0;
    std::wstring BadFiles;
};
