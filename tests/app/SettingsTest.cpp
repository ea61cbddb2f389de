/*
 * Checks reading and writing whole numbers by key in a text settings file, and choosing which
 * settings file is used. The IniFile tests point the process-wide g_IniFilePath at a file in their
 * own folder, put exact bytes there, call the read and write functions and compare the result with
 * what is on disk. The SettingsFolders tests that touch settings start from a program folder:
 * SetProgramFolder comes first, then GetIniPath settles on the working copy or the template. They
 * also redirect XDG_CONFIG_HOME and put it back at the end. As the path outlives a test, a test
 * that uses settings has to set it first.
 */
#include "app/kit/Settings.h"

#include "platform/Files.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A settings file in a fresh temporary folder, used through g_IniFilePath.
class IniFile : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before a test can trigger a message, because refused writes beep and the beeps are
        // counted rather than shown.
        SetHeadlessMessages(true);
        // Process id and test name together keep parallel runs and neighbouring tests out of each
        // other's folders.
        folder = fs::temp_directory_path() /
            ("kyv-settings-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed earlier run with the same process id may have left files here, and a leftover
        // Kyv.ini would spoil the missing-file case.
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = folder / "Kyv.ini";
        const std::wstring wide = path.wstring();
        // std::copy moves only the characters, so the terminator is stored separately below. The
        // array must have room for the path plus that terminator.
        std::copy(wide.begin(), wide.end(), g_IniFilePath);
        g_IniFilePath[wide.size()] = 0;
    }
    void TearDown() override { fs::remove_all(folder); }

    void Write(const std::string& text)
    {
        // Binary mode keeps "\r\n" and the byte count exactly as given, which the 10 and 11 byte
        // cases depend on. Truncation removes what a longer earlier text left.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string Read() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int ReadKey(const char* key, int preset, bool* opened = nullptr)
    {
        // The preset goes in through the same variable the result comes out of, so getting it back
        // means the read left the variable alone.
        int v = preset;
        const bool ok = IniReadInt(key, &v);
        if (opened)
            *opened = ok;
        return v;
    }

    fs::path folder;
    fs::path path;
};

// Holds one of each thing a write has to respect: a remark behind a value, plain keys, the "[end "
// line that marks where new keys go, and text after that line.
const std::string Template =
    "; Kyv settings\r\ndopsize=64 my remark\r\nfftsize=100\r\nfont=4\r\n[end of settings]\r\ntrailer\r\n";

TEST_F(IniFile, ReadCases)
{
    bool opened = false;
    // Missing file: default kept, false.
    EXPECT_EQ(ReadKey("dopsize=", 7, &opened), 7);
    EXPECT_FALSE(opened);

    struct Case {
        std::string text;
        const char* key;
        int expected;
    };
    // All rows are read with the preset 7, so an expected 7 means no value was stored. Text
    // without digits gives 0 instead, and a number too large for int stops at 2147483647.
    const Case cases[] = {
        {"", "dopsize=", 7},               // empty
        {"dopsize=64", "dopsize=", 7},     // 10 bytes: counts as empty
        {"dopsize=64\n", "dopsize=", 64},  // 11 bytes: read
        {Template, "fftsize=", 100},
        {Template, "audiovol=", 7},                                     // absent key keeps the preset
        {"x; dopsize=5 in a remark\r\ndopsize=70\r\n", "dopsize=", 5},  // first occurrence counts
        {"pagelast=-12\r\n[end ]\r\n", "pagelast=", -12},
        {"pagelast=  +33\r\n[end ]\r\n", "pagelast=", 33},
        {"pagelast=abc\r\n[end ]\r\n", "pagelast=", 0},
        {"pagelast=99999999999\r\n[end ]\r\n", "pagelast=", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Write(c.text);
        EXPECT_EQ(ReadKey(c.key, 7, &opened), c.expected);
        // The return value tells whether the file could be opened, not whether the key was found:
        // it is true even for an empty file or an absent key.
        EXPECT_TRUE(opened);
    }
}

TEST_F(IniFile, ReplaceInPlaceDropsTheRestOfTheLine)
{
    Write(Template);
    EXPECT_EQ(IniWriteIntStatus("dopsize=", 70), IniWriteStatus::Replaced);
    std::string expected = Template;
    // The 12 characters of "64 my remark" run up to the line end, so the line becomes "dopsize=70"
    // and its "\r\n" stays.
    expected.replace(expected.find("64 my remark"), 12, "70");
    EXPECT_EQ(Read(), expected);
    EXPECT_EQ(ReadKey("dopsize=", 0), 70);
}

TEST_F(IniFile, InsertBeforeEndLineThenRewrite)
{
    Write(Template);
    EXPECT_EQ(IniWriteIntStatus("audiovol=", 2), IniWriteStatus::Inserted);
    std::string expected = Template;
    // A new key goes directly in front of the end line, after "font=4", and the trailer behind the
    // end line does not move relative to it.
    expected.insert(expected.find("[end "), "audiovol=2\r\n");
    EXPECT_EQ(Read(), expected);
    EXPECT_EQ(IniWriteIntStatus("audiovol=", -5), IniWriteStatus::Replaced);
    // The new value is one character longer, 11 instead of 10 for the whole entry, so the rest of
    // the file has to shift and must not be overwritten.
    expected.replace(expected.find("audiovol=2"), 10, "audiovol=-5");
    EXPECT_EQ(Read(), expected);
    EXPECT_EQ(ReadKey("audiovol=", 0), -5);
}

TEST_F(IniFile, RefusedWritesLeaveTheFileAlone)
{
    // The beep counter runs on across tests in one process, so only the difference from this
    // starting value means anything.
    const int beeps = GetMessageBeepCount();
    // No "[end ": one beep, unchanged.
    const std::string noEnd = "dopsize=64\r\nfont=4\r\n";
    Write(noEnd);
    EXPECT_EQ(IniWriteIntStatus("audiovol=", 2), IniWriteStatus::NoEndLine);
    EXPECT_EQ(Read(), noEnd);
    EXPECT_EQ(GetMessageBeepCount(), beeps + 1);
    // Existing keys can still be changed.
    EXPECT_EQ(IniWriteIntStatus("font=", 5), IniWriteStatus::Replaced);
    EXPECT_EQ(ReadKey("font=", 0), 5);

    // 10 bytes: empty, no beep.
    Write("dopsize=64");
    EXPECT_EQ(IniWriteIntStatus("dopsize=", 70), IniWriteStatus::EmptyFile);
    EXPECT_EQ(Read(), "dopsize=64");
    EXPECT_EQ(GetMessageBeepCount(), beeps + 1);

    // Missing file: nothing is created.
    fs::remove(path);
    EXPECT_EQ(IniWriteIntStatus("dopsize=", 70), IniWriteStatus::NoFile);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(IniFile, KeyOnTheLastLineWithoutLineEnd)
{
    // Here the value ends at the end of the file instead of at a line end. The key also stands
    // behind the end line, where it is still found and replaced.
    Write("font=4\r\n[end ]\r\npagelast=10000");
    EXPECT_EQ(IniWriteIntStatus("pagelast=", 12345), IniWriteStatus::Replaced);
    EXPECT_EQ(Read(), "font=4\r\n[end ]\r\npagelast=12345");
    // Going from 12345 to 7 shortens the file by four bytes. A write that did not cut the file
    // would leave "72345".
    EXPECT_EQ(IniWriteIntStatus("pagelast=", 7), IniWriteStatus::Replaced);
    EXPECT_EQ(Read(), "font=4\r\n[end ]\r\npagelast=7");
}

TEST_F(IniFile, LargeFileKeepsItsTail)
{
    // Keys in the first 9,998 bytes, then a long tail that must survive writes.
    std::string text = "font=4\r\n[end of settings]\r\n";
    std::string tail;
    while (text.size() + tail.size() < 12000)
        tail += "; remark line of the large settings file\r\n";
    text += tail;
    Write(text);
    ASSERT_GE(Read().size(), 10000u);
    EXPECT_EQ(ReadKey("font=", 0), 4);
    EXPECT_EQ(IniWriteIntStatus("font=", 11), IniWriteStatus::Replaced);
    EXPECT_EQ(IniWriteIntStatus("audiovol=", 3), IniWriteStatus::Inserted);
    const std::string after = Read();
    EXPECT_EQ(after, "font=11\r\naudiovol=3\r\n[end of settings]\r\n" + tail);
    EXPECT_EQ(ReadKey("audiovol=", 0), 3);

    // A key that lies only beyond the 9,998 bytes read is not found (as a read would not).
    Write(text + "late=5\r\n");
    EXPECT_EQ(ReadKey("late=", 0), 0);
}

TEST_F(IniFile, ReadOnlyFileIsNotReplaced)
{
    Write(Template);
    // Only the file loses its write permission; the folder stays writable, so putting a new file
    // in its place would still be possible. The write has to respect the mode of the file itself.
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_EQ(IniWriteIntStatus("dopsize=", 70), IniWriteStatus::WriteFailed);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Read(), Template);
}

TEST_F(IniFile, NoTemporaryFileLeftBehind)
{
    Write(Template);
    // The first pass inserts the key and the other four replace it, so both ways of writing are
    // covered.
    for (int i = 0; i < 5; ++i)
        IniWriteInt("audiovol=", i);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
    EXPECT_EQ(ReadKey("audiovol=", -1), 4);
}

// A working copy that is a symbolic link (absolute or relative, also through a chain) stays a
// link: the write goes into the file it leads to, and that file keeps its mode.
TEST_F(IniFile, WriteThroughALinkKeepsTheLinkAndTheMode)
{
    fs::create_directories(folder / "real");
    const fs::path real = folder / "real" / "Kyv.ini";
    struct Case {
        const char* name;
        fs::path linkTarget;  // what the working copy's link points to
        fs::perms mode;
    };
    const Case cases[] = {
        {"absolute link", real, fs::perms::owner_read | fs::perms::owner_write},
        {"relative link", fs::path("real") / "Kyv.ini",
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
        {"link to a link", folder / "second-link", fs::perms::owner_read | fs::perms::owner_write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing a link deletes the link and not the file behind it. Both links must go before
        // they can be created again for the next case.
        fs::remove(path);
        fs::remove(folder / "second-link");
        {
            std::ofstream out(real, std::ios::binary | std::ios::trunc);
            out << Template;
        }
        fs::permissions(real, c.mode);
        // Made in every case but followed only by the third, where the path leads through
        // second-link to the real file.
        fs::create_symlink(real, folder / "second-link");
        fs::create_symlink(c.linkTarget, path);

        EXPECT_EQ(IniWriteIntStatus("fftsize=", 80), IniWriteStatus::Replaced);
        EXPECT_EQ(IniWriteIntStatus("audiovol=", 3), IniWriteStatus::Inserted);
        EXPECT_TRUE(fs::is_symlink(path));
        // Compares the stored link text, so a relative link must still be relative after the
        // write. It is resolved from the folder holding the link, not from the current directory.
        EXPECT_EQ(fs::read_symlink(path), c.linkTarget);
        // The second case adds group read, so a replacement file created with owner-only
        // permissions and left that way would show up here.
        EXPECT_EQ(fs::status(real).permissions(), c.mode);
        EXPECT_EQ(ReadKey("fftsize=", -1), 80);
        EXPECT_EQ(ReadKey("audiovol=", -1), 3);
        std::ifstream in(real, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("fftsize=80\r\n"), std::string::npos);
        int files = 0;
        for (const auto& entry : fs::directory_iterator(folder / "real"))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1) << "a temporary file was left beside the target";
    }
}

// A plain working copy keeps its mode across a write too.
TEST_F(IniFile, WriteKeepsTheFileMode)
{
    Write(Template);
    // Narrower than what a newly created file usually gets, so a write that forgets to carry the
    // mode over would open the file to others.
    const fs::perms privateMode = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(path, privateMode);
    EXPECT_EQ(IniWriteIntStatus("font=", 6), IniWriteStatus::Replaced);
    EXPECT_EQ(fs::status(path).permissions(), privateMode);
    EXPECT_EQ(ReadKey("font=", -1), 6);
}

// A writer killed at any moment leaves either the old or the new file, never a part of one:
// every other key and the end line stay as they were.
TEST_F(IniFile, KilledWriterKeepsEveryOtherKey)
{
    std::string longRemark;
    // Over 6000 bytes of remarks stand before the key's place, giving a kill more chance to land
    // in the middle of a write.
    while (longRemark.size() < 6000)
        longRemark += "; a remark line that makes the file take a while to write\r\n";
    const std::string before = "dopsize=64\r\n" + longRemark + "font=4\r\n";
    const std::string after = "[end of settings]\r\n";
    Write(before + after);
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never leaves this loop and so never runs the rest of the test. The two
            // values differ by six digits, so the file keeps changing length.
            for (int i = 0;; ++i)
                IniWriteInt("audiovol=", (i % 2) ? 7 : 1234567);
        }
        // The delay steps through 300, 1000, 1700 and so on up to 4500 microseconds and then
        // starts over, so that kills land at different points of a write.
        std::this_thread::sleep_for(std::chrono::microseconds(300 + 700 * (round % 7)));
        kill(child, SIGKILL);
        int status = 0;
        // The file may be read only once the child is really gone; until then it could still be
        // changing.
        waitpid(child, &status, 0);
        const std::string text = Read();
        // The file is not written afresh between rounds, so the version without the key can appear
        // only until some child completes its first write.
        const bool none = text == before + after;
        const bool small = text == before + "audiovol=7\r\n" + after;
        const bool large = text == before + "audiovol=1234567\r\n" + after;
        EXPECT_TRUE(none || small || large) << text.size() << " bytes";
    }
}

// Without a working copy (the settings folder cannot be made) the template is read but never written.
TEST(SettingsFolders, TemplateIsReadButNeverWritten)
{
    const fs::path root = fs::temp_directory_path() / ("kyv-template-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "prog");
    {
        std::ofstream out(root / "prog" / "Kyv.ini", std::ios::binary);
        out << Template;
    }
    std::ofstream(root / "not-a-folder") << "x";  // the settings folder would have to be inside a file
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    // The text is copied because setenv may invalidate the pointer from getenv. Afterwards
    // oldConfig serves only to tell an unset variable from an empty one.
    const std::string saved = oldConfig ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", (root / "not-a-folder").c_str(), 1);

    SetProgramFolder((root / "prog").wstring());
    // With no folder to hold a working copy, the path falls back to the template itself, which
    // makes the refusals below necessary.
    EXPECT_EQ(GetIniPath(), (root / "prog" / "Kyv.ini").wstring());
    int v = 0;
    EXPECT_TRUE(IniReadInt("dopsize=", &v));
    EXPECT_EQ(v, 64);
    EXPECT_EQ(IniWriteIntStatus("dopsize=", 70), IniWriteStatus::WriteFailed);
    EXPECT_EQ(IniWriteIntStatus("audiovol=", 3), IniWriteStatus::WriteFailed);
    IniWriteInt("pagelast=", 10000);
    std::ifstream in(root / "prog" / "Kyv.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), Template);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(root / "prog"))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);

    // A settings folder that is a link to the program folder finds the template as its working copy.
    fs::create_directories(root / "linked");
    // The working path now differs from the template path in text but leads to the same file.
    // Comparing the two path strings would miss this and let the write through.
    fs::create_directory_symlink(root / "prog", root / "linked" / "Kyv Simulator");
    setenv("XDG_CONFIG_HOME", (root / "linked").c_str(), 1);
    SetProgramFolder((root / "prog").wstring());
    EXPECT_EQ(GetIniPath(), (root / "linked" / "Kyv Simulator" / "Kyv.ini").wstring());
    EXPECT_EQ(IniWriteIntStatus("dopsize=", 70), IniWriteStatus::WriteFailed);
    EXPECT_EQ(IniWriteIntStatus("audiovol=", 3), IniWriteStatus::WriteFailed);
    std::ifstream again(root / "prog" / "Kyv.ini", std::ios::binary);
    std::stringstream textAgain;
    textAgain << again.rdbuf();
    EXPECT_EQ(textAgain.str(), Template);

    if (oldConfig)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root);
}

TEST(SettingsFolders, FirstStartCopiesTheTemplateOnce)
{
    const fs::path root = fs::temp_directory_path() / ("kyv-first-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "prog");
    {
        std::ofstream out(root / "prog" / "Kyv.ini", std::ios::binary);
        out << Template;
    }
    // The template is read-only, as in an installed program folder, so a copy that took over its
    // mode could not be written.
    fs::permissions(root / "prog" / "Kyv.ini", fs::perms::owner_read | fs::perms::group_read);
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = oldConfig ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);

    SetProgramFolder((root / "prog").wstring());
    EXPECT_EQ(std::wstring(g_ProgramFolder), (root / "prog").wstring() + L"/");
    // Until GetIniPath is called the global still names the template. That call makes the copy and
    // redirects the global to it, so the order of these checks matters.
    EXPECT_EQ(std::wstring(g_IniFilePath), (root / "prog" / "Kyv.ini").wstring());
    const std::wstring working = GetIniPath();
    const fs::path expected = root / "config" / "Kyv Simulator" / "Kyv.ini";
    EXPECT_EQ(working, expected.wstring());
    EXPECT_EQ(std::wstring(g_IniFilePath), expected.wstring());
    ASSERT_TRUE(fs::exists(expected));
    EXPECT_EQ(access(expected.c_str(), W_OK), 0);  // the copy is writable

    IniWriteInt("audiovol=", 9);
    // The template changes; the working copy is not copied again.
    fs::permissions(root / "prog" / "Kyv.ini", fs::perms::owner_all);
    {
        std::ofstream out(root / "prog" / "Kyv.ini", std::ios::binary | std::ios::trunc);
        out << "dopsize=51\r\n[end ]\r\n";
    }
    // Points the path at the program folder again as a second start would, so GetIniPath has to
    // find the existing copy anew.
    SetProgramFolder((root / "prog").wstring());
    GetIniPath();
    int v = 0;
    EXPECT_TRUE(IniReadInt("audiovol=", &v));
    // The 9 exists only in the working copy; copying the template again would have lost it.
    EXPECT_EQ(v, 9);
    IniReadInt("dopsize=", &v);
    // 64 comes from the first template. The changed one would give 51, and a failed read would
    // leave the 9 from before.
    EXPECT_EQ(v, 64);

    if (oldConfig)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root);
}

TEST(SettingsFolders, SizeFactorToPercentRoundTrips)
{
    // 0.64f is stored slightly below 0.64, so plain truncation of the exact product would give 63.
    // The result must still be 64, while a factor really below it, such as 0.6396, stays at 63.
    EXPECT_EQ(SizeFactorToPercent(0.64f), 64);
    EXPECT_EQ(SizeFactorToPercent(1228.0f / 1920.0f), 63);  // 0.6396 truncates
    EXPECT_EQ(SizeFactorToPercent(0.6396f), 63);
    for (int percent = 1; percent <= 300; ++percent) {
        SCOPED_TRACE(percent);
        // Multiplying by 0.01f and dividing by 100 can differ in the last bit, and both forms must
        // return the percentage they came from.
        EXPECT_EQ(SizeFactorToPercent(percent * 0.01f), percent);
        EXPECT_EQ(SizeFactorToPercent(static_cast<float>(percent) / 100.0f), percent);
    }
}

}  // namespace
