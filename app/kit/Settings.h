#pragma once
// The program folder (where the data files are) and the settings file "Kyv.ini"
// (integer values, found by plain substring search of "key=").

#include <string>
#include <string_view>

// Capacity of the stored paths, in characters with the terminating zero.
constexpr int SettingsPathChars = 1024;
// A settings file of this many bytes or fewer counts as empty.
constexpr long IniEmptyMaxBytes = 10;
// Files shorter than this are searched whole ...
constexpr long IniWholeReadBytes = 10000;
// ... longer ones only in their first this many bytes.
constexpr long IniPartReadBytes = 9998;

// Folder of the running program, with its trailing "/".
extern wchar_t g_ProgramFolder[SettingsPathChars];
// Per-user settings folder "<config>/Kyv Simulator/", with its trailing "/".
extern wchar_t g_SettingsFolder[SettingsPathChars];
// Settings file in use: the template in the program folder until GetIniPath
// has found or made the working copy.
extern wchar_t g_IniFilePath[SettingsPathChars];
// Set once the program folder has been resolved.
extern int g_ProgramFolderResolved;

// The program folder (resolved on the first call from /proc/self/exe; empty
// when it cannot be found). Also points g_IniFilePath at the template.
std::wstring GetProgramFolder();

// Replaces the program folder (tests and tools run from another folder) and
// points g_IniFilePath at its "Kyv.ini".
void SetProgramFolder(std::wstring_view folder);

// The working copy "$XDG_CONFIG_HOME/Kyv Simulator/Kyv.ini" (or ~/.config/...),
// copied from the template when missing; g_IniFilePath then points at it, or
// stays at the template when the copy fails.
std::wstring GetIniPath();

// Reads key (such as "dopsize=") into *value. False when the file cannot be
// opened; *value is changed only when the key is in a non-empty file.
bool IniReadInt(const char* key, int* value);

// What IniWriteIntStatus did.
enum class IniWriteStatus {
    NoFile,      // settings file missing or unreadable: nothing written
    EmptyFile,   // 10 bytes or fewer: nothing written
    Replaced,    // the key's line now ends in the new value
    Inserted,    // "key" value CR LF inserted before the first "[end "
    NoEndLine,   // key absent and no "[end ": beep, nothing written
    WriteFailed  // file not writable or the write failed: file unchanged
};

// Sets key to value, in place or by inserting a line before "[end ". The file
// is replaced as a whole (temporary file and rename), so it is never left half
// written.
IniWriteStatus IniWriteIntStatus(const char* key, int value);
void IniWriteInt(const char* key, int value);

// Percent for a stored size factor: truncated like "factor x 100", but a
// factor that is a whole percent within float rounding (0.64f, 0.53f) gives
// that percent, so a saved size reads back as the same size.
int SizeFactorToPercent(float factor);
