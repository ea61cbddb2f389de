#include "app/kit/Language.h"

#include "platform/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(LanguageParse, Cases)
{
    // Entry 1 holds a word, entry 2 (the closing tag) is empty.
    EXPECT_EQ(ParseLanguageText(L"<#0001>Word<#0002>"), 2);
    EXPECT_EQ(LanguageTable.count, 2);
    EXPECT_EQ(GetLangText(1), L"Word");
    EXPECT_EQ(GetLangText(2), L"");

    // Line ends and tabs vanish, blanks stay; text before the first tag is ignored.
    ParseLanguageText(L"\xFEFFheader <#0010>Two\r\n\twords here\r\n<#0011>x<#0012>");
    EXPECT_EQ(GetLangText(10), L"Twowords here");
    EXPECT_EQ(GetLangText(11), L"x");

    // Absent, negative and large numbers give empty texts.
    EXPECT_EQ(GetLangText(99), L"");
    EXPECT_EQ(GetLangText(-1), L"");
    EXPECT_EQ(GetLangText(100000), L"");

    // The first of two equal numbers wins.
    ParseLanguageText(L"<#0005>first<#0005>second<#0006>");
    EXPECT_EQ(GetLangText(5), L"first");

    // A one-digit tag cuts the three characters before it; one right after a
    // short text gives an empty text instead of a negative range.
    ParseLanguageText(L"<#0001>abcdef<#2>gh<#3>");
    EXPECT_EQ(GetLangText(1), L"abc");
    EXPECT_EQ(GetLangText(2), L"");
    ParseLanguageText(L"<#1>a<#2>b<#0003>");
    EXPECT_EQ(GetLangText(1), L"");
    EXPECT_EQ(LanguageTable.count, 3);

    // A tag of five digits is malformed: five characters are examined, no ">".
    ParseLanguageText(L"<#12345>abc<#0002>");
    EXPECT_EQ(LanguageTable.number[0], 12345);

    // No tags at all.
    EXPECT_EQ(ParseLanguageText(L"no tags"), 0);
    EXPECT_EQ(LanguageTable.count, 0);
    EXPECT_EQ(ParseLanguageText(L""), 0);
    EXPECT_EQ(ParseLanguageText(L"<#"), 1);
}

TEST(LanguageParse, AtMost128Entries)
{
    std::wstring text;
    for (int i = 0; i < 200; ++i) {
        wchar_t tag[16];
        swprintf(tag, 16, L"<#%04d>", i);
        text += tag;
        text += L"t" + std::to_wstring(i);
    }
    EXPECT_EQ(ParseLanguageText(text), 200);
    EXPECT_EQ(LanguageTable.count, LanguageTableSize);
    EXPECT_EQ(GetLangText(127), L"t127");  // the 128th still has its text
    EXPECT_EQ(GetLangText(128), L"");
    EXPECT_EQ(GetLangText(0), L"t0");
}

class LanguageFile : public testing::Test {
protected:
    void SetUp() override
    {
        path = fs::temp_directory_path() / ("kyv-lang-" + std::to_string(::getpid()) + ".txt");
    }
    void TearDown() override { fs::remove(path); }
    void WriteBytes(const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // UTF-16LE with BOM: entries then padding text up to exactly `bytes` bytes.
    std::vector<uint8_t> FileOfSize(size_t bytes)
    {
        std::wstring text = L"<#0001>One<#0002>Two<#0003>";
        std::vector<uint8_t> data = WideToUtf16Le(text, true);
        while (data.size() < bytes)
            data.push_back(data.size() % 2 ? 0 : 'x');
        data.resize(bytes);
        return data;
    }
    fs::path path;
};

TEST_F(LanguageFile, MissingExactAndTooLong)
{
    EXPECT_EQ(LoadLanguageTable(path.wstring()), LanguageLoadResult::Missing);
    EXPECT_EQ(LanguageTable.count, 0);

    WriteBytes(FileOfSize(LanguageFileMaxBytes));
    EXPECT_EQ(LoadLanguageTable(path.wstring()), LanguageLoadResult::Loaded);
    EXPECT_EQ(GetLangText(1), L"One");
    EXPECT_EQ(GetLangText(2), L"Two");

    WriteBytes(FileOfSize(LanguageFileMaxBytes + 1));
    EXPECT_EQ(LoadLanguageTable(path.wstring()), LanguageLoadResult::TooLong);
    EXPECT_EQ(GetLangText(1), L"One");  // the first 16,384 bytes stay in use
}

TEST_F(LanguageFile, FullFileWithoutZeroAndOddBytes)
{
    // 16,384 bytes of tags with no zero character anywhere: read only what was read.
    std::wstring text;
    int n = 0;
    while ((text.size() + 20) * 2 < static_cast<size_t>(LanguageFileMaxBytes)) {
        wchar_t tag[16];
        swprintf(tag, 16, L"<#%04d>", n++ % 9999);
        text += tag;
        text += L"abcdefgh";
    }
    std::vector<uint8_t> data = WideToUtf16Le(text, false);
    while (data.size() < static_cast<size_t>(LanguageFileMaxBytes))
        data.push_back(data.size() % 2 ? 0 : 'y');
    WriteBytes(data);
    EXPECT_EQ(LoadLanguageTable(path.wstring()), LanguageLoadResult::Loaded);
    EXPECT_EQ(LanguageTable.count, LanguageTableSize);
    EXPECT_EQ(GetLangText(0), L"abcdefgh");

    // A zero character ends the text; an odd last byte is no crash.
    std::vector<uint8_t> zero = WideToUtf16Le(L"<#0001>ab", false);
    zero.push_back(0);
    zero.push_back(0);
    const std::vector<uint8_t> more = WideToUtf16Le(L"<#0002>cd<#0003>", false);
    zero.insert(zero.end(), more.begin(), more.end());
    zero.push_back('z');
    WriteBytes(zero);
    EXPECT_EQ(LoadLanguageTable(path.wstring()), LanguageLoadResult::Loaded);
    EXPECT_EQ(LanguageTable.count, 1);
    EXPECT_EQ(GetLangText(2), L"");
}

TEST(LanguageFileShipped, HoldsTheTextsTheFrameUses)
{
    const std::wstring path = std::wstring(KYV_TEST_PROGRAM_DIR L"/Kyv.txt");
    ASSERT_TRUE(IsRegularFile(path)) << "Kyv.txt missing from the program folder";
    EXPECT_EQ(LoadLanguageTable(path), LanguageLoadResult::Loaded);
    for (int number : {0, 10, 12, 13, 29, 40, 41, 42, 43, 76}) {
        SCOPED_TRACE(number);
        EXPECT_FALSE(GetLangText(number).empty());
    }
}

}  // namespace
