// A long headless run: a lesson replayed for ten model minutes through every tool of every tool set,
// every manoeuvre and pathology, every anatomical view and every teaching page with the commands of
// its items, ending with finite values (and, in the sanitizer tree, without a sanitizer report).
//
// The lesson is a list of chapters, each a list of commands with the seconds of model time that
// follow each one; a new kind of content (the diagram's files, say) adds a chapter to Lesson().

#include "app/ToolPanel.h"
#include "app/kit/ToolStates.h"
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Model time of a normal tick, s.
constexpr double Tick_s = 0.05;
// Model time the lesson must cover, s.
constexpr double LessonModelTime_s = 600.0;
// Quiet model time at the end, after the last command, s.
constexpr double RecoveryTime_s = 20.0;
// The seed of the run (any fixed one: the run is repeatable).
constexpr int LessonSeed = 13;

// One step of the lesson: a command and the model seconds until the next step.
struct Step {
    std::string command;
    double hold_s;
};
using Chapter = std::vector<Step>;

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

fs::path ProgramFolder() { return fs::path(KYV_TEST_PROGRAM_DIR); }

// The command that brings a set onto the panel (the main set's switches, and its way back).
std::string SwitchTo(int set)
{
    switch (set) {
    case ToolSetDop: return "_set_dopset_";
    case ToolSetIns: return "_set_insoset_";
    case ToolSetTxt: return "_set_expand_";
    case ToolSetTrd: return "_set_trdset_";
    case ToolSetVmr: return "_set_vmrset_";
    case ToolSetCar: return "_set_carset_";
    case ToolSetWav: return "_set_wavset_";
    case ToolSetSah: return "_set_sahset_";
    case ToolSetIcp: return "_set_icpset_";
    default: return "_set_backset_";
    }
}

// A step that stops something the run must not keep (the model stopped, the spectrum frozen)
// gets its undoing step after it.
void AddTool(Chapter& chapter, const std::string& command)
{
    chapter.push_back({command, 1.0});
    if (command.find("_velt_stop=") != std::string::npos)
        chapter.push_back({"_velt_stop=0_", 1.0});
    if (command.find("_dop_freeze=") != std::string::npos)
        chapter.push_back({"_dop_freeze=0_", 1.0});
}

// Every tool of every set, each set brought up first as its switch does, in the sets' order.
std::vector<Chapter> ToolSetChapters()
{
    std::vector<Chapter> chapters;
    for (int set = 0; set < ToolSetCount; ++set) {
        const fs::path def = ProgramFolder() / "Img" / (WideToUtf8(ToolSetName(set)) + ".def");
        const std::string bytes = ReadText(def);
        ToolSetTable table;
        ResetToolSetTable(table);
        EXPECT_EQ(DecodeToolSetFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), table),
                  ToolDefError::None)
            << def;
        Chapter chapter{{SwitchTo(set), 1.0}};
        for (int i = 0; i < table.Count; ++i)
            if (table.Tools[i].Command[0])
                AddTool(chapter, WideToUtf8(table.Tools[i].Command));
        chapter.push_back({"_set_backset_", 1.0});
        chapters.push_back(chapter);
    }
    return chapters;
}

// The manoeuvres, each held and then ended, and the pathologies, each set and then reset.
Chapter ManoeuvreChapter()
{
    return {
        {"_resp_mode=1_", 10},          {"_resp_mode=4_", 30},
        {"_resp_mode=1_", 20},                                      // breath holding
        {"_resp_mode=3_", 30},          {"_resp_mode=1_", 20},      // hyperventilation
        {"_resp_mode=2_", 30},          {"_resp_mode=1_", 20},      // CO2 inhalation
        {"_resp_mode=6_", 15},          {"_resp_mode=6_", 10},      // paced breathing
        {"_intrv_opos_stand_", 20},     {"_intrv_opos_sup_", 15},   // posture
        {"_intrv_legcuff=1_", 30},      {"_intrv_legcuff=0_", 20},  // leg cuffs
        {"_intrv_cuffR=1_", 10},        {"_intrv_cuffR=0_", 5},
        {"_intrv_cuffL=1_", 10},        {"_intrv_cuffL=0_", 5},
        {"_intrv_exer=50_", 20},        {"_intrv_exer=0_", 15},       // exercise
        {"_intrv_visual=1.4_", 15},     {"_intrv_visual=1_", 10},     // visual stimulation
        {"_intrv_3H=50_", 15},          {"_intrv_3H=0_", 10},         // raised pressure
        {"_patho_CCA3-R_%s=100_", 10},  {"_patho_CCA3-R_%s=0_", 10},  // neck compression
        {"_reg_pbaro=30_", 10},         {"_reg_pbaro=-30_", 10},
        {"_reg_pbaro=0_", 10},          {"_patho_ICS1-R_%s=70_", 10},
        {"_patho_ICS1-R_%as=100_", 10}, {"_patho_MCS1-R_spasm=50_", 10},
        {"_patho_MCA2-R_avm=100_", 10}, {"_patho_rsts_", 5},
        {"_patho_rstc_", 10},           {"_patho_MCA2-R_avm=0_", 10},
    };
}

// Every view of the program folder loaded, its vessels looked at at two depths.
Chapter ViewChapter()
{
    std::vector<std::string> codes;
    for (const fs::directory_entry& e : fs::directory_iterator(ProgramFolder() / "Ins"))
        if (e.path().extension() == ".seg")
            codes.push_back(e.path().stem().string());
    std::sort(codes.begin(), codes.end());
    EXPECT_GE(codes.size(), 7u) << "views of every approach";
    Chapter chapter;
    for (const std::string& code : codes) {
        chapter.push_back({"_img_file:" + code + "_", 3});
        chapter.push_back({"_dop_depth=45_", 1});
        chapter.push_back({"_dop_depth=65_", 1});
    }
    chapter.push_back({"_img_file:TR-1001_", 2});
    return chapter;
}

// The command of a page item line ("<aNN>_cmd_COMMAND", "<aNN>_switch_COMMAND", a link
// "<aNN>_txt_PAGE_"), or empty for items without one.
std::string PageItemCommand(const std::string& line)
{
    const size_t tag = line.find('>');
    if (line.rfind("<a", 0) != 0 || tag == std::string::npos)
        return {};
    const std::string item = line.substr(tag + 1);
    for (const char* kind : {"_cmd_", "_switch_"})
        if (item.rfind(kind, 0) == 0)
            return item.substr(std::string(kind).size());
    return item.rfind("_txt_", 0) == 0 || item.rfind("_toc_", 0) == 0 ? item : std::string();
}

// Every teaching page opened (its "_init_" lines run on opening), then the commands of its items.
Chapter PageChapter()
{
    std::vector<fs::path> pages;
    if (fs::is_directory(ProgramFolder() / "Txt"))
        for (const fs::directory_entry& e : fs::directory_iterator(ProgramFolder() / "Txt"))
            if (e.path().extension() == ".txt")
                pages.push_back(e.path());
    std::sort(pages.begin(), pages.end());
    Chapter chapter;
    for (const fs::path& page : pages) {
        chapter.push_back({"_txt_" + page.filename().string() + "_", 2});
        const std::string bytes = ReadText(page);
        std::istringstream text(
            WideToUtf8(Utf16LeToWide(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
        std::string line;
        bool links = false;
        while (std::getline(text, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.find("<link>") != std::string::npos)
                links = true;
            else if (line.find("</link>") != std::string::npos)
                links = false;
            else if (links) {
                const std::string command = PageItemCommand(line);
                if (!command.empty() && command.rfind("_txt_", 0) != 0 && command.rfind("_toc_", 0) != 0)
                    AddTool(chapter, command);
            }
        }
    }
    chapter.push_back({"_txt_10-Start.txt_", 2});
    return chapter;
}

// The whole lesson: views, tools, manoeuvres and pages (repeated while shorter than the model time
// to cover).
std::vector<Chapter> Lesson()
{
    std::vector<Chapter> lesson{ViewChapter()};
    for (Chapter& c : ToolSetChapters())
        lesson.push_back(std::move(c));
    lesson.push_back(ManoeuvreChapter());
    lesson.push_back(PageChapter());
    return lesson;
}

// The runner's arguments for the lesson from normal tick 1 on; *ticks is set to the run's length.
std::vector<std::string> LessonArguments(const std::vector<Chapter>& lesson, int* ticks, int* steps)
{
    std::vector<std::string> args;
    double at_s = 0;
    *steps = 0;
    while (at_s < LessonModelTime_s) {
        for (const Chapter& chapter : lesson) {
            for (const Step& step : chapter) {
                args.push_back("--at");
                args.push_back(std::to_string(1 + static_cast<int>(at_s / Tick_s)) + ":" + step.command);
                at_s += step.hold_s;
                ++*steps;
            }
        }
    }
    *ticks = static_cast<int>((at_s + RecoveryTime_s) / Tick_s);
    return args;
}

// Runs the headless runner with the arguments; its exit code, its output in *output.
int RunRunner(const std::vector<std::string>& args, const fs::path& dir, std::string* output)
{
    const std::string runner = (ProgramFolder() / "kyv-headless").string();
    std::vector<char*> argv{const_cast<char*>(runner.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0)
            env.emplace_back(*e);
    env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
    env.push_back("SDL_VIDEODRIVER=offscreen");
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string log = (dir / "output.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, runner.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    *output = ReadText(dir / "output.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::map<std::string, std::string> ReadValues(const fs::path& p)
{
    std::map<std::string, std::string> values;
    std::istringstream in(ReadText(p));
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

bool IsNonFinite(const std::string& v) { return v == "nan" || v == "inf" || v == "-inf"; }

TEST(LessonRun, TenModelMinutesThroughEveryToolManoeuvreViewAndPage)
{
    const fs::path dir = fs::path(KYV_TEST_BINARY_DIR) / "test-runner" / "LessonRun";
    fs::remove_all(dir);
    fs::create_directories(dir / "config");
    int ticks = 0, steps = 0;
    std::vector<std::string> args = LessonArguments(Lesson(), &ticks, &steps);
    ASSERT_GT(steps, 300) << "a lesson of every tool, manoeuvre, view and page";
    for (const std::string& a :
         {std::string("--seed"), std::to_string(LessonSeed), std::string("--size"), std::string("1280x800"),
          std::string("--ticks"), std::to_string(ticks), std::string("--values"),
          (dir / "values.txt").string(), std::string("--trace"), (dir / "trace.txt").string()})
        args.push_back(a);

    std::string output;
    ASSERT_EQ(RunRunner(args, dir, &output), 0) << output.substr(0, 4000);
    for (const char* report : {"runtime error:", "Sanitizer", "LeakSanitizer"})
        EXPECT_EQ(output.find(report), std::string::npos) << output.substr(output.find(report), 2000);

    // Ten minutes of model time went by, every tick with a finite channel-1 velocity.
    std::istringstream trace(ReadText(dir / "trace.txt"));
    double previous = -1, covered = 0;
    int lines = 0, nonFinite = 0;
    std::string line;
    while (std::getline(trace, line)) {
        std::istringstream fields(line);
        int tick = 0, stepsRun = 0;
        double seconds = 0;
        std::string velocity;
        fields >> tick >> seconds >> stepsRun >> velocity;
        nonFinite += IsNonFinite(velocity) ? 1 : 0;
        if (previous >= 0 && seconds > previous)
            covered += seconds - previous;
        previous = seconds;
        ++lines;
    }
    EXPECT_EQ(lines, ticks);
    EXPECT_GE(covered, LessonModelTime_s);
    EXPECT_EQ(nonFinite, 0);

    // Every value at the end is finite, and the patient is alive and within the model's limits.
    const auto values = ReadValues(dir / "values.txt");
    ASSERT_GT(values.size(), 1000u);
    for (const auto& [key, value] : values)
        EXPECT_FALSE(IsNonFinite(value)) << key << "=" << value;
    const auto number = [&](const std::string& key) {
        const auto it = values.find(key);
        return it == values.end() ? std::nan("") : std::stod(it->second);
    };
    EXPECT_GE(number("HeartRate"), 30);
    EXPECT_LE(number("HeartRate"), 220);
    EXPECT_GE(number("MeanAbp"), 40);
    EXPECT_LE(number("MeanAbp"), 200);
    EXPECT_GT(number("CardiacOutput"), 0);
    // The arterial CO2: the end-tidal value follows the capnogram and is near 0 in inspiration.
    EXPECT_GE(number("PaCO2"), 10);
    EXPECT_LE(number("PaCO2"), 80);
    for (int i = 0; i < 110; ++i) {
        const std::string c = std::string("[").append(std::to_string(i)).append("]");
        EXPECT_LE(std::fabs(number("Pressure" + c)), 400) << i;
        EXPECT_LE(std::fabs(number("PeakVelocity" + c)), 1000) << i;
        EXPECT_GE(number("Volume" + c), 0) << i;
    }
}

}  // namespace
