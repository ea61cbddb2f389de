// Drawing types in the manner of GDI and GDI+, over image surfaces.
// Provides:
//  - COLORREF (0x00BBGGRR), RGB(), GetRValue/GetGValue/GetBValue; ARGB and MakeARGB() for the GDI+-style calls
//  - CPoint, CSize, CRect (right/bottom exclusive), PointF
//  - CPen (PS_SOLID any width, PS_NULL), CBrush (solid, hollow), CFont (face "Calibri"/"Arial"/"Times",
//    GDI pixel height, weight 100..900, italic; resolved through fontconfig to Carlito / Liberation)
//  - CBitmap (memory bitmap, optionally with alpha) and CDC: memory DCs, pen/brush/font selection,
//    text (colour, background mode, alignment, extents), lines with the end point excluded, rectangles
//    with right/bottom excluded, ellipses, polygons, pies, arcs, closed cardinal curves, clipping,
//    SaveDC/RestoreDC, BitBlt (overlapping self-blits are correct), StretchBlt, Get/SetPixel
//    (bounds-checked), StretchDIBits from 8-bit palette bitmaps, translucent fills, PNG saving.
// Geometry is drawn without antialiasing (hard GDI-like pixels); text is antialiased.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

using UINT = unsigned int;
using DWORD = uint32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using LONG = int32_t;
using BOOL = int;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// ---------------------------------------------------------------- colours
using COLORREF = uint32_t;  // 0x00BBGGRR
constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;  // GetPixel outside the surface or clip

using ARGB = uint32_t;  // 0xAARRGGBB, straight (not premultiplied) alpha, as GDI+ colours
constexpr ARGB MakeARGB(int a, int r, int g, int b)
{
    return (static_cast<ARGB>(a & 0xFF) << 24) | (static_cast<ARGB>(r & 0xFF) << 16) |
        (static_cast<ARGB>(g & 0xFF) << 8) | static_cast<ARGB>(b & 0xFF);
}
constexpr ARGB ColorRefToARGB(COLORREF c, int alpha = 255)
{
    return MakeARGB(alpha, GetRValue(c), GetGValue(c), GetBValue(c));
}
constexpr COLORREF ARGBToColorRef(ARGB c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }
constexpr int GetAlpha(ARGB c) { return static_cast<int>(c >> 24); }

// ---------------------------------------------------------------- geometry
struct CSize {
    int cx = 0, cy = 0;
    constexpr CSize() = default;
    constexpr CSize(int x, int y)
        : cx(x)
        , cy(y)
    { }
    constexpr bool operator==(const CSize&) const = default;
};

struct CPoint {
    int x = 0, y = 0;
    constexpr CPoint() = default;
    constexpr CPoint(int px, int py)
        : x(px)
        , y(py)
    { }
    constexpr bool operator==(const CPoint&) const = default;
    constexpr CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
    constexpr CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
    constexpr CPoint operator+(const CSize& s) const { return {x + s.cx, y + s.cy}; }
    CPoint& operator+=(const CPoint& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    CPoint& operator-=(const CPoint& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    void Offset(int dx, int dy)
    {
        x += dx;
        y += dy;
    }
};

struct PointF {
    float X = 0, Y = 0;
    constexpr PointF() = default;
    constexpr PointF(float x, float y)
        : X(x)
        , Y(y)
    { }
};

struct CRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b)
        : left(l)
        , top(t)
        , right(r)
        , bottom(b)
    { }
    constexpr CRect(CPoint tl, CSize s)
        : left(tl.x)
        , top(tl.y)
        , right(tl.x + s.cx)
        , bottom(tl.y + s.cy)
    { }
    constexpr CRect(CPoint tl, CPoint br)
        : left(tl.x)
        , top(tl.y)
        , right(br.x)
        , bottom(br.y)
    { }
    constexpr bool operator==(const CRect&) const = default;

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr CSize Size() const { return {Width(), Height()}; }
    constexpr CPoint TopLeft() const { return {left, top}; }
    constexpr CPoint BottomRight() const { return {right, bottom}; }
    constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // Inside when left <= x < right and top <= y < bottom.
    constexpr bool PtInRect(CPoint p) const
    {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    void SetRect(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRectEmpty() { left = top = right = bottom = 0; }
    void OffsetRect(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetRect(CPoint p) { OffsetRect(p.x, p.y); }
    void InflateRect(int dx, int dy)
    {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void NormalizeRect();
    // Sets this to the intersection; returns false (and an empty rectangle) when they do not overlap.
    bool IntersectRect(const CRect& a, const CRect& b);
    bool UnionRect(const CRect& a, const CRect& b);
};

// ---------------------------------------------------------------- constants
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;

constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

constexpr int BLACKONWHITE = 1;
constexpr int COLORONCOLOR = 3;  // nearest neighbour
constexpr int HALFTONE = 4;      // bilinear

constexpr int FW_THIN = 100;
constexpr int FW_LIGHT = 300;
constexpr int FW_NORMAL = 400;
constexpr int FW_MEDIUM = 500;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;
constexpr int FW_EXTRABOLD = 800;
constexpr int FW_HEAVY = 900;

constexpr int DEFAULT_CHARSET = 1;
constexpr int ANSI_CHARSET = 0;
constexpr int OUT_DEFAULT_PRECIS = 0;
constexpr int OUT_TT_PRECIS = 4;
constexpr int CLIP_DEFAULT_PRECIS = 0;
constexpr int DEFAULT_QUALITY = 0;
constexpr int ANTIALIASED_QUALITY = 4;
constexpr int CLEARTYPE_QUALITY = 5;
constexpr int DEFAULT_PITCH = 0;
constexpr int VARIABLE_PITCH = 2;
constexpr int FF_DONTCARE = 0;
constexpr int FF_ROMAN = 16;
constexpr int FF_SWISS = 32;

// Stock objects for CDC::SelectStockObject.
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;

constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;
constexpr DWORD BI_RGB = 0;

struct RGBQUAD {
    BYTE rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
};

struct BITMAPINFOHEADER {
    DWORD biSize = 40;
    LONG biWidth = 0;
    LONG biHeight = 0;  // > 0 bottom-up (row 0 of the data is the bottom row), < 0 top-down
    WORD biPlanes = 1;
    WORD biBitCount = 8;  // 8 (palette) or 32 (BGRA)
    DWORD biCompression = BI_RGB;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;  // 0 = 256 entries
    DWORD biClrImportant = 0;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
};

struct TEXTMETRIC {
    int tmHeight = 0;  // ascent + descent (the cell height)
    int tmAscent = 0;
    int tmDescent = 0;
    int tmInternalLeading = 0;
    int tmExternalLeading = 0;
    int tmAveCharWidth = 0;
    int tmMaxCharWidth = 0;
    int tmWeight = 0;
};

// ---------------------------------------------------------------- GDI objects
class CGdiObject {
public:
    virtual ~CGdiObject() = default;
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    BOOL DeleteObject();
    const void* GetSafeHandle() const { return m_created ? this : nullptr; }

    int m_style = PS_SOLID;
    int m_width = 1;
    COLORREF m_color = RGB(0, 0, 0);
    bool m_created = false;
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    BOOL CreateHollowBrush();
    BOOL DeleteObject();
    const void* GetSafeHandle() const { return m_created ? this : nullptr; }

    COLORREF m_color = RGB(255, 255, 255);
    bool m_hollow = false;
    bool m_created = false;
};

struct FontImpl;  // resolved face and metrics (private to the platform)

class CFont : public CGdiObject {
public:
    CFont();
    ~CFont() override;
    CFont(const CFont&);
    CFont& operator=(const CFont&);

    // The Windows argument list; only height, weight, italic and face name are used.
    // height < 0: character (em) height in pixels; height > 0: cell height (ascent + descent); 0: 16 px.
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, const wchar_t* faceName);
    // The short form of the same.
    BOOL Create(int height, int weight, bool italic, const wchar_t* faceName);
    BOOL DeleteObject();
    const void* GetSafeHandle() const { return m_impl ? this : nullptr; }

    // File of the face that fontconfig chose (for tests), and its family name ("Carlito", ...).
    std::string GetResolvedFile() const;
    std::string GetResolvedFamily() const;
    int GetHeight() const { return m_height; }
    int GetWeight() const { return m_weight; }
    bool IsItalic() const { return m_italic; }

    std::shared_ptr<FontImpl> m_impl;

private:
    int m_height = 0;
    int m_weight = FW_NORMAL;
    bool m_italic = false;
};

struct BitmapImpl;  // pixel surface (private to the platform)

class CDC;

class CBitmap : public CGdiObject {
public:
    CBitmap();
    ~CBitmap() override;
    // A memory bitmap of cx x cy pixels, cleared to black. withAlpha: keeps an alpha channel
    // (pictures); otherwise opaque like a screen-compatible bitmap.
    BOOL CreateBitmap(int cx, int cy, bool withAlpha = false);
    BOOL CreateCompatibleBitmap(CDC* dc, int cx, int cy);
    BOOL DeleteObject();
    const void* GetSafeHandle() const { return m_impl ? this : nullptr; }
    int Width() const;
    int Height() const;
    CSize GetBitmapDimension() const { return {Width(), Height()}; }
    bool HasAlpha() const;
    // Direct pixel access: 32-bit pixels 0xAARRGGBB (premultiplied when HasAlpha), Stride() bytes per row.
    // Call MarkDirty() after writing through Bits().
    uint32_t* Bits();
    const uint32_t* Bits() const;
    int Stride() const;
    void MarkDirty();
    bool SavePng(const std::string& pathUtf8) const;

    std::shared_ptr<BitmapImpl> m_impl;
};

// ---------------------------------------------------------------- device context
struct DCImpl;  // drawing context over the selected bitmap (private to the platform)

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory DC (compatible with any DC); draw after selecting a CBitmap into it.
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    const void* GetSafeHdc() const;  // non-null while a bitmap is selected
    int Width() const;               // size of the selected bitmap
    int Height() const;
    CBitmap* GetSelectedBitmap() { return m_pBitmap; }

    // Selection: returns the previously selected object (the DC's default for the first call).
    // The values of a pen, brush or font are taken at selection; the object may go away afterwards.
    CBitmap* SelectObject(CBitmap* bitmap);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CGdiObject* SelectStockObject(int index);

    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    UINT SetTextAlign(UINT align);
    UINT GetTextAlign() const;
    int SetStretchBltMode(int mode);

    // Text (antialiased). With OPAQUE the text cell is filled with the background colour first.
    BOOL TextOut(int x, int y, const wchar_t* text, int count);
    BOOL TextOut(int x, int y, const std::wstring& text);
    CSize GetTextExtent(const wchar_t* text, int count) const;  // cx advance, cy cell height
    CSize GetTextExtent(const std::wstring& text) const;
    BOOL GetTextMetrics(TEXTMETRIC* tm) const;
    // Single line in a rectangle (DT_LEFT/CENTER/RIGHT, DT_TOP/VCENTER/BOTTOM, DT_CALCRECT).
    int DrawText(const std::wstring& text, CRect* rect, UINT format);

    // Lines with the current pen; the end point of LineTo is not drawn.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(CPoint p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const;
    BOOL Polyline(const CPoint* points, int count);

    // Closed figures: outline with the current pen, inside with the current brush.
    // Right and bottom are excluded as in GDI (a 1-pixel pen covers left..right-1, top..bottom-1).
    BOOL Rectangle(int l, int t, int r, int b);
    BOOL Rectangle(const CRect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
    BOOL RoundRect(int l, int t, int r, int b, int ellipseW, int ellipseH);
    BOOL Ellipse(int l, int t, int r, int b);
    BOOL Ellipse(const CRect& r) { return Ellipse(r.left, r.top, r.right, r.bottom); }
    BOOL Polygon(const CPoint* points, int count);
    // Pie of the ellipse in the box, counter-clockwise from the radial through (x3,y3) to (x4,y4).
    BOOL Pie(int l, int t, int r, int b, int x3, int y3, int x4, int y4);
    BOOL Arc(int l, int t, int r, int b, int x3, int y3, int x4, int y4);

    // Fills without outline.
    void FillRect(const CRect& r, CBrush* brush);
    // Sets the background colour to c as a side effect, as the class library's version does.
    void FillSolidRect(const CRect& r, COLORREF c);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF c);
    void FrameRect(const CRect& r, CBrush* brush);
    // Blends colour c over the rectangle with alpha 0..255.
    void FillAlphaRect(const CRect& r, COLORREF c, int alpha);

    // GDI+-style calls: straight ARGB colours, float coordinates, angles in degrees clockwise
    // (y down). Drawn without antialiasing unless SetSmoothing(true).
    void SetSmoothing(bool on);
    void FillRectangle(ARGB c, float x, float y, float w, float h);
    void FillEllipse(ARGB c, float x, float y, float w, float h);
    void DrawEllipse(ARGB c, float penWidth, float x, float y, float w, float h);
    void FillPolygon(ARGB c, const PointF* points, int count);
    void DrawPolygon(ARGB c, float penWidth, const PointF* points, int count);
    void FillPie(ARGB c, float x, float y, float w, float h, float startDeg, float sweepDeg);
    void DrawLine(ARGB c, float penWidth, float x1, float y1, float x2, float y2);
    // Closed cardinal spline through the points (tension 0.5 is the GDI+ default).
    void FillClosedCurve(ARGB c, const PointF* points, int count, float tension = 0.5f);
    void DrawClosedCurve(ARGB c, float penWidth, const PointF* points, int count, float tension = 0.5f);

    // Clipping (rectangles only). SelectClipRect(nullptr) removes the clip.
    int IntersectClipRect(int l, int t, int r, int b);
    int IntersectClipRect(const CRect& r) { return IntersectClipRect(r.left, r.top, r.right, r.bottom); }
    int SelectClipRect(const CRect* r);
    int GetClipBox(CRect* r) const;
    int SaveDC();
    BOOL RestoreDC(int saved);  // -1: the most recent

    // Copies; src may be this DC (overlapping areas are handled).
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop = SRCCOPY);
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs,
                    DWORD rop = SRCCOPY);
    // Source rectangle in DIB coordinates (bottom-up: ySrc counts from the bottom row); 8-bit with
    // bmiColors, or 32-bit. Rows and columns are stretched by nearest neighbour. Returns the rows drawn.
    int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                      const void* bits, const BITMAPINFO* info, UINT usage = DIB_RGB_COLORS,
                      DWORD rop = SRCCOPY);

    COLORREF GetPixel(int x, int y) const;  // CLR_INVALID outside
    COLORREF GetPixel(CPoint p) const { return GetPixel(p.x, p.y); }
    COLORREF SetPixel(int x, int y, COLORREF c);  // CLR_INVALID outside (nothing drawn)
    COLORREF SetPixel(CPoint p, COLORREF c) { return SetPixel(p.x, p.y, c); }

    bool SavePng(const std::string& pathUtf8) const;

    // For the platform: flushes pending drawing before direct pixel access.
    void Flush() const;
    DCImpl* GetImpl() const { return m_impl.get(); }

protected:
    std::unique_ptr<DCImpl> m_impl;
    CBitmap* m_pBitmap = nullptr;
    CPen* m_pPen = nullptr;
    CBrush* m_pBrush = nullptr;
    CFont* m_pFont = nullptr;
};

// A memory DC that owns its bitmap.
class CMemoryDC : public CDC {
public:
    CMemoryDC() = default;
    CMemoryDC(int cx, int cy, bool withAlpha = false) { Create(cx, cy, withAlpha); }
    BOOL Create(int cx, int cy, bool withAlpha = false);
    CBitmap& Bitmap() { return m_bitmap; }

private:
    CBitmap m_bitmap;
};
