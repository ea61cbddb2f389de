// The icon strip picture (Img/IconStrip.png) with artwork at every cut-out of
// app/IconStrip.h, and the application icon.
#include "Canvas.h"
#include "Generator.h"
#include "app/kit/IconStrip.h"

#include <cmath>
#include <numbers>

namespace {

using IconStrip::Cut;
using kyvgen::Canvas;
using kyvgen::RoundRect;

// Draws two pictures with cairo and writes them as PNG files, one registered step per picture. The
// strip step first has CheckCuts test the table of cut-outs, then fills the canvas with the panel
// colour and calls one painter per cut-out. These painters open a CutScope, which moves the origin
// to the cut's corner and clips to it, so they work in local coordinates from 0,0 and cannot spill
// into a neighbour. They share the canvas's cairo context and depend on the scope to put its state
// back. The application icon has a canvas of its own and is drawn without a scope, in fractions of
// the canvas width.
constexpr double Pi = std::numbers::pi;

// Colours (0..255).
struct Rgb {
    int r, g, b;
};
constexpr Rgb Panel{34, 64, 79};         // panel background behind most icons
constexpr Rgb ButtonFace{96, 106, 116};  // face of the Doppler panel buttons
constexpr Rgb Ink{232, 238, 244};        // light symbol colour
constexpr Rgb Accent{255, 192, 0};       // amber highlights
constexpr Rgb Red{230, 56, 48};
constexpr Rgb Blue{64, 128, 255};
constexpr Rgb Green{0, 220, 96};

// The colour stays in force for the strokes, fills and text that follow, until another Set or a
// cairo_set_source replaces it, so painters set it before drawing.
void Set(const Canvas& c, Rgb k, double alpha = 1.0) { c.Rgb(k.r, k.g, k.b, alpha); }

// Drawing inside one cut-out: the origin moved to its corner, clipped to it.
class CutScope {
public:
    // The clip and the move of the origin both use strip coordinates, so the rectangle has to be
    // clipped before the translation; afterwards cut.x would be counted twice. The final paint is
    // bounded by the clip and fills just this cut. For a cut at x 100 with width 40, local x 0..40
    // lands on strip x 100..140.
    CutScope(const Canvas& c, Cut cut, Rgb background)
        : m_cr(c.Cr())
    {
        cairo_save(m_cr);
        cairo_rectangle(m_cr, cut.x, cut.y, cut.width, cut.height);
        cairo_clip(m_cr);
        cairo_translate(m_cr, cut.x, cut.y);
        Set(c, background);
        cairo_paint(m_cr);
    }
    // Takes back the clip, origin, colour, line width and other state changed since the
    // constructor. The current path is not part of what cairo saves, so painters must finish or
    // drop their paths themselves.
    ~CutScope() { cairo_restore(m_cr); }

private:
    // Borrowed from the canvas without taking a reference, so the canvas must outlive the scope.
    cairo_t* m_cr;
};

// The width is centred on the line, half to either side, and remains set on the context after the
// call. The stroke consumes the path, so nothing carries over to the next shape.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1, double width)
{
    cairo_set_line_width(cr, width);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

void Triangle(cairo_t* cr, double x0, double y0, double x1, double y1, double x2, double y2)
{
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Arrow from (x0,y0) to (x1,y1) with a filled head of the given size.
void Arrow(cairo_t* cr, double x0, double y0, double x1, double y1, double width, double head)
{
    // The shaft stops at the base of the head, not at the tip, so a thick line does not blunt the
    // point. From (26,17) to (3,17) with head 9 the angle is Pi, the base lies at (12,17), and the
    // wings reach 5.4 to either side of it. The distance should exceed the head size, or the base
    // falls behind the start point.
    const double a = std::atan2(y1 - y0, x1 - x0);
    const double bx = x1 - head * std::cos(a), by = y1 - head * std::sin(a);
    Line(cr, x0, y0, bx, by, width);
    const double px = -std::sin(a) * head * 0.6, py = std::cos(a) * head * 0.6;
    Triangle(cr, x1, y1, bx + px, by + py, bx - px, by - py);
}

// ---------------------------------------------------------------- pictures

void DepthUnit(const Canvas& c, Cut k)
{
    CutScope s(c, k, Panel);
    cairo_t* cr = c.Cr();
    Set(c, {255, 224, 224});
    c.Font("Carlito", 17);
    // The text is centred on the origin, so moving the origin to the middle of the cut first makes
    // the rotation turn it in place. A negative angle turns counter-clockwise on screen because y
    // grows downwards, so the text reads from bottom to top.
    cairo_save(cr);
    cairo_translate(cr, k.width / 2.0, k.height / 2.0);
    cairo_rotate(cr, -Pi / 2);
    c.TextCentred("[mm]", 0, 0);
    cairo_restore(cr);
}

void InfoIcon(const Canvas& c, Cut k)
{
    CutScope s(c, k, Panel);
    cairo_t* cr = c.Cr();
    Set(c, {40, 110, 200});
    // The radius leaves 3 pixels at the sides, enough for the 2 pixel ring, half of which lies
    // outside the circle. The fill keeps the path so that the same circle can be stroked
    // afterwards.
    cairo_arc(cr, k.width / 2.0, k.height / 2.0, k.width / 2.0 - 3, 0, 2 * Pi);
    cairo_fill_preserve(cr);
    Set(c, Ink);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    c.Font("Liberation Serif", 34, true, true);
    c.TextCentred("i", k.width / 2.0, k.height / 2.0 + 1);
}

// A small tool panel: rows of buttons, the sign of a tool-set switch.
void ToolSetIcon(const Canvas& c, Cut k, Rgb tint)
{
    CutScope s(c, k, Panel);
    cairo_t* cr = c.Cr();
    Set(c, {20, 30, 38});
    RoundRect(cr, 3, 5, k.width - 6, k.height - 10, 5);
    cairo_fill(cr);
    // Sizes include the gap: with a width of 50 a column takes (50 - 14) / 3 = 12 pixels, of which
    // 9 are drawn and 3 stay free.
    const double cellW = (k.width - 14) / 3.0, cellH = (k.height - 18) / 3.0;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // Odd sums of row and column get the light ink and even sums the tint, which gives a
            // chequerboard with five tinted cells. The middle cell is the one drawn fully opaque.
            Set(c, (row + col) % 2 ? Ink : tint, row == 1 && col == 1 ? 1.0 : 0.85);
            RoundRect(cr, 7 + col * cellW, 9 + row * cellH, cellW - 3, cellH - 3, 2);
            cairo_fill(cr);
        }
}

void ResizeGrip(const Canvas& c, Cut k)
{
    CutScope s(c, k, Panel);
    cairo_t* cr = c.Cr();
    Set(c, Ink);
    const double y = k.height / 2.0;
    // Two arrows starting at the centre form one double arrow, as Arrow puts a head on its end
    // point alone.
    Arrow(cr, k.width / 2.0, y, 3, y, 3, 9);
    Arrow(cr, k.width / 2.0, y, k.width - 3, y, 3, 9);
    Set(c, Accent);
    for (int i = -1; i <= 1; ++i)
        Line(cr, k.width / 2.0 + 4 * i, 5, k.width / 2.0 + 4 * i, k.height - 5, 1.5);
}

void FlipSide(const Canvas& c, Cut k)
{
    CutScope s(c, k, Panel);
    cairo_t* cr = c.Cr();
    Set(c, Ink);
    c.Font("Carlito", 18, true);
    c.TextCentred("R", 11, 13);
    c.TextCentred("L", k.width - 11, 13);
    Set(c, Accent);
    // The heights 31 and 43 are fixed and just the arrow length follows the cut's width, so the
    // cut must be tall enough for both rows.
    Arrow(cr, 5, 31, k.width - 4, 31, 3, 9);
    Arrow(cr, k.width - 5, 43, 4, 43, 3, 9);
}

void TrendIcon(const Canvas& c, Cut k)
{
    CutScope s(c, k, Panel);
    cairo_t* cr = c.Cr();
    Set(c, {0, 0, 0});
    cairo_rectangle(cr, 3, 6, k.width - 6, k.height - 12);
    cairo_fill(cr);
    Set(c, {255, 48, 0});
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 5, 20);
    for (int x = 5; x <= k.width - 5; x += 2)
        cairo_line_to(cr, x, 18 - 5 * std::sin(x * 0.5));
    cairo_stroke(cr);
    Set(c, Green);
    cairo_move_to(cr, 5, 38);
    // The last term lifts the curve by 0.1 pixel per pixel of x, so at x 50 it runs 5 pixels
    // higher than a level wave would. The +1 shifts its phase against the upper curve.
    for (int x = 5; x <= k.width - 5; x += 2)
        cairo_line_to(cr, x, 38 - 4 * std::sin(x * 0.5 + 1) - x * 0.1);
    cairo_stroke(cr);
}

// A transducer seen from the side, its face at the bottom.
void ProbeShape(const Canvas& c, double cx, double top, double width, double height)
{
    // Needs an open CutScope, since the coordinates are local to the cut. The three parts overlap
    // a little to hide the seams, so they are painted from top to bottom. With top 2 and height 36
    // the body covers y 12.1..33.7 and the face strip 32.2..37.3, which is why the callers using
    // these values start the beam at 38.
    cairo_t* cr = c.Cr();
    Set(c, {150, 158, 170});
    cairo_rectangle(cr, cx - width * 0.18, top, width * 0.36, height * 0.3);
    cairo_fill(cr);
    Set(c, {214, 218, 226});
    RoundRect(cr, cx - width / 2, top + height * 0.28, width, height * 0.6, 4);
    cairo_fill(cr);
    Set(c, {70, 78, 90});
    cairo_rectangle(cr, cx - width / 2 + 2, top + height * 0.84, width - 4, height * 0.14);
    cairo_fill(cr);
}

void ColourProbe(const Canvas& c, Cut k)
{
    CutScope s(c, k, {0, 0, 0});
    ProbeShape(c, k.width / 2.0, 2, k.width - 10, k.height - 4);
}

void Probe(const Canvas& c, Cut k)
{
    CutScope s(c, k, Panel);
    ProbeShape(c, k.width / 2.0, 2, 24, 36);
    cairo_t* cr = c.Cr();
    Set(c, Accent, 0.9);
    // The beam is widest at the probe face and narrows to a point one pixel above the bottom of
    // the cut.
    Triangle(cr, k.width / 2.0 - 10, 38, k.width / 2.0 + 10, 38, k.width / 2.0, k.height - 1);
}

void ProbeColour(const Canvas& c, Cut k)
{
    CutScope s(c, k, Panel);
    ProbeShape(c, k.width / 2.0, 2, 24, 36);
    cairo_t* cr = c.Cr();
    const double cx = k.width / 2.0, top = 38;
    cairo_move_to(cr, cx, top);
    // With y growing downwards Pi / 2 points straight down, so the sector opens 0.42 radians,
    // about 24 degrees, to either side of vertical. The preceding move to the centre makes cairo
    // join it to the start of the arc, and closing the path adds the other edge.
    cairo_arc(cr, cx, top, k.height - top - 2, Pi / 2 - 0.42, Pi / 2 + 0.42);
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, top, 0, k.height);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.9, 0.2, 0.15);
    cairo_pattern_add_color_stop_rgb(g, 0.5, 0.2, 0.1, 0.3);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.2, 0.45, 1.0);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    // Releases the reference obtained on creation; the context holds its own for as long as the
    // pattern is its source.
    cairo_pattern_destroy(g);
}

void ColourMode(const Canvas& c, Cut k, bool power)
{
    CutScope s(c, k, {0, 0, 0});
    cairo_t* cr = c.Cr();
    Set(c, {90, 90, 90});
    RoundRect(cr, 1.5, 1.5, k.width - 3, k.height - 3, 6);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // The sector starts 8 pixels below the top and its arc ends at height - 8, the same height at
    // which the label is centred. The label is therefore drawn last, over the tip of the arc.
    const double cx = k.width / 2.0, top = 8, r = k.height - 16;
    cairo_move_to(cr, cx, top);
    cairo_arc(cr, cx, top, r, Pi / 2 - 0.6, Pi / 2 + 0.6);
    cairo_close_path(cr);
    if (power) {
        cairo_pattern_t* g = cairo_pattern_create_linear(0, top, 0, top + r);
        cairo_pattern_add_color_stop_rgb(g, 0, 1.0, 0.9, 0.3);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.6, 0.15, 0.0);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
    } else {
        // Clipping to the sector lets two plain rectangles colour its left and right halves. The
        // clip must be undone before the label is drawn, or the parts of the letters outside the
        // sector would be lost.
        cairo_save(cr);
        cairo_clip(cr);
        Set(c, Red);
        cairo_rectangle(cr, 0, 0, cx, k.height);
        cairo_fill(cr);
        Set(c, Blue);
        cairo_rectangle(cr, cx, 0, cx, k.height);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    Set(c, {255, 255, 255});
    c.Font("Carlito", 14, true);
    c.TextCentred(power ? "PD" : "CD", cx, k.height - 8);
}

void ZoomGrip(const Canvas& c, Cut k)
{
    CutScope s(c, k, {0, 0, 0});
    cairo_t* cr = c.Cr();
    Set(c, Ink);
    Arrow(cr, k.width / 2.0, k.height / 2.0, k.width / 2.0, 2, 3, 9);
    Arrow(cr, k.width / 2.0, k.height / 2.0, k.width / 2.0, k.height - 2, 3, 9);
    Line(cr, 4, k.height / 2.0, k.width - 4, k.height / 2.0, 1.5);
}

void DirectionMark(const Canvas& c, Cut k, bool inverted)
{
    CutScope s(c, k, Panel);
    cairo_t* cr = c.Cr();
    const double cx = k.width / 2.0;
    Set(c, inverted ? Blue : Red);
    Arrow(cr, cx, k.height - 2, cx, 1, 3, 8);  // towards the probe: up
    // The square takes the opposite colour of the arrow and is painted after it, because it covers
    // the tail of the shaft.
    Set(c, inverted ? Red : Blue);
    cairo_rectangle(cr, cx - 3, k.height - 8, 6, 6);
    cairo_fill(cr);
}

void SizeHandle(const Canvas& c, Cut k)
{
    CutScope s(c, k, {80, 88, 96});
    cairo_t* cr = c.Cr();
    Set(c, Ink);
    Arrow(cr, k.width / 2.0, k.height / 2.0, k.width / 2.0, 2, 2.5, 8);
    Arrow(cr, k.width / 2.0, k.height / 2.0, k.width / 2.0, k.height - 2, 2.5, 8);
    for (int i = -1; i <= 1; ++i)
        Line(cr, 5, k.height / 2.0 + 3 * i, k.width - 5, k.height / 2.0 + 3 * i, 1);
}

void ButtonBack(const Canvas& c, Cut k, bool highlighted)
{
    CutScope s(c, k, {80, 88, 96});
    cairo_t* cr = c.Cr();
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, k.height);
    // Added to the colour parts of all three gradient stops, so the highlighted face keeps its
    // shading and is just brighter. The middle red goes from 96 / 255 = 0.376 to 0.496; the
    // largest sum, 0.65, stays well below the limit of 1.
    const double lift = highlighted ? 0.12 : 0.0;
    cairo_pattern_add_color_stop_rgb(g, 0, 0.45 + lift, 0.49 + lift, 0.53 + lift);
    cairo_pattern_add_color_stop_rgb(g, 0.5, ButtonFace.r / 255.0 + lift, ButtonFace.g / 255.0 + lift,
                                     ButtonFace.b / 255.0 + lift);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.28 + lift, 0.31 + lift, 0.34 + lift);
    RoundRect(cr, 1, 1, k.width - 3, k.height - 2, 6);
    cairo_set_source(cr, g);
    // The outline is kept for the border stroke below. Destroying the pattern before that stroke
    // does no harm, because the context still holds a reference until Set replaces the source.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(g);
    if (highlighted)
        Set(c, {255, 150, 10});
    else
        Set(c, {150, 158, 166});
    cairo_set_line_width(cr, highlighted ? 2.5 : 1.2);
    cairo_stroke(cr);
    // The upper half steps up, the lower half down.
    Set(c, {200, 206, 212}, 0.5);
    Line(cr, 8, k.height / 2.0, k.width - 9, k.height / 2.0, 1);
    // Both markers share the column from width - 12 to width - 6 near the right edge. The upper
    // one points up from y 10 to 5, and the lower one is its mirror image at the bottom.
    Triangle(cr, k.width - 12, 10, k.width - 6, 10, k.width - 9, 5);
    Triangle(cr, k.width - 12, k.height - 10, k.width - 6, k.height - 10, k.width - 9, k.height - 5);
}

// Button symbols, drawn on the button face colour, light ink.
void SymbolDepth(cairo_t* cr, double w, double h)
{
    // Like the other symbol functions it sets no colour, origin or clip; ButtonSymbol has to
    // prepare these before calling through the table.
    Arrow(cr, w / 2, 4, w / 2, h - 3, 3, 9);
    for (int i = 0; i < 4; ++i)
        Line(cr, w / 2 - 8, 6 + i * 8, w / 2 - 3, 6 + i * 8, 1.5);
}
void SymbolGate(cairo_t* cr, double w, double h)
{
    Line(cr, 8, h / 2, w - 8, h / 2, 3);
    Line(cr, 8, h / 2 - 10, 8, h / 2 + 10, 3);
    Line(cr, w - 8, h / 2 - 10, w - 8, h / 2 + 10, 3);
}
void SymbolInvert(cairo_t* cr, double w, double h)
{
    Arrow(cr, w / 2 - 7, h - 4, w / 2 - 7, 4, 3, 8);
    Arrow(cr, w / 2 + 7, 4, w / 2 + 7, h - 4, 3, 8);
}
void SymbolPrf(cairo_t* cr, double w, double h)
{
    cairo_set_line_width(cr, 2.5);
    cairo_move_to(cr, 3, h - 8);
    // One unbroken line draws four pulses, 3 pixels wide and 9 apart. The first rises at x 6 and
    // falls at 9, the last rises at 33 and falls at 36, so the final run to w - 3 needs a width
    // above 39.
    for (int i = 0; i < 4; ++i) {
        const double x = 6 + i * 9;
        cairo_line_to(cr, x, h - 8);
        cairo_line_to(cr, x, 8);
        cairo_line_to(cr, x + 3, 8);
        cairo_line_to(cr, x + 3, h - 8);
    }
    cairo_line_to(cr, w - 3, h - 8);
    cairo_stroke(cr);
}
void SymbolBaseline(cairo_t* cr, double w, double h)
{
    Line(cr, 4, h / 2, w - 4, h / 2, 3);
    Arrow(cr, w / 2, h / 2 - 3, w / 2, 2, 2, 7);
    Arrow(cr, w / 2, h / 2 + 3, w / 2, h - 2, 2, 7);
}
void SymbolSweep(cairo_t* cr, double w, double h)
{
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 3, h / 2 + 4);
    for (int x = 3; x <= static_cast<int>(w) - 10; ++x)
        cairo_line_to(cr, x, h / 2 + 4 - 8 * std::sin(x * 0.45));
    cairo_stroke(cr);
    Arrow(cr, 4, h - 5, w - 3, h - 5, 2, 7);
}
void SymbolGain(cairo_t* cr, double w, double h)
{
    cairo_move_to(cr, 5, h - 6);
    cairo_line_to(cr, w - 5, h - 6);
    cairo_line_to(cr, w - 5, 6);
    cairo_close_path(cr);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
}
void SymbolPower(cairo_t* cr, double w, double h)
{
    cairo_move_to(cr, w / 2 + 4, 3);
    cairo_line_to(cr, w / 2 - 7, h / 2 + 2);
    cairo_line_to(cr, w / 2, h / 2 + 2);
    cairo_line_to(cr, w / 2 - 4, h - 3);
    cairo_line_to(cr, w / 2 + 8, h / 2 - 3);
    cairo_line_to(cr, w / 2 + 1, h / 2 - 3);
    cairo_close_path(cr);
    cairo_fill(cr);
}
void SymbolAudio(cairo_t* cr, double w, double h)
{
    cairo_move_to(cr, 6, h / 2 - 6);
    cairo_line_to(cr, 13, h / 2 - 6);
    cairo_line_to(cr, 22, h / 2 - 14);
    cairo_line_to(cr, 22, h / 2 + 14);
    cairo_line_to(cr, 13, h / 2 + 6);
    cairo_line_to(cr, 6, h / 2 + 6);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, 2);
    for (int i = 1; i <= 2; ++i) {
        // The arcs have radii 6 and 12 and are stroked one by one. In a shared path cairo would
        // draw a line from the end of the first arc to the start of the second.
        cairo_arc(cr, 22, h / 2, 6.0 * i, -0.8, 0.8);
        cairo_stroke(cr);
    }
}
void SymbolFreeze(cairo_t* cr, double w, double h)
{
    // The shorter side sets the radius, so the star fits cuts that are not square. With 40 by 36
    // it is 36 / 2 - 3 = 15, and the side twigs branch off 9 pixels from the centre.
    const double cx = w / 2, cy = h / 2, r = std::min(w, h) / 2 - 3;
    for (int i = 0; i < 6; ++i) {
        const double a = i * Pi / 3;
        const double ex = cx + r * std::cos(a), ey = cy + r * std::sin(a);
        Line(cr, cx, cy, ex, ey, 2.5);
        const double mx = cx + 0.6 * r * std::cos(a), my = cy + 0.6 * r * std::sin(a);
        Line(cr, mx, my, mx + 5 * std::cos(a + 0.8), my + 5 * std::sin(a + 0.8), 1.5);
        Line(cr, mx, my, mx + 5 * std::cos(a - 0.8), my + 5 * std::sin(a - 0.8), 1.5);
    }
}
void SymbolTools(cairo_t* cr, double w, double h)
{
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col) {
            // Columns start at x 4, 16 and 28 and rows at y 8 and 21, so the block ends at 38 by
            // 31 whatever the cut's size.
            RoundRect(cr, 4 + col * 12, 8 + row * 13, 10, 10, 2);
            cairo_fill(cr);
        }
}

using SymbolFn = void (*)(cairo_t*, double, double);
// Indexed by the button number that also selects the cut-out in ButtonSymbol, so the order here
// must match the order of those cuts. If ButtonSymbolCount grows without a new entry, the missing
// places are null pointers and not a compile error.
constexpr SymbolFn Symbols[IconStrip::ButtonSymbolCount] = {
    SymbolDepth, SymbolGate,  SymbolInvert, SymbolPrf,    SymbolBaseline, SymbolSweep,
    SymbolGain,  SymbolPower, SymbolAudio,  SymbolFreeze, SymbolTools};

// The number is used as an index without a check and must lie in 0..ButtonSymbolCount - 1, as it
// does in the step's loop.
void ButtonSymbol(const Canvas& c, int button)
{
    const Cut k = IconStrip::ButtonSymbol(button);
    CutScope s(c, k, ButtonFace);
    Set(c, Ink);
    Symbols[button](c.Cr(), k.width, k.height);
}

void StepArrows(const Canvas& c, Cut k)
{
    CutScope s(c, k, ButtonFace);
    cairo_t* cr = c.Cr();
    Set(c, Accent);
    Triangle(cr, 2, 16, k.width - 2, 16, k.width / 2.0, 3);
    Triangle(cr, 2, k.height - 16, k.width - 2, k.height - 16, k.width / 2.0, k.height - 3);
}

// The grip of the trend's averaging window: a light square with a double arrow.
void WindowHandle(const Canvas& c, Cut k)
{
    CutScope s(c, k, {200, 208, 216});
    cairo_t* cr = c.Cr();
    Set(c, {40, 48, 56});
    const double mid = k.height / 2.0;
    // The line ends at 5 pixels from the edges, inside the heads, whose bases lie at 7, so no gap
    // shows between them.
    Line(cr, 5, mid, k.width - 5, mid, 2);
    Triangle(cr, 2, mid, 7, mid - 4, 7, mid + 4);
    Triangle(cr, k.width - 2, mid, k.width - 7, mid - 4, k.width - 7, mid + 4);
}

// ---------------------------------------------------------------- page header and arrows

constexpr Rgb Paper{248, 232, 216};     // page colour around the header pieces
constexpr Rgb HeaderFace{52, 92, 116};  // face of the header buttons
constexpr Rgb HeaderEdge{28, 52, 66};

// A rounded button face on the page paper, with a caption line under the symbol.
void HeaderButton(const Canvas& c, Cut k, const char* caption)
{
    // Opens no scope of its own: the caller must already have one with the paper colour, which
    // shows around the rounded corners. The layers go from large to small, leaving a 2 pixel rim
    // of the edge colour, and the faint white over the upper half gives a sheen.
    cairo_t* cr = c.Cr();
    Set(c, HeaderEdge);
    RoundRect(cr, 3, 3, k.width - 6, k.height - 6, 9);
    cairo_fill(cr);
    Set(c, HeaderFace);
    RoundRect(cr, 5, 5, k.width - 10, k.height - 10, 7);
    cairo_fill(cr);
    Set(c, {255, 255, 255}, 0.12);
    RoundRect(cr, 6, 6, k.width - 12, (k.height - 12) / 2.0, 6);
    cairo_fill(cr);
    Set(c, Ink);
    c.Font("Carlito", 13);
    c.TextCentred(caption, k.width / 2.0, k.height - 15);
    // Text can leave a current point behind, and the cairo_arc with which some callers continue
    // would draw a line from it.
    cairo_new_path(cr);
}

void PageSettings(const Canvas& c, Cut k)
{
    CutScope s(c, k, Paper);
    HeaderButton(c, k, "Help");
    cairo_t* cr = c.Cr();
    const double cx = k.width / 2.0, cy = 30, r = 15;
    Set(c, Accent);
    for (int i = 0; i < 8; ++i) {
        const double a = i * Pi / 4;
        // Saved and restored for every tooth so that the angles are not added up. A tooth reaches
        // from 11 to 18 pixels off the centre, and the disc of radius 15 painted next covers its
        // inner part.
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, a);
        cairo_rectangle(cr, -3.5, -r - 3, 7, 7);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_arc(cr, cx, cy, r, 0, 2 * Pi);
    cairo_fill(cr);
    // The hole is not cut out but painted over in the button's face colour, so it must follow
    // HeaderFace.
    Set(c, HeaderFace);
    cairo_arc(cr, cx, cy, r - 6, 0, 2 * Pi);
    cairo_fill(cr);
    Set(c, Ink);
    c.Font("Carlito", 15, true);
    c.TextCentred("?", cx, cy + 1);
}

void PageContents(const Canvas& c, Cut k)
{
    CutScope s(c, k, Paper);
    HeaderButton(c, k, "Contents");
    cairo_t* cr = c.Cr();
    for (int i = 0; i < 4; ++i) {
        const double y = 17 + i * 9;
        Set(c, Accent);
        cairo_arc(cr, 20, y, 2.5, 0, 2 * Pi);
        cairo_fill(cr);
        Set(c, Ink);
        Line(cr, 27, y, i % 2 ? 48 : 55, y, 3);
    }
}

void PageReload(const Canvas& c, Cut k)
{
    CutScope s(c, k, Paper);
    HeaderButton(c, k, "Again");
    cairo_t* cr = c.Cr();
    const double cx = k.width / 2.0, cy = 30, r = 12;
    // Angles grow clockwise on screen, so the arc runs from the lower right (36 degrees) through
    // the bottom, left and top to the upper right (315 degrees), leaving a gap of 81 degrees for
    // the head.
    const double a0 = 0.2 * Pi, a1 = 1.75 * Pi;
    Set(c, Accent);
    cairo_set_line_width(cr, 4);
    cairo_arc(cr, cx, cy, r, a0, a1);
    cairo_stroke(cr);
    // Head at the arc's end, along its clockwise tangent.
    const double ex = cx + r * std::cos(a1), ey = cy + r * std::sin(a1);
    // The unit direction of travel, which is the derivative of (cos, sin) at a1; here it points
    // down and to the right. The head's tip lies 9 pixels ahead along it, and its base 3 pixels
    // behind and 7 to either side.
    const double dx = -std::sin(a1), dy = std::cos(a1);
    Triangle(cr, ex + 9 * dx, ey + 9 * dy, ex - 3 * dx + 7 * dy, ey - 3 * dy - 7 * dx, ex - 3 * dx - 7 * dy,
             ey - 3 * dy + 7 * dx);
}

void PageBack(const Canvas& c, Cut k)
{
    CutScope s(c, k, Paper);
    HeaderButton(c, k, "Back");
    cairo_t* cr = c.Cr();
    Set(c, Accent);
    Arrow(cr, k.width - 14, 31, 12, 31, 5, 15);
}

// A tab at the page's edge with a triangle pointing out of the page.
void PageArrow(const Canvas& c, Cut k, bool previous)
{
    CutScope s(c, k, Paper);
    cairo_t* cr = c.Cr();
    Set(c, HeaderFace, 0.85);
    RoundRect(cr, 1, 1, k.width - 2, k.height - 2, 6);
    cairo_fill(cr);
    Set(c, Accent);
    const double m = k.height / 2.0, w = k.width;
    // The two cases mirror each other: the tip is 5 pixels from the outer edge and the base 6 from
    // the other one. The base is 28 pixels high, which the cut has to accommodate.
    if (previous)
        Triangle(cr, 5, m, w - 6, m - 14, w - 6, m + 14);
    else
        Triangle(cr, w - 5, m, 6, m - 14, 6, m + 14);
}

// The grip that moves the split between the simulator and the page column.
void PageSplitHandle(const Canvas& c, Cut k)
{
    CutScope s(c, k, Paper);
    cairo_t* cr = c.Cr();
    Set(c, {70, 82, 94});
    RoundRect(cr, 1, 1, k.width - 2, k.height - 2, 5);
    cairo_fill(cr);
    const double cx = k.width / 2.0, cy = k.height / 2.0;
    // Derived from the cut because the large and the small handle share this painter. A cut of 40
    // by 21 gives an arm of 16, so the tips end 4 pixels from the edges, and a head of 6.
    const double arm = k.width / 2.0 - 4, head = k.height / 3.5;
    Set(c, Accent);
    Arrow(cr, cx, cy, cx - arm, cy, 2.5, head);
    Arrow(cr, cx, cy, cx + arm, cy, 2.5, head);
    for (int i = -1; i <= 1; ++i)
        Line(cr, cx + 4 * i, 4, cx + 4 * i, k.height - 4, 1.5);
}

void CheckCuts(const kyvgen::GenContext& ctx)
{
    // Compares a cut with those before it, so a pair is tested once. Fail throws, so the first bad
    // entry ends the run.
    for (int i = 0; i < IconStrip::CutCount; ++i) {
        const auto& [name, a] = IconStrip::AllCuts[i];
        if (a.x < 0 || a.y < 0 || a.Right() > IconStrip::Width || a.Bottom() > IconStrip::Height ||
            a.width <= 0 || a.height <= 0)
            ctx.Fail(std::string("icon strip cut-out outside the strip: ") + name);
        for (int j = 0; j < i; ++j) {
            const auto& [other, b] = IconStrip::AllCuts[j];
            // The comparisons are strict, so cuts may touch: one whose Right() is 40 and another
            // starting at x 40 do not overlap.
            if (a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom())
                ctx.Fail(std::string("icon strip cut-outs overlap: ") + name + " and " + other);
        }
    }
}

void DrawAppIcon(const Canvas& c)
{
    cairo_t* cr = c.Cr();
    // The width stands for both sides, so the canvas must be square.
    const double n = c.Width();
    // Wipes the pixels to full transparency, which leaves the corners outside the rounded plate
    // see-through. The operator has to go back to OVER, or the shapes below would erase as well.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    RoundRect(cr, 2, 2, n - 4, n - 4, n * 0.18);
    Set(c, Panel);
    cairo_fill_preserve(cr);
    Set(c, {176, 204, 222});
    cairo_set_line_width(cr, n * 0.03);
    cairo_stroke(cr);
    // Head outline with the circle of Willis and a beam.
    cairo_save(cr);
    // A unit circle under unequal scaling gives the ellipse, with radii 38.4 and 43.5 for a size
    // of 128. The scale is undone before the stroke, since otherwise the line would be thicker in
    // one direction; the path itself keeps its shape.
    cairo_translate(cr, n * 0.5, n * 0.46);
    cairo_scale(cr, n * 0.3, n * 0.34);
    cairo_arc(cr, 0, 0, 1, 0, 2 * Pi);
    cairo_restore(cr);
    Set(c, {176, 204, 222});
    cairo_set_line_width(cr, n * 0.04);
    cairo_stroke(cr);
    Set(c, Red);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    Line(cr, n * 0.44, n * 0.95, n * 0.46, n * 0.58, n * 0.05);
    Line(cr, n * 0.56, n * 0.95, n * 0.54, n * 0.58, n * 0.05);
    Line(cr, n * 0.46, n * 0.56, n * 0.26, n * 0.5, n * 0.04);
    Line(cr, n * 0.54, n * 0.56, n * 0.74, n * 0.5, n * 0.04);
    Line(cr, n * 0.48, n * 0.55, n * 0.48, n * 0.22, n * 0.03);
    Line(cr, n * 0.52, n * 0.55, n * 0.52, n * 0.22, n * 0.03);
    Set(c, {255, 236, 120}, 0.7);
    Triangle(cr, n * 0.08, n * 0.5, n * 0.32, n * 0.44, n * 0.32, n * 0.56);
}

}  // namespace

KYV_GEN_STEP(IconStripPicture, kyvgen::OrderFiles)
{
    // Comes before any drawing so that a bad table stops the run before the picture is written.
    CheckCuts(ctx);
    // This format has no alpha, so the picture is opaque. The strip is cleared to the panel colour
    // so that the space between the cuts matches the background of most icons.
    Canvas c(IconStrip::Width, IconStrip::Height, CAIRO_FORMAT_RGB24);
    c.Clear(Panel.r, Panel.g, Panel.b);
    DepthUnit(c, IconStrip::DepthUnit);
    InfoIcon(c, IconStrip::RawInfo);
    ToolSetIcon(c, IconStrip::WaveSetSwitch, Green);
    ToolSetIcon(c, IconStrip::TrendSetSwitch, {255, 48, 0});
    WindowHandle(c, IconStrip::TrendWindowHandle);
    ResizeGrip(c, IconStrip::ImgResizeGrip);
    ToolSetIcon(c, IconStrip::ImgToolSet, Accent);
    FlipSide(c, IconStrip::ImgFlipSide);
    TrendIcon(c, IconStrip::ImgTrend);
    ColourProbe(c, IconStrip::ColourProbe);
    ColourMode(c, IconStrip::ColourModeDirectional, false);
    ColourMode(c, IconStrip::ColourModePower, true);
    ZoomGrip(c, IconStrip::ColourZoomGrip);
    DirectionMark(c, IconStrip::DirectionNormal, false);
    DirectionMark(c, IconStrip::DirectionInverted, true);
    Probe(c, IconStrip::Probe);
    ProbeColour(c, IconStrip::ProbeColour);
    SizeHandle(c, IconStrip::SpectrumSizeHandle);
    ButtonBack(c, IconStrip::ButtonBack, false);
    ButtonBack(c, IconStrip::ButtonBackHighlighted, true);
    ButtonBack(c, IconStrip::ButtonBackCompact, false);
    ButtonBack(c, IconStrip::ButtonBackCompactHighlighted, true);
    for (int i = 0; i < IconStrip::ButtonSymbolCount; ++i)
        ButtonSymbol(c, i);
    StepArrows(c, IconStrip::ButtonStepArrows);
    PageSettings(c, IconStrip::PageSettings);
    PageContents(c, IconStrip::PageContents);
    PageReload(c, IconStrip::PageReload);
    PageBack(c, IconStrip::PageBack);
    PageArrow(c, IconStrip::PagePrevious, true);
    PageArrow(c, IconStrip::PageNext, false);
    PageSplitHandle(c, IconStrip::PageSplitLarge);
    PageSplitHandle(c, IconStrip::PageSplitSmall);
    ctx.WritePng(IconStrip::FileName, c.Surface());
}

// Has the same order value as the strip step, so the name decides which runs first; neither needs
// the other's result.
KYV_GEN_STEP(AppIcon, kyvgen::OrderFiles)
{
    constexpr int IconSize = 128;  // pixels, square
    Canvas c(IconSize, IconSize);
    DrawAppIcon(c);
    ctx.WritePng(IconStrip::AppIconFileName, c.Surface());
}
