// Files, folders and the UTF-16LE codec.
// Provides:
//  - GetExecutableFolder(): the folder of /proc/self/exe with a trailing "/" (SetProgramFolderOverride
//    for tests); GetSettingsFolder(): "$XDG_CONFIG_HOME/Kyv Simulator/" ("~/.config/Kyv Simulator/")
//  - path helpers: ToNativePath (wide -> UTF-8, "\" -> "/"), PathExists, IsRegularFile, IsDirectory,
//    GetFileSize, CreateFolder, CopyFileOver, DeleteFileAt
//  - ReadFileBytes: whole-file read up to a byte cap (never reads past it); WriteFileAtomic
//    (temp file + rename; a replaced file keeps its mode); WriteFileAt (write at an offset without
//    truncating)
//  - UTF-16LE <-> std::wstring (surrogate pairs, BOM, malformed input -> U+FFFD) and UTF-8 <-> wide
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Program folder and settings folder, both ending in "/".
std::wstring GetExecutableFolder();
void SetProgramFolderOverride(const std::wstring& folder);  // empty: back to /proc/self/exe
std::wstring GetSettingsFolder();

std::string ToNativePath(const std::wstring& path);
bool PathExists(const std::wstring& path);
bool IsRegularFile(const std::wstring& path);
bool IsDirectory(const std::wstring& path);
int64_t GetFileSize(const std::wstring& path);  // -1 when missing or not a regular file
bool CreateFolder(const std::wstring& path);    // also its missing parents; true when it exists after
bool CopyFileOver(const std::wstring& from, const std::wstring& to);  // overwrites; keeps it writable
bool DeleteFileAt(const std::wstring& path);

// Reads a regular file, at most maxBytes of it. False (out empty) when missing or unreadable.
bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& out, size_t maxBytes);
// Reads up to cap bytes into buf; returns the bytes read, -1 on failure.
long ReadFileInto(const std::wstring& path, void* buf, size_t cap);
bool WriteFileAtomic(const std::wstring& path, const void* data, size_t bytes);
bool WriteFileAt(const std::wstring& path, size_t offset, const void* data, size_t bytes);

// UTF-16LE bytes to wide text. A leading BOM (FF FE) is skipped and reported; an odd last byte and
// unpaired surrogates give U+FFFD.
std::wstring Utf16LeToWide(const uint8_t* bytes, size_t count, bool* hadBom = nullptr);
std::wstring Utf16LeToWide(const std::vector<uint8_t>& bytes, bool* hadBom = nullptr);
// Wide text to UTF-16LE (characters above U+FFFF as surrogate pairs; invalid code points as U+FFFD).
std::vector<uint8_t> WideToUtf16Le(const std::wstring& text, bool withBom);
// Number of UTF-16 units of the text.
size_t Utf16Length(const std::wstring& text);

std::string WideToUtf8(const std::wstring& text);
// The same into out (its contents replaced, its capacity kept: no allocation once it is large enough).
void WideToUtf8Into(std::wstring_view text, std::string& out);
std::wstring Utf8ToWide(const std::string& text);  // malformed sequences -> U+FFFD
