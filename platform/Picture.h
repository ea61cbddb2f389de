// Pictures loaded from PNG and JPEG files.
// Provides:
//  - CPicture: load (FromFile; a missing or unreadable file gives null and a clear message),
//    width/height, straight-ARGB GetPixel/SetPixel (bounds-checked), scaled drawing into a CDC
//    (bilinear), and its CBitmap, so a CDC can draw into the picture.
//  - PictureCache: pictures decoded often, shared by path (reloaded when the file changes).
#pragma once

#include "platform/Gdi.h"

#include <memory>
#include <string>

class CPicture {
public:
    CPicture() = default;
    // Decodes the file; null when it is missing or unreadable (with a message box, logged when
    // headless, unless quiet).
    static std::shared_ptr<CPicture> FromFile(const std::wstring& path, bool quiet = false);
    // An empty (transparent) picture of the given size.
    static std::shared_ptr<CPicture> Create(int cx, int cy);
    // A copy with its own pixels.
    std::shared_ptr<CPicture> Clone() const;

    int GetWidth() const { return m_bitmap.Width(); }
    int GetHeight() const { return m_bitmap.Height(); }
    bool IsNull() const { return GetWidth() <= 0 || GetHeight() <= 0; }
    const std::wstring& GetPath() const { return m_path; }

    // Straight ARGB; outside the picture GetPixel returns false and *c = 0, SetPixel does nothing.
    bool GetPixel(int x, int y, ARGB* c) const;
    ARGB GetPixel(int x, int y) const;
    bool SetPixel(int x, int y, ARGB c);  // replaces, does not blend

    // Scaled into dest (bilinear, alpha-blended over what is there); src defaults to the whole picture.
    void Draw(CDC& dc, const CRect& dest) const;
    void Draw(CDC& dc, const CRect& dest, const CRect& src) const;
    void Draw(CDC& dc, int x, int y) const;  // unscaled

    // The pixels as a bitmap with alpha (select it into a CDC to draw into the picture).
    CBitmap& Bitmap() { return m_bitmap; }
    const CBitmap& Bitmap() const { return m_bitmap; }

private:
    CBitmap m_bitmap;
    std::wstring m_path;
};

class PictureCache {
public:
    // The cached picture for the path (decoded at the first request or when the file changed).
    // Shared: a caller that changes pixels works on a Clone().
    static std::shared_ptr<CPicture> Get(const std::wstring& path, bool quiet = false);
    static void Clear();
};
