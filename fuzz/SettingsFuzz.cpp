// Settings files: every key the program reads, then writes of replaced and inserted keys, each
// read back, and a refused write that must leave the file as it was.
#include "FuzzKit.h"

#include "app/kit/Settings.h"
#include "platform/Files.h"

#include <climits>
#include <cwchar>

namespace {

constexpr const char* Keys[] = {
    "audiovol=", "clicksound=", "dopsize=", "fftsize=", "font=",     "insosize=",   "kyvisize=", "pagelast=",
    "showpi=",   "spectcdi=",   "spectmm=", "spectpw=", "spectpwr=", "svposition=", "useicons="};
// Values written: ordinary ones and the ends of the int range.
constexpr int WrittenValues[] = {64, -1, INT_MAX, INT_MIN};

std::vector<uint8_t> FileBytes(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    ReadFileBytes(path, bytes, 1 << 21);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::wstring path = [] {
        // A program folder without a template, so that the scratch file is the working copy.
        SetProgramFolder(FuzzScratchPath(L"program"));
        return FuzzScratchPath(L"Kyv.ini");
    }();
    if (!FuzzWriteScratch(path, data, size))
        return 0;
    std::wcsncpy(g_IniFilePath, path.c_str(), SettingsPathChars - 1);

    for (const char* key : Keys) {
        int value = 12345;
        FuzzCheck(IniReadInt(key, &value), "settings: a written file is read");
        FuzzCheck(size > static_cast<size_t>(IniEmptyMaxBytes) || value == 12345,
                  "settings: an empty file leaves the default");
    }
    int round = 0;
    for (const char* key : {"dopsize=", "pagelast=", "svposition="}) {
        const int value = WrittenValues[round++ % std::size(WrittenValues)];
        const std::vector<uint8_t> before = FileBytes(path);
        const IniWriteStatus status = IniWriteIntStatus(key, value);
        const std::vector<uint8_t> after = FileBytes(path);
        if (status != IniWriteStatus::Replaced && status != IniWriteStatus::Inserted) {
            FuzzCheck(after == before, "settings: a refused write leaves the file as it was");
            continue;
        }
        // Of a file of 10,000 bytes or more only the start is searched, so a key beyond it is not
        // found; a file left at 10 bytes or fewer (a key on a last line without a line end takes
        // the rest of the file with it) counts as empty.
        if (before.size() >= static_cast<size_t>(IniWholeReadBytes) ||
            after.size() >= static_cast<size_t>(IniWholeReadBytes) ||
            after.size() <= static_cast<size_t>(IniEmptyMaxBytes))
            continue;
        int back = 0;
        FuzzCheck(IniReadInt(key, &back) && back == value, "settings: a written key reads back");
    }
    return 0;
}
