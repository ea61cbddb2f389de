// Language files: loaded from a file as at start-up, then every entry looked up.
#include "FuzzKit.h"

#include "app/kit/Language.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::wstring path = FuzzScratchPath(L"Kyv.txt");
    // A failed write says nothing about the loader, so the input is passed over.
    if (!FuzzWriteScratch(path, data, size))
        return 0;
    const LanguageLoadResult result = LoadLanguageTable(path);
    FuzzCheck(result != LanguageLoadResult::Missing, "language: a written file is read");
    // Works one way only: a file over the limit must give TooLong, but a smaller one may give it
    // too.
    FuzzCheck(result == LanguageLoadResult::TooLong || size <= static_cast<size_t>(LanguageFileMaxBytes),
              "language: a long file is reported");
    // The table is global and is checked whatever the load result was.
    const LanguageTableData& t = LanguageTable;
    FuzzCheck(t.count >= 0 && t.count <= LanguageTableSize, "language: entry count within 0..128");
    FuzzCheck(t.poolUsed >= 0 && t.poolUsed <= LanguagePoolChars, "language: pool use");
    for (int i = 0; i < t.count; ++i) {
        // The strict comparison keeps the position just after an entry inside the pool as well.
        FuzzCheck(t.textStart[i] >= 0 && t.textLength[i] >= 0 &&
                      t.textStart[i] + t.textLength[i] < LanguagePoolChars,
                  "language: an entry inside the pool");
        // Stops at i at the latest. With numbers 5, 7, 5 the third entry gives first = 0, so the
        // lookup must return the first text's length.
        int first = 0;
        while (t.number[first] != t.number[i])
            ++first;
        FuzzCheck(GetLangText(t.number[i]).size() == static_cast<size_t>(t.textLength[first]),
                  "language: a number gives the text of its first entry");
    }
    for (int number : {-1, 0, 1, 9999, 100000})
        GetLangText(number);
    return 0;
}
