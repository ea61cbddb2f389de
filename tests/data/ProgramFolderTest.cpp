// The generated program folder: every file exists with the size and header
// that its reader needs.
#include "app/kit/IconStrip.h"
#include "app/kit/Language.h"
#include "app/kit/Settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path ProgramDir = KYV_TEST_PROGRAM_DIR;

// Returns an empty vector when the file cannot be opened, because the stream iterator then equals
// the end iterator at once. Callers depend on this: their size checks turn a missing file into an
// ordinary test failure.
std::vector<uint8_t> ReadAll(const fs::path& p)
{
    // Binary mode keeps CR LF pairs intact on platforms that would otherwise translate them, and
    // the settings test checks those bytes.
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The caller must make sure that at + 3 is inside the buffer. The top byte is widened to unsigned
// before the shift, since a byte of 0x80 or more moved up by 24 would run into the sign bit of
// int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
// PNG stores its numbers high byte first, so 00 00 02 8E reads as 654.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at)
{
    return (static_cast<uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

struct PictureSize {
    int width = 0;
    int height = 0;
};

// Width and height from a PNG's IHDR chunk; zero when the signature is wrong.
PictureSize PngSize(const std::vector<uint8_t>& b)
{
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk: 4 length, 4 type, 13 data and 4
    // checksum. The size test comes first so that neither comparison reads past a short or empty
    // buffer.
    if (b.size() < 33 || std::memcmp(b.data(), sig, 8) != 0 || std::memcmp(&b[12], "IHDR", 4) != 0)
        return {};
    return {static_cast<int>(Be32(b, 16)), static_cast<int>(Be32(b, 20))};
}

// Width and height from a JPEG's first start-of-frame segment; zero when not found.
PictureSize JpegSize(const std::vector<uint8_t>& b)
{
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return {};
    size_t i = 2;
    // Walks from segment to segment, starting behind the two-byte start-of-image marker. The bound
    // keeps b[i + 8], the furthest byte read below, inside the buffer.
    while (i + 9 < b.size()) {
        if (b[i] != 0xFF)
            return {};
        const uint8_t marker = b[i + 1];
        const size_t length = (b[i + 2] << 8) | b[i + 3];
        // C4, C8 and CC lie in the same range but are not frame headers: they mark Huffman tables,
        // a reserved extension and arithmetic coding conditions.
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // After marker and length comes one precision byte, then the height at i + 5 and the width
        // at i + 7, so the two are swapped into PictureSize order.
        if (startOfFrame)
            return {(b[i + 7] << 8) | b[i + 8], (b[i + 5] << 8) | b[i + 6]};
        // The length counts its own two bytes but not the marker. A segment at 2 with length 16
        // therefore ends at 2 + 2 + 16 = 20, where the next marker has to be.
        i += 2 + length;
    }
    return {};
}

TEST(ProgramFolder, FoldersExist)
{
    for (const char* folder : {"Img", "Ins", "Txt", "Fig", "Pdf"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(fs::is_directory(ProgramDir / folder));
    }
}

TEST(ProgramFolder, SettingsTemplate)
{
    const std::vector<uint8_t> b = ReadAll(ProgramDir / "Kyv.ini");
    ASSERT_GT(b.size(), 10u);  // 10 bytes or less counts as empty
    ASSERT_LT(b.size(), 9998u);
    const std::string text(b.begin(), b.end());
    // Every line ends in CR LF, and one line begins with "[end ".
    bool endLine = false;
    // Index of the first character of the current line. It moves only past an LF, so after the
    // loop it equals text.size() exactly when the file closes with a line end.
    size_t lineStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(text[i - 1], '\r') << "line end at " << i;
            if (text.compare(lineStart, 5, "[end ") == 0)
                endLine = true;
            lineStart = i + 1;
        } else if (text[i] == '\r') {
            ASSERT_LT(i + 1, text.size());
            EXPECT_EQ(text[i + 1], '\n');
        }
    }
    EXPECT_EQ(lineStart, text.size()) << "last line without CR LF";
    EXPECT_TRUE(endLine);
    // The first shutdown must be able to add these itself.
    EXPECT_EQ(text.find("audiovol="), std::string::npos);
    EXPECT_EQ(text.find("pagelast="), std::string::npos);
}

TEST(ProgramFolder, SettingsTemplateReadsThroughTheSettingsFile)
{
    SetProgramFolder((ProgramDir.wstring() + L"/"));
    struct Case {
        const char* key;
        int expected;
    };
    const Case cases[] = {{"dopsize=", 64},  {"fftsize=", 100}, {"kyvisize=", 100},
                          {"insosize=", 62}, {"font=", 4},      {"clicksound=", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // None of the expected values is -12345, so a match proves that IniReadInt stored the
        // number.
        int value = -12345;
        ASSERT_TRUE(IniReadInt(c.key, &value));
        EXPECT_EQ(value, c.expected);
    }
    int untouched = -7;
    // This key is absent from the template, as the previous test checks. The call must still
    // succeed and leave the variable alone, so that a default set beforehand survives.
    EXPECT_TRUE(IniReadInt("audiovol=", &untouched));
    EXPECT_EQ(untouched, -7);
}

// Every entry number that the program asks the language table for.
constexpr int UsedEntries[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16, 17,
                               18, 19, 20, 21, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 35, 36,
                               37, 38, 39, 40, 41, 42, 43, 50, 51, 52, 53, 54, 55, 56, 57, 58, 60,
                               61, 62, 63, 64, 66, 67, 68, 69, 70, 72, 73, 74, 75, 76};

TEST(ProgramFolder, LanguageFileFormat)
{
    const std::vector<uint8_t> b = ReadAll(ProgramDir / "Kyv.txt");
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xFE);
    EXPECT_LE(b.size(), static_cast<size_t>(LanguageFileMaxBytes));
    EXPECT_EQ(b.size() % 2, 0u);
    // Tags: "<#" + four digits + ">", at most 128, the last with nothing after it
    // but the line end.
    std::u16string text;
    for (size_t i = 2; i + 1 < b.size(); i += 2)
        text.push_back(static_cast<char16_t>(Le16(b, i)));
    int tags = 0;
    size_t lastTag = 0;
    for (size_t p = text.find(u"<#"); p != std::u16string::npos; p = text.find(u"<#", p + 2)) {
        ++tags;
        lastTag = p;
        // A tag needs seven characters, from p to p + 6. Stopping here also keeps lastTag + 7
        // within the text for the final substr.
        ASSERT_LT(p + 6, text.size());
        for (size_t k = 2; k < 6; ++k)
            EXPECT_TRUE(text[p + k] >= u'0' && text[p + k] <= u'9') << "tag at " << p;
        EXPECT_EQ(text[p + 6], u'>');
    }
    EXPECT_GE(tags, 2);
    EXPECT_LE(tags, LanguageTableSize);
    EXPECT_EQ(text.substr(lastTag + 7), u"\r\n") << "the closing tag must end the file";
}

TEST(ProgramFolder, LanguageFileHoldsEveryUsedEntry)
{
    // GetLangText answers from the table loaded here, so a failed load ends the test instead of
    // producing one failure per entry.
    ASSERT_EQ(LoadLanguageTable((ProgramDir / "Kyv.txt").wstring()), LanguageLoadResult::Loaded);
    for (int number : UsedEntries) {
        SCOPED_TRACE(number);
        const std::wstring text = GetLangText(number);
        EXPECT_FALSE(text.empty());
        for (wchar_t ch : text)
            EXPECT_GE(ch, 32);
    }
    // The follow-up hint carries the day placeholder within its first ten characters.
    const std::wstring hint = GetLangText(24);
    const size_t dollar = hint.find(L'$');
    ASSERT_NE(dollar, std::wstring::npos);
    EXPECT_LT(dollar, 10u);
    EXPECT_LT(dollar + 1, hint.size());
    // Texts that a number follows end in a blank or a separator.
    for (int number : {12, 25, 37}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(GetLangText(number).back(), L' ');
    }
    // Button labels fit a button.
    for (int number = 0; number <= 10; ++number)
        EXPECT_LE(GetLangText(number).size(), 9u) << number;
}

TEST(ProgramFolder, SplashPicture)
{
    const std::vector<uint8_t> b = ReadAll(ProgramDir / "Fig" / "Splash.jpg");
    const PictureSize s = JpegSize(b);
    EXPECT_GE(s.height, 16);
    EXPECT_GT(s.width, s.height);
    // An unreadable file has already failed the size checks with 0 by 0; this stop keeps b.size()
    // - 2 from wrapping round on an empty buffer.
    ASSERT_GE(b.size(), 4u);
    EXPECT_EQ(b[b.size() - 2], 0xFF);  // end-of-image marker
    EXPECT_EQ(b[b.size() - 1], 0xD9);
}

TEST(ProgramFolder, IconStripAndAppIcon)
{
    const PictureSize strip = PngSize(ReadAll(ProgramDir / IconStrip::FileName));
    EXPECT_EQ(strip.width, IconStrip::Width);
    EXPECT_EQ(strip.height, IconStrip::Height);
    // The constants are pinned as well as the picture, so changing both in step still fails here.
    EXPECT_EQ(IconStrip::Width, 654);
    EXPECT_EQ(IconStrip::Height, 470);
    const PictureSize icon = PngSize(ReadAll(ProgramDir / IconStrip::AppIconFileName));
    // Excludes the 0 by 0 of an unreadable file, which would pass the square test on the next
    // line.
    EXPECT_GT(icon.width, 15);
    EXPECT_EQ(icon.width, icon.height);
}

TEST(IconStripTable, CutOutsLieInsideAndApart)
{
    for (int i = 0; i < IconStrip::CutCount; ++i) {
        const auto& [name, a] = IconStrip::AllCuts[i];
        SCOPED_TRACE(name);
        EXPECT_GE(a.x, 0);
        EXPECT_GE(a.y, 0);
        EXPECT_LE(a.Right(), IconStrip::Width);
        EXPECT_LE(a.Bottom(), IconStrip::Height);
        // j stays below i, so each pair is compared once. The comparisons are strict, which lets
        // cut-outs touch: ImgFlipSide starts at y 34 with height 52 and ends at 86, where ImgTrend
        // begins.
        for (int j = 0; j < i; ++j) {
            const auto& [other, b] = IconStrip::AllCuts[j];
            const bool overlap = a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
            EXPECT_FALSE(overlap) << "overlaps " << other;
        }
    }
}

TEST(IconStripTable, FixedPositionsAndSizes)
{
    struct Case {
        IconStrip::Cut cut;
        IconStrip::Cut expected;
    };
    const Case cases[] = {
        {IconStrip::DepthUnit, {292, 32, 20, 84}},
        {IconStrip::RawInfo, {379, 296, 50, 50}},
        {IconStrip::WaveSetSwitch, {484, 296, 49, 50}},
        {IconStrip::TrendSetSwitch, {606, 227, 41, 52}},
        {IconStrip::ImgResizeGrip, {551, 2, 45, 31}},
        {IconStrip::ImgToolSet, {551, 34, 45, 52}},
        {IconStrip::ImgFlipSide, {597, 34, 45, 52}},
        {IconStrip::ImgTrend, {598, 86, 45, 52}},
        {IconStrip::ColourProbe, {0, 24, 34, 40}},
        {IconStrip::ColourModeDirectional, {546, 173, 51, 51}},
        {IconStrip::ColourModePower, {546, 232, 51, 51}},
        {IconStrip::ColourZoomGrip, {174, 350, 28, 42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.expected.x << "," << c.expected.y);
        EXPECT_EQ(c.cut.x, c.expected.x);
        EXPECT_EQ(c.cut.y, c.expected.y);
        EXPECT_EQ(c.cut.width, c.expected.width);
        EXPECT_EQ(c.cut.height, c.expected.height);
    }
    // Pictures whose place is ours but whose size is fixed.
    EXPECT_EQ(IconStrip::DirectionNormal.width, 12);
    EXPECT_EQ(IconStrip::DirectionNormal.height, 39);
    EXPECT_EQ(IconStrip::DirectionInverted.width, 12);
    EXPECT_EQ(IconStrip::DirectionInverted.height, 39);
    EXPECT_EQ(IconStrip::Probe.width, 40);
    EXPECT_EQ(IconStrip::Probe.height, 55);
    EXPECT_EQ(IconStrip::ProbeColour.width, 42);
    EXPECT_EQ(IconStrip::ProbeColour.height, 114);
    EXPECT_EQ(IconStrip::SpectrumSizeHandle.width, 26);
    EXPECT_EQ(IconStrip::SpectrumSizeHandle.height, 42);
    EXPECT_EQ(IconStrip::ButtonBack.width, 73);
    EXPECT_EQ(IconStrip::ButtonBackHighlighted.width, 73);
    EXPECT_EQ(IconStrip::ButtonBackCompact.width, 52);
    EXPECT_EQ(IconStrip::ButtonBackCompactHighlighted.width, 52);
    for (const auto& c : {IconStrip::ButtonBack, IconStrip::ButtonBackHighlighted,
                          IconStrip::ButtonBackCompact, IconStrip::ButtonBackCompactHighlighted})
        EXPECT_EQ(c.height, 104);
}

TEST(ProgramFolder, ClickSoundIsPcmWave)
{
    const std::vector<uint8_t> b = ReadAll(ProgramDir / "Click.wav");
    // 44 bytes are the plain header: 12 for RIFF and WAVE, 24 for a format chunk with 16 data
    // bytes, 8 for the data chunk's own header. The fixed offsets below hold only for that layout.
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(Le32(b, 4), b.size() - 8);
    EXPECT_EQ(std::memcmp(&b[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(Le16(b, 20), 1);   // PCM
    EXPECT_EQ(Le16(b, 34), 16);  // bits per sample
    const uint32_t rate = Le32(b, 24);
    const uint16_t channels = Le16(b, 22);
    EXPECT_EQ(std::memcmp(&b[36], "data", 4), 0);
    const uint32_t dataBytes = Le32(b, 40);
    EXPECT_EQ(dataBytes, b.size() - 44);
    ASSERT_GT(rate, 0u);
    ASSERT_GT(channels, 0u);
    // Two bytes per sample follow from 16 bits: 4410 bytes at 44100 Hz mono last 4410 / 88200 =
    // 0.05 s.
    const double seconds = static_cast<double>(dataBytes) / (rate * channels * 2);
    EXPECT_GT(seconds, 0.005);
    EXPECT_LT(seconds, 0.2);  // a click, not a tone
}

TEST(ProgramFolder, SamplePdf)
{
    const std::vector<uint8_t> b = ReadAll(ProgramDir / "Pdf" / "Kyv-Notes.pdf");
    ASSERT_GT(b.size(), 100u);
    const std::string text(b.begin(), b.end());
    EXPECT_EQ(text.rfind("%PDF-", 0), 0u);
    EXPECT_NE(text.find("%%EOF"), std::string::npos);
    // The cross-reference table lies where "startxref" says.
    const size_t sx = text.rfind("startxref\n");
    ASSERT_NE(sx, std::string::npos);
    // The search text is 10 characters long, so the digits start at sx + 10, and stoul stops at
    // the first character that is no digit.
    const size_t xref = std::stoul(text.substr(sx + 10));
    EXPECT_EQ(text.compare(xref, 4, "xref"), 0);
}

}  // namespace
