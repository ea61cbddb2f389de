// Drawing of the anatomy pane on TR-1001: the picture with the probe, and with the
// axial option the vessel tubes and the axial panel (an item is one drawing).
#include "anatomy/ACmd.h"
#include "anatomy/Img.h"
#include "app/kit/Globals.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "platform/Gdi.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Builds the pane by hand and times only DrawView and Flush. img is declared after the objects it
// is wired to, so it is destroyed before them.
void AnatomyDraw(benchmark::State& state, bool axial)
{
    auto ch1 = std::make_unique<CDopplerChannel>();
    auto ch2 = std::make_unique<CDopplerChannel>();
    auto view = std::make_unique<CDopplerView>();
    auto diagram = std::make_unique<CACmd>();
    auto img = std::make_unique<CImg>();
    view->SetSiblings(ch1.get(), ch2.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr);
    // The layout is written straight into the fields, as no client size is set here; the diagram
    // gets the same right edge, 1232, as the panel.
    view->PanelRight = 1232;
    view->AnatomyPaneWidth = 763;
    view->AnatomyTop = 300;
    diagram->Right = 1232;
    img->SetSiblings(view.get(), ch1.get(), ch2.get(), nullptr, nullptr, nullptr, nullptr, diagram.get(),
                     nullptr, nullptr, 0);
    const std::string dir = std::string(KYV_BENCH_PROGRAM_DIR) + "/Ins/";
    img->SetDataFolder(std::wstring(dir.begin(), dir.end()));
    img->BuildProbeOutlines(nullptr);
    g_pActiveImg = img.get();
    if (img->LoadView(L"TR-1001", nullptr) != 1) {
        state.SkipWithError("view not found");
        return;
    }
    // Sent once, after the view has loaded and before timing, so switching the option on is not
    // part of the measured drawing.
    if (axial)
        img->OnImgCommand(nullptr, L"_img_axial=1_");
    CMemoryDC dc(1920, 1080);
    g_DrawingEnabled = 1;
    for (auto _ : state) {
        img->DrawView(&dc);
        // Flush belongs to the timed work, so its cost counts towards each drawing.
        dc.Flush();
    }
    // Both globals outlive this function while img does not, so they are reset before the next
    // benchmark runs.
    g_DrawingEnabled = 0;
    g_pActiveImg = nullptr;
    state.SetItemsProcessed(state.iterations());
}

void BM_AnatomyDraw(benchmark::State& state) { AnatomyDraw(state, false); }
void BM_AnatomyDrawAxial(benchmark::State& state) { AnatomyDraw(state, true); }

}  // namespace

BENCHMARK(BM_AnatomyDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnatomyDrawAxial)->Unit(benchmark::kMillisecond);
