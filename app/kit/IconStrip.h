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

constexpr int Width = 654;   // strip width, pixels
constexpr int Height = 470;  // strip height, pixels

// Files in the program folder (relative paths).
constexpr const char* FileName = "Img/IconStrip.png";
constexpr const wchar_t* FileNameW = L"Img/IconStrip.png";
constexpr const char* AppIconFileName = "Kyv.png";  // window icon
constexpr const wchar_t* AppIconFileNameW = L"Kyv.png";

// Axis and panel pictures.
constexpr Cut DepthUnit{292, 32, 20, 84};        // "mm" unit beside the M-mode depth axis
constexpr Cut RawInfo{379, 296, 50, 50};         // info icon of the raw-signal view
constexpr Cut WaveSetSwitch{484, 296, 49, 50};   // tool-set switch of the waveform display
constexpr Cut TrendSetSwitch{606, 227, 41, 52};  // tool-set switch of the trend display

// Trend display.
constexpr Cut TrendWindowHandle{540, 400, 20, 20};  // handle of the averaging window

// Anatomy view icons, stacked at the picture's right edge.
constexpr Cut ImgResizeGrip{551, 2, 45, 31};  // icon 1: pane resize grip (mouse only)
constexpr Cut ImgToolSet{551, 34, 45, 52};    // icon 2: insonation tool set on/off
constexpr Cut ImgFlipSide{597, 34, 45, 52};   // icon 3: probe to the other side
constexpr Cut ImgTrend{598, 86, 45, 52};      // icon 4: trend display

// Colour imaging display.
constexpr Cut ColourProbe{0, 24, 34, 40};               // probe above the sector
constexpr Cut ColourModeDirectional{546, 173, 51, 51};  // mode button, directional image
constexpr Cut ColourModePower{546, 232, 51, 51};        // mode button, power image
constexpr Cut ColourZoomGrip{174, 350, 28, 42};         // zoom grip at the area's lower right

// Doppler panel.
constexpr Cut DirectionNormal{40, 24, 12, 39};                  // flow-direction mark: towards the probe up
constexpr Cut DirectionInverted{54, 24, 12, 39};                // flow-direction mark, inverted
constexpr Cut Probe{70, 24, 40, 55};                            // probe picture under the button bar
constexpr Cut ProbeColour{112, 24, 42, 114};                    // probe picture in the colour-image display
constexpr Cut SpectrumSizeHandle{160, 24, 26, 42};              // spectrum size handle (mouse only)
constexpr Cut ButtonBack{0, 140, 73, 104};                      // button background
constexpr Cut ButtonBackHighlighted{74, 140, 73, 104};          // button background, highlighted
constexpr Cut ButtonBackCompact{148, 140, 52, 104};             // compact button background
constexpr Cut ButtonBackCompactHighlighted{201, 140, 52, 104};  // compact, highlighted

// Page header and page arrows, copied onto the page paper. The back button and
// the previous arrow lie right of the other header pieces, clear of the
// Doppler button backgrounds above them.
constexpr Cut PageSettings{2, 256, 74, 74};      // settings button: help on the book
constexpr Cut PageContents{83, 256, 74, 74};     // contents button
constexpr Cut PageReload{160, 256, 59, 74};      // reload button (main pages)
constexpr Cut PageBack{260, 256, 59, 74};        // back button (contents and help pages)
constexpr Cut PagePrevious{322, 256, 27, 48};    // previous-page arrow
constexpr Cut PageNext{225, 292, 25, 48};        // next-page arrow
constexpr Cut PageSplitLarge{221, 349, 80, 50};  // split handle, screens wider than 2500 px
constexpr Cut PageSplitSmall{303, 350, 53, 30};  // split handle, other screens

// Button symbols, one per Doppler panel button (0 depth, 1 sample volume,
// 2 direction, 3 PRF, 4 baseline, 5 sweep, 6 gain, 7 power, 8 volume,
// 9 freeze, 10 tool set), drawn above the button's centre line; stepping
// buttons may add ButtonStepArrows as their second cut-out.
constexpr int ButtonSymbolCount = 11;
constexpr int ButtonSymbolWidth = 42;   // pixels
constexpr int ButtonSymbolHeight = 40;  // pixels
constexpr Cut ButtonSymbol(int button)
{
    return Cut{4 + button * 46, 400, ButtonSymbolWidth, ButtonSymbolHeight};
}
constexpr Cut ButtonStepArrows{520, 400, 14, 40};  // up/down arrow pair

// Every cut-out by name, for the generator and the tests.
struct NamedCut {
    const char* name;
    Cut cut;
};
constexpr NamedCut AllCuts[] = {
    {"DepthUnit", DepthUnit},
    {"RawInfo", RawInfo},
    {"WaveSetSwitch", WaveSetSwitch},
    {"TrendSetSwitch", TrendSetSwitch},
    {"TrendWindowHandle", TrendWindowHandle},
    {"ImgResizeGrip", ImgResizeGrip},
    {"ImgToolSet", ImgToolSet},
    {"ImgFlipSide", ImgFlipSide},
    {"ImgTrend", ImgTrend},
    {"ColourProbe", ColourProbe},
    {"ColourModeDirectional", ColourModeDirectional},
    {"ColourModePower", ColourModePower},
    {"ColourZoomGrip", ColourZoomGrip},
    {"DirectionNormal", DirectionNormal},
    {"DirectionInverted", DirectionInverted},
    {"Probe", Probe},
    {"ProbeColour", ProbeColour},
    {"SpectrumSizeHandle", SpectrumSizeHandle},
    {"ButtonBack", ButtonBack},
    {"ButtonBackHighlighted", ButtonBackHighlighted},
    {"ButtonBackCompact", ButtonBackCompact},
    {"ButtonBackCompactHighlighted", ButtonBackCompactHighlighted},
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
    {"ButtonStepArrows", ButtonStepArrows},
    {"PageSettings", PageSettings},
    {"PageContents", PageContents},
    {"PageReload", PageReload},
    {"PageBack", PageBack},
    {"PagePrevious", PagePrevious},
    {"PageNext", PageNext},
    {"PageSplitLarge", PageSplitLarge},
    {"PageSplitSmall", PageSplitSmall},
};
constexpr int CutCount = static_cast<int>(sizeof(AllCuts) / sizeof(AllCuts[0]));

}  // namespace IconStrip
