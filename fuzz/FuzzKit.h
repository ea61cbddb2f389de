#pragma once
// The shared kit of the fuzz targets: a failed check that stops the run (libFuzzer keeps the input
// as a crash), the program folder the targets read beside the fuzzed file, scratch files of the
// process, the text of a UTF-16 file split into lines, and the checks every command string goes
// through.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Stops the run with a message when ok is false.
void FuzzCheck(bool ok, const char* what);

// The program folder of the build tree (the shipped files), with its trailing "/".
std::wstring FuzzProgramFolder();

// A file of this process's scratch folder (made on first use, removed at exit).
std::wstring FuzzScratchPath(const wchar_t* name);
// Writes the bytes as that file; false when it cannot be written.
bool FuzzWriteScratch(const std::wstring& path, const uint8_t* data, size_t size);

// The UTF-16LE text of the bytes, split at zero characters, CR and LF (empty lines dropped): the
// commands of a tool-set file or the lines of a page.
std::vector<std::wstring> FuzzTextLines(const uint8_t* data, size_t size);

// One command string through the command language's readers that need no view (splitting, group
// prefixes, the token readers, layout numbers, "_axi_display=", the "_pdf_" and "_www_" checks),
// with what each promises checked.
void FuzzCheckCommand(std::wstring_view command);
