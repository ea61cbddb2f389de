#pragma once
// Plain globals of the one window thread, shared by the main view and the
// components.

// Set once, by the first full paint; every drawing routine does nothing while 0.
extern int g_DrawingEnabled;
// Set at the end of start-up phase 2.
extern int g_ViewsReady;
// 1 while the mouse is being used, 0 after a touch.
extern int g_MouseMode;
// Page click sound on.
extern int g_ClickSoundOn;
// The last layout number applied by "_layout=".
extern int g_LayoutId;
// Tool set shown: its number is the low byte.
extern int g_ToolSetIndex;
// Set when tool states must be asked again.
extern int g_ToolStatesChanged;
// Set by components when the tool panel must be asked and drawn again; served by the next tick.
extern int g_ToolRefresh;
// Set by the model at every heart beat, taken by the spectrum pass.
extern int g_NewBeat;
// The page's live values need a redraw.
extern int g_ValueTextsChanged;
// Ticks until the next rCBF map update.
extern int g_CbfDivider;
// Window clears left for the full redraw (the first two calls clear).
extern int g_WindowClearCount;

// Seed of the random generator for start-up; -1 seeds with the time.
extern long long g_StartupSeed;

// Initial values of the counters above.
constexpr int CbfDividerTicks = 10;
constexpr int WindowClearCalls = 2;
