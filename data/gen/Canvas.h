// A Cairo image surface with its drawing context, for pictures the generator draws.
#pragma once

#include <cairo.h>

#include <numbers>

namespace kyvgen {

class Canvas {
public:
    Canvas(int width, int height, cairo_format_t format = CAIRO_FORMAT_ARGB32)
        : m_surface(cairo_image_surface_create(format, width, height))
        , m_cr(cairo_create(m_surface))
    { }
    ~Canvas()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_surface_t* Surface() const
    {
        cairo_surface_flush(m_surface);
        return m_surface;
    }
    cairo_t* Cr() const { return m_cr; }
    int Width() const { return cairo_image_surface_get_width(m_surface); }
    int Height() const { return cairo_image_surface_get_height(m_surface); }

    // Small conveniences; colours are 0..255 per channel.
    void Rgb(int r, int g, int b, double alpha = 1.0) const
    {
        cairo_set_source_rgba(m_cr, r / 255.0, g / 255.0, b / 255.0, alpha);
    }
    void FillRect(double x, double y, double w, double h) const
    {
        cairo_rectangle(m_cr, x, y, w, h);
        cairo_fill(m_cr);
    }
    void Clear(int r, int g, int b) const
    {
        cairo_save(m_cr);
        cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
        Rgb(r, g, b);
        cairo_paint(m_cr);
        cairo_restore(m_cr);
    }
    // Text with its top-left corner (ascent below y) or centred in a box.
    void Font(const char* face, double size_px, bool bold = false, bool italic = false) const
    {
        cairo_select_font_face(m_cr, face, italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(m_cr, size_px);
    }
    void TextCentred(const char* utf8, double cx, double cy) const
    {
        cairo_text_extents_t e;
        cairo_text_extents(m_cr, utf8, &e);
        cairo_move_to(m_cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
        cairo_show_text(m_cr, utf8);
    }
    void TextAt(const char* utf8, double x, double baseline) const
    {
        cairo_move_to(m_cr, x, baseline);
        cairo_show_text(m_cr, utf8);
    }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

// Paths only (to be filled or stroked by the caller): a rectangle with corners of radius r, and an
// ellipse about (cx, cy) as a sub-path of its own.
inline void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    constexpr double pi = std::numbers::pi;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 1.5 * pi);
    cairo_close_path(cr);
}

inline void Ellipse(cairo_t* cr, double cx, double cy, double rx, double ry)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_restore(cr);
}

}  // namespace kyvgen
