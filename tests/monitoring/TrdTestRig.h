#pragma once
// A trend monitor with a drawing kit, a window-sized picture, a model for its
// run flags and the language table, for the trend tests. The ring is filled
// directly where a test needs recorded data.

#include "doppler/PanelTestKit.h"

#include "app/kit/Language.h"
#include "app/kit/StatusMessage.h"
#include "doppler/DopplerView.h"
#include "model/CirculationModel.h"
#include "monitoring/Trd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

struct TrdRig {
    static constexpr int Split_px = 1400;
    static constexpr int ValueColumn_px = 90;    // the Doppler panel's readout column
    static constexpr int ButtonBottom_px = 300;  // the Doppler panel's buttons end here
    PanelTestKit kit;
    std::unique_ptr<CCirculationModel> model = std::make_unique<CCirculationModel>();
    std::unique_ptr<CDopplerView> doppler = std::make_unique<CDopplerView>();
    std::unique_ptr<CTrd> owner = std::make_unique<CTrd>();  // the ring is too large for the stack
    CTrd& trd = *owner;

    explicit TrdRig(int height = 1000)
        : kit(1920, height)
    {
        const std::string lang = std::string(KYV_TEST_PROGRAM_DIR) + "/Kyv.txt";
        LoadLanguageTable(std::wstring(lang.begin(), lang.end()));
        kit.kit->SplitX = Split_px;
        model->TrendSkipCount = 0;
        doppler->RightMargin = ValueColumn_px;
        doppler->ButtonBottom = ButtonBottom_px;
        trd.SetSiblings(model.get(), doppler.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr);
        trd.Shown = 1;
        trd.FullScreen = 1;
        trd.Layout(TrendAllStrips);
    }

    CDC* dc() { return kit.dc.get(); }

    // Entries 1..count recorded with the given channel values, one entry per 0.04 s
    // from startTime; the write position at the last one.
    void Record(int first, int count, const float (&values)[TrendChannelCount], float startTime)
    {
        for (int k = 0; k < count; ++k) {
            const int i = (first + k) & TrendRingMask;
            for (int c = 0; c < TrendChannelCount; ++c)
                trd.Ring[c][i] = values[c];
            trd.RingTime[i] = startTime + 0.04f * static_cast<float>(k);
        }
        trd.WritePosition = (first + count - 1) & TrendRingMask;
    }

    // The model stopped with the chart standing at the write position.
    void Stop()
    {
        model->StopFlag = 1;
        trd.DisplayPosition = trd.WritePosition;
    }

    // The column of the plot that shows entry e (the chart standing at its newest entry).
    int ColumnOf(int e) const
    {
        const int newest = model->StopFlag ? trd.DisplayPosition : trd.WritePosition;
        const int start = newest - 1 - trd.EntriesPerColumn * (trd.PlotRight - trd.PlotLeft);
        return trd.PlotLeft + (e - start) / trd.EntriesPerColumn;
    }

    // The averaging window over entries first..last.
    void WindowOver(int first, int last)
    {
        trd.AvgX = ColumnOf(first) + 1;
        trd.AvgWidth = ColumnOf(last) - trd.AvgX - 1;
    }

    static std::wstring Status() { return g_StatusMessageText; }
    static void ClearStatus()
    {
        g_StatusMessageText[0] = 0;
        g_StatusMessageKind = 0;
    }
};
