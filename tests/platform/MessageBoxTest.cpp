// Message boxes on a real display (a private X server): a box shown inside a tick lets no tick run
// while it is open, and a termination signal closes it and ends the window's loop the ordinary way.

#include "platform/MessageBox.h"
#include "platform/Window.h"

#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Longest wait for the box to come up, and for the loop to end.
constexpr auto Timeout = std::chrono::seconds(60);
// Longest wait for the box to go after the signal; then the test closes it itself.
constexpr auto CloseTimeout = std::chrono::seconds(10);

struct BoxInTick : CWndHandler {
    int ticks = 0;
    int ticksAfterBox = -1;
    void OnTimer(UINT) override
    {
        ++ticks;
        if (ticks == 1) {
            MessageBox(L"A box inside a tick", L"Kyv test", MB_ICONWARNING);
            ticksAfterBox = ticks;
        }
    }
};

TEST(MessageBoxOnDisplay, TerminationSignalClosesTheBoxAndEndsTheLoopWithoutATickInside)
{
    XvfbDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.Name().c_str(), 1);
    SetHeadlessMessages(false);
    ASSERT_TRUE(PlatformInit(true));
    BoxInTick handler;
    CMainWindow window;
    ASSERT_TRUE(window.Create(L"Kyv", &handler, CSize(320, 200)));
    window.SetTimer(1, 10);
    const int boxesBefore = GetMessageBoxCount();

    // Once the box process is up and has stayed up for a while, this process gets SIGTERM.
    std::atomic<pid_t> box{0};
    std::atomic<bool> stayedOpen{false};
    std::atomic<bool> closedByTest{false};
    std::thread signaller([&] {
        const auto end = Clock::now() + Timeout;
        while (box == 0 && Clock::now() < end) {
            const auto children = MessageBoxProcessesOf(getpid());
            if (!children.empty())
                box = children.front();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (box == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stayedOpen = kill(box, 0) == 0;
        kill(getpid(), SIGTERM);
        const auto closeBy = Clock::now() + CloseTimeout;
        while (kill(box, 0) == 0 && Clock::now() < closeBy)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (kill(box, 0) == 0) {
            closedByTest = true;
            kill(box, SIGKILL);
        }
    });
    const auto end = Clock::now() + Timeout;
    bool loopEnded = false;
    while (!loopEnded && Clock::now() < end)
        loopEnded = !window.PumpOnce(10);
    signaller.join();

    ASSERT_NE(box.load(), 0) << "no box process came up";
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(closedByTest) << "the box stayed open after the termination signal";
    EXPECT_EQ(handler.ticksAfterBox, 1) << "a tick ran while the box was open";
    EXPECT_TRUE(loopEnded) << "the termination did not reach the window's loop";
    EXPECT_EQ(GetMessageBoxCount(), boxesBefore + 1);
    // The program is on its way out: a further box is only logged.
    const auto start = Clock::now();
    MessageBox(L"After the signal", L"Kyv test");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(MessageBoxProcessesOf(getpid()).empty());

    window.Destroy();
    PlatformShutdown();
    SetHeadlessMessages(true);
    unsetenv("DISPLAY");
}

}  // namespace
