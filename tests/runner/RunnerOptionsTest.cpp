// The runner's number options: ticks, coordinates and sizes beyond the int range are refused with a
// message, never wrapped into another number.

#include "app/HeadlessRunner.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Runs the parser on args as main would receive them, with the program name in front as argv[0].
// The pointers borrow the strings in args, and no null pointer ends the list, so argc alone marks
// its end.
bool Parse(const std::vector<std::string>& args, HeadlessOptions* o, std::string* error)
{
    std::vector<char*> argv{const_cast<char*>("kyv-headless")};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    return ParseHeadlessOptions(static_cast<int>(argv.size()), argv.data(), o, error);
}

TEST(RunnerOptions, NumbersBeyondTheIntRangeAreRefused)
{
    // Values just past 2^32 matter most, because cutting them to 32 bits leaves a believable
    // number: 4294967306 would become 10. 2147483648 and -2147483649 are each one step outside the
    // int range. The seed is an unsigned 64-bit number, so a minus sign or a value above 64 bits
    // is refused.
    const std::vector<std::string> refused[] = {
        {"--at", "4294967297:_dop_depth=50_"},  // would wrap to tick 1
        {"--at", "2147483648:_dop_depth=50_"},
        {"--startup-cmd", "4294967298:_velt_stop=1_"},
        {"--click", "4294967297:100,100"},
        {"--click", "1:4294967396,100"},  // would wrap to x 100
        {"--move", "1:100,-2147483649"},
        {"--wheel", "1:100,100,4294967297"},
        {"--drag", "1:10,10:4294967306,10"},
        {"--resize", "1:4294968096x600"},  // would wrap to a width of 800
        {"--size", "4294968096x600"},
        {"--ticks", "4294967297"},
        {"--splash-click", "4294967298"},
        {"--seed", "-1"},
        {"--seed", "99999999999999999999999"},
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        HeadlessOptions o;
        std::string error;
        EXPECT_FALSE(Parse(args, &o, &error));
        // The message has to name the option, so that the user can tell which one was wrong.
        EXPECT_NE(error.find(args[0]), std::string::npos) << error;
        // A refusal must also leave no half-read action behind in the lists.
        EXPECT_TRUE(o.atCommands.empty() && o.startupCommands.empty() && o.mouseActions.empty() &&
                    o.dragActions.empty() && o.resizeActions.empty());
    }
}

TEST(RunnerOptions, NumbersAtTheEndsOfTheIntRangeAreKept)
{
    HeadlessOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--at", "2147483647:_dop_depth=50_", "--click", "2147483647:-2147483648,2147483647",
                       "--wheel", "3:-5,7,-2147483648", "--drag", "4:1,2:-3,2147483647", "--resize",
                       "2147483647:8192x64", "--seed", "18446744073709551615"},
                      &o, &error))
        << error;
    ASSERT_EQ(o.atCommands.size(), 1u);
    EXPECT_EQ(o.atCommands[0].first, INT_MAX);
    // Click and wheel share one list in command-line order, so the wheel is entry 1, and its last
    // number is the notch count.
    ASSERT_EQ(o.mouseActions.size(), 2u);
    EXPECT_EQ(o.mouseActions[0].tick, INT_MAX);
    EXPECT_EQ(o.mouseActions[0].x, INT_MIN);
    EXPECT_EQ(o.mouseActions[0].y, INT_MAX);
    EXPECT_EQ(o.mouseActions[1].notches, INT_MIN);
    ASSERT_EQ(o.dragActions.size(), 1u);
    EXPECT_EQ(o.dragActions[0].x2, -3);
    EXPECT_EQ(o.dragActions[0].y2, INT_MAX);
    ASSERT_EQ(o.resizeActions.size(), 1u);
    EXPECT_EQ(o.resizeActions[0].tick, INT_MAX);
    EXPECT_EQ(o.resizeActions[0].width, 8192);
    EXPECT_EQ(o.seed, 18446744073709551615ull);
}

}  // namespace
