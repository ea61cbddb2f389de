// "_pdf_" and "_www_" through the running main view down to the opener: a fake
// "xdg-open" first on PATH records its arguments, one per line.

#include "FrameFixture.h"

#include "app/kit/StatusMessage.h"

#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ShellCommands : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        m_bin = m_configDir / "bin";
        fs::create_directories(m_bin);
        m_log = m_configDir / "opener.log";
        {
            std::ofstream script(m_bin / "xdg-open");
            script << "#!/bin/sh\n"
                   << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << m_log.string() << ".part'\n"
                   << "mv '" << m_log.string() << ".part' '" << m_log.string() << "'\n";
        }
        chmod((m_bin / "xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        m_savedPath = path ? path : "";
        setenv("PATH", (m_bin.string() + ":" + m_savedPath).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", m_savedPath.c_str(), 1);
        FrameFixture::TearDown();
    }

    // The opener's arguments once it has run (empty when it did not run within the wait).
    std::vector<std::string> OpenerArguments(std::chrono::milliseconds wait = std::chrono::milliseconds(5000))
    {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (!fs::exists(m_log) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> args;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);)
            args.push_back(line);
        fs::remove(m_log);
        return args;
    }

    void Run(const std::string& command)
    {
        View().ExecuteCommand(std::wstring(command.begin(), command.end()).c_str());
    }

    fs::path m_bin;
    fs::path m_log;
    std::string m_savedPath;
};

TEST_F(ShellCommands, AcceptedTargetsReachTheOpenerAsOneArgument)
{
    const std::string pdfFolder = std::string(KYV_TEST_PROGRAM_DIR) + "/Pdf/";
    const std::string document = "Kyv-Notes.pdf";  // written by the generator
    ASSERT_TRUE(fs::exists(pdfFolder + document)) << "program folder without " << document;
    Open();
    RunStartup();
    struct Case {
        std::string command;
        std::string argument;
    };
    const Case cases[] = {
        {"_pdf_file:" + document + "_", pdfFolder + document},
        {"_pdf_file:" + document + "_&_set_cancel_", pdfFolder + document},
        {"_www_https://example.org/a_b_", "https://example.org/a_b"},
        {"_www_https://x.org/_&_set_cancel_", "https://x.org/"},  // no "_&" of a part that is not the last
        {"_set_cancel_&_www_http://x.org/page?q=1_", "http://x.org/page?q=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Run(c.command);
        EXPECT_EQ(OpenerArguments(), std::vector<std::string>{c.argument});
    }
}

TEST_F(ShellCommands, RefusedTargetsNeverStartTheOpener)
{
    Open();
    RunStartup();
    const char* commands[] = {
        "_pdf_file:../Kyv.ini_",
        "_pdf_file:..\\Kyv.ini_",
        "_pdf_file:/etc/passwd_",
        "_pdf_file:missing.pdf_",
        "_pdf_file:_",
        "_www_file:///etc/passwd_",
        "_www_/bin/sh_",
        "_www_--help_",
        "_www_javascript:alert(1)_",
        "_www_https://x.org/a b_",
        "_www__",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        g_StatusMessageKind = 0;
        Run(command);
        EXPECT_NE(g_StatusMessageKind & StatusKindWarning, 0);
    }
    // The opener starts within milliseconds when it is started at all.
    EXPECT_TRUE(OpenerArguments(std::chrono::milliseconds(300)).empty());
}

// Without an opener on the search path the command says so instead of passing for done.
TEST_F(ShellCommands, NoOpenerIsReported)
{
    Open();
    RunStartup();
    fs::remove(m_bin / "xdg-open");
    setenv("PATH", m_bin.c_str(), 1);
    for (const char* command : {"_www_https://example.org/_", "_pdf_file:Kyv-Notes.pdf_"}) {
        SCOPED_TRACE(command);
        if (std::strstr(command, "_pdf_") &&
            !fs::exists(std::string(KYV_TEST_PROGRAM_DIR) + "/Pdf/Kyv-Notes.pdf"))
            continue;
        g_StatusMessageKind = 0;
        Run(command);
        EXPECT_NE(g_StatusMessageKind & StatusKindWarning, 0);
    }
}

}  // namespace
