#include "app/kit/Settings.h"

#include "platform/Files.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

wchar_t g_ProgramFolder[SettingsPathChars] = {};
wchar_t g_SettingsFolder[SettingsPathChars] = {};
wchar_t g_IniFilePath[SettingsPathChars] = {};
int g_ProgramFolderResolved = 0;

namespace {

constexpr const wchar_t* IniFileName = L"Kyv.ini";
constexpr const char* EndLineMarker = "[end ";
// Largest settings file that a write takes on (larger ones are left alone).
constexpr size_t IniMaxWriteBytes = 1 << 20;

// Stores text in a path buffer; false (buffer empty) when it does not fit.
bool StorePath(wchar_t* buffer, std::wstring_view text)
{
    if (text.size() >= static_cast<size_t>(SettingsPathChars)) {
        buffer[0] = 0;
        return false;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return true;
}

// The template beside the program; empty while the program folder is unknown
// (never a path relative to the working folder).
std::wstring TemplatePath()
{
    return g_ProgramFolder[0] ? std::wstring(g_ProgramFolder) + IniFileName : std::wstring();
}

// The part of the file that keys are searched in: all of a file shorter than
// 10,000 bytes, else its first 9,998 bytes.
size_t SearchWindow(size_t fileBytes)
{
    return fileBytes < static_cast<size_t>(IniWholeReadBytes) ? fileBytes
                                                              : static_cast<size_t>(IniPartReadBytes);
}

// atoi of the text at pos: blanks skipped, optional sign, digits; saturating.
int ParseValueAt(std::string_view text, size_t pos)
{
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
        ++pos;
    size_t begin = pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        begin = ++pos;
    }
    unsigned long long magnitude = 0;
    const auto result = std::from_chars(text.data() + begin, text.data() + text.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range)
        return negative ? INT_MIN : INT_MAX;
    if (result.ec != std::errc())
        return 0;
    const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    const long long v = static_cast<long long>(std::min<unsigned long long>(magnitude, limit));
    return static_cast<int>(negative ? -v : v);
}

// Copies the template as a whole (temporary file and rename), so that a crash
// never leaves a half copy that later starts would take for the working copy.
// The copy is an ordinary writable file whatever the template's mode.
bool CopyTemplate(const std::wstring& from, const std::wstring& to)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(from, bytes, IniMaxWriteBytes) ||
        GetFileSize(from) != static_cast<int64_t>(bytes.size()))
        return false;
    return WriteFileAtomic(to, bytes.data(), bytes.size());
}

// The file a path leads to through its symbolic links; the path itself when it cannot be resolved.
std::wstring FileBehindLinks(const std::wstring& path)
{
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::canonical(ToNativePath(path), ec);
    return ec ? path : Utf8ToWide(resolved.string());
}

// True when both names lead to one existing file.
bool IsSameFile(const std::wstring& a, const std::wstring& b)
{
    if (a.empty() || b.empty())
        return false;
    struct stat sa {
    }, sb{};
    return stat(ToNativePath(a).c_str(), &sa) == 0 && stat(ToNativePath(b).c_str(), &sb) == 0 &&
        sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A file without any write permission is read-only for every user: the superuser, whom the
// permission check lets through, does not replace it either.
bool IsReadOnlyFile(const std::wstring& path)
{
    const std::string native = ToNativePath(path);
    if (access(native.c_str(), W_OK) != 0)
        return true;
    struct stat st;
    return stat(native.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::wstring GetProgramFolder()
{
    if (!g_ProgramFolderResolved) {
        StorePath(g_ProgramFolder, GetExecutableFolder());
        StorePath(g_IniFilePath, TemplatePath());
        g_ProgramFolderResolved = 1;
    }
    return g_ProgramFolder;
}

void SetProgramFolder(std::wstring_view folder)
{
    std::wstring text(folder);
    if (!text.empty() && text.back() != L'/')
        text.push_back(L'/');
    StorePath(g_ProgramFolder, text);
    StorePath(g_IniFilePath, TemplatePath());
    g_ProgramFolderResolved = 1;
}

std::wstring GetIniPath()
{
    GetProgramFolder();
    if (StorePath(g_SettingsFolder, GetSettingsFolder()) && g_SettingsFolder[0] != 0) {
        const std::wstring candidate = std::wstring(g_SettingsFolder) + IniFileName;
        if (IsRegularFile(candidate) && access(ToNativePath(candidate).c_str(), R_OK) == 0) {
            StorePath(g_IniFilePath, candidate);
            return candidate;
        }
        CreateFolder(g_SettingsFolder);
        const std::wstring source = TemplatePath();
        if (!source.empty() && CopyTemplate(source, candidate) && StorePath(g_IniFilePath, candidate))
            return candidate;
    }
    // Without a working copy the template itself is read (never written).
    StorePath(g_IniFilePath, TemplatePath());
    return g_IniFilePath;
}

bool IniReadInt(const char* key, int* value)
{
    const std::wstring path = g_IniFilePath;
    const int64_t size = GetFileSize(path);
    std::vector<uint8_t> bytes;
    if (path.empty() || size < 0 || !ReadFileBytes(path, bytes, IniWholeReadBytes))
        return false;
    if (static_cast<int64_t>(bytes.size()) <= IniEmptyMaxBytes || size <= IniEmptyMaxBytes)
        return true;
    const size_t window = SearchWindow(static_cast<size_t>(size));
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min(window, bytes.size()));
    const size_t keyLength = std::strlen(key);
    const size_t at = keyLength ? text.find(std::string_view(key, keyLength)) : std::string_view::npos;
    if (at != std::string_view::npos && value != nullptr)
        *value = ParseValueAt(text, at + keyLength);
    return true;
}

IniWriteStatus IniWriteIntStatus(const char* key, int value)
{
    const std::wstring path = g_IniFilePath;
    // The template beside the program is what every first start copies: it is never written,
    // also not through another name (a linked settings folder).
    if (path == TemplatePath() || IsSameFile(path, TemplatePath()))
        return IniWriteStatus::WriteFailed;
    const int64_t size = GetFileSize(path);
    std::vector<uint8_t> bytes;
    if (path.empty() || size < 0 || !ReadFileBytes(path, bytes, IniMaxWriteBytes))
        return IniWriteStatus::NoFile;
    if (static_cast<int64_t>(bytes.size()) <= IniEmptyMaxBytes)
        return IniWriteStatus::EmptyFile;
    // A file too big to take on whole is left as it is.
    if (static_cast<int64_t>(bytes.size()) != size)
        return IniWriteStatus::WriteFailed;

    const std::string text(bytes.begin(), bytes.end());
    const std::string_view window(text.data(), SearchWindow(text.size()));
    const std::string_view keyText(key, std::strlen(key));
    const std::string number = std::to_string(value);

    std::string result;
    IniWriteStatus status;
    const size_t at = keyText.empty() ? std::string::npos : window.find(keyText);
    if (at != std::string::npos) {
        // The old number and the rest of the key's line give way to the new number;
        // a key on a last line without a line end has no rest.
        const size_t after = at + keyText.size();
        size_t rest = text.find_first_of("\r\n", after);
        if (rest == std::string::npos)
            rest = text.size();
        result = text.substr(0, after) + number + text.substr(rest);
        status = IniWriteStatus::Replaced;
    } else {
        const size_t end = window.find(EndLineMarker);
        if (end == std::string::npos) {
            MessageBeep(MB_OK);
            return IniWriteStatus::NoEndLine;
        }
        result = text.substr(0, end);
        result.append(keyText);
        result += number + "\r\n";
        result += text.substr(end);
        status = IniWriteStatus::Inserted;
    }
    // A read-only file stays unchanged, as a write into it would fail.
    if (IsReadOnlyFile(path))
        return IniWriteStatus::WriteFailed;
    // A working copy reached through symbolic links is replaced where they lead, so the links stay.
    if (!WriteFileAtomic(FileBehindLinks(path), result.data(), result.size()))
        return IniWriteStatus::WriteFailed;
    return status;
}

void IniWriteInt(const char* key, int value) { IniWriteIntStatus(key, value); }

int SizeFactorToPercent(float factor)
{
    // Tolerance below a whole percent that still counts as that percent.
    constexpr double wholePercentTolerance = 1e-3;
    return static_cast<int>(std::floor(static_cast<double>(factor) * 100.0 + wholePercentTolerance));
}
