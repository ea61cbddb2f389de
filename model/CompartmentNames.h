// Names of the circulation model's compartments (CompartmentIndex 0..109):
// display names, labels with side, command segment names and the segment-file
// name lookup shared with the anatomy views. Pure tables, no state.
#pragma once

#include <string>

// Command segment name lookup ("MCA1-R" -> 44); 0 when the text holds no known name.
int CompartmentFromCommandNameText(const wchar_t* text);

// Segment-file name lookup by approach mask; -1 when no pattern matches.
int CompartmentFromSegmentName(int approachMask, const char* name);
int CompartmentFromSegmentName(int approachMask, const wchar_t* name);

// Short display name without side ("MCA1"); empty for an index without one or out of range.
const wchar_t* GetCompartmentDisplayName(int index);

// Display name with " R" / " L" where the compartment has a side; twelve blanks for index <= 0.
std::wstring GetCompartmentLabel(int index);

// Command segment name of a compartment ("MCA1-R"), empty when it has none.
const wchar_t* GetCompartmentCommandName(int index);

// Waveform variable name: 0 "Off ", 1 "BP ", 2 "FV ", 3 "BF ", 4 "Vol "; else empty.
const wchar_t* GetWaveVariableName(int code);
