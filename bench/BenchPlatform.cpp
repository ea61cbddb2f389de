#include "platform/Gdi.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Presenting the retained surface of a 1920 x 1080 client area (offscreen video); an item is a present.
void BM_Present(benchmark::State& state)
{
    SetHeadlessMessages(true);
    if (!PlatformInit(true)) {
        state.SkipWithError("no video");
        return;
    }
    CWndHandler handler;
    CMainWindow window;
    if (!window.Create(L"Kyv", &handler, CSize(1920, 1080))) {
        state.SkipWithError("no window");
        return;
    }
    window.GetDC()->FillSolidRect(CRect(0, 0, 1920, 1080), RGB(20, 40, 60));
    int i = 0;
    for (auto _ : state) {
        window.GetDC()->SetPixel(i++ % 1920, 10, RGB(255, 0, 0));
        window.Present();
    }
    state.SetItemsProcessed(state.iterations());
    window.Destroy();
}
BENCHMARK(BM_Present)->Unit(benchmark::kMillisecond);

// The spectrum copy: 1200 columns of a 4096 x 512 bottom-up 8-bit bitmap with a 224-colour palette,
// all 512 rows into 500 (no horizontal scaling, as the spectrum's full copy); an item is one copy.
void BM_StretchDIBits(benchmark::State& state)
{
    constexpr int W = 4096, H = 512;
    std::vector<uint8_t> bits(static_cast<size_t>(W) * H);
    for (size_t k = 0; k < bits.size(); ++k)
        bits[k] = static_cast<uint8_t>((k * 7 + k / W) % 224);
    BITMAPINFO info{};
    info.bmiHeader.biWidth = W;
    info.bmiHeader.biHeight = H;
    info.bmiHeader.biBitCount = 8;
    info.bmiHeader.biClrUsed = 224;
    for (int i = 0; i < 224; ++i)
        info.bmiColors[i] =
            RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
    CMemoryDC dc(1920, 1080);
    for (auto _ : state) {
        const int rows = dc.StretchDIBits(100, 50, 1200, 500, 0, 0, 1200, H, bits.data(), &info);
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StretchDIBits)->Unit(benchmark::kMicrosecond);

}  // namespace
