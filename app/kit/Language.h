#pragma once
// The language table: every text of the user interface by number, read once
// from the language file "Kyv.txt" (UTF-16LE; tags "<#NNNN>" before each text).

#include <string>
#include <string_view>

// Entries the table holds.
constexpr int LanguageTableSize = 128;
// Bytes of the language file that are used (a longer file is cut and reported).
constexpr int LanguageFileMaxBytes = 16384;
// Characters in front of an entry's text that its tag takes ("<#" 4 digits ">").
constexpr int LanguageTagChars = 7;
// Characters after "<#" examined for the number and ">".
constexpr int LanguageTagScanChars = 5;
// Room for all texts: at most every character of the file, plus terminators.
constexpr int LanguagePoolChars = LanguageFileMaxBytes / 2 + LanguageTableSize;

struct LanguageTableData {
    int number[LanguageTableSize];      // entry numbers in file order
    int textStart[LanguageTableSize];   // start of each text in pool
    int textLength[LanguageTableSize];  // its length in characters
    wchar_t pool[LanguagePoolChars];    // all texts, each zero-terminated
    int poolUsed;
    int count;  // stored entries, 0..128

    void Clear();
};

extern LanguageTableData LanguageTable;

// Text of the first entry with that number, or an empty text.
std::wstring GetLangText(int number);

// Parses a language text into the table (cleared first); returns the number of
// tags found (entries beyond the 128th are not stored).
int ParseLanguageText(std::wstring_view text);

enum class LanguageLoadResult {
    Loaded,   // whole file used
    TooLong,  // longer than 16,384 bytes: its first 16,384 bytes used
    Missing   // not readable: table left empty
};

// Reads and parses the language file at path (table cleared first). Shows no
// message; the caller shows "Error in Reading Language File" for Missing and
// TooLong.
LanguageLoadResult LoadLanguageTable(const std::wstring& path);

// Caption and text of the language file's error box.
inline constexpr const wchar_t* LanguageErrorText = L"Error in Reading Language File";
inline constexpr const wchar_t* LanguageErrorCaption = L"Kyv error";
