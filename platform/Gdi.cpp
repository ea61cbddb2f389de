/*
 * Draws GDI-style calls into 32-bit cairo image surfaces. A bitmap's implementation owns the
 * pixels, and a device context shares that ownership once the bitmap is selected and creates a
 * cairo context on it; until then drawing calls have nowhere to land. Solid fills, 1-pixel lines,
 * pixel copies and nearest-neighbour scaling write the pixel memory directly, while text, wide
 * pens, curves and blended fills go through cairo, so direct writes are bracketed by a flush and a
 * dirty mark. The clip likewise lives in the saved drawing state and is both applied to cairo and
 * intersected by the direct paths. Fonts are matched by fontconfig, loaded by FreeType and shared
 * through process-wide caches.
 */
#include "platform/Gdi.h"

#include "platform/Files.h"
#include "platform/GdiImpl.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

constexpr size_t PixelPage_bytes = 4096;         // alignment of a bitmap's pixel block
constexpr size_t PixelBlockOffset_bytes = 2048;  // where its first row starts in the block
constexpr int DefaultFontHeight_px = 16;         // a font created with height 0
constexpr double Pi = std::numbers::pi;
constexpr int DashOn_px = 18;  // PS_DASH pattern of a 1-pixel pen
constexpr int DashOff_px = 6;
constexpr int DotOn_px = 3;  // PS_DOT pattern
constexpr int DotOff_px = 3;

// ---------------------------------------------------------------- pixels
uint32_t OpaquePixel(COLORREF c)
{
    // A COLORREF holds red in its low byte, whereas the surface pixel holds red in bits 16 to 23,
    // so the channels swap ends. RGB(255, 128, 0), stored as 0x000080FF, becomes 0xFFFF8000. Alpha
    // is forced to 255, which makes the result valid on both bitmap formats.
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) |
        (static_cast<uint32_t>(GetGValue(c)) << 8) | static_cast<uint32_t>(GetBValue(c));
}

COLORREF PixelToColorRef(uint32_t p, bool alpha)
{
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // Cairo's ARGB32 pixels are premultiplied by alpha, so the channels are divided back here. For
    // 0x80400000, alpha is 128 and red 64, giving 64 * 255 / 128 = 127. Alpha 0 returns black
    // early, which also avoids the division by zero; the cap at 255 guards pixels whose channel
    // exceeds their alpha.
    if (alpha) {
        const int a = p >> 24;
        if (a == 0)
            return RGB(0, 0, 0);
        if (a < 255) {
            r = std::min(255, r * 255 / a);
            g = std::min(255, g * 255 / a);
            b = std::min(255, b * 255 / a);
        }
    }
    return RGB(r, g, b);
}

void SetSourceColor(cairo_t* cr, COLORREF c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0, alpha);
}

void SetSourceARGB(cairo_t* cr, ARGB c)
{
    // The ARGB value has straight alpha in its top byte. Cairo takes straight components here and
    // premultiplies them itself.
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                          (c >> 24) / 255.0);
}

// ---------------------------------------------------------------- fonts
struct FaceEntry {
    FT_Face ft = nullptr;
    cairo_font_face_t* face = nullptr;
};

// Guards g_ftLibrary and g_faces. ResolveFontUncached takes it before it calls LoadFace, which
// does no locking of its own.
std::mutex g_fontMutex;
FT_Library g_ftLibrary = nullptr;
std::map<std::string, FaceEntry> g_faces;  // by file and index

// Only the address of this key matters: cairo uses it to tell apart the user data attached to a
// face.
const cairo_user_data_key_t g_ftFaceKey{};

// Returns the cached face for a file and face index, loading it on first use. The caller must hold
// g_fontMutex. The pointer stays valid while later faces are added, because std::map does not move
// its entries. A failed load is not cached, so the next request tries again.
FaceEntry* LoadFace(const std::string& file, int index)
{
    const std::string key = file + "#" + std::to_string(index);
    auto it = g_faces.find(key);
    if (it != g_faces.end())
        return &it->second;
    // FreeType is started on the first face load, and the one library handle then serves all
    // faces.
    if (!g_ftLibrary && FT_Init_FreeType(&g_ftLibrary) != 0)
        return nullptr;
    FT_Face ft = nullptr;
    if (FT_New_Face(g_ftLibrary, file.c_str(), index, &ft) != 0)
        return nullptr;
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, 0);
    // The FT face lives as long as the cairo face (which the cache keeps for the program's life).
    cairo_font_face_set_user_data(face, &g_ftFaceKey, ft,
                                  [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); });
    FaceEntry entry{ft, face};
    return &g_faces.emplace(key, entry).first->second;
}

std::shared_ptr<FontImpl> ResolveFontUncached(int height, int weight, bool italic,
                                              const std::string& faceName);

// The freely available family with the same metrics as a Windows face (null for other faces).
const char* MetricCompatibleFamily(const std::string& face)
{
    struct Pair {
        const char* face;
        const char* family;
    };
    static constexpr Pair pairs[] = {
        {"Calibri", "Carlito"},
        {"Arial", "Liberation Sans"},
        {"Times", "Liberation Serif"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
    };
    // The comparison ignores case, so "arial" finds the same family as "Arial".
    for (const Pair& p : pairs)
        if (strcasecmp(face.c_str(), p.face) == 0)
            return p.family;
    return nullptr;
}

// Fonts are re-created often (per scale change, per message); identical requests share one face.
std::shared_ptr<FontImpl> ResolveFont(int height, int weight, bool italic, const std::string& faceName)
{
    // The cache key is built from the request, not from the matched file: "Arial", -16, 400 and
    // upright give "Arial|-16|400|r". Callers with equal requests get the same FontImpl, so it
    // must not be changed after it has been handed out.
    static std::map<std::string, std::shared_ptr<FontImpl>> resolved;
    static std::mutex resolvedMutex;
    const std::string key =
        faceName + "|" + std::to_string(height) + "|" + std::to_string(weight) + "|" + (italic ? "i" : "r");
    // The lock is held through the whole lookup, so two threads asking for the same new font do
    // not both resolve it. g_fontMutex is taken inside this one; taking them in the other order
    // elsewhere could deadlock.
    std::lock_guard lock(resolvedMutex);
    auto it = resolved.find(key);
    if (it != resolved.end())
        return it->second;
    auto font = ResolveFontUncached(height, weight, italic, faceName);
    // Only successes are stored, so a font that could not be resolved is looked up again next
    // time.
    if (font)
        resolved.emplace(key, font);
    return font;
}

std::shared_ptr<FontImpl> ResolveFontUncached(int height, int weight, bool italic,
                                              const std::string& faceName)
{
    // Builds a FontImpl in three stages: fontconfig picks a file, LoadFace supplies the face, and
    // the font's own tables give the size and cell metrics. Every failure returns null, and the
    // FontImpl destructor releases whatever was already acquired.
    std::lock_guard lock(g_fontMutex);
    FcInit();
    FcPattern* pat = FcPatternCreate();
    const std::string face = faceName.empty() ? "Arial" : faceName;
    // The metric-compatible family first, so that other look-alikes installed (URW, DejaVu) lose.
    if (const char* compatible = MetricCompatibleFamily(face))
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(compatible));
    // The requested name comes after the metric-compatible one, since fontconfig prefers families
    // in the order they were added. The requested face is thus used only when the substitute is
    // not installed.
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    // Weights of 0 or below mean normal, and the rest is limited to 1 to 1000, the OpenType scale
    // that FcWeightFromOpenType converts to fontconfig's own.
    const int w = std::clamp(weight <= 0 ? FW_NORMAL : weight, 1, 1000);
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(w));
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Fontconfig expects both substitutions before a match: the first applies the configured
    // rules, the second fills in properties still unset.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!match)
        return nullptr;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetString(match, FC_FAMILY, 0, &family);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    auto impl = std::make_shared<FontImpl>();
    impl->file = file ? reinterpret_cast<const char*>(file) : "";
    impl->family = family ? reinterpret_cast<const char*>(family) : "";
    // This is the weight asked for, after clamping, not that of the matched file; GetTextMetrics
    // reports it as tmWeight.
    impl->weight = w;
    // The file and family strings belong to the match pattern, so it may go only after they have
    // been copied into impl.
    FcPatternDestroy(match);

    FaceEntry* entry = impl->file.empty() ? nullptr : LoadFace(impl->file, index);
    if (!entry)
        return nullptr;
    // The cache keeps its own reference to the face; this extra one belongs to the FontImpl and is
    // dropped in its destructor.
    impl->face = cairo_font_face_reference(entry->face);

    // Cell metrics as GDI takes them: the Windows ascent and descent of the OS/2 table.
    FT_Face ft = entry->ft;
    // Font table values are in font units, and upem is the number of those units in one em. The
    // fallback keeps the divisions below away from zero.
    const double upem = ft->units_per_EM > 0 ? ft->units_per_EM : 2048;
    // FreeType gives the descender as a negative number for parts below the baseline, so it is
    // negated to match the positive usWinDescent that may replace it.
    double asc = ft->ascender, desc = -ft->descender;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->usWinAscent > 0) {
        asc = os2->usWinAscent;
        desc = os2->usWinDescent;
    }
    if (height == 0)
        height = -DefaultFontHeight_px;
    // A negative height asks for the em size, a positive one for the whole cell. With upem 2048,
    // ascent 1900 and descent 500, height 24 gives an em of 24 * 2048 / 2400 = 20.48 pixels, hence
    // ascent 19, descent 5 and internal leading 24 - 20 = 4. Height -24 would give an em of 24 and
    // a taller cell.
    impl->emSize_px = height < 0 ? -height : height * upem / (asc + desc);
    impl->ascent = static_cast<int>(std::lround(asc * impl->emSize_px / upem));
    impl->descent = static_cast<int>(std::lround(desc * impl->emSize_px / upem));
    impl->internalLeading =
        std::max(0, impl->ascent + impl->descent - static_cast<int>(std::lround(impl->emSize_px)));

    cairo_matrix_t fontMatrix, ctm;
    cairo_matrix_init_scale(&fontMatrix, impl->emSize_px, impl->emSize_px);
    cairo_matrix_init_identity(&ctm);
    // Grey antialiasing avoids coloured subpixel fringes. Hinted metrics round glyph advances to
    // whole device pixels, so measured widths agree with where the glyphs are drawn.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    impl->scaled = cairo_scaled_font_create(impl->face, &fontMatrix, &ctm, options);
    cairo_font_options_destroy(options);
    // Cairo reports failure through the object's status rather than a null pointer, so it must be
    // checked before the font is measured or cached.
    if (cairo_scaled_font_status(impl->scaled) != CAIRO_STATUS_SUCCESS)
        return nullptr;

    // The average and maximum character widths are approximated by the advances of "x" and "W";
    // the font's full glyph set is not scanned.
    cairo_text_extents_t ext;
    cairo_scaled_font_text_extents(impl->scaled, "x", &ext);
    impl->aveCharWidth = static_cast<int>(std::lround(ext.x_advance));
    cairo_scaled_font_text_extents(impl->scaled, "W", &ext);
    impl->maxCharWidth = static_cast<int>(std::lround(ext.x_advance));
    return impl;
}

// The fallback for a device context without a usable font. It is resolved once, on first use, and
// that result is kept for good, even if it is null; callers therefore still check for null.
std::shared_ptr<FontImpl> DefaultFont()
{
    static std::shared_ptr<FontImpl> font = ResolveFont(-DefaultFontHeight_px, FW_NORMAL, false, "Arial");
    return font;
}

// ---------------------------------------------------------------- stock objects
CPen g_defaultPen(PS_SOLID, 1, RGB(0, 0, 0));
CPen g_whitePen(PS_SOLID, 1, RGB(255, 255, 255));
CPen g_nullPen(PS_NULL, 1, RGB(0, 0, 0));
CBrush g_defaultBrush(RGB(255, 255, 255));
CBrush g_blackBrush(RGB(0, 0, 0));
CBrush g_nullBrush;
CFont g_defaultFontObject;

}  // namespace

// ---------------------------------------------------------------- rectangles
void CRect::NormalizeRect()
{
    // Swaps edges that are in the wrong order, so the rectangle covers the same area with
    // non-negative width and height.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
}

bool CRect::IntersectRect(const CRect& a, const CRect& b)
{
    // The result is built in a local first because callers pass the target itself as an operand,
    // as in r.IntersectRect(r, area). Rectangles that don't overlap leave the target empty, not
    // merely inverted.
    CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom));
    if (r.IsRectEmpty()) {
        SetRectEmpty();
        return false;
    }
    *this = r;
    return true;
}

bool CRect::UnionRect(const CRect& a, const CRect& b)
{
    // An empty operand contributes nothing, not even its position. That lets PixelAccess start
    // from an empty rectangle and grow it: without this rule the union would stretch to the
    // origin.
    if (a.IsRectEmpty()) {
        *this = b;
    } else if (b.IsRectEmpty()) {
        *this = a;
    } else {
        *this = CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                      std::max(a.bottom, b.bottom));
    }
    return !IsRectEmpty();
}

// ---------------------------------------------------------------- pens, brushes, fonts
BOOL CPen::CreatePen(int style, int width, COLORREF color)
{
    m_style = style;
    // Width 0 is accepted and means a 1-pixel pen, so a created pen's width is at least 1.
    m_width = std::max(1, width);
    m_color = color;
    m_created = true;
    return TRUE;
}

// Returns TRUE only if the pen existed. Device contexts copied its style, width and colour when it
// was selected, so they go on drawing with them.
BOOL CPen::DeleteObject() { return std::exchange(m_created, false); }

BOOL CBrush::CreateSolidBrush(COLORREF color)
{
    m_color = color;
    m_hollow = false;
    m_created = true;
    return TRUE;
}

BOOL CBrush::CreateHollowBrush()
{
    m_hollow = true;
    m_created = true;
    return TRUE;
}

BOOL CBrush::DeleteObject() { return std::exchange(m_created, false); }

FontImpl::~FontImpl()
{
    // Runs also for a half-built font that failed in ResolveFontUncached, hence the null checks.
    if (scaled)
        cairo_scaled_font_destroy(scaled);
    if (face)
        cairo_font_face_destroy(face);
}

CFont::CFont() = default;
CFont::~CFont() = default;
CFont::CFont(const CFont&) = default;
CFont& CFont::operator=(const CFont&) = default;

// Of the many GDI parameters only the height, weight, italic flag and face name influence the
// font; the rest are unnamed and ignored.
BOOL CFont::CreateFont(int height, int, int, int, int weight, BYTE italic, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE,
                       BYTE, const wchar_t* faceName)
{
    return Create(height, weight, italic != 0, faceName);
}

BOOL CFont::Create(int height, int weight, bool italic, const wchar_t* faceName)
{
    m_height = height;
    m_weight = weight <= 0 ? FW_NORMAL : weight;
    m_italic = italic;
    // A null face name means Arial. If nothing can be resolved, m_impl stays null and the method
    // reports FALSE; a device context with such a font selected draws with DefaultFont instead.
    m_impl = ResolveFont(height, m_weight, italic, faceName ? WideToUtf8(faceName) : std::string("Arial"));
    return m_impl ? TRUE : FALSE;
}

BOOL CFont::DeleteObject() { return std::exchange(m_impl, nullptr) != nullptr; }

std::string CFont::GetResolvedFile() const { return m_impl ? m_impl->file : std::string(); }
std::string CFont::GetResolvedFamily() const { return m_impl ? m_impl->family : std::string(); }

// ---------------------------------------------------------------- bitmaps
BitmapImpl::~BitmapImpl()
{
    // The surface goes first because it draws into pixelBlock and may still refer to it; only then
    // may the memory be freed.
    if (surface)
        cairo_surface_destroy(surface);
    std::free(pixelBlock);
}

// Returns the start of row y. Neither y nor the surface is checked, so callers clip first. The
// stride is in bytes, which is why the sum is done before the cast to 32-bit pixels.
uint32_t* BitmapImpl::Row(int y) const
{
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                       static_cast<size_t>(y) * Stride());
}

int BitmapImpl::Stride() const { return cairo_image_surface_get_stride(surface); }

cairo_surface_t* GetBitmapSurface(const CBitmap& bitmap)
{
    return bitmap.m_impl ? bitmap.m_impl->surface : nullptr;
}

// Makes the bitmap a view of an existing image surface. It takes its own reference, so the caller
// still has to release the one it holds. The surface keeps managing its pixel memory, and no
// pixelBlock is assigned.
void AttachSurface(CBitmap& bitmap, cairo_surface_t* surface, bool alpha)
{
    auto impl = std::make_shared<BitmapImpl>();
    impl->surface = cairo_surface_reference(surface);
    impl->width = cairo_image_surface_get_width(surface);
    impl->height = cairo_image_surface_get_height(surface);
    impl->alpha = alpha;
    bitmap.m_impl = impl;
}

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

BOOL CBitmap::CreateBitmap(int cx, int cy, bool withAlpha)
{
    // The old pixels are let go before anything can fail, so after a FALSE return the bitmap is
    // empty and not still the previous one. A device context that has the old pixels selected
    // keeps them alive through its own share.
    m_impl.reset();
    if (cx <= 0 || cy <= 0)
        return FALSE;
    const cairo_format_t format = withAlpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    const int stride = cairo_format_stride_for_width(format, cx);
    if (stride <= 0)
        return FALSE;
    auto impl = std::make_shared<BitmapImpl>();
    // The rows start half a page into the block: a copy between these pixels and a buffer that starts
    // at (or just past) a page boundary, as screen framebuffers do, then never has a load trail a
    // store by a multiple of 4 KiB, which stalls it several times over.
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(cy);
    // Adds the starting offset and rounds up to whole pages, as aligned_alloc wants a multiple of
    // the alignment. A 100 by 10 bitmap has a stride of 400 and 4000 bytes of pixels; with 2048
    // added that is 6048, rounded up to 8192.
    const size_t block =
        (bytes + PixelBlockOffset_bytes + PixelPage_bytes - 1) / PixelPage_bytes * PixelPage_bytes;
    impl->pixelBlock = std::aligned_alloc(PixelPage_bytes, block);
    if (!impl->pixelBlock)
        return FALSE;
    auto* data = static_cast<unsigned char*>(impl->pixelBlock) + PixelBlockOffset_bytes;
    cairo_surface_t* s = cairo_image_surface_create_for_data(data, format, cx, cy, stride);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        // Even a failed cairo surface must be destroyed. The pixel block was already stored in
        // impl, whose destructor frees it.
        cairo_surface_destroy(s);
        return FALSE;
    }
    impl->surface = s;
    impl->width = cx;
    impl->height = cy;
    impl->alpha = withAlpha;
    cairo_surface_flush(s);
    // A new bitmap starts fully transparent when it has alpha and opaque black when it does not.
    const uint32_t fill = withAlpha ? 0u : 0xFF000000u;
    for (int y = 0; y < cy; ++y)
        std::fill_n(impl->Row(y), cx, fill);
    cairo_surface_mark_dirty(s);
    m_impl = impl;
    return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int cx, int cy) { return CreateBitmap(cx, cy, false); }

BOOL CBitmap::DeleteObject() { return std::exchange(m_impl, nullptr) != nullptr; }

int CBitmap::Width() const { return m_impl ? m_impl->width : 0; }
int CBitmap::Height() const { return m_impl ? m_impl->height : 0; }
bool CBitmap::HasAlpha() const { return m_impl && m_impl->alpha; }

// Gives direct access to the first row, or null without a bitmap. The flush completes pending
// cairo drawing so that the memory is current. Whoever writes through the pointer must call
// MarkDirty afterwards, and must step rows by Stride(), which is in bytes.
uint32_t* CBitmap::Bits()
{
    if (!m_impl)
        return nullptr;
    cairo_surface_flush(m_impl->surface);
    return m_impl->Row(0);
}

const uint32_t* CBitmap::Bits() const
{
    if (!m_impl)
        return nullptr;
    cairo_surface_flush(m_impl->surface);
    return m_impl->Row(0);
}

int CBitmap::Stride() const { return m_impl ? m_impl->Stride() : 0; }

void CBitmap::MarkDirty()
{
    if (m_impl)
        cairo_surface_mark_dirty(m_impl->surface);
}

bool CBitmap::SavePng(const std::string& pathUtf8) const
{
    if (!m_impl)
        return false;
    return cairo_surface_write_to_png(m_impl->surface, pathUtf8.c_str()) == CAIRO_STATUS_SUCCESS;
}

// ---------------------------------------------------------------- device context: helpers
DCImpl::~DCImpl()
{
    // The cairo context holds its own reference to the surface, so it is destroyed whether or not
    // the bitmap is still in use elsewhere.
    if (cr)
        cairo_destroy(cr);
}

namespace {

// Pixel area where drawing lands: the bitmap, cut by the clip rectangle.
CRect DrawArea(const DCImpl& d)
{
    // Without a bitmap the area is empty, which makes the direct pixel routines do nothing. The
    // clip may reach beyond the bitmap; the intersection is what keeps their writes inside the
    // pixel memory.
    if (!d.bitmap)
        return {};
    CRect area(0, 0, d.bitmap->width, d.bitmap->height);
    if (d.s.hasClip)
        area.IntersectRect(area, d.s.clip);
    return area;
}

// Copies the clip of the drawing state into cairo. It has to run after each change of the clip and
// for each new cairo context. The reset comes first because cairo_clip can only narrow the present
// clip. The path is used up by cairo_clip, so this must not be called while a figure is being
// built.
void ApplyClip(DCImpl& d)
{
    if (!d.cr)
        return;
    cairo_reset_clip(d.cr);
    if (d.s.hasClip) {
        cairo_rectangle(d.cr, d.s.clip.left, d.s.clip.top, d.s.clip.Width(), d.s.clip.Height());
        cairo_clip(d.cr);
    }
}

void ApplyAntialias(DCImpl& d)
{
    if (d.cr)
        cairo_set_antialias(d.cr, d.s.smoothing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// Direct pixel access: flush before, mark the touched rectangle after.
struct PixelAccess {
    DCImpl& d;
    CRect touched;
    explicit PixelAccess(DCImpl& dc)
        : d(dc)
    {
        // The flush must precede any write, and the mark in the destructor must follow the last
        // one; keep the object alive for as long as pixels are written. The device context needs a
        // bitmap at this point.
        cairo_surface_flush(d.bitmap->surface);
    }
    ~PixelAccess()
    {
        if (!touched.IsRectEmpty())
            cairo_surface_mark_dirty_rectangle(d.bitmap->surface, touched.left, touched.top, touched.Width(),
                                               touched.Height());
    }
    void Touch(const CRect& r) { touched.UnionRect(touched, r); }
};

// The shared routine behind solid fills, thin frames, text backgrounds and SetPixel. It cuts the
// rectangle to the bitmap and clip, then overwrites the pixels without blending. Empty, inverted
// or fully clipped rectangles do nothing, so callers need not check theirs.
void FillPixels(DCImpl& d, CRect r, COLORREF c)
{
    if (!d.bitmap)
        return;
    r.IntersectRect(r, DrawArea(d));
    if (r.IsRectEmpty())
        return;
    PixelAccess access(d);
    const uint32_t p = OpaquePixel(c);
    // Rows by pointer steps: asking the surface for every row costs more than a narrow fill.
    auto* row = reinterpret_cast<uint8_t*>(d.bitmap->Row(r.top));
    const size_t stride = static_cast<size_t>(d.bitmap->Stride());
    for (int y = r.top; y < r.bottom; ++y, row += stride)
        std::fill_n(reinterpret_cast<uint32_t*>(row) + r.left, r.Width(), p);
    access.Touch(r);
}

// Says whether the pen marks the next pixel and advances the phase. With PS_DASH, phases 0 to 17
// draw, 18 to 23 leave a gap, and 24 starts the next dash. Other styles draw solidly and leave the
// phase alone.
bool PenDrawsDash(int style, int& phase)
{
    int on = 0, off = 0;
    if (style == PS_DASH) {
        on = DashOn_px;
        off = DashOff_px;
    } else if (style == PS_DOT) {
        on = DotOn_px;
        off = DotOff_px;
    } else {
        return true;
    }
    const bool draw = (phase % (on + off)) < on;
    ++phase;
    return draw;
}

// 1-pixel line from (x0,y0) to (x1,y1), the end point excluded.
void PixelLine(DCImpl& d, int x0, int y0, int x1, int y1, COLORREF c, int style)
{
    const CRect area = DrawArea(d);
    if (area.IsRectEmpty())
        return;
    PixelAccess access(d);
    const uint32_t p = OpaquePixel(c);
    auto* pixels = reinterpret_cast<uint8_t*>(d.bitmap->Row(0));
    const size_t stride = static_cast<size_t>(d.bitmap->Stride());
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // Bresenham's algorithm with one error term for both axes, working in all directions. From
    // (0,0) to (4,2), dx is 4, dy is -2 and err starts at 2; it marks (0,0), (1,1), (2,1) and
    // (3,2) and stops on reaching (4,2). A line whose ends coincide marks nothing.
    int err = dx + dy;
    int x = x0, y = y0;
    int phase = 0;
    while (x != x1 || y != y1) {
        // The pen test comes first so that the phase also advances over clipped pixels; otherwise
        // the dash pattern would shift with the clip. The area test must come before the write, as
        // x and y may lie outside the bitmap.
        if (PenDrawsDash(style, phase) && area.PtInRect({x, y}))
            reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * stride)[x] = p;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    access.Touch(CRect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1));
}

bool PenVisible(const DCState& s) { return s.penStyle != PS_NULL; }
bool BrushVisible(const DCState& s) { return !s.brushHollow; }

// Fills the current path with the brush and strokes it with the pen (path kept until stroked).
void FillAndStroke(DCImpl& d, bool fill, bool stroke)
{
    cairo_t* cr = d.cr;
    if (fill && BrushVisible(d.s)) {
        SetSourceColor(cr, d.s.brushColor);
        // An ordinary fill consumes the path, so it is preserved when a stroke is still to come.
        if (stroke && PenVisible(d.s))
            cairo_fill_preserve(cr);
        else
            cairo_fill(cr);
    }
    if (stroke && PenVisible(d.s)) {
        SetSourceColor(cr, d.s.penColor);
        cairo_set_line_width(cr, d.s.penWidth);
        cairo_stroke(cr);
    }
    // With a hollow brush and no visible pen nothing has consumed the path, and it would otherwise
    // become part of the next figure.
    cairo_new_path(cr);
}

// Ellipse path for the box (right/bottom excluded: the pen's outer edge runs along them).
void EllipsePath(cairo_t* cr, double l, double t, double r, double b, double inset)
{
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    // The inset of half a pen width keeps the stroke inside the box. For a box from 0 to 10 and a
    // pen of 2, the radius is 5 - 1 = 4 and the stroke covers radii 3 to 5, ending at the box
    // edge.
    const double rx = std::max(0.0, (r - l) / 2.0 - inset), ry = std::max(0.0, (b - t) / 2.0 - inset);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Scaling by zero would put the cairo context into a lasting error state, so a flat ellipse
    // skips it and uses an arc of radius 0. The scale is undone before the caller strokes, which
    // keeps the pen equally wide all round.
    if (rx > 0 && ry > 0)
        cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, (rx > 0 && ry > 0) ? 1.0 : 0.0, 0, 2 * Pi);
    cairo_close_path(cr);
    cairo_restore(cr);
}

// Angle on the unit circle after scaling a point of the ellipse.
double ParamAngle(double px, double py, double cx, double cy, double rx, double ry)
{
    // Dividing by the radii turns the ellipse into a unit circle, the space in which Pie and Arc
    // draw their arcs. The tiny lower limits prevent a division by zero for a flat box.
    return std::atan2((py - cy) / std::max(ry, 1e-9), (px - cx) / std::max(rx, 1e-9));
}

void CardinalPath(cairo_t* cr, const PointF* p, int n, float tension)
{
    cairo_new_path(cr);
    if (n < 2)
        return;
    // Each Bezier segment runs from p1 to p2, with tangents taken from the neighbouring points and
    // scaled by a third of the tension. Tension 0 puts the control points on the end points and
    // gives straight sides.
    const double k = tension / 3.0;
    cairo_move_to(cr, p[0].X, p[0].Y);
    for (int i = 0; i < n; ++i) {
        // The indices wrap around to close the curve. With 4 points, segment 0 uses points 3, 0, 1
        // and 2, and segment 3 uses 2, 3, 0 and 1. Adding n keeps the first index from becoming
        // negative.
        const PointF& p0 = p[(i - 1 + n) % n];
        const PointF& p1 = p[i];
        const PointF& p2 = p[(i + 1) % n];
        const PointF& p3 = p[(i + 2) % n];
        cairo_curve_to(cr, p1.X + k * (p2.X - p0.X), p1.Y + k * (p2.Y - p0.Y), p2.X - k * (p3.X - p1.X),
                       p2.Y - k * (p3.Y - p1.Y), p2.X, p2.Y);
    }
    cairo_close_path(cr);
}

}  // namespace

// ---------------------------------------------------------------- device context
CDC::CDC()
    : m_impl(std::make_unique<DCImpl>())
{ }
CDC::~CDC() = default;

// Only marks the context as created. There is no cairo context, and GetSafeHdc stays null, until a
// bitmap is selected.
BOOL CDC::CreateCompatibleDC(CDC*)
{
    m_impl->created = true;
    return TRUE;
}

// Lets go of the cairo context and the bitmap. The drawing state and the stack of saved states are
// left as they are.
BOOL CDC::DeleteDC()
{
    if (m_impl->cr)
        cairo_destroy(m_impl->cr);
    m_impl->cr = nullptr;
    m_impl->bitmap.reset();
    m_impl->created = false;
    m_pBitmap = nullptr;
    return TRUE;
}

const void* CDC::GetSafeHdc() const { return m_impl->cr ? this : nullptr; }
int CDC::Width() const { return m_impl->bitmap ? m_impl->bitmap->width : 0; }
int CDC::Height() const { return m_impl->bitmap ? m_impl->bitmap->height : 0; }

// Replaces the drawing target and returns the bitmap selected before; null just deselects. The
// context shares the pixels as they are now: if the CBitmap is created anew later, it must be
// selected again for drawing to reach the new pixels.
CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    CBitmap* previous = m_pBitmap;
    DCImpl& d = *m_impl;
    if (d.cr)
        cairo_destroy(d.cr);
    d.cr = nullptr;
    d.bitmap.reset();
    m_pBitmap = bitmap;
    if (bitmap && bitmap->m_impl) {
        d.bitmap = bitmap->m_impl;
        d.cr = cairo_create(d.bitmap->surface);
        // A new cairo context starts with default settings, so the smoothing and clip kept in the
        // drawing state have to be applied again. Colours, pen and font are read from the state at
        // each draw and need no such step.
        ApplyAntialias(d);
        ApplyClip(d);
    }
    return previous;
}

CPen* CDC::SelectObject(CPen* pen)
{
    // If no pen was selected yet, the default pen is returned, so the usual pattern of selecting
    // the returned object back works from the start. Null changes nothing and just reports the
    // present pen.
    CPen* previous = m_impl->s.pPen ? m_impl->s.pPen : &g_defaultPen;
    if (!pen)
        return previous;
    m_impl->s.pPen = pen;
    // The pen's values are copied, so changing it later has no effect until it is selected again.
    // A pen that was never created acts as a solid black one of width 1. The pointer itself is
    // also kept and handed back, so the pen object should outlive its selection.
    m_impl->s.penStyle = pen->m_created ? pen->m_style : PS_SOLID;
    m_impl->s.penWidth = pen->m_created ? pen->m_width : 1;
    m_impl->s.penColor = pen->m_created ? pen->m_color : RGB(0, 0, 0);
    m_pPen = pen;
    return previous;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    CBrush* previous = m_impl->s.pBrush ? m_impl->s.pBrush : &g_defaultBrush;
    if (!brush)
        return previous;
    m_impl->s.pBrush = brush;
    // A brush that was not created fills nothing, in contrast to an uncreated pen, which draws in
    // black.
    m_impl->s.brushHollow = !brush->m_created || brush->m_hollow;
    m_impl->s.brushColor = brush->m_color;
    m_pBrush = brush;
    return previous;
}

CFont* CDC::SelectObject(CFont* font)
{
    CFont* previous = m_impl->s.pFont ? m_impl->s.pFont : &g_defaultFontObject;
    if (!font)
        return previous;
    m_impl->s.pFont = font;
    // Shares the resolved font, so drawing continues with it even if the CFont is deleted. If the
    // CFont has none, CurrentFont falls back to the default font.
    m_impl->s.font = font->m_impl;
    m_pFont = font;
    return previous;
}

// The stock pens and brushes are shared by all device contexts. Each case returns the previously
// selected object of the same kind, and an unknown index returns null without changing the
// selection.
CGdiObject* CDC::SelectStockObject(int index)
{
    switch (index) {
    case WHITE_BRUSH: return SelectObject(&g_defaultBrush);
    case BLACK_BRUSH: return SelectObject(&g_blackBrush);
    case NULL_BRUSH: g_nullBrush.CreateHollowBrush(); return SelectObject(&g_nullBrush);
    case WHITE_PEN: return SelectObject(&g_whitePen);
    case BLACK_PEN: return SelectObject(&g_defaultPen);
    case NULL_PEN: return SelectObject(&g_nullPen);
    default: return nullptr;
    }
}

COLORREF CDC::SetTextColor(COLORREF c) { return std::exchange(m_impl->s.textColor, c); }
COLORREF CDC::GetTextColor() const { return m_impl->s.textColor; }
COLORREF CDC::SetBkColor(COLORREF c) { return std::exchange(m_impl->s.bkColor, c); }
COLORREF CDC::GetBkColor() const { return m_impl->s.bkColor; }
int CDC::SetBkMode(int mode) { return std::exchange(m_impl->s.bkMode, mode); }
int CDC::GetBkMode() const { return m_impl->s.bkMode; }
UINT CDC::SetTextAlign(UINT align) { return std::exchange(m_impl->s.textAlign, align); }
UINT CDC::GetTextAlign() const { return m_impl->s.textAlign; }
int CDC::SetStretchBltMode(int mode) { return std::exchange(m_impl->s.stretchMode, mode); }

// ---------------------------------------------------------------- text
namespace {

std::shared_ptr<FontImpl> CurrentFont(const DCImpl& d) { return d.s.font ? d.s.font : DefaultFont(); }

// The UTF-8 of the text being drawn or measured; kept, so that text on the tick does not allocate.
std::string& Utf8Scratch(std::wstring_view text)
{
    // One buffer per thread. The returned reference is overwritten by the next call on the same
    // thread, so a caller must finish with one text before converting another.
    static thread_local std::string utf8;
    WideToUtf8Into(text, utf8);
    return utf8;
}

// Glyphs of a text from (x, y) on: in a buffer on the stack, or one cairo allocates for a long text.
class GlyphRun {
public:
    GlyphRun(cairo_scaled_font_t* font, double x, double y, const std::string& utf8)
    {
        // Up to the first NUL, as cairo_show_text reads it.
        if (cairo_scaled_font_text_to_glyphs(font, x, y, utf8.c_str(), -1, &m_glyphs, &m_count, nullptr,
                                             nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
            m_count = 0;
    }
    ~GlyphRun()
    {
        // Only a buffer allocated by cairo may be freed. The same comparison is why copying is
        // forbidden: a copied m_glyphs could point into the other object's stack buffer.
        if (m_glyphs != m_stack)
            cairo_glyph_free(m_glyphs);
    }
    GlyphRun(const GlyphRun&) = delete;
    GlyphRun& operator=(const GlyphRun&) = delete;
    const cairo_glyph_t* Glyphs() const { return m_glyphs; }
    int Count() const { return m_count; }

private:
    static constexpr int StackGlyphs = 256;  // longer than any label or readout
    cairo_glyph_t m_stack[StackGlyphs];
    cairo_glyph_t* m_glyphs = m_stack;
    int m_count = StackGlyphs;
};

int TextAdvance(const FontImpl& f, const std::string& utf8)
{
    if (utf8.empty())
        return 0;
    const GlyphRun run(f.scaled, 0, 0, utf8);
    cairo_text_extents_t ext;
    cairo_scaled_font_glyph_extents(f.scaled, run.Glyphs(), run.Count(), &ext);
    return static_cast<int>(std::lround(ext.x_advance));
}

// Draws one line of text, with (x, y) interpreted by the text alignment. It measures first, since
// centred and right-aligned text need the width. Empty text succeeds as long as a bitmap is
// selected.
BOOL DrawTextLine(DCImpl& d, int x, int y, std::wstring_view text)
{
    if (!d.cr || text.empty())
        return d.cr != nullptr;
    const auto font = CurrentFont(d);
    if (!font)
        return FALSE;
    const std::string& utf8 = Utf8Scratch(text);
    const int advance = TextAdvance(*font, utf8);
    const UINT align = d.s.textAlign;
    int left = x;
    // In the Windows values TA_CENTER (6) contains the bit of TA_RIGHT (2), so centring must be
    // tested first and against its whole mask. With x = 100 and an advance of 31, centred text
    // starts at 100 - 15 = 85. TA_BASELINE and TA_BOTTOM overlap in the same way below.
    if ((align & TA_CENTER) == TA_CENTER)
        left = x - advance / 2;
    else if (align & TA_RIGHT)
        left = x - advance;
    // Cairo places glyphs on the baseline, so for the default top alignment the ascent is added to
    // y.
    int baseline = y + font->ascent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        baseline = y;
    else if (align & TA_BOTTOM)
        baseline = y - font->descent;
    // The background covers the full cell, ascent and descent included, and must be filled before
    // the glyphs, which would otherwise be painted over.
    if (d.s.bkMode == OPAQUE)
        FillPixels(d, CRect(left, baseline - font->ascent, left + advance, baseline + font->descent),
                   d.s.bkColor);
    cairo_set_scaled_font(d.cr, font->scaled);
    SetSourceColor(d.cr, d.s.textColor);
    const GlyphRun run(cairo_get_scaled_font(d.cr), left, baseline, utf8);
    if (run.Count() > 0)
        cairo_show_glyphs(d.cr, run.Glyphs(), run.Count());
    cairo_new_path(d.cr);
    return TRUE;
}

CSize TextLineExtent(const DCImpl& d, std::wstring_view text)
{
    const auto font = CurrentFont(d);
    if (!font)
        return {};
    return {TextAdvance(*font, Utf8Scratch(text)), font->ascent + font->descent};
}

}  // namespace

BOOL CDC::TextOut(int x, int y, const wchar_t* text, int count)
{
    if (!text || count <= 0)
        return TRUE;
    return DrawTextLine(*m_impl, x, y, std::wstring_view(text, static_cast<size_t>(count)));
}

BOOL CDC::TextOut(int x, int y, const std::wstring& text) { return DrawTextLine(*m_impl, x, y, text); }

CSize CDC::GetTextExtent(const wchar_t* text, int count) const
{
    // Missing text still gets the font's line height, with width 0, because an empty view goes
    // through the same measurement.
    if (!text || count <= 0)
        return TextLineExtent(*m_impl, {});
    return TextLineExtent(*m_impl, std::wstring_view(text, static_cast<size_t>(count)));
}

CSize CDC::GetTextExtent(const std::wstring& text) const { return TextLineExtent(*m_impl, text); }

// Needs no bitmap, since the metrics come from the resolved font alone.
BOOL CDC::GetTextMetrics(TEXTMETRIC* tm) const
{
    const auto font = CurrentFont(*m_impl);
    if (!font || !tm)
        return FALSE;
    tm->tmAscent = font->ascent;
    tm->tmDescent = font->descent;
    tm->tmHeight = font->ascent + font->descent;
    tm->tmInternalLeading = font->internalLeading;
    tm->tmExternalLeading = 0;
    tm->tmAveCharWidth = font->aveCharWidth;
    tm->tmMaxCharWidth = font->maxCharWidth;
    tm->tmWeight = font->weight;
    return TRUE;
}

// Lays the text out as a single line and returns its height. With DT_CALCRECT it draws nothing and
// only sets the right and bottom edges from the measured size. Centring takes precedence over
// right and bottom alignment if both flags are given.
int CDC::DrawText(const std::wstring& text, CRect* rect, UINT format)
{
    if (!rect)
        return 0;
    const CSize ext = GetTextExtent(text);
    if (format & DT_CALCRECT) {
        rect->right = rect->left + ext.cx;
        rect->bottom = rect->top + ext.cy;
        return ext.cy;
    }
    int x = rect->left;
    if (format & DT_CENTER)
        x = rect->left + (rect->Width() - ext.cx) / 2;
    else if (format & DT_RIGHT)
        x = rect->right - ext.cx;
    int y = rect->top;
    if (format & DT_VCENTER)
        y = rect->top + (rect->Height() - ext.cy) / 2;
    else if (format & DT_BOTTOM)
        y = rect->bottom - ext.cy;
    // x and y are now the top left corner of the text, so the caller's alignment must not be
    // applied a second time by TextOut.
    const UINT oldAlign = SetTextAlign(TA_LEFT | TA_TOP);
    int saved = 0;
    if (!(format & DT_NOCLIP)) {
        saved = SaveDC();
        IntersectClipRect(*rect);
    }
    TextOut(x, y, text);
    // SaveDC numbers states from 1, so 0 means that no clip was set. The saved state already
    // contains the temporary alignment, so the caller's own has to be put back after the restore.
    if (saved)
        RestoreDC(saved);
    SetTextAlign(oldAlign);
    return ext.cy;
}

// ---------------------------------------------------------------- lines
CPoint CDC::MoveTo(int x, int y) { return std::exchange(m_impl->s.pos, CPoint(x, y)); }
CPoint CDC::GetCurrentPosition() const { return m_impl->s.pos; }

BOOL CDC::LineTo(int x, int y)
{
    DCImpl& d = *m_impl;
    const CPoint from = d.s.pos;
    // The position moves even if nothing is drawn, for want of a bitmap or a visible pen, so that
    // a following LineTo starts in the right place.
    d.s.pos = CPoint(x, y);
    if (!d.cr || !PenVisible(d.s))
        return d.cr != nullptr;
    if (d.s.penWidth <= 1) {
        PixelLine(d, from.x, from.y, x, y, d.s.penColor, d.s.penStyle);
        return TRUE;
    }
    cairo_t* cr = d.cr;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Integer coordinates name pixels, and cairo's coordinates name the edges between them; adding
    // 0.5 centres the wide pen on the pixels. Unlike PixelLine, this includes the end point, with
    // a round cap.
    cairo_move_to(cr, from.x + 0.5, from.y + 0.5);
    cairo_line_to(cr, x + 0.5, y + 0.5);
    SetSourceColor(cr, d.s.penColor);
    cairo_set_line_width(cr, d.s.penWidth);
    cairo_stroke(cr);
    return TRUE;
}

BOOL CDC::Polyline(const CPoint* points, int count)
{
    if (!points || count < 2)
        return FALSE;
    const CPoint keep = m_impl->s.pos;
    DCImpl& d = *m_impl;
    // A wide polyline is stroked as one path so that its corners are joined. Thin ones go through
    // LineTo segment by segment, so a dash pattern starts afresh at each point.
    if (d.cr && PenVisible(d.s) && d.s.penWidth > 1) {
        cairo_t* cr = d.cr;
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
        for (int i = 1; i < count; ++i)
            cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
        SetSourceColor(cr, d.s.penColor);
        cairo_set_line_width(cr, d.s.penWidth);
        cairo_stroke(cr);
    } else {
        MoveTo(points[0]);
        for (int i = 1; i < count; ++i)
            LineTo(points[i]);
    }
    m_impl->s.pos = keep;  // Polyline leaves the current position alone
    return TRUE;
}

// ---------------------------------------------------------------- closed figures
BOOL CDC::Rectangle(int l, int t, int r, int b)
{
    DCImpl& d = *m_impl;
    if (!d.cr)
        return FALSE;
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    // The right and bottom edges are exclusive. For a box from 0 to 10, a thin pen draws its frame
    // on pixels 0 and 9 and the brush fills 1 to 8; without a pen the brush fills 0 to 8.
    if (!PenVisible(d.s)) {
        // Without a pen the filled area is one pixel smaller in both directions.
        if (BrushVisible(d.s))
            FillPixels(d, CRect(l, t, r - 1, b - 1), d.s.brushColor);
        return TRUE;
    }
    if (d.s.penWidth <= 1) {
        if (BrushVisible(d.s))
            FillPixels(d, CRect(l + 1, t + 1, r - 1, b - 1), d.s.brushColor);
        const COLORREF pc = d.s.penColor;
        FillPixels(d, CRect(l, t, r, t + 1), pc);
        FillPixels(d, CRect(l, b - 1, r, b), pc);
        FillPixels(d, CRect(l, t, l + 1, b), pc);
        FillPixels(d, CRect(r - 1, t, r, b), pc);
        return TRUE;
    }
    cairo_t* cr = d.cr;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    // The path runs through the centres of the same edge pixels that a thin frame would use, so a
    // wider pen grows evenly to both sides of them.
    cairo_rectangle(cr, l + 0.5, t + 0.5, r - l - 1, b - t - 1);
    FillAndStroke(d, true, true);
    return TRUE;
}

BOOL CDC::RoundRect(int l, int t, int r, int b, int ellipseW, int ellipseH)
{
    DCImpl& d = *m_impl;
    if (!d.cr)
        return FALSE;
    const double x0 = l + 0.5, y0 = t + 0.5, x1 = r - 0.5, y1 = b - 0.5;
    // ellipseW and ellipseH are the full size of the corner ellipse, hence the halving. The radius
    // is also limited to half the side: a box from 0 to 21 has a path 20 wide, so ellipseW = 30
    // gives min(15, 10) = 10.
    const double rx = std::min(ellipseW / 2.0, (x1 - x0) / 2.0),
                 ry = std::min(ellipseH / 2.0, (y1 - y0) / 2.0);
    cairo_t* cr = d.cr;
    cairo_new_path(cr);
    // Adds a quarter arc from angle a0; cairo joins it to the previous corner with a straight
    // line, which forms the sides. The corners must therefore follow in order: top right, bottom
    // right, bottom left, top left. The small lower limit keeps the scale invertible for square
    // corners.
    auto corner = [&](double cx, double cy, double a0) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, std::max(rx, 1e-6), std::max(ry, 1e-6));
        cairo_arc(cr, 0, 0, 1, a0, a0 + Pi / 2);
        cairo_restore(cr);
    };
    corner(x1 - rx, y0 + ry, -Pi / 2);
    corner(x1 - rx, y1 - ry, 0);
    corner(x0 + rx, y1 - ry, Pi / 2);
    corner(x0 + rx, y0 + ry, Pi);
    cairo_close_path(cr);
    FillAndStroke(d, true, true);
    return TRUE;
}

BOOL CDC::Ellipse(int l, int t, int r, int b)
{
    DCImpl& d = *m_impl;
    if (!d.cr)
        return FALSE;
    const double inset = PenVisible(d.s) ? d.s.penWidth / 2.0 : 0.0;
    EllipsePath(d.cr, l, t, r, b, inset);
    FillAndStroke(d, true, true);
    return TRUE;
}

BOOL CDC::Polygon(const CPoint* points, int count)
{
    DCImpl& d = *m_impl;
    if (!d.cr || !points || count < 2)
        return FALSE;
    cairo_t* cr = d.cr;
    cairo_new_path(cr);
    cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
    for (int i = 1; i < count; ++i)
        cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
    cairo_close_path(cr);
    // Self-crossing polygons are filled alternately, so the middle of a five-pointed star stays
    // empty. The winding rule is put back afterwards because the setting persists in the cairo
    // context and other figures rely on it.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    FillAndStroke(d, true, true);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    return TRUE;
}

BOOL CDC::Pie(int l, int t, int r, int b, int x3, int y3, int x4, int y4)
{
    DCImpl& d = *m_impl;
    if (!d.cr)
        return FALSE;
    const double inset = PenVisible(d.s) ? d.s.penWidth / 2.0 : 0.0;
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    const double rx = std::max(0.0, (r - l) / 2.0 - inset), ry = std::max(0.0, (b - t) / 2.0 - inset);
    // The two points only give directions from the centre and need not lie on the ellipse.
    const double a3 = ParamAngle(x3 + 0.5, y3 + 0.5, cx, cy, rx, ry);
    double a4 = ParamAngle(x4 + 0.5, y4 + 0.5, cx, cy, rx, ry);
    // Counter-clockwise on the screen is decreasing angle with y down.
    if (a4 >= a3)
        a4 -= 2 * Pi;
    cairo_t* cr = d.cr;
    cairo_new_path(cr);
    // Starting at the centre makes cairo draw a line to the start of the arc, and closing the path
    // adds the second radius.
    cairo_move_to(cr, cx, cy);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, std::max(rx, 1e-6), std::max(ry, 1e-6));
    cairo_arc_negative(cr, 0, 0, 1, a3, a4);
    cairo_restore(cr);
    cairo_close_path(cr);
    FillAndStroke(d, true, true);
    return TRUE;
}

// Follows the same geometry as Pie, but begins without a centre point, leaves the path open and
// only strokes it, so neither radii nor a filling appear.
BOOL CDC::Arc(int l, int t, int r, int b, int x3, int y3, int x4, int y4)
{
    DCImpl& d = *m_impl;
    if (!d.cr)
        return FALSE;
    const double inset = d.s.penWidth / 2.0;
    const double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
    const double rx = std::max(0.0, (r - l) / 2.0 - inset), ry = std::max(0.0, (b - t) / 2.0 - inset);
    const double a3 = ParamAngle(x3 + 0.5, y3 + 0.5, cx, cy, rx, ry);
    double a4 = ParamAngle(x4 + 0.5, y4 + 0.5, cx, cy, rx, ry);
    if (a4 >= a3)
        a4 -= 2 * Pi;
    cairo_t* cr = d.cr;
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, std::max(rx, 1e-6), std::max(ry, 1e-6));
    cairo_arc_negative(cr, 0, 0, 1, a3, a4);
    cairo_restore(cr);
    FillAndStroke(d, false, true);
    return TRUE;
}

// ---------------------------------------------------------------- fills
void CDC::FillRect(const CRect& r, CBrush* brush)
{
    if (!brush || !brush->m_created || brush->m_hollow)
        return;
    FillPixels(*m_impl, r, brush->m_color);
}

void CDC::FillSolidRect(const CRect& r, COLORREF c)
{
    // The changed background colour stays in effect and will also be used by later text drawn in
    // OPAQUE mode.
    m_impl->s.bkColor = c;  // as the class library does it (through the background colour)
    FillPixels(*m_impl, r, c);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c)
{
    FillSolidRect(CRect(x, y, x + cx, y + cy), c);
}

void CDC::FrameRect(const CRect& r, CBrush* brush)
{
    if (!brush || !brush->m_created || brush->m_hollow || r.IsRectEmpty())
        return;
    const COLORREF c = brush->m_color;
    // The frame is one pixel wide and lies inside the rectangle, independent of the selected pen.
    // The right and bottom edges are exclusive, hence the - 1.
    FillPixels(*m_impl, CRect(r.left, r.top, r.right, r.top + 1), c);
    FillPixels(*m_impl, CRect(r.left, r.bottom - 1, r.right, r.bottom), c);
    FillPixels(*m_impl, CRect(r.left, r.top, r.left + 1, r.bottom), c);
    FillPixels(*m_impl, CRect(r.right - 1, r.top, r.right, r.bottom), c);
}

// Blends the colour over the existing pixels through cairo, unlike FillRect, which overwrites
// them. Alpha runs from 0 to 255 and is clamped to that range.
void CDC::FillAlphaRect(const CRect& r, COLORREF c, int alpha)
{
    DCImpl& d = *m_impl;
    if (!d.cr || r.IsRectEmpty())
        return;
    cairo_rectangle(d.cr, r.left, r.top, r.Width(), r.Height());
    SetSourceColor(d.cr, c, std::clamp(alpha, 0, 255) / 255.0);
    cairo_fill(d.cr);
}

// ---------------------------------------------------------------- GDI+-style drawing
// Pixel centres sit on integer coordinates in these calls, as in GDI+.
namespace {

// Shifts the origin by half a pixel for the lifetime of the object. The restore also undoes
// settings made inside, such as the colour, line width, caps and fill rule, so they don't leak
// into later GDI calls. The cairo context must not be null, so callers check it before they create
// the scope.
struct PlusScope {
    cairo_t* cr;
    explicit PlusScope(cairo_t* c)
        : cr(c)
    {
        cairo_save(cr);
        cairo_translate(cr, 0.5, 0.5);
    }
    ~PlusScope() { cairo_restore(cr); }
};

void StrokeARGB(cairo_t* cr, ARGB c, float width)
{
    SetSourceARGB(cr, c);
    // Widths below 0.5 are raised to it, so that a hairline or a width of 0 stays visible.
    cairo_set_line_width(cr, std::max(0.5f, width));
    cairo_stroke(cr);
}

}  // namespace

void CDC::SetSmoothing(bool on)
{
    // Affects what cairo draws as paths. Lines of width 1 from LineTo and the solid fills write
    // whole pixels and look the same either way.
    m_impl->s.smoothing = on;
    ApplyAntialias(*m_impl);
}

void CDC::FillRectangle(ARGB c, float x, float y, float w, float h)
{
    if (!m_impl->cr || w <= 0 || h <= 0)
        return;
    cairo_t* cr = m_impl->cr;
    cairo_rectangle(cr, x, y, w, h);  // GDI+ fills cover [x, x+w) of pixel edges
    SetSourceARGB(cr, c);
    cairo_fill(cr);
}

void CDC::FillEllipse(ARGB c, float x, float y, float w, float h)
{
    if (!m_impl->cr || w <= 0 || h <= 0)
        return;
    PlusScope scope(m_impl->cr);
    EllipsePath(m_impl->cr, x, y, x + w, y + h, 0);
    SetSourceARGB(m_impl->cr, c);
    cairo_fill(m_impl->cr);
}

void CDC::DrawEllipse(ARGB c, float penWidth, float x, float y, float w, float h)
{
    if (!m_impl->cr || w < 0 || h < 0)
        return;
    PlusScope scope(m_impl->cr);
    EllipsePath(m_impl->cr, x, y, x + w, y + h, 0);
    StrokeARGB(m_impl->cr, c, penWidth);
}

void CDC::FillPolygon(ARGB c, const PointF* points, int count)
{
    // Fewer than 3 points enclose no area, so nothing is drawn; DrawPolygon accepts 2, which still
    // give a visible line.
    if (!m_impl->cr || !points || count < 3)
        return;
    PlusScope scope(m_impl->cr);
    cairo_t* cr = m_impl->cr;
    cairo_new_path(cr);
    cairo_move_to(cr, points[0].X, points[0].Y);
    for (int i = 1; i < count; ++i)
        cairo_line_to(cr, points[i].X, points[i].Y);
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    SetSourceARGB(cr, c);
    cairo_fill(cr);
}

void CDC::DrawPolygon(ARGB c, float penWidth, const PointF* points, int count)
{
    if (!m_impl->cr || !points || count < 2)
        return;
    PlusScope scope(m_impl->cr);
    cairo_t* cr = m_impl->cr;
    cairo_new_path(cr);
    cairo_move_to(cr, points[0].X, points[0].Y);
    for (int i = 1; i < count; ++i)
        cairo_line_to(cr, points[i].X, points[i].Y);
    cairo_close_path(cr);
    StrokeARGB(cr, c, penWidth);
}

void CDC::FillPie(ARGB c, float x, float y, float w, float h, float startDeg, float sweepDeg)
{
    if (!m_impl->cr || w <= 0 || h <= 0 || sweepDeg == 0)
        return;
    PlusScope scope(m_impl->cr);
    cairo_t* cr = m_impl->cr;
    const double rx = w / 2.0, ry = h / 2.0, cx = x + rx, cy = y + ry;
    // More than a full turn is cut to one. Positive sweeps run clockwise on the screen, as y
    // points down.
    const double sweep = std::clamp(static_cast<double>(sweepDeg), -360.0, 360.0) * Pi / 180.0;
    const double a0 = startDeg * Pi / 180.0;
    const double a1 = a0 + sweep;
    // Angles are true angles on the ellipse; convert to the parameter of the unit circle.
    auto param = [&](double a) { return std::atan2(std::sin(a) / ry * rx, std::cos(a)); };
    double t0 = param(a0), t1 = param(a1);
    // atan2 returns angles within a single turn, so the end is moved by full turns until it lies
    // on the proper side of the start. From 0 with a sweep of 270 degrees, the end comes out as
    // -90 and is raised to 270.
    if (sweep > 0) {
        while (t1 <= t0)
            t1 += 2 * Pi;
        // For a full turn both ends coincide and rounding could leave t1 just beyond t0, which
        // would draw a sliver. The end is therefore set exactly one turn away.
        if (sweep >= 2 * Pi - 1e-9)
            t1 = t0 + 2 * Pi;
    } else {
        while (t1 >= t0)
            t1 -= 2 * Pi;
        if (sweep <= -2 * Pi + 1e-9)
            t1 = t0 - 2 * Pi;
    }
    cairo_new_path(cr);
    cairo_move_to(cr, cx, cy);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    if (sweep > 0)
        cairo_arc(cr, 0, 0, 1, t0, t1);
    else
        cairo_arc_negative(cr, 0, 0, 1, t0, t1);
    cairo_restore(cr);
    cairo_close_path(cr);
    SetSourceARGB(cr, c);
    cairo_fill(cr);
}

void CDC::DrawLine(ARGB c, float penWidth, float x1, float y1, float x2, float y2)
{
    if (!m_impl->cr)
        return;
    PlusScope scope(m_impl->cr);
    cairo_t* cr = m_impl->cr;
    // LineTo and Polyline leave round caps set in the cairo context, so flat ends have to be
    // requested here.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_new_path(cr);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    StrokeARGB(cr, c, penWidth);
}

void CDC::FillClosedCurve(ARGB c, const PointF* points, int count, float tension)
{
    if (!m_impl->cr || !points || count < 3)
        return;
    PlusScope scope(m_impl->cr);
    CardinalPath(m_impl->cr, points, count, tension);
    SetSourceARGB(m_impl->cr, c);
    cairo_fill(m_impl->cr);
}

void CDC::DrawClosedCurve(ARGB c, float penWidth, const PointF* points, int count, float tension)
{
    if (!m_impl->cr || !points || count < 3)
        return;
    PlusScope scope(m_impl->cr);
    CardinalPath(m_impl->cr, points, count, tension);
    StrokeARGB(m_impl->cr, c, penWidth);
}

// ---------------------------------------------------------------- clipping and saved states
int CDC::IntersectClipRect(int l, int t, int r, int b)
{
    DCState& s = m_impl->s;
    CRect r2(l, t, r, b);
    r2.NormalizeRect();
    if (s.hasClip) {
        CRect c;
        c.IntersectRect(s.clip, r2);
        s.clip = c;
    } else {
        s.clip = r2;
        s.hasClip = true;
    }
    ApplyClip(*m_impl);
    return s.clip.IsRectEmpty() ? 1 : 2;  // NULLREGION / SIMPLEREGION
}

// Replaces the clip instead of intersecting with the old one; null removes it.
int CDC::SelectClipRect(const CRect* r)
{
    DCState& s = m_impl->s;
    if (r) {
        s.clip = *r;
        s.clip.NormalizeRect();
        s.hasClip = true;
    } else {
        s.hasClip = false;
        s.clip = CRect();
    }
    ApplyClip(*m_impl);
    return s.hasClip && s.clip.IsRectEmpty() ? 1 : 2;
}

int CDC::GetClipBox(CRect* r) const
{
    if (!r)
        return 0;
    *r = m_impl->s.hasClip ? m_impl->s.clip : CRect(0, 0, Width(), Height());
    // The clip may extend beyond the bitmap, so only the part that can really be drawn on is
    // reported.
    if (m_impl->s.hasClip && m_impl->bitmap)
        r->IntersectRect(*r, CRect(0, 0, Width(), Height()));
    return r->IsRectEmpty() ? 1 : 2;
}

// Pushes a copy of the whole drawing state and returns the new depth, counted from 1, which
// RestoreDC accepts. The selected bitmap is not part of that state.
int CDC::SaveDC()
{
    m_impl->saved.push_back(m_impl->s);
    return static_cast<int>(m_impl->saved.size());
}

BOOL CDC::RestoreDC(int saved)
{
    auto& stack = m_impl->saved;
    if (stack.empty())
        return FALSE;
    // Positive numbers name a saved state, negative ones count back from the newest. With three
    // saved states, -1 picks index 2 and 1 picks index 0; -5 is limited to the oldest. The chosen
    // state and those above it are dropped, so each can be restored only once.
    size_t index = saved < 0 ? stack.size() - std::min<size_t>(stack.size(), static_cast<size_t>(-saved))
                             : static_cast<size_t>(saved - 1);
    if (saved == 0 || index >= stack.size())
        return FALSE;
    m_impl->s = stack[index];
    stack.resize(index);
    // The public pointers and cairo's own clip and antialiasing are not part of the restored state
    // and must be brought into line with it.
    m_pPen = m_impl->s.pPen;
    m_pBrush = m_impl->s.pBrush;
    m_pFont = m_impl->s.pFont;
    ApplyClip(*m_impl);
    ApplyAntialias(*m_impl);
    return TRUE;
}

// ---------------------------------------------------------------- blits
BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop)
{
    DCImpl& d = *m_impl;
    if (!d.bitmap || w <= 0 || h <= 0)
        return FALSE;
    // These three operations need no source, so src may be null for them. All other codes take the
    // copying path below.
    if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY) {
        const COLORREF c = rop == BLACKNESS ? RGB(0, 0, 0)
            : rop == WHITENESS              ? RGB(255, 255, 255)
                                            : d.s.brushColor;
        if (rop != PATCOPY || BrushVisible(d.s))
            FillPixels(d, CRect(x, y, x + w, y + h), c);
        return TRUE;
    }
    if (!src || !src->m_impl->bitmap)
        return FALSE;
    DCImpl& sd = *src->m_impl;
    // Destination area cut by the clip, then by the source bounds (shifted into destination space).
    CRect dst(x, y, x + w, y + h);
    dst.IntersectRect(dst, DrawArea(d));
    // Moves the source bitmap's bounds into destination coordinates, so one intersection is enough
    // to keep both reads and writes within memory. With x = 10 and xs = -5 the source begins at
    // destination column 15.
    CRect srcInDst(x - xs, y - ys, x - xs + sd.bitmap->width, y - ys + sd.bitmap->height);
    dst.IntersectRect(dst, srcInDst);
    if (dst.IsRectEmpty())
        return TRUE;
    // Clipping at the left or top must skip the same amount in the source. With x = 10, xs = 0 and
    // a clip starting at 15, copying begins at source column 5.
    const int sx0 = dst.left - x + xs, sy0 = dst.top - y + ys;
    cairo_surface_flush(sd.bitmap->surface);
    PixelAccess access(d);
    const bool sameSurface = sd.bitmap == d.bitmap;
    // The top byte of an RGB24 pixel is undefined to cairo, so it has to be set to opaque when
    // such pixels enter a bitmap with alpha. Between two alpha bitmaps the pixels are copied
    // unchanged, without blending.
    const bool addAlpha = d.bitmap->alpha && !sd.bitmap->alpha;
    const int rows = dst.Height(), cols = dst.Width();
    // Overlapping copies onto the same surface go bottom-up when moving down.
    const bool reverse = sameSurface && dst.top > sy0;
    for (int k = 0; k < rows; ++k) {
        const int row = reverse ? rows - 1 - k : k;
        uint32_t* to = d.bitmap->Row(dst.top + row) + dst.left;
        const uint32_t* from = sd.bitmap->Row(sy0 + row) + sx0;
        std::memmove(to, from, static_cast<size_t>(cols) * 4);
        if (addAlpha)
            for (int i = 0; i < cols; ++i)
                to[i] |= 0xFF000000u;
    }
    access.Touch(dst);
    return TRUE;
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop)
{
    if (w == ws && h == hs)
        return BitBlt(x, y, w, h, src, xs, ys, rop);
    DCImpl& d = *m_impl;
    if (!d.bitmap || !src || !src->m_impl->bitmap || w == 0 || h == 0 || ws == 0 || hs == 0)
        return FALSE;
    DCImpl& sd = *src->m_impl;
    // Mirroring by negative sizes: normalise the destination, flip the sampling.
    bool flipX = false, flipY = false;
    // A width of -40 at x = 100 becomes 40 at x = 60 with the sampling mirrored. If the source
    // size is negative too, the two flips cancel out.
    if (w < 0) {
        x += w;
        w = -w;
        flipX = !flipX;
    }
    if (h < 0) {
        y += h;
        h = -h;
        flipY = !flipY;
    }
    if (ws < 0) {
        xs += ws;
        ws = -ws;
        flipX = !flipX;
    }
    if (hs < 0) {
        ys += hs;
        hs = -hs;
        flipY = !flipY;
    }

    if (d.s.stretchMode == HALFTONE && !flipX && !flipY) {
        // Bilinear through cairo, from a copy when source and destination are the same surface.
        cairo_surface_t* s = sd.bitmap->surface;
        cairo_surface_t* copy = nullptr;
        if (sd.bitmap == d.bitmap) {
            // The copy holds just the source rectangle, so the offsets become 0 afterwards.
            // Without it, cairo would read pixels that the same paint call is overwriting.
            copy = cairo_surface_create_similar_image(s, cairo_image_surface_get_format(s), ws, hs);
            cairo_t* c2 = cairo_create(copy);
            cairo_set_source_surface(c2, s, -xs, -ys);
            cairo_set_operator(c2, CAIRO_OPERATOR_SOURCE);
            cairo_paint(c2);
            cairo_destroy(c2);
            s = copy;
            xs = ys = 0;
        }
        cairo_t* cr = d.cr;
        cairo_save(cr);
        cairo_rectangle(cr, x, y, w, h);
        cairo_clip(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, static_cast<double>(w) / ws, static_cast<double>(h) / hs);
        cairo_set_source_surface(cr, s, -xs, -ys);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        // Repeats the edge pixels beyond the border, so that interpolation along the edges of the
        // bitmap does not mix in transparent pixels. The clip set above confines the paint to the
        // destination rectangle, and the restore removes it again.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_restore(cr);
        if (copy)
            cairo_surface_destroy(copy);
        return TRUE;
    }

    // Nearest neighbour.
    CRect dst(x, y, x + w, y + h);
    dst.IntersectRect(dst, DrawArea(d));
    if (dst.IsRectEmpty())
        return TRUE;
    cairo_surface_flush(sd.bitmap->surface);
    std::vector<uint32_t> temp;
    const uint32_t* srcBase = nullptr;
    int srcStride = 0;  // in pixels
    int sxOff = xs, syOff = ys;
    if (sd.bitmap == d.bitmap) {
        // Copy the source rectangle first (it may overlap the destination).
        CRect sr(xs, ys, xs + ws, ys + hs);
        // Only the part of the source that lies within the bitmap is read; the buffer keeps the
        // full ws by hs size, and the remainder stays 0.
        sr.IntersectRect(sr, CRect(0, 0, sd.bitmap->width, sd.bitmap->height));
        temp.assign(static_cast<size_t>(ws) * hs, 0);
        for (int r = sr.top; r < sr.bottom; ++r)
            std::memcpy(&temp[static_cast<size_t>(r - ys) * ws + (sr.left - xs)], sd.bitmap->Row(r) + sr.left,
                        static_cast<size_t>(sr.Width()) * 4);
        srcBase = temp.data();
        srcStride = ws;
        sxOff = syOff = 0;
    } else {
        srcBase = sd.bitmap->Row(0);
        srcStride = sd.bitmap->Stride() / 4;
    }
    // The limits follow the buffer that is sampled: the temporary copy has the size of the source
    // rectangle, while a foreign bitmap is read in place.
    const int srcW = sd.bitmap == d.bitmap ? ws : sd.bitmap->width;
    const int srcH = sd.bitmap == d.bitmap ? hs : sd.bitmap->height;
    const bool addAlpha = d.bitmap->alpha && !sd.bitmap->alpha;
    PixelAccess access(d);
    for (int dy = dst.top; dy < dst.bottom; ++dy) {
        // Scaled from the unclipped y, so clipping does not shift the image. Enlarging 3 rows to 6
        // reads rows 0, 0, 1, 1, 2, 2, or 2, 2, 1, 1, 0, 0 when flipped. The 64-bit product avoids
        // overflow with large sizes.
        int k = static_cast<int>((static_cast<int64_t>(dy - y) * hs) / h);
        if (flipY)
            k = hs - 1 - k;
        const int sy = syOff + k;
        if (sy < 0 || sy >= srcH)
            continue;
        const uint32_t* srow = srcBase + static_cast<size_t>(sy) * srcStride;
        uint32_t* drow = d.bitmap->Row(dy);
        for (int dx = dst.left; dx < dst.right; ++dx) {
            int j = static_cast<int>((static_cast<int64_t>(dx - x) * ws) / w);
            if (flipX)
                j = ws - 1 - j;
            const int sx = sxOff + j;
            if (sx < 0 || sx >= srcW)
                continue;
            drow[dx] = addAlpha ? (srow[sx] | 0xFF000000u) : srow[sx];
        }
    }
    access.Touch(dst);
    return TRUE;
}

// Scales an 8-bit palette or 32-bit image held in memory onto the bitmap by nearest neighbour.
// Returns the number of destination rows drawn, or 0 for unsupported input or a fully clipped
// target. The usage and rop arguments do not affect the result.
int CDC::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                       const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    DCImpl& d = *m_impl;
    if (!d.bitmap || !bits || !info || wDest <= 0 || hDest <= 0 || wSrc <= 0 || hSrc <= 0)
        return 0;
    const BITMAPINFOHEADER& hdr = info->bmiHeader;
    const int bpp = hdr.biBitCount;
    if ((bpp != 8 && bpp != 32) || hdr.biWidth <= 0 || hdr.biHeight == 0)
        return 0;
    const int dibW = hdr.biWidth;
    // A positive height means that the rows are stored from the bottom of the image upwards, a
    // negative one from the top downwards.
    const bool bottomUp = hdr.biHeight > 0;
    const int dibH = bottomUp ? hdr.biHeight : -hdr.biHeight;
    // DIB rows are padded to a multiple of 4 bytes. A width of 5 at 8 bits is 40 bits, so (40 +
    // 31) / 32 * 4 = 8 bytes.
    const size_t dibStride = ((static_cast<size_t>(dibW) * bpp + 31) / 32) * 4;
    const auto* data = static_cast<const uint8_t*>(bits);

    uint32_t lut[256];
    if (bpp == 8) {
        // A count of 0 or above 256 is taken as a full palette, so info must then provide 256
        // entries. Indices past a smaller count become black, which keeps every byte value usable
        // as a table index.
        const int used = hdr.biClrUsed > 0 && hdr.biClrUsed <= 256 ? static_cast<int>(hdr.biClrUsed) : 256;
        for (int i = 0; i < 256; ++i) {
            const RGBQUAD q = i < used ? info->bmiColors[i] : RGBQUAD{};
            lut[i] = 0xFF000000u | (static_cast<uint32_t>(q.rgbRed) << 16) |
                (static_cast<uint32_t>(q.rgbGreen) << 8) | q.rgbBlue;
        }
    }
    (void)usage;
    (void)rop;

    CRect dst(xDest, yDest, xDest + wDest, yDest + hDest);
    dst.IntersectRect(dst, DrawArea(d));
    if (dst.IsRectEmpty())
        return 0;

    // Column map of the visible destination columns (allocation-free after the first call).
    static thread_local std::vector<int> columns;
    // Working out the columns once saves a division for every pixel. Columns that fall outside the
    // image are marked -1, and the pixels there are left as they were.
    columns.resize(static_cast<size_t>(dst.Width()));
    const bool identityColumns = wSrc == wDest;
    for (int dx = dst.left; dx < dst.right; ++dx) {
        const int sx = xSrc + static_cast<int>((static_cast<int64_t>(dx - xDest) * wSrc) / wDest);
        columns[static_cast<size_t>(dx - dst.left)] = (sx >= 0 && sx < dibW) ? sx : -1;
    }

    PixelAccess access(d);
    int rowsDrawn = 0;
    int previousRow = -1;
    uint32_t* previousDest = nullptr;
    for (int dy = dst.top; dy < dst.bottom; ++dy) {
        const int k = static_cast<int>((static_cast<int64_t>(dy - yDest) * hSrc) / hDest);
        // The destination's top row shows the source rectangle's top row.
        const int memRow = bottomUp ? ySrc + hSrc - 1 - k : ySrc + k;
        if (memRow < 0 || memRow >= dibH)
            continue;
        uint32_t* drow = d.bitmap->Row(dy) + dst.left;
        // When enlarging, neighbouring destination rows often show the same source row; copying
        // the finished row is cheaper than converting it again.
        if (memRow == previousRow && previousDest) {
            std::memcpy(drow, previousDest, static_cast<size_t>(dst.Width()) * 4);
        } else {
            const uint8_t* srow = data + static_cast<size_t>(memRow) * dibStride;
            const int n = dst.Width();
            if (bpp == 8) {
                // Without horizontal scaling the source columns are consecutive, so if the first
                // and last are inside the image, those between are too. The loop can then do
                // without the lookup and test per pixel.
                if (identityColumns && columns[0] >= 0 && columns[static_cast<size_t>(n - 1)] >= 0) {
                    const uint8_t* s = srow + columns[0];
                    for (int i = 0; i < n; ++i)
                        drow[i] = lut[s[i]];
                } else {
                    for (int i = 0; i < n; ++i) {
                        const int sx = columns[static_cast<size_t>(i)];
                        if (sx >= 0)
                            drow[i] = lut[srow[sx]];
                    }
                }
            } else {
                const auto* s32 = reinterpret_cast<const uint32_t*>(srow);
                for (int i = 0; i < n; ++i) {
                    const int sx = columns[static_cast<size_t>(i)];
                    if (sx >= 0)
                        drow[i] = s32[sx] | 0xFF000000u;
                }
            }
        }
        previousRow = memRow;
        previousDest = drow;
        ++rowsDrawn;
    }
    access.Touch(dst);
    return rowsDrawn;
}

// ---------------------------------------------------------------- pixels
COLORREF CDC::GetPixel(int x, int y) const
{
    const DCImpl& d = *m_impl;
    // Pixels outside the bitmap or the clip cannot be read, and CLR_INVALID is returned for them;
    // SetPixel answers likewise and writes nothing.
    if (!d.bitmap || !DrawArea(d).PtInRect({x, y}))
        return CLR_INVALID;
    cairo_surface_flush(d.bitmap->surface);
    return PixelToColorRef(d.bitmap->Row(y)[x], d.bitmap->alpha);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF c)
{
    DCImpl& d = *m_impl;
    if (!d.bitmap || !DrawArea(d).PtInRect({x, y}))
        return CLR_INVALID;
    FillPixels(d, CRect(x, y, x + 1, y + 1), c);
    return c;
}

bool CDC::SavePng(const std::string& pathUtf8) const
{
    if (!m_impl->bitmap)
        return false;
    return cairo_surface_write_to_png(m_impl->bitmap->surface, pathUtf8.c_str()) == CAIRO_STATUS_SUCCESS;
}

// Completes pending cairo drawing, so that code reading the pixel memory directly sees the
// finished picture.
void CDC::Flush() const
{
    if (m_impl->bitmap)
        cairo_surface_flush(m_impl->bitmap->surface);
}

// ---------------------------------------------------------------- memory DC
BOOL CMemoryDC::Create(int cx, int cy, bool withAlpha)
{
    CreateCompatibleDC(nullptr);
    if (!m_bitmap.CreateBitmap(cx, cy, withAlpha))
        return FALSE;
    // Selecting must follow the creation, because the device context takes over the pixels the
    // bitmap has at that moment. Calling Create again, for instance with a new size, therefore
    // also moves the context to the new pixels.
    SelectObject(&m_bitmap);
    return TRUE;
}
