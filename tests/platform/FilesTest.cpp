/*
 * Checks the UTF-16 and UTF-8 conversions, the file helpers, the random generator and the opening
 * of targets by an external program. The file tests work on the real file system, in one temporary
 * folder shared by the whole process, so their file names must not clash. The tests of the
 * settings folder, the program folder and the opener change process-wide state, namely environment
 * variables and the folder override, and put it back at their end. They must therefore not run
 * beside each other in threads.
 */
#include "platform/Files.h"
#include "platform/Random.h"
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The static is filled on the first call, when mkdtemp replaces the X characters with a unique
// ending. Later calls return the same folder.
std::string TempDir()
{
    static std::string dir = [] {
        char templ[] = "/tmp/kyv-files-XXXXXX";
        return std::string(mkdtemp(templ));
    }();
    return dir;
}

TEST(Utf16, RoundTripsIncludingSurrogatePairs)
{
    // Each code point above 0xFFFF is put into a single wchar_t, which needs the 32-bit wchar_t of
    // Linux.
    const std::wstring texts[] = {L"", L"Doppler", L"\u00e4\u00f6\u00fc \u00b5m/s \u2192",
                                  std::wstring(1, wchar_t(0x1F600)) + L"x",
                                  std::wstring(1, wchar_t(0x10FFFF))};
    for (const std::wstring& t : texts) {
        for (bool bom : {false, true}) {
            const auto bytes = WideToUtf16Le(t, bom);
            // The length counts 16-bit units: the emoji with "x" has 3, and with the BOM 4, so 8
            // bytes.
            EXPECT_EQ(bytes.size(), (Utf16Length(t) + (bom ? 1 : 0)) * 2);
            // Starts as the opposite of the expected answer, so a converter that leaves the flag
            // untouched fails.
            bool hadBom = !bom;
            EXPECT_EQ(Utf16LeToWide(bytes, &hadBom), t);
            EXPECT_EQ(hadBom, bom);
        }
        EXPECT_EQ(Utf8ToWide(WideToUtf8(t)), t);
    }
    // 0x1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00, each stored low byte first.
    const auto smile = WideToUtf16Le(std::wstring(1, wchar_t(0x1F600)), false);
    ASSERT_EQ(smile.size(), 4u);
    EXPECT_EQ(smile[0], 0x3D);
    EXPECT_EQ(smile[1], 0xD8);
    EXPECT_EQ(smile[2], 0x00);
    EXPECT_EQ(smile[3], 0xDE);
}

// Each broken unit becomes one U+FFFD and decoding goes on with the next unit, so a letter behind
// it survives.
TEST(Utf16, MalformedInputGivesReplacementCharacters)
{
    struct Case {
        std::vector<uint8_t> bytes;
        std::wstring text;
    };
    const std::wstring r(1, wchar_t(0xFFFD));
    const Case cases[] = {
        {{0x41, 0x00, 0x42}, L"A" + r},        // odd last byte
        {{0x3D, 0xD8}, r},                     // lone high surrogate at the end
        {{0x3D, 0xD8, 0x41, 0x00}, r + L"A"},  // high surrogate then a letter
        {{0x00, 0xDE, 0x41, 0x00}, r + L"A"},  // lone low surrogate
        {{0xFF}, r},                           // one byte
        {{0xFF, 0xFE}, L""},                   // only the BOM
        {{0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, std::wstring(1, wchar_t(0x1F600))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(Utf16LeToWide(c.bytes), c.text);
    }
    EXPECT_EQ(Utf16LeToWide(nullptr, 0), L"");
    // Invalid code points on the way out.
    EXPECT_EQ(Utf16LeToWide(WideToUtf16Le(std::wstring(1, wchar_t(0xD800)), false)), r);
    // 0xC3 opens a two-byte sequence whose second byte is missing.
    EXPECT_EQ(Utf8ToWide("\xC3"), r);
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(Utf8ToWide("a\xFF"
                         "b"),
              L"a" + r + L"b");
    // The two bytes together give one replacement character, not one each.
    EXPECT_EQ(Utf8ToWide("\xC0\xAF"), r);  // overlong form of "/"
}

TEST(Files, ReadStopsAtTheCapAndRejectsDirectories)
{
    const std::wstring path = Utf8ToWide(TempDir() + "/ten.bin");
    ASSERT_TRUE(WriteFileAtomic(path, "0123456789", 10));
    std::vector<uint8_t> data;
    // A file longer than the cap is no error: the read succeeds with the first 4 bytes.
    ASSERT_TRUE(ReadFileBytes(path, data, 4));
    EXPECT_EQ(std::string(data.begin(), data.end()), "0123");
    ASSERT_TRUE(ReadFileBytes(path, data, 1000));
    EXPECT_EQ(data.size(), 10u);
    EXPECT_EQ(GetFileSize(path), 10);
    // The vector still holds ten bytes from the read before, so the next check shows that a failed
    // read empties it.
    EXPECT_FALSE(ReadFileBytes(Utf8ToWide(TempDir()), data, 100));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(ReadFileBytes(L"/nonexistent/file", data, 100));
    char buf[3];
    // The result is the number of bytes stored, here limited by the buffer, and -1 when the file
    // cannot be read.
    EXPECT_EQ(ReadFileInto(path, buf, sizeof buf), 3);
    EXPECT_EQ(ReadFileInto(L"/nonexistent/file", buf, sizeof buf), -1);
}

TEST(Files, WriteAtOffsetCopyAndFolders)
{
    const std::string dir = TempDir() + "/a/b/c";
    // None of the three levels exists yet, so the call has to create the parents too.
    ASSERT_TRUE(CreateFolder(Utf8ToWide(dir)));
    EXPECT_TRUE(IsDirectory(Utf8ToWide(dir)));
    const std::wstring file = Utf8ToWide(dir + "/x.ini");
    ASSERT_TRUE(WriteFileAtomic(file, "abcdef", 6));
    // Writes in place without truncating: the bytes behind the patch stay and the length remains
    // 6.
    ASSERT_TRUE(WriteFileAt(file, 2, "XY", 2));
    std::vector<uint8_t> data;
    ReadFileBytes(file, data, 100);
    EXPECT_EQ(std::string(data.begin(), data.end()), "abXYef");
    const std::wstring copy = Utf8ToWide(dir + "/copy.ini");
    ASSERT_TRUE(CopyFileOver(file, copy));
    ASSERT_TRUE(CopyFileOver(file, copy));  // overwrites
    EXPECT_TRUE(IsRegularFile(copy));
    // A failed copy must leave the existing target alone, which the successful delete below
    // confirms.
    EXPECT_FALSE(CopyFileOver(Utf8ToWide(dir + "/missing"), copy));
    EXPECT_TRUE(DeleteFileAt(copy));
    EXPECT_FALSE(PathExists(copy));
    EXPECT_EQ(ToNativePath(L"Img\\SetDef.png"), "Img/SetDef.png");
}

TEST(Files, SettingsFolderFollowsXdgConfigHome)
{
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer from getenv. Afterwards the pointer serves
    // only to tell whether the variable was set.
    const std::string keep = old ? old : "";
    setenv("XDG_CONFIG_HOME", "/tmp/cfg-test", 1);
    EXPECT_EQ(GetSettingsFolder(), L"/tmp/cfg-test/Kyv Simulator/");
    // A trailing slash in the variable must not be doubled in the result.
    setenv("XDG_CONFIG_HOME", "/tmp/cfg-test/", 1);
    EXPECT_EQ(GetSettingsFolder(), L"/tmp/cfg-test/Kyv Simulator/");
    unsetenv("XDG_CONFIG_HOME");
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (!home.empty()) {
        EXPECT_EQ(GetSettingsFolder(), Utf8ToWide(home + "/.config/Kyv Simulator/"));
    }
    if (old)
        setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
}

TEST(Files, ProgramFolderIsTheExecutableFolderUnlessOverridden)
{
    const std::wstring folder = GetExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'/');
    // readlink writes no terminator, so the buffer is zeroed and its last byte kept out of reach.
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    // rfind from position 0 finds the folder only at the very start of the path.
    EXPECT_EQ(Utf8ToWide(exe).rfind(folder, 0), 0u);
    // The override is given without a closing slash, and the function has to add it.
    SetProgramFolderOverride(L"/opt/kyv");
    EXPECT_EQ(GetExecutableFolder(), L"/opt/kyv/");
    SetProgramFolderOverride(L"");
    EXPECT_EQ(GetExecutableFolder(), folder);
}

TEST(Random, SeededSequencesRepeatAndCoverFifteenBits)
{
    CRandom a(42), b(42), c(43);
    bool differs = false;
    // Gathers every bit that was ever set, so a bit stuck at zero shows in the check of the low 15
    // bits.
    int orBits = 0;
    for (int i = 0; i < 1000; ++i) {
        const int x = a.Rand();
        EXPECT_EQ(x, b.Rand());
        differs |= x != c.Rand();
        EXPECT_GE(x, 0);
        EXPECT_LE(x, KyvRandMax);
        orBits |= x;
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(orBits & 0x7FFF, 0x7FFF);
    // The low 6 bits are evenly spread.
    int counts[64] = {};
    CRandom r(7);
    for (int i = 0; i < 64000; ++i)
        ++counts[r.Rand() & 63];
    // 64000 draws over 64 values average 1000 each with a standard deviation of about 31, so 200
    // is a wide margin. The fixed seed makes the counts repeatable.
    for (int n : counts)
        EXPECT_NEAR(n, 1000, 200);
}

TEST(Shell, OpenerGetsTheArgumentUnchanged)
{
    // A fake opener first on PATH records its arguments.
    const std::string dir = TempDir() + "/bin";
    CreateFolder(Utf8ToWide(dir));
    const std::string log = TempDir() + "/argv.txt";
    {
        // The inner block closes the stream, so the script is complete on disk before it is run.
        std::ofstream script(dir + "/xdg-open");
        // The script logs the number of arguments, then each argument on a line of its own.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << log << "'\n";
    }
    chmod((dir + "/xdg-open").c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The folder goes in front so that the fake is found before any installed opener.
    setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    // Spaces, semicolons, quotes and command substitutions would all change the count or the text
    // if a shell interpreted them.
    const std::wstring targets[] = {L"https://example.org/a?b=1&c=2", L"/data/Pdf/My file; rm -rf x.pdf",
                                    L"$(touch /tmp/kyv-pwned) `id` \"q\" 'q'", L"\u00e4\u00df.pdf"};
    for (const std::wstring& t : targets) {
        SCOPED_TRACE(WideToUtf8(t));
        // Without this, the log of the previous target could be read in place of a missing new
        // one.
        unlink(log.c_str());
        ASSERT_EQ(ShellOpenAndWait(t, 5000), 0);
        std::ifstream in(log);
        std::string count, arg;
        std::getline(in, count);
        std::getline(in, arg);
        EXPECT_EQ(count, "1");
        EXPECT_EQ(arg, WideToUtf8(t));
    }
    // This file would exist if the substitution in the third target had been executed.
    EXPECT_FALSE(PathExists(L"/tmp/kyv-pwned"));
    EXPECT_TRUE(ShellOpen(L"https://example.org"));  // returns at once, reaped in the background
    EXPECT_FALSE(ShellOpen(L""));
    setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
