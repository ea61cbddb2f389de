#pragma once
// Tool sets of the tool panel: the set names, the ".def" table with its tool
// records, the hint file, and the small parsers behind them. The panel itself
// (loading, states, drawing, hover and clicks) is a part of the main view, in
// app/ToolPanel.cpp.

#include "app/kit/ToolStates.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Records of a ".def" file and the bytes of the file and of one record.
constexpr int MaxTools = 72;
constexpr int ToolRecordBytes = 160;
constexpr int ToolSetFileBytes = 8 + MaxTools * ToolRecordBytes;  // 11,528
// UTF-16 units of a tool's command, with the terminating zero.
constexpr int ToolCommandChars = 64;
// Byte offset of the command in a record.
constexpr int ToolCommandOffset = 32;
// Largest hint file read, bytes.
constexpr int ToolHintFileMaxBytes = 8192;
// Separators "<>" read from a hint file, and hints stored.
constexpr int MaxHintSeparators = 72;
constexpr int MaxToolHints = 69;
// Readout slots 1..8.
constexpr int MaxToolReadouts = 8;
// Ticks a warning message holds the message tool against hover hints.
constexpr int WarningHoldTicks = 50;

// Readout kinds after "set_rpt=".
constexpr int ReadoutNone = 0;
constexpr int ReadoutAbp = 1;
constexpr int ReadoutCardiacOutput = 2;
constexpr int ReadoutHypercapnia = 3;
constexpr int ReadoutCsfBolus = 4;

// One tool (in memory; the command converted from the file's UTF-16).
struct ToolRecord {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // pixels of the set's picture
    int32_t State = 0;                                 // tool-state code, written at run time
    int32_t Compartment = 0;                           // from "art=" / "_app=" commands
    wchar_t Command[ToolCommandChars] = {};

    // Left and top inclusive, right and bottom exclusive.
    bool Holds(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

// The ".def" table of one set.
struct ToolSetTable {
    int32_t TotalSize = ToolSetFileBytes;
    int32_t Count = 0;  // 1..72 once loaded
    ToolRecord Tools[MaxTools];
};

// Why a ".def" file was refused.
enum class ToolDefError { None, WrongSize, BadCount, Unterminated };

// The name of set number n ("SetDef" ...); empty for any other number.
const wchar_t* ToolSetName(int number);

// The table that loading starts from: tool count 1, record i at (2, 2, 32 + i, 32 + i).
void ResetToolSetTable(ToolSetTable& table);

// Decodes a ".def" file into table. Refuses (and leaves table as it was) a file
// whose size is not 11,528 bytes, a tool count outside 1..72 or a used record
// whose command has no terminating zero.
ToolDefError DecodeToolSetFile(const uint8_t* bytes, size_t count, ToolSetTable& table);

// Title (up to the first CR) and hints (between consecutive "<>" separators,
// at most 72 separators read, at most 69 hints kept) of a hint file's text.
// Returns the number of hints found.
int ParseToolHintText(std::wstring_view text, std::wstring* title, std::wstring (&hints)[MaxTools]);

// Readout kind of the tokens that follow "set_rpt=" (a later token in the order
// "_abp_", "_CO_", "_3H_", "_dcsf_" wins).
int ReadoutKindOf(std::wstring_view fromKey);
