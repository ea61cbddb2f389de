#include "app/kit/Language.h"

#include "platform/Files.h"

#include <algorithm>
#include <cstdint>
#include <vector>

LanguageTableData LanguageTable = {};

void LanguageTableData::Clear()
{
    std::fill(std::begin(number), std::end(number), 0);
    std::fill(std::begin(textStart), std::end(textStart), 0);
    std::fill(std::begin(textLength), std::end(textLength), 0);
    pool[0] = 0;
    poolUsed = 1;  // slot 0 is the shared empty text
    count = 0;
}

std::wstring GetLangText(int number)
{
    const LanguageTableData& table = LanguageTable;
    for (int i = 0; i < table.count; ++i) {
        if (table.number[i] == number)
            return std::wstring(table.pool + table.textStart[i], table.textLength[i]);
    }
    return {};
}

namespace {

// Appends an entry; its text is cut when the pool is full.
void StoreEntry(LanguageTableData& table, int number, std::wstring_view source)
{
    if (table.count >= LanguageTableSize)
        return;
    const int start = table.poolUsed;
    int length = 0;
    for (wchar_t c : source) {
        if (c < 32)
            continue;  // line ends, tabs and other control characters are dropped
        if (start + length + 1 >= LanguagePoolChars)
            break;
        table.pool[start + length++] = c;
    }
    table.pool[start + length] = 0;
    table.poolUsed = start + length + 1;
    table.number[table.count] = number;
    table.textStart[table.count] = start;
    table.textLength[table.count] = length;
    ++table.count;
}

}  // namespace

int ParseLanguageText(std::wstring_view text)
{
    LanguageTableData& table = LanguageTable;
    table.Clear();
    // Text starts of the first 128 tags, plus one more so that the 128th text has its end.
    int numbers[LanguageTableSize + 1];
    int starts[LanguageTableSize + 1];
    int recorded = 0;
    int found = 0;
    const size_t length = text.size();
    size_t pos = 0;
    while (pos < length) {
        const size_t tag = text.find(L"<#", pos);
        if (tag == std::wstring_view::npos)
            break;
        size_t i = tag + 2;
        int number = 0;
        bool digits = true;
        for (int examined = 0; examined < LanguageTagScanChars && i < length; ++examined) {
            const wchar_t c = text[i++];
            if (c == L'>')
                break;
            if (digits && c >= L'0' && c <= L'9')
                number = number * 10 + (c - L'0');
            else
                digits = false;
        }
        if (recorded < LanguageTableSize + 1) {
            numbers[recorded] = number;
            starts[recorded] = static_cast<int>(i);
            ++recorded;
        }
        ++found;
        pos = i;
    }
    for (int k = 0; k < recorded && k < LanguageTableSize; ++k) {
        std::wstring_view entry;
        if (k + 1 < recorded) {
            // The text ends where the next tag begins when that tag has four digits; a
            // shorter tag leaves a range that may be empty but never runs backwards.
            const int end = starts[k + 1] - LanguageTagChars;
            if (end > starts[k])
                entry = text.substr(starts[k], end - starts[k]);
        }
        StoreEntry(table, numbers[k], entry);
    }
    return found;
}

LanguageLoadResult LoadLanguageTable(const std::wstring& path)
{
    LanguageTable.Clear();
    std::vector<uint8_t> bytes;
    // One byte beyond the limit tells a file that is too long.
    if (!ReadFileBytes(path, bytes, LanguageFileMaxBytes + 1))
        return LanguageLoadResult::Missing;
    const bool tooLong = bytes.size() > static_cast<size_t>(LanguageFileMaxBytes);
    if (tooLong)
        bytes.resize(LanguageFileMaxBytes);
    std::wstring text = Utf16LeToWide(bytes);
    // The text ends at its first zero character.
    const size_t zero = text.find(L'\0');
    if (zero != std::wstring::npos)
        text.resize(zero);
    ParseLanguageText(text);
    return tooLong ? LanguageLoadResult::TooLong : LanguageLoadResult::Loaded;
}
