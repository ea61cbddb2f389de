// Freeze: the rings turned and kept, the same frozen columns from every rebuild,
// a rebuild that never reaches back beyond the ring, the M-mode turn and the
// measurement cursor.
#include "DopplerTestRig.h"
#include "PanelTestKit.h"

#include "monitoring/Trd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Fills a synthetic Doppler view with signal, freezes it and checks what the freeze leaves in the
// I/Q ring and in the spectrum bitmap. Freezing rotates the ring in place so that the old read
// position becomes index 0, then redraws the sweep from that history and leaves SpectrumColumn
// where the drawing stopped. The picture tests copy rows with Band and compare them byte by byte,
// while the M-mode, cursor and raw-signal tests set the view's fields directly and call one
// routine. Layout has to run after a change of scale, panel or dual display, because the positions
// used afterwards come from it.
std::vector<uint8_t> Band(const CSpectrumImage& s, int firstRow, int rows, int columns)
{
    std::vector<uint8_t> out;
    for (int r = firstRow; r < firstRow + rows; ++r)
        out.insert(out.end(), s.Row(r), s.Row(r) + columns);
    return out;
}

struct FrozenRig {
    DopplerRig rig;
    FrozenRig(int blocks = 600)
    {
        DopplerRig::AddHit(*rig.ch1, Compartment::Mca1R, 0.9f, 1.0f);
        rig.peak[Compartment::Mca1R] = 60.0f;
        rig.reference[Compartment::Mca1R] = 60.0f;
        rig.RunBlocks(blocks);
    }
};

TEST(Freeze, RingsAreTurnedOnceAndKeptByUnfreezing)
{
    FrozenRig f;
    CDopplerView& v = *f.rig.view;
    const std::vector<int16_t> before(v.IqRing1, v.IqRing1 + IqRingSize);
    // Taken before the freeze, because the turn works in place and this position becomes index 0.
    const int start = v.RingReadIndex & IqPairMask;
    v.SetFreeze(nullptr, 1);
    ASSERT_EQ(v.Frozen, 1);
    // Both ends and a middle value are probed. The last one, k = IqRingSize - 1, must be the value
    // that stood just before start, which shows that the turn wraps round the ring's end.
    for (int k : {0, 1, 2, 1000, IqRingSize - 2, IqRingSize - 1})
        EXPECT_EQ(v.IqRing1[k], before[(start + k) & IqRingMask]) << k;
    const std::vector<int16_t> turned(v.IqRing1, v.IqRing1 + IqRingSize);
    // A second request while frozen must not rotate the ring again, or index 0 would no longer be
    // the start of the history.
    v.SetFreeze(nullptr, 1);
    EXPECT_TRUE(std::equal(turned.begin(), turned.end(), v.IqRing1)) << "freezing twice turns nothing";
    v.SetFreeze(nullptr, 0);
    EXPECT_EQ(v.Frozen, 0);
    EXPECT_TRUE(std::equal(turned.begin(), turned.end(), v.IqRing1)) << "unfreezing keeps the history";
    EXPECT_EQ(v.CursorActive, 0);
    EXPECT_EQ(v.SpectrumColumn, 0);
}

TEST(Freeze, EveryRebuildDrawsTheSameColumns)
{
    FrozenRig f;
    CDopplerView& v = *f.rig.view;
    v.SetFreeze(nullptr, 1);
    const int W = v.SweepWidth();
    const std::vector<uint8_t> first = Band(*f.rig.spectrum, 0, ChannelBandRows, W - 8);
    // Guards against comparing blank pictures: without more than 1000 bright pixels the equalities
    // below would prove nothing.
    EXPECT_GT(std::count_if(first.begin(), first.end(), [](uint8_t c) { return c > 8; }), 1000)
        << "the vessel is in the frozen picture";
    v.RebuildFrozen(nullptr);
    EXPECT_EQ(Band(*f.rig.spectrum, 0, ChannelBandRows, W - 8), first);
    // A display change re-renders; changing it back gives the first picture again.
    v.StepGain(nullptr, 2);
    // Shows that the gain step really redrew the band. If StepGain did nothing, the return to the
    // first picture would pass unnoticed.
    EXPECT_NE(Band(*f.rig.spectrum, 0, ChannelBandRows, W - 8), first);
    v.StepGain(nullptr, -2);
    EXPECT_EQ(Band(*f.rig.spectrum, 0, ChannelBandRows, W - 8), first);
    EXPECT_EQ(v.SpectrumColumn, W - 8) << "the rebuild ends at the sweep's end";
}

TEST(Freeze, RebuildNeverReachesBackBeyondTheRing)
{
    // A wide panel at the slowest sweep needs more history than the ring holds.
    PanelTestKit kit(3840, 1080, false);
    // A short run is enough here, since the whole ring is overwritten with noise below.
    FrozenRig f(50);
    CDopplerView& v = *f.rig.view;
    v.Layout(false);
    v.StepSweep(nullptr, -6);
    v.Prf = 6000.0f;
    v.LimitPrf();
    ASSERT_EQ(v.Hop, 128);
    const int W = v.SweepWidth();
    // A column advances Hop pairs, and a pair is two ring values. At a hop of 128 that is 256
    // values, so 2000 columns would need 512000. The assertion makes sure that the sweep asks for
    // more than the ring can give.
    ASSERT_GT((W + 16) * v.Hop * 2, IqRingSize);
    // Loud noise everywhere, so that every rendered column shows.
    uint32_t seed = 12345;
    for (int16_t& value : v.IqRing1) {
        seed = seed * 1664525u + 1013904223u;
        // The top 12 bits of the seed give 0 to 4095, so the noise spans -2048 to 2047. The fixed
        // seed makes the picture repeatable.
        value = static_cast<int16_t>(static_cast<int>(seed >> 20) - 2048);
    }
    v.SetFreeze(nullptr, 1);
    // SpectrumColumn is one past the last drawn column, so shown - 1 must hold signal. Column
    // shown itself is left unchecked.
    const int shown = v.SpectrumColumn;
    EXPECT_GT(shown, 100);
    EXPECT_LT(shown, W - 8) << "only the columns the history has";
    for (int r : {10, 200})
        EXPECT_NE(f.rig.spectrum->Row(r)[shown - 1], 0) << r;
    // Columns past the history stay cleared.
    for (int x : {shown + 1, W - 9})
        for (int r : {10, 128, 200})
            EXPECT_EQ(f.rig.spectrum->Row(r)[x], 0) << x << " " << r;
}

TEST(Freeze, MModePictureTurnsItsNewestColumnToTheEnd)
{
    DopplerRig rig;
    CDopplerView& v = *rig.view;
    v.MModeDisplay = 1;
    const int W = v.SweepWidth();
    const int n = W - 8;
    // Colour 1 + x % 200 lets a column be recognised after the turn and keeps 0 free to mean
    // cleared.
    for (int r = 256; r < 512; ++r)
        for (int x = 0; x < n; ++x)
            rig.spectrum->Row(r)[x] = static_cast<uint8_t>(1 + x % 200);
    struct Case {
        int column;
    };
    for (Case c : {Case{100}, Case{400}}) {
        SCOPED_TRACE(c.column);
        // Filled again for each case, because the turn before it moved the columns in place.
        for (int r = 256; r < 512; ++r)
            for (int x = 0; x < n; ++x)
                rig.spectrum->Row(r)[x] = static_cast<uint8_t>(1 + x % 200);
        v.SpectrumColumn = c.column;
        v.RearrangeFrozenMMode();
        // The newest finished column lies 12 before the write column, and the double modulo keeps
        // it in range when that is negative. Column 100 gives newest 88, whose colour 89 must land
        // in W - 9. Source column s moves to s + n - 1 - newest, modulo n, so the zero checked
        // below comes from source column W - 12.
        const int newest = ((c.column - 12) % n + n) % n;
        EXPECT_EQ(rig.spectrum->Row(300)[W - 9], 1 + newest % 200);
        EXPECT_EQ(rig.spectrum->Row(511)[W - 10], 1 + ((newest - 1 + n) % n) % 200);
        // The last columns of the sweep were cleared before the turn.
        EXPECT_EQ(rig.spectrum->Row(300)[(W - 12 - newest - 1 + n) % n], 0);
        for (int x = 0; x < W - 8; ++x)
            ASSERT_EQ(rig.spectrum->Row(256)[x], rig.spectrum->Row(511)[x]) << "every row alike";
    }
}

TEST(Freeze, CursorReadsTheVelocityOfItsRow)
{
    DopplerRig rig;
    CDopplerView& v = *rig.view;
    v.Layout(false);
    struct Case {
        float scale;
        int above;
    };
    // The second value counts screen pixels above the zero line; -40 lies below it and must read
    // as a negative velocity.
    for (Case c : {Case{1.0f, 0}, Case{1.0f, 1}, Case{1.0f, 50}, Case{2.0f, 1}, Case{1.5f, -40}}) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.above);
        v.SpectrumScale = c.scale;
        v.Layout(false);
        // The flag is set directly, so no ring is turned and no picture rebuilt; the cursor needs
        // only the layout.
        v.Frozen = 1;
        v.CursorActive = 1;
        v.DrawCursor(nullptr, v.SpectrumLeft + 20, v.ZeroLine1 - c.above);
        // Screen pixels per picture row: the zoom, unless the band had to shrink to fit the client.
        const float pixelsPerRow = static_cast<float>(v.SpectrumHeight) / 256.0f;
        EXPECT_LE(pixelsPerRow, c.scale);
        // Pixels are first converted to picture rows. With a band 512 pixels high there are 2
        // pixels per row, so 1 pixel above the zero line reads 0.252 times VelocityPerBin.
        const float expected = static_cast<float>(c.above) * 0.504f * v.VelocityPerBin / pixelsPerRow;
        EXPECT_NEAR(v.CursorVelocity, expected, 1e-4f);
        EXPECT_NEAR(v.Readout[0][1], expected, 1e-4f);
    }
    // Outside the band, or without the cursor, nothing changes.
    v.DrawCursor(nullptr, v.SpectrumLeft - 1, v.ZeroLine1 - 30);
    v.DrawCursor(nullptr, v.PanelRight - v.RightMargin - 16, v.ZeroLine1 - 30);
    v.DrawCursor(nullptr, v.SpectrumLeft + 20, v.Channel1Bottom + 1);
    const float last = v.CursorVelocity;
    v.CursorActive = 0;
    // 70 pixels above the zero line differs from the last case's 40 below, so an update with the
    // cursor off would show.
    v.DrawCursor(nullptr, v.SpectrumLeft + 20, v.ZeroLine1 - 70);
    EXPECT_EQ(v.CursorVelocity, last);

    // Dual display: the upper band reads channel 2's zero line on side 1.
    v.SpectrumScale = 1.0f;
    v.DualDisplay = 1;
    v.Layout(false);
    v.CursorActive = 1;
    v.DrawCursor(nullptr, v.SpectrumLeft + 20, v.ZeroLine2 - 10);
    EXPECT_NEAR(v.Readout[1][1], 10 * 0.504f * v.VelocityPerBin, 1e-4f);
    v.Frozen = 0;
}

TEST(Freeze, ClickOnTheFrozenSpectrumActivatesTheCursor)
{
    DopplerRig rig;
    CDopplerView& v = *rig.view;
    rig.RunBlocks(100);
    v.SetFreeze(nullptr, 1);
    // The click returns false although it takes effect, so the result cannot be used to tell
    // whether the cursor was activated.
    EXPECT_TRUE(!v.HandleClick(nullptr, v.SpectrumLeft + 30, v.ZeroLine1 - 20));
    EXPECT_EQ(v.CursorActive, 1);
    EXPECT_GT(v.CursorVelocity, 0.0f);
    v.HandleMouseMove(nullptr, v.SpectrumLeft + 30, v.ZeroLine1 + 20);
    EXPECT_LT(v.CursorVelocity, 0.0f) << "the cursor follows the mouse below the zero line";
}

}  // namespace

namespace {

TEST(Freeze, RawSignalStartStaysEvenInTheRing)
{
    DopplerRig rig;
    CDopplerView& v = *rig.view;
    v.Frozen = 1;
    v.Hop = 33;
    struct Case {
        int x, sweepStart, width, zoom;
    };
    // The cases mix odd and even offsets. The second has an odd sweep start and gives 66 * (57 -
    // SpectrumLeft) + 3 - 50 - 128, which is odd and must be rounded down. The third gives -128,
    // which must wrap to the ring's end.
    const Case cases[] = {
        {100, 0, 501, 1}, {57, 3, 300, 3}, {v.SpectrumLeft, 0, 0, 1}, {900, 0x7FFFE, 777, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        v.SweepStartIndex = c.sweepStart;
        const int start = v.RawSignalStart(c.x, c.width, c.zoom);
        EXPECT_EQ(start % 2, 0);
        EXPECT_GE(start, 0);
        EXPECT_LT(start, IqRingSize);
        const int exact = 2 * 33 * (c.x - v.SpectrumLeft) + c.sweepStart - c.width / (2 * c.zoom) - 128;
        // Masking the difference makes it hold across the wrap: 0 when the exact position is even,
        // 1 when it is odd.
        EXPECT_LE(((exact - start) & IqRingMask), 1) << "at most one value earlier than asked";
    }
    v.Frozen = 0;
    // When running, the start follows RawWindowStart and not the x position or width: 1001 - 128 =
    // 873 before the pair mask.
    v.RawWindowStart = 1001;
    EXPECT_EQ(v.RawSignalStart(300, 400, 1), (1001 - 128) & IqPairMask);
}

}  // namespace

namespace {

TEST(Freeze, RefusedWhileTheTrendDisplayIsShown)
{
    DopplerRig rig;
    CDopplerView& v = *rig.view;
    std::unique_ptr<CTrd> trd = std::make_unique<CTrd>();
    v.Trd = trd.get();
    trd->Shown = 1;
    rig.RunBlocks(20);
    const int read = v.RingReadIndex;
    v.SetFreeze(nullptr, 1);
    EXPECT_EQ(v.Frozen, 0);
    // An unchanged read index shows that the refusal came before the ring was touched.
    EXPECT_EQ(v.RingReadIndex, read);
    EXPECT_EQ(v.MessageCountdown, v.MessageDuration) << "the refusal is shown";
    // The trend display is still marked as shown, so SahMode alone lifts the refusal.
    trd->SahMode = 1;
    v.SetFreeze(nullptr, 1);
    EXPECT_EQ(v.Frozen, 1) << "the follow-up layout allows it";
    v.SetFreeze(nullptr, 0);
    // trd is declared after rig and so destroyed first; the view must not keep a pointer to it.
    v.Trd = nullptr;
}

}  // namespace
