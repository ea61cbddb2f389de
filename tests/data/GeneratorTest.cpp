// The program folder generator: the same sources give the same bytes, and a
// broken source stops it with a non-zero exit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// Runs the generator as a child process and judges it by its exit status and by the files it
// leaves. The fixture gives each test a scratch folder of its own, and cases that damage the
// sources work on a copy there, so the shared source folder is only read. Text helpers carry whole
// files as raw bytes, both to compare two outputs and to rewrite a source.
extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path GeneratorProgram = fs::path(KYV_TEST_BINARY_DIR) / "tools" / "kyv-gen";
const fs::path Sources = fs::path(KYV_TEST_SOURCE_DIR) / "data" / "src";

// Exit status of kyv-gen <src> <out>, its stderr dropped.
int RunGenerator(const fs::path& src, const fs::path& out)
{
    // These actions run in the child only, so the test's own stderr stays open while the child's
    // descriptor 2 goes to /dev/null.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string exe = GeneratorProgram.string(), a = src.string(), b = out.string();
    // The array points into the three strings above, which must live until the spawn returns; the
    // closing nullptr ends the list.
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(a.c_str()),
                    const_cast<char*>(b.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number instead of setting errno. The -1 lies outside the exit
    // codes 0 to 255.
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const fs::path& p)
{
    // Binary mode keeps every byte as stored. A file that cannot be opened reads as an empty
    // string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& p, const std::string& text)
{
    // The old content is dropped. Callers append by passing ReadText of the same file plus a tail,
    // which is read in full before this opens it.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

class GeneratorRun : public testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep runs in parallel out of each other's folders.
        m_root = fs::temp_directory_path() /
            ("kyv-gen-test-" + std::to_string(getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // A copy of the sources that a case may break.
    fs::path CopySources(const std::string& name)
    {
        const fs::path dst = m_root / name;
        // Without the recursive option the tools subfolder would not be copied.
        fs::copy(Sources, dst, fs::copy_options::recursive);
        return dst;
    }

    fs::path m_root;
};

TEST_F(GeneratorRun, SameSourcesGiveSameBytes)
{
    ASSERT_EQ(RunGenerator(Sources, m_root / "a"), 0);
    ASSERT_EQ(RunGenerator(Sources, m_root / "b"), 0);
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(m_root / "a")) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const fs::path rel = fs::relative(entry.path(), m_root / "a");
        SCOPED_TRACE(rel.string());
        // Checked first because a missing file would read as empty and could match an empty one.
        ASSERT_TRUE(fs::exists(m_root / "b" / rel));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole binary files.
        EXPECT_TRUE(ReadText(entry.path()) == ReadText(m_root / "b" / rel));
    }
    // An empty output folder would pass the loop without comparing anything.
    EXPECT_GE(files, 6);
}

TEST_F(GeneratorRun, BrokenSourcesFail)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> breakIt;
    };
    const Case cases[] = {
        {"language entry without separator",
         [](const fs::path& s) { WriteText(s / "Kyv.lang", ReadText(s / "Kyv.lang") + "0200 no bar\n"); }},
        {"language entry twice",
         [](const fs::path& s) { WriteText(s / "Kyv.lang", ReadText(s / "Kyv.lang") + "0042|Again\n"); }},
        {"language number with five digits",
         [](const fs::path& s) { WriteText(s / "Kyv.lang", ReadText(s / "Kyv.lang") + "12345|Long\n"); }},
        {"language file too long",
         [](const fs::path& s) {
             std::string text = ReadText(s / "Kyv.lang");
             // The numbers 1000 to 1039 keep four digits, so length is what changes: 40 lines of
             // 206 bytes add 8240.
             for (int i = 0; i < 40; ++i)
                 text += std::to_string(1000 + i) + "|" + std::string(200, 'x') + "\n";
             WriteText(s / "Kyv.lang", text);
         }},
        {"language file missing", [](const fs::path& s) { fs::remove(s / "Kyv.lang"); }},
        {"tool command of no group",
         [](const fs::path& s) {
             WriteText(s / "tools" / "SetTxt.tools",
                       ReadText(s / "tools" / "SetTxt.tools") + "btn|Odd|back|_nothing_here_|Hint\n");
         }},
        {"tool command longer than 63 characters",
         [](const fs::path& s) {
             // The command counts 5 + 60 + 1 = 66 characters.
             WriteText(s / "tools" / "SetTxt.tools",
                       ReadText(s / "tools" / "SetTxt.tools") + "btn|Long|back|_dop_" + std::string(60, 'x') +
                           "_|Hint\n");
         }},
        {"tool with an unknown symbol",
         [](const fs::path& s) {
             WriteText(s / "tools" / "SetTxt.tools",
                       ReadText(s / "tools" / "SetTxt.tools") + "btn|Odd|nosuchicon|_dop_freeze=2_|Hint\n");
         }},
        {"tool set missing", [](const fs::path& s) { fs::remove(s / "tools" / "SetICP.tools"); }},
        {"settings without end line",
         [](const fs::path& s) { WriteText(s / "Kyv.ini", "dopsize=64\nfont=4\n"); }},
        {"settings holding a shutdown key",
         [](const fs::path& s) { WriteText(s / "Kyv.ini", "audiovol=2\n" + ReadText(s / "Kyv.ini")); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh numbered copy per case keeps one case's damage out of the next.
        const fs::path src = CopySources("src" + std::to_string(n));
        c.breakIt(src);
        EXPECT_NE(RunGenerator(src, m_root / ("out" + std::to_string(n))), 0);
        ++n;
    }
}

TEST_F(GeneratorRun, MissingSourceFolderFails)
{
    EXPECT_NE(RunGenerator(m_root / "nothing-here", m_root / "out"), 0);
}

}  // namespace
