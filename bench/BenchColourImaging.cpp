// Colour imaging: one displayed frame (velocity or power frame, scan conversion
// and the display at the largest zoom) and the cell field after a click in the sector.
#include "anatomy/Img.h"
#include "anatomy/KyviCellField.h"
#include "app/kit/Globals.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "doppler/SpectrumImage.h"
#include "model/CirculationModel.h"
#include "platform/Gdi.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int ClientWidth = 1920, ClientHeight = 1080;

struct ImagingChain {
    std::unique_ptr<CSpectrumImage> Spectrum = std::make_unique<CSpectrumImage>();
    std::unique_ptr<CDopplerChannel> Channel1 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerChannel> Channel2 = std::make_unique<CDopplerChannel>();
    std::unique_ptr<CDopplerView> View = std::make_unique<CDopplerView>();
    std::unique_ptr<CCirculationModel> Model = std::make_unique<CCirculationModel>();
    std::unique_ptr<CImg> Img = std::make_unique<CImg>();
    CMemoryDC Window{ClientWidth, ClientHeight};

    explicit ImagingChain(bool settledModel = true)
    {
        Model->SeedRandom(1);
        if (settledModel)
            Model->Reset();
        View->SetSiblings(Channel1.get(), Channel2.get(), Model.get(), nullptr, Spectrum.get(), nullptr,
                          nullptr, nullptr, nullptr, nullptr);
        for (CDopplerChannel* c : {Channel1.get(), Channel2.get()}) {
            c->SetSiblings(Model.get(), View.get(), nullptr);
            c->Init();
        }
        Spectrum->BuildLevelLookup(1.3f, 0);
        View->SetClientSize(ClientWidth, ClientHeight);
        View->FrameRedraw = 0;
        View->AnatomyPaneWidth = 578;
        Img->SetSiblings(View.get(), Channel1.get(), Channel2.get(), nullptr, nullptr, nullptr, Model.get(),
                         nullptr, nullptr, nullptr, 0);
        const std::string dir = std::string(KYV_BENCH_PROGRAM_DIR) + "/Ins/";
        Img->SetDataFolder(std::wstring(dir.begin(), dir.end()));
        g_pActiveImg = g_pImgRight = Img.get();
        View->Init(nullptr);
    }
    ~ImagingChain()
    {
        g_pActiveImg = g_pImgRight = nullptr;
        g_DrawingEnabled = 0;
    }
    bool Load(const wchar_t* code) { return Img->LoadView(code, nullptr) == 1; }
    void Image(int power) { View->OnDopCommand(nullptr, power ? L"_dop_kyvi=0_" : L"_dop_kyvi=1_"); }
};

// The generated view with the most vessel samples.
const wchar_t* LargestView(int* samples)
{
    static const wchar_t* const codes[] = {L"TR-1001", L"TL-1001", L"OR-1001", L"OL-1001",
                                           L"FC-1001", L"ER-1001", L"EL-1001"};
    const wchar_t* largest = codes[0];
    int most = -1;
    for (const wchar_t* code : codes) {
        ImagingChain c(false);
        if (c.Load(code) && c.Img->SampleCount() > most) {
            most = c.Img->SampleCount();
            largest = code;
        }
    }
    *samples = most;
    return largest;
}

// The chain on the largest view; false (and the benchmark skipped) when it cannot load.
bool LoadLargest(ImagingChain& c, benchmark::State& state, const wchar_t** code, int* samples)
{
    *code = LargestView(samples);
    g_pActiveImg = g_pImgRight = c.Img.get();  // the survey's chains have gone
    if (c.Load(*code))
        return true;
    state.SkipWithError("view not found");
    return false;
}

// One displayed frame at the largest zoom: range(0) 0 directional, 1 power.
void BM_ColourFrame(benchmark::State& state)
{
    const wchar_t* code = nullptr;
    int samples = 0;
    ImagingChain c;
    if (!LoadLargest(c, state, &code, &samples))
        return;
    const int power = static_cast<int>(state.range(0));
    c.Image(power);
    c.View->SetKyviZoom(3.0f);
    g_DrawingEnabled = 1;
    state.SetLabel(std::string(code, code + 7) + (power ? ", power" : ", directional") + ", zoom 3");
    for (auto _ : state) {
        if (power)
            c.Img->ComputeKyviPowerFrame(&c.Window);
        else
            c.Img->ComputeKyviVelocityFrame(&c.Window);
        c.View->DrawKyviDisplay(&c.Window);
        benchmark::DoNotOptimize(c.Spectrum->Bits[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

// The cell field after a click in the sector moved the sample volume.
void BM_ColourCells(benchmark::State& state)
{
    const wchar_t* code = nullptr;
    int samples = 0;
    ImagingChain c;
    if (!LoadLargest(c, state, &code, &samples))
        return;
    c.Image(0);
    state.SetLabel(std::string(code, code + 7) + ", " + std::to_string(samples) + " samples");
    const float apexX = c.View->KyviApexX();
    const int apexY = c.View->KyviApexY();
    int step = 0;
    for (auto _ : state) {
        // Clicks along a row of the sector, as the pointer gives them.
        const int x = static_cast<int>(apexX) - 40 + 10 * (step++ % 9);
        c.View->SetKyviSampleVolume(nullptr, x, apexY + 120);
        benchmark::DoNotOptimize(c.Img->Kyvi().Layers[0]);
    }
    int layered = 0;  // cells with vessels, to show the field is not empty
    for (int cell = 0; cell < KyviCellField::CellCount; ++cell)
        layered += c.Img->Kyvi().Layers[cell] > 0;
    state.counters["cells_with_vessels"] = layered;
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_ColourFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourCells)->Unit(benchmark::kMillisecond);
