/*
 * Defines the shared globals with their start values; the two countdowns begin at the limits named
 * in the header.
 */
#include "app/kit/Globals.h"

int g_DrawingEnabled = 0;
int g_ViewsReady = 0;
int g_MouseMode = 1;
int g_ClickSoundOn = 1;
int g_LayoutId = 0;
int g_ToolSetIndex = 0;
int g_ToolStatesChanged = 0;
int g_ToolRefresh = 0;
int g_NewBeat = 0;
int g_ValueTextsChanged = 0;
int g_CbfDivider = CbfDividerTicks;
int g_WindowClearCount = WindowClearCalls;
long long g_StartupSeed = -1;
