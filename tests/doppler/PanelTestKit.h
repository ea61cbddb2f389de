#pragma once
// A drawing kit, drawing switched on and a window-sized memory picture for the
// panel drawing tests; everything is put back when the fixture goes.

#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "app/kit/IconStrip.h"
#include "platform/Gdi.h"

#include <memory>
#include <string>

struct PanelTestKit {
    std::unique_ptr<CDrawKit> kit;
    std::unique_ptr<CMemoryDC> dc;
    CDrawKit* savedKit = g_pDrawKit;
    int savedDrawing = g_DrawingEnabled;
    int savedMouse = g_MouseMode;

    explicit PanelTestKit(int width = 1920, int height = 1080, bool withStrip = true)
    {
        kit = std::make_unique<CDrawKit>(1920, 1080);
        kit->ClientWidth = width;
        kit->ClientHeight = height;
        kit->CreatePanelObjects();
        kit->CreateLabelFonts(1.0f, 0);
        if (withStrip)
            kit->LoadIconStrip(StripPath());
        g_pDrawKit = kit.get();
        g_DrawingEnabled = 1;
        g_MouseMode = 1;
        dc = std::make_unique<CMemoryDC>(width, height);
    }
    ~PanelTestKit()
    {
        g_pDrawKit = savedKit;
        g_DrawingEnabled = savedDrawing;
        g_MouseMode = savedMouse;
    }
    PanelTestKit(const PanelTestKit&) = delete;
    PanelTestKit& operator=(const PanelTestKit&) = delete;

    static std::wstring StripPath()
    {
        const std::string path = std::string(KYV_TEST_PROGRAM_DIR) + "/" + IconStrip::FileName;
        return std::wstring(path.begin(), path.end());
    }

    // Pixels of the rectangle that differ from colour c.
    int CountNot(const CRect& r, COLORREF c) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += dc->GetPixel(x, y) != c;
        return n;
    }
    void Fill(COLORREF c) { dc->FillSolidRect(CRect(0, 0, dc->Width(), dc->Height()), c); }
};
