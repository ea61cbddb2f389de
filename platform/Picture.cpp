/*
 * Decodes image files into Cairo-backed bitmaps, reads and writes single pixels, draws scaled, and
 * caches decoded pictures. Pixels are stored with premultiplied alpha while callers pass and
 * receive straight ARGB, so colours are converted on loading and on each pixel access. Code that
 * touches pixel rows directly flushes the surface first and marks it dirty after writing. The
 * cache compares the file's modification time and size at every request and hands out shared
 * pointers to one picture.
 */
#include "platform/Picture.h"

#include "platform/Files.h"
#include "platform/GdiImpl.h"
#include "platform/MessageBox.h"

#include <SDL.h>
#include <SDL_image.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

namespace {

constexpr const wchar_t* PictureErrorCaption = L"Kyv error";

uint32_t Premultiply(ARGB c)
{
    const uint32_t a = c >> 24;
    if (a == 255)
        return c;
    // Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
    auto mul = [a](uint32_t v) { return (v * a + 127) / 255; };
    return (a << 24) | (mul((c >> 16) & 0xFF) << 16) | (mul((c >> 8) & 0xFF) << 8) | mul(c & 0xFF);
}

ARGB Unpremultiply(uint32_t p)
{
    const uint32_t a = p >> 24;
    // Alpha 0 keeps no colour to recover and would divide by zero below.
    if (a == 255 || a == 0)
        return a == 0 ? 0 : p;
    // Rounding makes the round trip inexact at partial alpha: 100 at alpha 128 gives (25500 + 64)
    // / 128 = 199, not the original 200. The cap at 255 keeps a channel larger than its alpha from
    // spilling into the next one.
    auto div = [a](uint32_t v) { return std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
    return (a << 24) | (div((p >> 16) & 0xFF) << 16) | (div((p >> 8) & 0xFF) << 8) | div(p & 0xFF);
}

void Complain(const std::wstring& path, const std::string& why, bool quiet)
{
    if (quiet)
        return;
    MessageBox(L"Cannot load the picture " + path + L"\n" + Utf8ToWide(why), PictureErrorCaption,
               MB_OK | MB_ICONHAND);
}

}  // namespace

std::shared_ptr<CPicture> CPicture::FromFile(const std::wstring& path, bool quiet)
{
    if (!IsRegularFile(path)) {
        Complain(path, "The file is missing or not a regular file.", quiet);
        return nullptr;
    }
    SDL_Surface* loaded = IMG_Load(ToNativePath(path).c_str());
    if (!loaded) {
        Complain(path, IMG_GetError(), quiet);
        return nullptr;
    }
    // One fixed 32-bit layout, with alpha in the top byte, lets the loop below hand each pixel to
    // Premultiply whatever format was decoded.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!argb) {
        Complain(path, SDL_GetError(), quiet);
        return nullptr;
    }
    auto picture = std::make_shared<CPicture>();
    picture->m_path = path;
    if (!picture->m_bitmap.CreateBitmap(argb->w, argb->h, true)) {
        SDL_FreeSurface(argb);
        Complain(path, "Not enough memory.", quiet);
        return nullptr;
    }
    BitmapImpl& b = *picture->m_bitmap.m_impl;
    cairo_surface_flush(b.surface);
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        // Rows are found by pitch in bytes, since a row may be padded beyond its width.
        const auto* from =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
        uint32_t* to = b.Row(y);
        for (int x = 0; x < argb->w; ++x)
            to[x] = Premultiply(from[x]);
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    cairo_surface_mark_dirty(b.surface);
    return picture;
}

std::shared_ptr<CPicture> CPicture::Create(int cx, int cy)
{
    auto picture = std::make_shared<CPicture>();
    if (!picture->m_bitmap.CreateBitmap(cx, cy, true))
        return nullptr;
    return picture;
}

std::shared_ptr<CPicture> CPicture::Clone() const
{
    if (IsNull())
        return nullptr;
    auto copy = Create(GetWidth(), GetHeight());
    if (!copy)
        return nullptr;
    copy->m_path = m_path;
    const BitmapImpl& from = *m_bitmap.m_impl;
    BitmapImpl& to = *copy->m_bitmap.m_impl;
    // The stored words are copied as they are, still premultiplied, so cloning adds no rounding
    // loss.
    cairo_surface_flush(from.surface);
    cairo_surface_flush(to.surface);
    for (int y = 0; y < from.height; ++y)
        std::copy_n(from.Row(y), from.width, to.Row(y));
    cairo_surface_mark_dirty(to.surface);
    return copy;
}

bool CPicture::GetPixel(int x, int y, ARGB* c) const
{
    // Cleared before the bounds check, so the overload that returns the colour yields 0 outside
    // the picture.
    if (c)
        *c = 0;
    if (IsNull() || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return false;
    const BitmapImpl& b = *m_bitmap.m_impl;
    cairo_surface_flush(b.surface);
    if (c)
        *c = Unpremultiply(b.Row(y)[x]);
    return true;
}

ARGB CPicture::GetPixel(int x, int y) const
{
    ARGB c = 0;
    GetPixel(x, y, &c);
    return c;
}

bool CPicture::SetPixel(int x, int y, ARGB c)
{
    if (IsNull() || x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return false;
    BitmapImpl& b = *m_bitmap.m_impl;
    cairo_surface_flush(b.surface);
    b.Row(y)[x] = Premultiply(c);
    cairo_surface_mark_dirty_rectangle(b.surface, x, y, 1, 1);
    return true;
}

void CPicture::Draw(CDC& dc, const CRect& dest) const
{
    Draw(dc, dest, CRect(0, 0, GetWidth(), GetHeight()));
}

void CPicture::Draw(CDC& dc, int x, int y) const { Draw(dc, CRect(x, y, x + GetWidth(), y + GetHeight())); }

void CPicture::Draw(CDC& dc, const CRect& dest, const CRect& src) const
{
    DCImpl* d = dc.GetImpl();
    if (IsNull() || !d || !d->cr || dest.IsRectEmpty() || src.IsRectEmpty())
        return;
    cairo_t* cr = d->cr;
    cairo_save(cr);
    // The clip must come before the paint: the padded source has no edges, so painting would
    // otherwise cover everything outside dest too.
    cairo_rectangle(cr, dest.left, dest.top, dest.Width(), dest.Height());
    cairo_clip(cr);
    cairo_translate(cr, dest.left, dest.top);
    // With src starting at 5 and 10 wide, and dest starting at 100 and 20 wide, the scale is 2 and
    // source column 5 lands at (5 - 5) * 2 + 100 = 100.
    cairo_scale(cr, static_cast<double>(dest.Width()) / src.Width(),
                static_cast<double>(dest.Height()) / src.Height());
    cairo_set_source_surface(cr, m_bitmap.m_impl->surface, -src.left, -src.top);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // Repeats the edge pixels, so the bilinear filter does not fade the picture's border into
    // transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_restore(cr);
}

// ---------------------------------------------------------------- cache
namespace {

struct CacheEntry {
    std::shared_ptr<CPicture> picture;
    int64_t mtime_ns = 0;
    int64_t size = 0;
};

std::map<std::wstring, CacheEntry>& Cache()
{
    static std::map<std::wstring, CacheEntry> cache;
    return cache;
}

constexpr size_t MaxCachedPictures = 64;  // beyond this the cache starts afresh

}  // namespace

std::shared_ptr<CPicture> PictureCache::Get(const std::wstring& path, bool quiet)
{
    struct stat st { };
    if (stat(ToNativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // Drops the old entry, so a vanished file is not kept in the cache.
        Cache().erase(path);
        return CPicture::FromFile(path, quiet);  // gives the message and null
    }
    const int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    auto& cache = Cache();
    auto it = cache.find(path);
    if (it != cache.end() && it->second.mtime_ns == mtime && it->second.size == st.st_size)
        return it->second.picture;
    auto picture = CPicture::FromFile(path, quiet);
    // A failed reload stores nothing; an older entry stays but is served only if time and size
    // match it again.
    if (!picture)
        return nullptr;
    // Clearing releases only the cache's references; pictures still held by callers live on.
    if (cache.size() >= MaxCachedPictures)
        cache.clear();
    cache[path] = CacheEntry{picture, mtime, static_cast<int64_t>(st.st_size)};
    return picture;
}

void PictureCache::Clear() { Cache().clear(); }
