// The environment of every test suite, set before any test runs: no display, the dummy sound driver
// and a settings folder of the suite's own (the test runner's per-test environment list is not relied on).
#include <cstdlib>
#include <string>

namespace {

struct SuiteEnvironment {
    SuiteEnvironment()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("KYV_HEADLESS", "1", 1);
        const std::string config = std::string(KYV_TEST_CONFIG_DIR);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
};

const SuiteEnvironment g_suiteEnvironment;

}  // namespace
