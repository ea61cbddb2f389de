#pragma once
// The headless runner: the simulator's main view, components and data on the
// offscreen video driver and the virtual sound device, driven tick by tick
// from the command line (see RunHeadless's --help).

#include <string>
#include <vector>

struct HeadlessOptions {
    int width = 1920;
    int height = 1080;
    bool seedGiven = false;
    unsigned long long seed = 0;
    std::vector<std::wstring> commands;                         // --cmd, after start-up
    std::vector<std::pair<int, std::wstring>> atCommands;       // --at TICK:STRING
    std::vector<std::pair<int, std::wstring>> startupCommands;  // --startup-cmd TICK:STRING
    int splashClickTick = 0;                                    // --splash-click TICK (0 none)
    // --- mouse input (--click, --move, --wheel TICK:X,Y[,NOTCHES]) ---
    enum class MouseKind { Click, Move, Wheel };
    struct MouseAction {
        int tick = 0;
        MouseKind kind = MouseKind::Click;
        int x = 0, y = 0, notches = 0;
    };
    std::vector<MouseAction> mouseActions;
    // --- --drag TICK:X1,Y1:X2,Y2: press, moves over the next ticks, release ---
    struct DragAction {
        int tick = 0;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };
    std::vector<DragAction> dragActions;
    // --- --tap TICK:X,Y: one finger down and up through the window's touch frames ---
    struct TapAction {
        int tick = 0;
        int x = 0, y = 0;
    };
    std::vector<TapAction> tapActions;
    // --- --resize TICK:WxH ---
    struct ResizeAction {
        int tick = 0;
        int width = 0, height = 0;
    };
    std::vector<ResizeAction> resizeActions;
    int ticks = 100;
    std::string pngPath;
    std::string wavPath;
    std::string valuesPath;
    std::string tracePath;
    bool help = false;
};

// Parses the options; false with a message in *error for a bad one.
bool ParseHeadlessOptions(int argc, char** argv, HeadlessOptions* options, std::string* error);

// Runs the simulator headless; returns the process exit code.
int RunHeadless(int argc, char** argv);
