// Follow-up after subarachnoid haemorrhage: readings per day and vessel, the
// cap of 200, the day commands and the day graph with its curves.

#include "TrdTestRig.h"

#include "app/kit/Msg.h"
#include "doppler/DopplerChannel.h"
#include "model/CompartmentNames.h"

namespace {

struct SahRig : TrdRig {
    std::unique_ptr<CDopplerChannel> channel = std::make_unique<CDopplerChannel>();
    CMsg msg;
    SahRig()
    {
        trd.SetSiblings(model.get(), doppler.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                        channel.get(), &msg);
        trd.OnSahCommand(dc(), L"_sah_setup_");
    }
    void Add(int day, int vessel, float velocity)
    {
        trd.SahReadings[trd.SahReadingCount++] = SahReading{day, vessel, velocity};
    }
    // Pixels of colour c within 4 pixels of the graph point of day d and velocity v in strip s.
    int Near(int d, float v, int s, COLORREF c)
    {
        const int x = trd.PlotLeft + 2 + std::min(d, 20) * trd.SahDaySpacing;
        const int y = trd.StripZeroY[s] - static_cast<int>(trd.StripScale[s] * v);
        int n = 0;
        for (int yy = y - 4; yy <= y + 4; ++yy)
            for (int xx = x - 4; xx <= x + 4; ++xx)
                n += kit.dc->GetPixel(xx, yy) == c;
        return n;
    }
};

constexpr COLORREF RightPen = RGB(0, 240, 0);   // channel 1: vessels of the right side (even keys)
constexpr COLORREF LeftPen = RGB(255, 192, 0);  // channel 0: the left side (odd keys)

TEST(TrendSah, SetupShowsTheDayGraphBesideThePicture)
{
    SahRig rig;
    CTrd& t = rig.trd;
    EXPECT_EQ(t.Shown, 1);
    EXPECT_EQ(t.SahMode, 1);
    EXPECT_EQ(t.FullScreen, 0);
    EXPECT_EQ(t.TrendLayoutIndex, TrendSahLayout);
    EXPECT_EQ(t.PreviousLayoutIndex, 2);
    EXPECT_TRUE(t.SideBySide());
    EXPECT_EQ(t.StripSpan[0], 140.0f);
    EXPECT_EQ(t.StripBottomValue[0], 30.0f);
    EXPECT_EQ(t.StripSpan[1], 70.0f);
    EXPECT_EQ(t.StripBottomValue[1], 0.0f);
    EXPECT_STREQ(t.TimeUnitText, L"Day#");
    t.OnTrdCommand(rig.dc(), L"_trd_display=1_");
    EXPECT_EQ(t.SahMode, 0);
    EXPECT_EQ(t.TrendLayoutIndex, 2);
}

TEST(TrendSah, ReadingsReplaceOnTheSameDayAndVesselAndStopAtTheCap)
{
    SahRig rig;
    CTrd& t = rig.trd;
    rig.channel->BeatMean = 95.0f;
    t.OnSahCommand(rig.dc(), L"_sah_day=3_");
    EXPECT_EQ(rig.model->SkipSeconds, 30) << "a new day runs the model fast for 30 s";
    t.OnSahCommand(rig.dc(), L"_sah_read=1_");
    rig.channel->BeatMean = 110.0f;
    t.OnSahCommand(rig.dc(), L"_sah_read=1_");
    ASSERT_EQ(t.SahReadingCount, 1);
    EXPECT_EQ(t.SahReadings[0].Day, 3);
    EXPECT_EQ(t.SahReadings[0].Velocity, 110.0f) << "the later reading";
    rig.model->SkipSeconds = 0;
    t.OnSahCommand(rig.dc(), L"_sah_day=3_");
    EXPECT_EQ(rig.model->SkipSeconds, 0) << "the same day: no fast run";
    t.OnSahCommand(rig.dc(), L"_sah_day=200_");
    EXPECT_EQ(t.SahCurrentDay, 128);
    EXPECT_EQ(t.SahHighestDay, 128);

    // The frozen spectrum's cursor gives the velocity while it is set.
    rig.doppler->Frozen = 1;
    rig.doppler->CursorActive = 1;
    rig.doppler->CursorVelocity = 140.0f;
    t.OnSahCommand(rig.dc(), L"_sah_read=1_");
    ASSERT_EQ(t.SahReadingCount, 2);
    EXPECT_EQ(t.SahReadings[1].Velocity, 140.0f);
    EXPECT_EQ(t.SahReadings[1].Day, 128);

    // At 200 readings a new one is dropped; one of the same day and vessel still replaces.
    t.SahReadingCount = 0;
    for (int i = 0; i < SahReadingCapacity; ++i)
        rig.Add(i % 100, 60 + i / 100, 50.0f);
    t.OnSahCommand(rig.dc(), L"_sah_day=7_");
    t.OnSahCommand(rig.dc(), L"_sah_read=1_");
    EXPECT_EQ(t.SahReadingCount, SahReadingCapacity);
    for (int i = 0; i < SahReadingCapacity; ++i)
        EXPECT_NE(t.SahReadings[i].Vessel, 0);
    t.SahReadings[5] = SahReading{7, 0, 1.0f};
    t.OnSahCommand(rig.dc(), L"_sah_read=1_");
    EXPECT_EQ(t.SahReadings[5].Velocity, 140.0f);
    EXPECT_EQ(t.SahReadingCount, SahReadingCapacity);
}

TEST(TrendSah, ResetAsksForConfirmationOnlyWithReadings)
{
    SahRig rig;
    CTrd& t = rig.trd;
    rig.msg.Action = 0;
    t.OnSahCommand(rig.dc(), L"_sah_rst_");
    EXPECT_EQ(rig.msg.Shown, 0);
    rig.Add(2, Compartment::Mca1R, 80.0f);
    t.OnSahCommand(rig.dc(), L"_sah_rst_");
    EXPECT_EQ(rig.msg.Shown, 1);
    EXPECT_EQ(rig.msg.Action, MsgActionSahReset);
    EXPECT_EQ(t.SahReadingCount, 1) << "nothing is deleted before the answer";
}

TEST(TrendSah, DayGraphCurvesByVessel)
{
    SahRig rig;
    CTrd& t = rig.trd;
    rig.Add(1, Compartment::Mca1R, 80.0f);
    rig.Add(25, Compartment::Mca1R, 150.0f);  // beyond day 20: drawn at day 20
    rig.Add(4, Compartment::Mca1L, 120.0f);
    rig.Add(4, Compartment::IcaR, 40.0f);  // below the terminal carotid: lower strip
    rig.Add(9, 0, 60.0f);                  // no vessel: not drawn
    const float velocity[4] = {90.0f, 100.0f, 110.0f, 130.0f};
    for (int k = 0; k < 4; ++k)
        rig.Add(12, Compartment::Aca1R + 2 * k, velocity[k]);  // the 6th to 9th vessel keys
    t.DrawSahGraph(rig.dc());
    EXPECT_GT(rig.Near(1, 80.0f, 0, RightPen), 0);
    EXPECT_GT(rig.Near(20, 150.0f, 0, RightPen), 0);
    EXPECT_GT(rig.Near(4, 120.0f, 0, LeftPen), 0);
    EXPECT_EQ(rig.Near(4, 120.0f, 0, RightPen), 0);
    EXPECT_GT(rig.Near(4, 40.0f, 1, RightPen), 0);
    EXPECT_EQ(rig.Near(9, 60.0f, 0, RightPen) + rig.Near(9, 60.0f, 1, RightPen), 0);
    // Seven curves at most, the vessel-0 one among them: the eighth vessel is stored, not drawn.
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(rig.Near(12, velocity[k], 0, RightPen), 0) << k;
    EXPECT_EQ(rig.Near(12, velocity[3], 0, RightPen), 0);
    EXPECT_EQ(t.SahReadingCount, 9);
}

}  // namespace
