// The shipped lesson sources read as a trainee follows them: a protocol's two
// marks are taken in one stop of the circulation, because running again
// clears the marks.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path PageSources = fs::path(KYV_TEST_SOURCE_DIR) / "data" / "src" / "pages";

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Offsets of "NAME N" where no digit follows.
std::vector<size_t> MarkMentions(const std::string& text, const std::string& name, char n)
{
    std::vector<size_t> at;
    const std::string word = name + " " + n;
    for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) {
        const size_t end = p + word.size();
        if (end >= text.size() || !std::isdigit(static_cast<unsigned char>(text[end])))
            at.push_back(p);
    }
    return at;
}

// Start of the section that holds offset p: the last heading line before it.
size_t SectionStart(const std::string& text, size_t p)
{
    size_t line = text.rfind('\n', p);
    while (line != std::string::npos) {
        if (line + 1 < text.size() && text[line + 1] == '#')
            return line + 1;
        if (line == 0)
            break;
        line = text.rfind('\n', line - 1);
    }
    return 0;
}

bool HasWord(const std::string& text, const char* alternatives)
{
    const std::regex words(std::string("(^|[^A-Za-z])(") + alternatives + ")([^A-Za-z]|$)",
                           std::regex::icase);
    return std::regex_search(text, words);
}

// A word that starts or stops the circulation ("run", "Run/Stop", "_velt_stop=").
bool MentionsRunning(const std::string& text) { return HasWord(text, "run|runs|running|stop"); }
bool MentionsStop(const std::string& text) { return HasWord(text, "stop"); }

TEST(LessonSteps, BothMarksOfAProtocolAreTakenInOneStop)
{
    std::vector<fs::path> pages;
    for (const fs::directory_entry& e : fs::directory_iterator(PageSources))
        if (e.path().extension() == ".page")
            pages.push_back(e.path());
    std::sort(pages.begin(), pages.end());
    ASSERT_GE(pages.size(), 20u);

    int pairs = 0;
    for (const fs::path& page : pages) {
        const std::string text = ReadFile(page);
        for (const char* name : {"Mark", "CAR", "ROR", "PVI", "BHI"}) {
            const std::vector<size_t> firsts = MarkMentions(text, name, '1');
            for (size_t second : MarkMentions(text, name, '2')) {
                auto after = std::lower_bound(firsts.begin(), firsts.end(), second);
                if (after == firsts.begin())
                    continue;
                const size_t first = *(after - 1);
                SCOPED_TRACE(page.filename().string() + ": " + text.substr(first, second - first));
                ++pairs;
                // Nothing between the marks runs the circulation again...
                EXPECT_FALSE(MentionsRunning(text.substr(first, second - first)));
                // ... and the steps before the first mark stop it.
                const size_t from = SectionStart(text, first);
                EXPECT_TRUE(MentionsStop(text.substr(from, first - from)));
            }
        }
    }
    // The reactivity, breath-holding, autoregulation, regulation-rate and PVI lessons.
    EXPECT_GE(pairs, 10);
}

}  // namespace
