// Private to the platform layer: the Cairo and FreeType handles behind the drawing types.
#pragma once

#include "platform/Gdi.h"

#include <cairo.h>

#include <string>
#include <vector>

struct BitmapImpl {
    cairo_surface_t* surface = nullptr;
    void* pixelBlock = nullptr;  // the pixel memory when the bitmap allocated it (freed after the surface)
    int width = 0;
    int height = 0;
    bool alpha = false;
    ~BitmapImpl();
    uint32_t* Row(int y) const;
    int Stride() const;
};

struct FontImpl {
    cairo_font_face_t* face = nullptr;  // shared per font file (reference held here)
    cairo_scaled_font_t* scaled = nullptr;
    double emSize_px = 16;
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int weight = FW_NORMAL;
    std::string family;
    std::string file;
    ~FontImpl();
};

struct DCState {
    int penStyle = PS_SOLID;
    int penWidth = 1;
    COLORREF penColor = RGB(0, 0, 0);
    COLORREF brushColor = RGB(255, 255, 255);
    bool brushHollow = false;
    std::shared_ptr<FontImpl> font;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int stretchMode = COLORONCOLOR;
    CPoint pos;
    bool hasClip = false;
    CRect clip;
    bool smoothing = false;
    CPen* pPen = nullptr;
    CBrush* pBrush = nullptr;
    CFont* pFont = nullptr;
};

struct DCImpl {
    std::shared_ptr<BitmapImpl> bitmap;
    cairo_t* cr = nullptr;
    bool created = false;
    DCState s;
    std::vector<DCState> saved;
    ~DCImpl();
};

// The cairo surface of a bitmap (null when none).
cairo_surface_t* GetBitmapSurface(const CBitmap& bitmap);
// Wraps an existing surface into a CBitmap (takes a reference).
void AttachSurface(CBitmap& bitmap, cairo_surface_t* surface, bool alpha);
