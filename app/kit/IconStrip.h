// The icon strip: one 654 x 470 picture holding the small button and symbol
// pictures that the panels copy out of it. This table is the single source of
// the cut-out rectangles: the program folder generator draws the artwork at
// these places and the components read them from here.
#pragma once

namespace IconStrip {

// A cut-out in strip pixels: top-left corner and size.
struct Cut {
    int x;
    int y;
    int width;
    int height;
    constexpr int Right() const { return x + width; }    // exclusive
    constexpr int Bottom() const { return y + height; }  // exclusive
};

constexpr int kWidth = 654;   // strip width, pixels
constexpr int kHeight = 470;  // strip height, pixels

// Files in the program folder (relative paths).
constexpr const char* kFileName = "Img/IconStrip.png";
constexpr const wchar_t* kFileNameW = L"Img/IconStrip.png";
constexpr const char* kAppIconFileName = "Kyv.png";  // window icon
constexpr const wchar_t* kAppIconFileNameW = L"Kyv.png";

// Axis and panel pictures.
constexpr Cut kDepthUnit{292, 32, 20, 84};        // "mm" unit beside the M-mode depth axis
constexpr Cut kRawInfo{379, 296, 50, 50};         // info icon of the raw-signal view
constexpr Cut kWaveSetSwitch{484, 296, 49, 50};   // tool-set switch of the waveform display
constexpr Cut kTrendSetSwitch{606, 227, 41, 52};  // tool-set switch of the trend display

// Trend display.
constexpr Cut kTrendWindowHandle{540, 400, 20, 20};  // handle of the averaging window

// Anatomy view icons, stacked at the picture's right edge.
constexpr Cut kImgResizeGrip{551, 2, 45, 31};  // icon 1: pane resize grip (mouse only)
constexpr Cut kImgToolSet{551, 34, 45, 52};    // icon 2: insonation tool set on/off
constexpr Cut kImgFlipSide{597, 34, 45, 52};   // icon 3: probe to the other side
constexpr Cut kImgTrend{598, 86, 45, 52};      // icon 4: trend display

// Colour imaging display.
constexpr Cut kColourProbe{0, 24, 34, 40};               // probe above the sector
constexpr Cut kColourModeDirectional{546, 173, 51, 51};  // mode button, directional image
constexpr Cut kColourModePower{546, 232, 51, 51};        // mode button, power image
constexpr Cut kColourZoomGrip{174, 350, 28, 42};         // zoom grip at the area's lower right

// Doppler panel.
constexpr Cut kDirectionNormal{40, 24, 12, 39};                  // flow-direction mark: towards the probe up
constexpr Cut kDirectionInverted{54, 24, 12, 39};                // flow-direction mark, inverted
constexpr Cut kProbe{70, 24, 40, 55};                            // probe picture under the button bar
constexpr Cut kProbeColour{112, 24, 42, 114};                    // probe picture in the colour-image display
constexpr Cut kSpectrumSizeHandle{160, 24, 26, 42};              // spectrum size handle (mouse only)
constexpr Cut kButtonBack{0, 140, 73, 104};                      // button background
constexpr Cut kButtonBackHighlighted{74, 140, 73, 104};          // button background, highlighted
constexpr Cut kButtonBackCompact{148, 140, 52, 104};             // compact button background
constexpr Cut kButtonBackCompactHighlighted{201, 140, 52, 104};  // compact, highlighted

// Page header and page arrows, copied onto the page paper. The back button and
// the previous arrow lie right of the other header pieces, clear of the
// Doppler button backgrounds above them.
constexpr Cut kPageSettings{2, 256, 74, 74};      // settings button: help on the book
constexpr Cut kPageContents{83, 256, 74, 74};     // contents button
constexpr Cut kPageReload{160, 256, 59, 74};      // reload button (main pages)
constexpr Cut kPageBack{260, 256, 59, 74};        // back button (contents and help pages)
constexpr Cut kPagePrevious{322, 256, 27, 48};    // previous-page arrow
constexpr Cut kPageNext{225, 292, 25, 48};        // next-page arrow
constexpr Cut kPageSplitLarge{221, 349, 80, 50};  // split handle, screens wider than 2500 px
constexpr Cut kPageSplitSmall{303, 350, 53, 30};  // split handle, other screens

// Button symbols, one per Doppler panel button (0 depth, 1 sample volume,
// 2 direction, 3 PRF, 4 baseline, 5 sweep, 6 gain, 7 power, 8 volume,
// 9 freeze, 10 tool set), drawn above the button's centre line; stepping
// buttons may add kButtonStepArrows as their second cut-out.
constexpr int kButtonSymbolCount = 11;
constexpr int kButtonSymbolWidth = 42;   // pixels
constexpr int kButtonSymbolHeight = 40;  // pixels
constexpr Cut ButtonSymbol(int button)
{
    return Cut{4 + button * 46, 400, kButtonSymbolWidth, kButtonSymbolHeight};
}
constexpr Cut kButtonStepArrows{520, 400, 14, 40};  // up/down arrow pair

// Every cut-out by name, for the generator and the tests.
struct NamedCut {
    const char* name;
    Cut cut;
};
constexpr NamedCut kAllCuts[] = {
    {"DepthUnit", kDepthUnit},
    {"RawInfo", kRawInfo},
    {"WaveSetSwitch", kWaveSetSwitch},
    {"TrendSetSwitch", kTrendSetSwitch},
    {"TrendWindowHandle", kTrendWindowHandle},
    {"ImgResizeGrip", kImgResizeGrip},
    {"ImgToolSet", kImgToolSet},
    {"ImgFlipSide", kImgFlipSide},
    {"ImgTrend", kImgTrend},
    {"ColourProbe", kColourProbe},
    {"ColourModeDirectional", kColourModeDirectional},
    {"ColourModePower", kColourModePower},
    {"ColourZoomGrip", kColourZoomGrip},
    {"DirectionNormal", kDirectionNormal},
    {"DirectionInverted", kDirectionInverted},
    {"Probe", kProbe},
    {"ProbeColour", kProbeColour},
    {"SpectrumSizeHandle", kSpectrumSizeHandle},
    {"ButtonBack", kButtonBack},
    {"ButtonBackHighlighted", kButtonBackHighlighted},
    {"ButtonBackCompact", kButtonBackCompact},
    {"ButtonBackCompactHighlighted", kButtonBackCompactHighlighted},
    {"ButtonSymbol0", ButtonSymbol(0)},
    {"ButtonSymbol1", ButtonSymbol(1)},
    {"ButtonSymbol2", ButtonSymbol(2)},
    {"ButtonSymbol3", ButtonSymbol(3)},
    {"ButtonSymbol4", ButtonSymbol(4)},
    {"ButtonSymbol5", ButtonSymbol(5)},
    {"ButtonSymbol6", ButtonSymbol(6)},
    {"ButtonSymbol7", ButtonSymbol(7)},
    {"ButtonSymbol8", ButtonSymbol(8)},
    {"ButtonSymbol9", ButtonSymbol(9)},
    {"ButtonSymbol10", ButtonSymbol(10)},
    {"ButtonStepArrows", kButtonStepArrows},
    {"PageSettings", kPageSettings},
    {"PageContents", kPageContents},
    {"PageReload", kPageReload},
    {"PageBack", kPageBack},
    {"PagePrevious", kPagePrevious},
    {"PageNext", kPageNext},
    {"PageSplitLarge", kPageSplitLarge},
    {"PageSplitSmall", kPageSplitSmall},
};
constexpr int kCutCount = static_cast<int>(sizeof(kAllCuts) / sizeof(kAllCuts[0]));

}  // namespace IconStrip
