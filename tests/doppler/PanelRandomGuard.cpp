// The panel, M-mode and freeze tests put the program's random generator back as
// they found it, so that the other tests of this suite see the same sequence
// whether or not these ran before them.
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RandomStateGuard : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        m_active = Guarded(info.test_suite_name());
        if (m_active)
            m_saved = g_Random;
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (m_active)
            g_Random = m_saved;
        m_active = false;
    }

private:
    static bool Guarded(const std::string& suite)
    {
        for (const char* name :
             {"PanelButtons", "PanelSides", "PanelFrameDrawing", "PanelReadouts", "PanelClock", "Freeze",
              "MMode", "Doppler/PanelPicture", "PanelPictureMetric"})
            if (suite == name)
                return true;
        return false;
    }

    CRandom m_saved;
    bool m_active = false;
};

const bool g_registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RandomStateGuard);
    return true;
}();

}  // namespace
