#pragma once
// Tool-set numbers and the tool-state codes that every command owner answers for a tool's
// command; the tool panel draws them.

// Number of tool sets ("SetDef" .. "SetICP").
constexpr int ToolSetCount = 10;
// Set numbers that the "_set_" group and the components switch to.
constexpr int ToolSetDef = 0;
constexpr int ToolSetDop = 1;
constexpr int ToolSetIns = 2;
constexpr int ToolSetTxt = 3;
constexpr int ToolSetTrd = 4;
constexpr int ToolSetVmr = 5;
constexpr int ToolSetCar = 6;
constexpr int ToolSetWav = 7;
constexpr int ToolSetSah = 8;
constexpr int ToolSetIcp = 9;
// The set number is the low byte of g_ToolSetIndex; bit 8 is kept when a component changes the set.
constexpr int ToolSetNumberMask = 0xff;
constexpr int ToolSetKeptBit = 0x100;

// g_ToolSetIndex with the set number set (bit 8 kept).
constexpr int WithToolSet(int index, int set) { return (index & ToolSetKeptBit) | set; }
// g_ToolSetIndex with a component's own set switched on, or back to set 0 when it is on already.
constexpr int ToggledToolSet(int index, int own)
{
    return WithToolSet(index, (index & ToolSetNumberMask) == own ? ToolSetDef : own);
}

// Tool states as the command owners answer them.
constexpr int ToolStateNormal = 0;
constexpr int ToolStateOn = 3;
constexpr int ToolStateDisabled = 5;
constexpr int ToolStateSelected = 9;
// Meaning of the state bits.
constexpr int ToolStateBitMarked = 1;    // any non-normal state
constexpr int ToolStateBitBar = 2;       // orange bar under the tool
constexpr int ToolStateBitDisabled = 4;  // covered; clicks ignored
constexpr int ToolStateBitFrame = 8;     // white frame
