#pragma once
// The command language without the view: splitting a command into parts, the
// group prefixes in their order, the layout numbers, and the checks of "_pdf_"
// documents and "_www_" addresses. The view's dispatcher is in ChildViewCommands.cpp.

#include <string>
#include <string_view>

// Boundaries a command may have: at most this many parts minus one are run.
constexpr int CommandBoundaryCount = 32;
constexpr int CommandMaxParts = CommandBoundaryCount - 1;

// The parts of one command: part k runs from start[k] up to end[k], exclusive.
struct CommandSplit {
    int count = 0;
    int start[CommandMaxParts] = {};
    int end[CommandMaxParts] = {};
    int ignoredRest = 0;  // 1 when parts beyond the 31st were dropped
};

// Splits at every "&_" found after position 0: each part but the last keeps
// the "&", the next begins with the "_". An "&_" at position 0 ends the search.
// A command of more than 31 parts gives its first 31.
void SplitCommand(std::wstring_view command, CommandSplit& split);

// The command groups, in the order in which every part is tested.
enum class CommandGroup {
    Parameter,     // "_prm_"
    Pathology,     // "_patho_"
    Intervention,  // "_intrv_"
    Regulation,    // "_reg_"
    Respiration,   // "_resp_"
    Icp,           // "_icp_"
    Simulation,    // "_velt_"
    Layout,        // "_layout"
    Doppler,       // "_dop_"
    Image,         // "_img_"
    Insonation,    // "_inson_"
    Diagram,       // "_acmd_"
    Axial,         // "_axi_"
    Emboli,        // "_emb_"
    Trend,         // "_trd_"
    Sah,           // "_sah_"
    Wave,          // "_wav_"
    Pdf,           // "_pdf_"
    Web,           // "_www_"
    ToolSet,       // "_set_"
    Ebook,         // "_ebook_"
    Contents,      // "_toc_"
    PageText,      // "_txt_"
    Dsim           // "_dsim_"
};

struct CommandPrefix {
    const wchar_t* text;
    CommandGroup group;
    bool skippedOnBackLink;  // model groups and "_layout" keep their state on a back link
};

constexpr int CommandPrefixCount = 24;
extern const CommandPrefix CommandPrefixTable[CommandPrefixCount];

// Groups a part reaches, in table order (by substring search, no "else");
// returns their number. With backLink set the first eight are skipped.
int MatchCommandGroups(std::wstring_view part, int backLink, CommandGroup* groups);

// --- "_layout=N" -------------------------------------------------------------

// What "_layout" asks for.
struct LayoutRequest {
    bool applies = false;  // the part holds "_layout=" and not "=restore"
    int number = 0;
};
LayoutRequest ParseLayoutPart(std::wstring_view part);

// Display flags of a layout number.
struct LayoutFlags {
    bool valid = false;  // negative numbers change nothing
    int dopplerShown = 0;
    int anatomyShown = 0;  // the active anatomy view
    int diagramShown = 0;
    int trendShown = 0;
    int trendFullScreen = 0;
    int waveShown = 0;
    int rawShown = 0;
    int activeInverted = 0;  // the active view's inverted picture (axial panel)
    int otherInverted = 0;   // the other view's
    int cbfShown = 0;        // bit 0x100: place and show the rCBF map
    int fullRedraw = 0;
};
LayoutFlags LayoutFlagsFor(int number);

// Layout numbers from which on the rCBF window is not hidden first.
constexpr int LayoutCbfBit = 0x100;

// --- "_axi_display=" ---------------------------------------------------------

// The inverted-picture state "_axi_" asks for: -1 when the part has no
// "_display=", else 0 or 1 (2 toggles the right view's current flag).
int AxialDisplayRequest(std::wstring_view part, int rightInverted);

// --- "_pdf_" and "_www_" -----------------------------------------------------

// Path of the document a "_pdf_" part names: a base name of an existing file
// inside pdfFolder. False (path empty) for no "_file:", an empty name, a name
// with a folder part, or a file that is missing or lies outside the folder.
bool ResolvePdfPath(std::wstring_view part, const std::wstring& pdfFolder, std::wstring* path,
                    std::wstring* name);

// The address of a "_www_" part without the trailing "&" and "_" of a part
// that is not the last. False unless it is an http or https address without
// blanks or control characters.
bool ExtractWebAddress(std::wstring_view part, std::wstring* address);

// Open the document or address through the shell opener, or post a warning on
// the message line when it is refused.
void OpenPdfCommand(const wchar_t* part);
void OpenWebLinkCommand(const wchar_t* part);
