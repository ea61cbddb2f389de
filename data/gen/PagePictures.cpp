// Pictures of the teaching pages (Fig/*.png): schematic drawings and curves
// with their axes, drawn here so the book needs no picture files of its own.
// Curves follow the published values cited on the pages that show them.
#include "Canvas.h"
#include "Generator.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <string>

namespace {

using kyvgen::Canvas;
using kyvgen::Ellipse;
using kyvgen::RoundRect;

constexpr double Pi = std::numbers::pi;

struct Rgb {
    int r, g, b;
};
constexpr Rgb Paper{248, 232, 216};  // the page colour, so pictures sit on the page
constexpr Rgb Ink{30, 30, 40};
constexpr Rgb Grid{200, 186, 172};
constexpr Rgb Artery{200, 40, 40};
constexpr Rgb Blue{40, 90, 200};
constexpr Rgb Green{30, 130, 60};
constexpr Rgb Amber{230, 150, 0};
constexpr Rgb Panel{34, 64, 79};
constexpr Rgb Skin{236, 200, 170};
constexpr Rgb Bone{240, 232, 214};

// The colour stays current until the next Set, so callers set it once ahead of a group of strokes
// and must set it again after a helper that changes it, such as Box or DrawAxes. An alpha below 1
// lets what is already painted show through.
void Set(const Canvas& c, Rgb k, double a = 1.0) { c.Rgb(k.r, k.g, k.b, a); }

// Strokes one segment and leaves w as the current line width. cairo_stroke draws the whole current
// path, so a caller must not have a half-built path open when it calls this. Dash pattern and line
// cap are not touched here; whatever the caller set last applies.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1, double w)
{
    cairo_set_line_width(cr, w);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// The shaft stops at the base of the head, so a thick line does not stick out past the tip. The
// base is as wide as the head is long: from (110, 365) to (200, 365) with head 14, the shaft ends
// at x = 186 and the triangle's corners are (186, 372), (186, 358) and the tip. The arrow should
// be longer than its head, or the shaft would run backwards.
void Arrow(cairo_t* cr, double x0, double y0, double x1, double y1, double w, double head)
{
    const double a = std::atan2(y1 - y0, x1 - x0);
    const double bx = x1 - head * std::cos(a), by = y1 - head * std::sin(a);
    Line(cr, x0, y0, bx, by, w);
    const double px = -std::sin(a) * head * 0.5, py = std::cos(a) * head * 0.5;
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, bx + px, by + py);
    cairo_line_to(cr, bx - px, by - py);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void Text(const Canvas& c, const char* s, double x, double y, double size, bool bold = false)
{
    c.Font("Carlito", size, bold);
    c.TextAt(s, x, y);
    // Drops any current point left by the text. Otherwise a following cairo_arc would begin with a
    // line drawn from the end of the text. For the same reason text must not be drawn while a
    // shape's path is being built, because that path would be lost.
    cairo_new_path(c.Cr());
}

void Centred(const Canvas& c, const char* s, double x, double y, double size, bool bold = false)
{
    c.Font("Carlito", size, bold);
    c.TextCentred(s, x, y);
    cairo_new_path(c.Cr());
}

// A plot area with its axes, ticks and labels; maps data to pixels.
struct Plot {
    // The first four are pixel edges, the next four the data range they stand for. The ranges must
    // not be empty, since X and Y divide by their lengths.
    double left, top, right, bottom;
    double x0, x1, y0, y1;
    // Linear, with no clamping: a value outside the range lands outside the plot area. With pixels
    // 110 to 860 for 0 to 2, X(0.5) = 110 + 0.25 * 750 = 297.5.
    double X(double v) const { return left + (v - x0) / (x1 - x0) * (right - left); }
    // Pixels grow downwards while values grow upwards, so y0 sits at bottom and y1 at top. With
    // 450 to 70 for 0 to 120, Y(89) = 450 - 89 / 120 * 380, about 168. The height of a band is
    // therefore Y(low) - Y(high).
    double Y(double v) const { return bottom - (v - y0) / (y1 - y0) * (bottom - top); }
};

// Paints the grid, then the axis lines, ticks and labels, with no background of its own. Call it
// after filling a dark or coloured panel, or the fill would hide the grid; curves may be drawn
// before or after. Both steps must be greater than 0. It leaves Ink as the current colour and
// changes the line width.
void DrawAxes(const Canvas& c, const Plot& p, double xStep, double yStep, const char* xLabel,
              const char* yLabel)
{
    cairo_t* cr = c.Cr();
    // Ticks at the multiples of the steps within the ranges.
    const double xFirst = std::ceil(p.x0 / xStep - 1e-9) * xStep + 0.0;  // + 0.0: never "-0"
    const double yFirst = std::ceil(p.y0 / yStep - 1e-9) * yStep + 0.0;
    Set(c, Grid);
    // Adding the step repeatedly gathers rounding error, so the limit has a little slack; without
    // it the last line, at y1, could be missing.
    for (double v = yFirst; v <= p.y1 + 1e-9; v += yStep)
        Line(cr, p.left, p.Y(v), p.right, p.Y(v), 1);
    Set(c, Ink);
    Line(cr, p.left, p.bottom, p.right, p.bottom, 2);
    Line(cr, p.left, p.bottom, p.left, p.top, 2);
    char buf[32];
    for (double v = xFirst; v <= p.x1 + 1e-9; v += xStep) {
        Line(cr, p.X(v), p.bottom, p.X(v), p.bottom + 6, 1.5);
        std::snprintf(buf, sizeof buf, "%g", v);
        Centred(c, buf, p.X(v), p.bottom + 18, 17);
    }
    for (double v = yFirst; v <= p.y1 + 1e-9; v += yStep) {
        Line(cr, p.left - 6, p.Y(v), p.left, p.Y(v), 1.5);
        std::snprintf(buf, sizeof buf, "%g", v);
        c.Font("Carlito", 17);
        // Right-aligns the number: its measured width is taken off so that it ends about 10 pixels
        // left of the axis, clear of the 6-pixel tick. The font has to be set before measuring,
        // since the extents depend on it.
        cairo_text_extents_t e;
        cairo_text_extents(cr, buf, &e);
        c.TextAt(buf, p.left - 10 - e.width, p.Y(v) + 6);
        cairo_new_path(cr);
    }
    Centred(c, xLabel, (p.left + p.right) / 2, p.bottom + 42, 19, true);
    // The label is drawn at the origin of a system moved to the left of the axis and turned by -90
    // degrees, so it reads from bottom to top. The restore undoes both, or everything drawn later
    // would be turned as well.
    cairo_save(cr);
    cairo_translate(cr, p.left - 58, (p.top + p.bottom) / 2);
    cairo_rotate(cr, -Pi / 2);
    Centred(c, yLabel, 0, 0, 19, true);
    cairo_restore(cr);
}

// Samples f at 401 evenly spaced points, both ends of the x range included, and joins them with
// straight pieces. A jump in f therefore shows as a steep line one sample wide, and a detail
// narrower than 1/400 of the range can be missed.
void Curve(const Canvas& c, const Plot& p, Rgb colour, double width, const std::function<double(double)>& f)
{
    cairo_t* cr = c.Cr();
    Set(c, colour);
    cairo_set_line_width(cr, width);
    const int n = 400;
    bool drawing = false;
    for (int i = 0; i <= n; ++i) {
        const double x = p.x0 + (p.x1 - p.x0) * i / n;
        const double y = f(x);
        // A value off the scale breaks the line instead of being flattened onto the edge; the next
        // value in range starts a new piece with cairo_move_to. In PressureVolume the curve passes
        // 60 at about 19.5 ml and stops there. A value equal to y0 or y1 is still drawn.
        if (y < p.y0 || y > p.y1) {
            drawing = false;
            continue;
        }
        if (!drawing)
            cairo_move_to(cr, p.X(x), p.Y(y));
        else
            cairo_line_to(cr, p.X(x), p.Y(y));
        drawing = true;
    }
    cairo_stroke(cr);
}

void Title(const Canvas& c, const char* s) { Centred(c, s, c.Width() / 2.0, 30, 24, true); }

// A vessel as a round-capped polyline through the points.
void Vessel(const Canvas& c, std::initializer_list<std::pair<double, double>> pts, double width, Rgb colour)
{
    cairo_t* cr = c.Cr();
    Set(c, colour);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    bool first = true;
    for (const auto& [x, y] : pts) {
        if (first)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
        first = false;
    }
    cairo_stroke(cr);
}

// ---------------------------------------------------------------- the screen

void Box(const Canvas& c, double x, double y, double w, double h, Rgb fill, const char* label, Rgb ink)
{
    cairo_t* cr = c.Cr();
    Set(c, fill);
    RoundRect(cr, x, y, w, h, 6);
    cairo_fill_preserve(cr);
    Set(c, Ink);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    Set(c, ink);
    Centred(c, label, x + w / 2, y + h / 2, 20, true);
}

void Screen(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    const Rgb dark = Panel, light{250, 250, 250};
    Box(c, 20, 20, 560, 170, {10, 10, 10}, "Doppler spectrum", {255, 220, 120});
    Box(c, 20, 196, 560, 50, {90, 104, 116}, "Doppler buttons", light);
    Box(c, 20, 252, 270, 248, {236, 210, 190}, "Anatomy and probe", Ink);
    Box(c, 296, 252, 284, 248, dark, "Vessel diagram", light);
    Box(c, 590, 20, 290, 380, Paper, "Teaching page", Ink);
    Box(c, 590, 406, 290, 94, dark, "Tool panel", light);
    cairo_t* cr = c.Cr();
    Set(c, Artery);
    cairo_set_line_width(cr, 2.5);
    cairo_move_to(cr, 30, 150);
    // max cuts the negative half of the sine to a flat base line at y = 130, and the cube narrows
    // the positive half into peaks that reach y = 60. One period is 2 * Pi / 0.035, about 180
    // pixels, so the 540 pixels hold three beats.
    for (int x = 30; x < 570; x += 3)
        cairo_line_to(cr, x, 150 - 70 * std::pow(std::max(0.0, std::sin((x - 30) * 0.035)), 3) - 20);
    cairo_stroke(cr);
    Set(c, {60, 60, 140});
    // Placed from the right: x is 826, 774 and 722, each box 46 wide with a gap of 6. The last
    // edge, 872, stays inside the panel that ends at 880.
    for (int i = 0; i < 3; ++i)
        Box(c, 826 - i * 52, 26, 46, 40, {52, 92, 116}, "", light);
    Set(c, Ink);
    Centred(c, "header: page again, contents, help", 735, 84, 15);
    Centred(c, "arrows: previous and next page", 735, 380, 15);
}

// ---------------------------------------------------------------- Doppler principle

void DopplerShift(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    Title(c, "The Doppler shift");
    // Vessel, horizontal, flow to the right.
    Set(c, {240, 190, 190});
    cairo_rectangle(cr, 60, 330, 780, 70);
    cairo_fill(cr);
    Set(c, Artery);
    Line(cr, 60, 330, 840, 330, 3);
    Line(cr, 60, 400, 840, 400, 3);
    for (int i = 0; i < 4; ++i)
        Arrow(cr, 110 + i * 190, 365, 200 + i * 190, 365, 3, 14);
    Text(c, "blood flow, velocity v", 620, 430, 19);
    // Probe at the top left, beam down to the vessel.
    const double px = 250, py = 110, tx = 470, ty = 365;
    cairo_save(cr);
    cairo_translate(cr, px, py);
    // The probe is drawn upright with its face towards local +y. Turning by the beam's angle less
    // a quarter turn brings that +y onto the line to (tx, ty): the beam runs at about 49 degrees,
    // so the turn is about -41 degrees. Save and restore keep the move and the turn to the probe
    // alone.
    cairo_rotate(cr, std::atan2(ty - py, tx - px) - Pi / 2);
    Set(c, {150, 158, 170});
    RoundRect(cr, -22, -70, 44, 80, 8);
    cairo_fill(cr);
    Set(c, {70, 78, 90});
    cairo_rectangle(cr, -22, 4, 44, 8);
    cairo_fill(cr);
    cairo_restore(cr);
    Set(c, Blue, 0.8);
    cairo_set_dash(cr, nullptr, 0, 0);
    Line(cr, px + 10, py + 12, tx, ty, 4);
    Arrow(cr, px + 10, py + 12, px + 10 + (tx - px) * 0.45, py + 12 + (ty - py) * 0.45, 4, 18);
    // Angle between beam and flow.
    Set(c, Ink);
    // The angle between the beam, continued into the vessel, and the flow.
    const double a = std::atan2(ty - py, tx - px);
    const double dash[] = {8, 6};
    // The dash is canvas state that Line does not reset. It has to be switched off again before
    // the arc, or that and the line after it would be dashed as well.
    cairo_set_dash(cr, dash, 2, 0);
    Line(cr, tx, ty, tx + 60 * std::cos(a) * 1.6, ty + 60 * std::sin(a) * 1.6, 2);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_width(cr, 2);
    cairo_arc(cr, tx, ty, 60, 0, a);
    cairo_stroke(cr);
    Line(cr, tx, ty, tx + 110, ty, 2);
    Text(c, "\xCE\xB8", tx + 62 * std::cos(a / 2) + 6, ty + 62 * std::sin(a / 2) + 10, 28, true);
    Text(c, "ultrasound beam, frequency f\xE2\x82\x80", 40, 230, 19);
    Set(c, Ink);
    // The literal is split on purpose. A hex escape takes in every hex digit that follows, and 'f'
    // is one, so "\x94f" in a single literal would be read as one escape too large for a char.
    Centred(c,
            "\xCE\x94"
            "f = 2 \xC2\xB7 f\xE2\x82\x80 \xC2\xB7 v \xC2\xB7 cos \xCE\xB8 / c",
            450, 500, 30, true);
    // The figure follows from the formula above with cos = 1: v = c * f / (2 * f0) = 1540 * 1000 /
    // (2 * 2000000) = 0.385 m/s. Change the text if either frequency changes.
    Centred(c, "c = 1540 m/s in tissue;  at 2 MHz a shift of 1 kHz is about 38.5 cm/s", 450, 540, 19);
}

// ---------------------------------------------------------------- spectrum

void Spectrum(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    Title(c, "Doppler spectrum of the middle cerebral artery");
    const Plot p{110, 70, 860, 450, 0, 2, 0, 120};
    Set(c, {10, 10, 10});
    cairo_rectangle(cr, p.left, p.top, p.right - p.left, p.bottom - p.top);
    cairo_fill(cr);
    // One cardiac cycle of 0.85 s: systolic peak 89, end-diastolic 44 cm/s.
    auto envelope = [](double t) {
        const double ph = std::fmod(t, 0.85) / 0.85;
        const double dia = 44 + 16 * (1 - ph);
        const double sys = 31 * std::exp(-std::pow((ph - 0.12) / 0.06, 2));
        const double notch = 6 * std::exp(-std::pow((ph - 0.32) / 0.05, 2));
        return dia + sys + notch;
    };
    // Fills the spectrum in columns one pixel wide. The time of a column is the inverse of
    // Plot::X, so the envelope drawn over it by Curve lands on the tops of the columns.
    for (int px = static_cast<int>(p.left); px < p.right; ++px) {
        const double t = p.x0 + (px - p.left) / (p.right - p.left) * (p.x1 - p.x0);
        const double top = envelope(t);
        for (double v = 2; v < top; v += 1.5) {
            const double k = v / top;
            const int lum =
                static_cast<int>(60 + 190 * std::pow(k, 0.7) * (0.8 + 0.2 * std::sin(px * 7.3 + v)));
            c.Rgb(std::min(255, lum / 3), std::min(255, lum), std::min(255, lum / 2 + 40));
            // A cell spans 1.5 cm/s, here 1.5 / 120 * 380 = 4.75 pixels. The extra half pixel
            // overlaps the cell below, so no dark seams show between cells. The rectangle starts
            // at Y(v + 1.5) because the higher velocity is the upper edge.
            cairo_rectangle(cr, px, p.Y(v + 1.5), 1, p.Y(v) - p.Y(v + 1.5) + 0.5);
            cairo_fill(cr);
        }
    }
    // The white envelope goes on after the cells, which would otherwise cover it, and the axes
    // come last so that their grid lies over the black panel.
    Curve(c, p, {255, 255, 255}, 2, envelope);
    DrawAxes(c, p, 0.5, 20, "time (s)", "velocity (cm/s)");
    Set(c, Amber);
    Line(cr, p.left, p.Y(89), p.right, p.Y(89), 1.5);
    Line(cr, p.left, p.Y(44), p.right, p.Y(44), 1.5);
    Set(c, {255, 255, 255});
    Text(c, "peak systolic 89", p.right - 190, p.Y(89) - 26, 18, true);
    Text(c, "end-diastolic 44", p.right - 190, p.Y(44) + 22, 18, true);
    Set(c, Ink);
    Centred(c, "PI = (peak systolic \xE2\x88\x92 end-diastolic) / mean", 480, 535, 22, true);
}

// ---------------------------------------------------------------- windows

void Windows(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    Title(c, "Acoustic windows");
    // Head seen from the side, face to the right.
    Set(c, Skin);
    Ellipse(cr, 400, 260, 190, 175);
    cairo_fill(cr);
    cairo_move_to(cr, 560, 200);
    cairo_line_to(cr, 640, 300);
    cairo_line_to(cr, 590, 330);
    cairo_line_to(cr, 600, 400);
    cairo_line_to(cr, 520, 430);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_rectangle(cr, 330, 400, 150, 150);
    cairo_fill(cr);
    Set(c, Ink);
    Ellipse(cr, 560, 230, 16, 9);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    Ellipse(cr, 350, 280, 16, 26);
    cairo_stroke(cr);
    // x and y place the marker on the head; tx and ty are where the name starts, with the vessels
    // 22 pixels below it. The leader line joins the two, so a label can be moved by changing tx
    // and ty alone.
    struct Window {
        double x, y;
        const char* name;
        const char* vessels;
        double tx, ty;
    };
    const Window w[] = {
        {450, 225, "temporal", "MCA, ACA, PCA, terminal ICA", 610, 120},
        {560, 230, "orbital", "ophthalmic artery, carotid siphon", 660, 215},
        {330, 420, "foraminal", "vertebral and basilar arteries", 40, 470},
        {470, 480, "neck", "common, internal and external carotid", 560, 520},
    };
    for (const Window& k : w) {
        Set(c, Amber);
        cairo_arc(cr, k.x, k.y, 14, 0, 2 * Pi);
        cairo_fill(cr);
        Set(c, Ink);
        Line(cr, k.x, k.y, k.tx, k.ty - 6, 1.5);
        Text(c, k.name, k.tx, k.ty, 21, true);
        Text(c, k.vessels, k.tx, k.ty + 22, 17);
    }
}

// ---------------------------------------------------------------- circle of Willis

void CircleOfWillis(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    Title(c, "Circle of Willis, seen from below");
    // The two sides mirror each other about x = 450: a point at x on one side is at 900 - x on the
    // other, as 365 and 535. Moving a junction means changing each vessel that ends there, its
    // mirror and, for the carotids, the rings drawn below.
    auto vessel = [&](std::initializer_list<std::pair<double, double>> pts, double w) {
        Vessel(c, pts, w, Artery);
    };
    // Anterior at the top; the patient's right on the picture's left.
    vessel({{450, 520}, {450, 330}}, 14);              // basilar
    vessel({{410, 560}, {450, 520}}, 10);              // vertebral R
    vessel({{490, 560}, {450, 520}}, 10);              // vertebral L
    vessel({{450, 330}, {370, 320}, {250, 350}}, 10);  // PCA R
    vessel({{450, 330}, {530, 320}, {650, 350}}, 10);  // PCA L
    vessel({{370, 320}, {365, 215}}, 6);               // PCoA R
    vessel({{530, 320}, {535, 215}}, 6);               // PCoA L
    vessel({{365, 215}, {200, 190}, {110, 160}}, 13);  // MCA R
    vessel({{535, 215}, {700, 190}, {790, 160}}, 13);  // MCA L
    vessel({{365, 215}, {420, 150}, {430, 70}}, 10);   // ACA R
    vessel({{535, 215}, {480, 150}, {470, 70}}, 10);   // ACA L
    vessel({{422, 140}, {478, 140}}, 5);               // ACoA
    for (const double x : {365.0, 535.0}) {            // the internal carotids, seen end-on
        // A red disc of radius 13 with a white one of radius 5 on it makes a ring. The rings are
        // drawn after the vessels so that they lie on top of the junction of the middle and
        // anterior arteries.
        Set(c, Artery);
        cairo_arc(cr, x, 215, 13, 0, 2 * Pi);
        cairo_fill(cr);
        Set(c, {255, 255, 255});
        cairo_arc(cr, x, 215, 5, 0, 2 * Pi);
        cairo_fill(cr);
    }
    Set(c, Ink);
    struct Label {
        const char* s;
        double x, y;
    };
    const Label labels[] = {
        {"MCA", 120, 140},       {"MCA", 735, 140},       {"ACA", 370, 80},  {"ACA", 485, 80},
        {"ACoA", 425, 128},      {"ICA", 300, 222},       {"ICA", 585, 222}, {"PCoA", 300, 280},
        {"PCoA", 545, 280},      {"PCA", 220, 380},       {"PCA", 640, 380}, {"basilar", 465, 430},
        {"vertebral", 320, 575}, {"vertebral", 500, 575},
    };
    for (const Label& l : labels)
        Text(c, l.s, l.x, l.y, 19, true);
    Text(c, "right", 40, 560, 18);
    Text(c, "left", 820, 560, 18);
}

// ---------------------------------------------------------------- curves

void SahCourse(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    Title(c, "MCA mean velocity after subarachnoid haemorrhage");
    const Plot p{110, 70, 860, 440, 0, 21, 0, 250};
    cairo_t* cr = c.Cr();
    Set(c, {255, 210, 200});
    // The band's upper edge is Y(250), the smaller pixel value, so its height is Y(200) - Y(250) =
    // 74 pixels. Both bands are painted before the axes and curves, which would otherwise
    // disappear under them.
    cairo_rectangle(cr, p.left, p.Y(250), p.right - p.left, p.Y(200) - p.Y(250));
    cairo_fill(cr);
    Set(c, {255, 236, 210});
    cairo_rectangle(cr, p.left, p.Y(200), p.right - p.left, p.Y(120) - p.Y(200));
    cairo_fill(cr);
    DrawAxes(c, p, 3, 50, "day after the haemorrhage", "velocity (cm/s)");
    // A bell around day 8.5 on a base of 65. It peaks at 65 + 150 = 215, inside the upper band,
    // and 3.6 days to either side it is at 65 + 150 / e, about 120, the lower edge of the bands.
    Curve(c, p, Artery, 3.5, [](double d) { return 65 + 150 * std::exp(-std::pow((d - 8.5) / 3.6, 2)); });
    // Peaks at 62 + 40 = 102 on day 8, so this course stays below the band that starts at 120.
    Curve(c, p, Blue, 3.5, [](double d) { return 62 + 40 * std::exp(-std::pow((d - 8) / 4, 2)); });
    Set(c, Ink);
    Text(c, "severe spasm: 200 and above", p.left + 10, p.Y(200) - 10, 17);
    Text(c, "spasm from 120", p.left + 10, p.Y(120) - 10, 17);
    Set(c, Artery);
    Text(c, "with spasm", p.X(12.5), p.Y(170), 19, true);
    Set(c, Blue);
    Text(c, "mild course", p.X(14), p.Y(85), 19, true);
}

void VmrCurve(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    Title(c, "MCA velocity and end-tidal CO\xE2\x82\x82");
    const Plot p{120, 70, 860, 440, 20, 60, 40, 160};
    DrawAxes(c, p, 5, 20, "end-tidal CO\xE2\x82\x82 (mmHg)", "velocity (% of rest)");
    // Sigmoid about the resting 40 mmHg: steeper above than below.
    Curve(c, p, Artery, 3.5, [](double co2) { return 40 + 120 / (1 + std::exp(-(co2 - 40) / 6.5)); });
    cairo_t* cr = c.Cr();
    Set(c, Ink);
    cairo_set_line_width(cr, 1.5);
    const double dash[] = {6, 5};
    cairo_set_dash(cr, dash, 2, 0);
    Line(cr, p.X(40), p.bottom, p.X(40), p.top, 1.5);
    cairo_set_dash(cr, nullptr, 0, 0);
    Text(c, "rest", p.X(40) + 6, p.top + 20, 17);
    Text(c, "hyperventilation", p.X(21), p.Y(60), 18, true);
    Text(c, "CO\xE2\x82\x82 breathing", p.X(48), p.Y(150), 18, true);
}

void Autoregulation(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    Title(c, "Static autoregulation");
    const Plot p{120, 70, 860, 440, 0, 200, 0, 140};
    DrawAxes(c, p, 25, 20, "mean arterial pressure (mmHg)", "cerebral blood flow (% of rest)");
    // The branches meet without a step: 100 * 50 / 50 = 100 at the lower limit and 100 + 0 = 100
    // at the upper one. Above about 194 mmHg the value passes 140, the top of the scale, and Curve
    // ends the line. All returns must stay double, as the lambda has one deduced return type.
    Curve(c, p, Artery, 3.5, [](double m) {
        if (m < 50)
            return 100.0 * m / 50;
        if (m > 150)
            return 100.0 + (m - 150) * 0.9;
        return 100.0;
    });
    // Proportional to pressure, with 100 % at 90 mmHg. The cap equals the top of the scale, and
    // Curve still draws a value equal to y1, so from 126 mmHg on the line runs along the upper
    // edge instead of stopping.
    Curve(c, p, Blue, 2.5, [](double m) { return std::min(140.0, 100.0 * m / 90); });
    Set(c, Artery);
    Text(c, "intact: flow held from about 50 to 150 mmHg", p.X(30), p.Y(118), 18, true);
    Set(c, Blue);
    Text(c, "lost: flow follows pressure", p.X(115), p.Y(60), 18, true);
}

void PressureVolume(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    Title(c, "Intracranial pressure and added volume");
    const Plot p{120, 70, 860, 440, 0, 50, 0, 60};
    DrawAxes(c, p, 5, 10, "volume added (ml)", "intracranial pressure (mmHg)");
    // ICP = P0 x 10^(V / PVI), PVI 25 ml, P0 10 mmHg.
    Curve(c, p, Artery, 3.5, [](double v) { return 10 * std::pow(10.0, v / 25.0); });
    Set(c, Ink);
    Text(c, "ICP rises tenfold for every 25 ml (the PVI)", p.X(2), p.Y(52), 18, true);
    Text(c, "compensated", p.X(6), p.Y(6), 18);
    Text(c, "exhausted", p.X(21), p.Y(30), 18);
}

void Hits(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    Title(c, "A microembolic signal in the spectrum");
    const Plot p{110, 70, 860, 440, 0, 3, -40, 120};
    Set(c, {10, 10, 10});
    cairo_rectangle(cr, p.left, p.top, p.right - p.left, p.bottom - p.top);
    cairo_fill(cr);
    auto envelope = [](double t) {
        const double ph = std::fmod(t, 0.85) / 0.85;
        return 42 + 14 * (1 - ph) + 40 * std::exp(-std::pow((ph - 0.12) / 0.06, 2));
    };
    for (int px = static_cast<int>(p.left); px < p.right; ++px) {
        const double t = p.x0 + (px - p.left) / (p.right - p.left) * (p.x1 - p.x0);
        const double top = envelope(t);
        // The embolus: 40 ms, brightest in the middle of its velocity band.
        const double dt = std::fabs(t - 1.45) / 0.02;
        for (double v = 2; v < top; v += 1.5) {
            const int lum =
                static_cast<int>(50 + 150 * std::pow(v / top, 0.7) * (0.8 + 0.2 * std::sin(px * 5.1 + v)));
            const double dv = std::fabs(v - 0.62 * top) / (0.3 * top);
            // Two parabolas multiplied: 1 in the centre and 0 at the edges, which gives a soft
            // spot instead of a hard rectangle. The band runs from 0.32 to 0.92 of the envelope,
            // so the spot stays inside the spectrum and on one side of the zero line.
            const double e = dt < 1 && dv < 1 ? (1 - dt * dt) * (1 - dv * dv) : 0;
            // Blends from the plain spectrum colour at e = 0 to (255, 255, 230) at e = 1. With lum
            // at most 200 and e at most 1, the result cannot pass 255, so no clamp is needed.
            c.Rgb(static_cast<int>(lum / 3 + e * (255 - lum / 3)), static_cast<int>(lum + e * (255 - lum)),
                  static_cast<int>(lum / 2 + 40 + e * (230 - lum / 2 - 40)));
            cairo_rectangle(cr, px, p.Y(v + 1.5), 1, p.Y(v) - p.Y(v + 1.5) + 0.5);
            cairo_fill(cr);
        }
    }
    DrawAxes(c, p, 0.5, 20, "time (s)", "velocity (cm/s)");
    Set(c, {255, 255, 255});
    Line(cr, p.left, p.Y(0), p.right, p.Y(0), 1);
    Set(c, Amber);
    Arrow(cr, p.X(1.95), p.Y(100), p.X(1.5), p.Y(55), 3, 16);
    Text(c, "short, bright, one direction", p.X(1.97), p.Y(102), 19, true);
    Set(c, Ink);
    Centred(c, "under 300 ms, at least 3 dB above the blood signal, with a chirp", 480, 535, 20, true);
}

// A probe on the temple aiming its beam at the middle cerebral artery (no text,
// so it reads at any size: for pictures beside the text).
void ProbeOnTemple(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    // Three ellipses round one centre, painted from the largest to the smallest. Each covers the
    // middle of the one before and leaves a ring, 20 pixels of skin and then 14 of bone, so the
    // order matters.
    Set(c, Skin);
    Ellipse(cr, 260, 270, 210, 200);
    cairo_fill(cr);
    Set(c, Bone);
    Ellipse(cr, 260, 270, 190, 180);
    cairo_fill(cr);
    Set(c, {236, 190, 196});
    Ellipse(cr, 260, 270, 176, 166);
    cairo_fill(cr);
    // The artery: from the skull base forwards and out.
    Set(c, Artery);
    cairo_set_line_width(cr, 14);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 250, 330);
    cairo_curve_to(cr, 300, 300, 330, 280, 380, 250);
    cairo_stroke(cr);
    // Both thinner branches start where the curve ends, at (380, 250), and the round caps hide the
    // joint. The two sub-paths are stroked together.
    cairo_set_line_width(cr, 9);
    cairo_move_to(cr, 380, 250);
    cairo_line_to(cr, 420, 200);
    cairo_move_to(cr, 380, 250);
    cairo_line_to(cr, 430, 270);
    cairo_stroke(cr);
    // Beam from the probe at the temple, and the sample volume on the artery.
    Set(c, Blue, 0.25);
    cairo_move_to(cr, 462, 232);
    cairo_line_to(cr, 300, 280);
    cairo_line_to(cr, 310, 320);
    cairo_close_path(cr);
    cairo_fill(cr);
    Set(c, Amber);
    cairo_arc(cr, 318, 296, 12, 0, 2 * Pi);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, 470, 236);
    // A negative angle turns anticlockwise on the picture, so the body, drawn along local +x,
    // points away from the head and slightly up. The dark face is at local x = -6 to 4, next to
    // the start of the beam.
    cairo_rotate(cr, -0.3);
    Set(c, {150, 158, 170});
    RoundRect(cr, 0, -22, 70, 44, 8);
    cairo_fill(cr);
    Set(c, {70, 78, 90});
    cairo_rectangle(cr, -6, -22, 10, 44);
    cairo_fill(cr);
    cairo_restore(cr);
}

// ---------------------------------------------------------------- lessons: principles

// One MCA-like beat of 0.85 s scaled to a peak systolic and an end-diastolic velocity.
double Beat(double t, double peak, double diastolic)
{
    const double ph = std::fmod(t, 0.85) / 0.85;
    const double dia = diastolic * (1 + 0.35 * (1 - ph));
    // At ph = 0.12 the diastolic part is already 1.308 * diastolic, so about that much is taken
    // off the peak first. For 170 and 80: 80 * 1.308 + (170 - 105.6), about 169. Just before the
    // next beat only the 80 is left.
    const double sys = (peak - diastolic * 1.32) * std::exp(-std::pow((ph - 0.12) / 0.06, 2));
    const double notch = 0.07 * peak * std::exp(-std::pow((ph - 0.32) / 0.05, 2));
    return dia + sys + notch;
}

// A spectrum on black between the plot's y0 and y1: each column is filled from the
// zero line up to the envelope; what lies beyond the top of the scale wraps round
// to the bottom (aliasing), as a pulsed Doppler shows it.
void SpectrumPanel(const Canvas& c, const Plot& p, const std::function<double(double)>& envelope)
{
    cairo_t* cr = c.Cr();
    Set(c, {10, 10, 10});
    cairo_rectangle(cr, p.left, p.top, p.right - p.left, p.bottom - p.top);
    cairo_fill(cr);
    const double span = p.y1 - p.y0;
    for (int px = static_cast<int>(p.left); px < p.right; ++px) {
        const double t = p.x0 + (px - p.left) / (p.right - p.left) * (p.x1 - p.x0);
        const double top = envelope(t);
        // A negative envelope is filled downwards from the zero line: a counts the distance from
        // zero, and the sign gives the direction.
        const double sign = top < 0 ? -1 : 1;
        for (double a = 1.5; a < std::fabs(top); a += 1.5) {
            double v = sign * a;
            // Each turn moves the cell by one full scale. On a scale from -115 to 115 the span is
            // 230, so 150 is drawn at -80, and a peak of 169 ends at -61: the tip stands upside
            // down in the lower half.
            while (v > p.y1)
                v -= span;
            while (v < p.y0)
                v += span;
            // Brightness comes from the unwrapped distance a, so the shading runs on across the
            // wrap and the wrapped tip is the brightest part.
            const double k = a / std::fabs(top);
            const int lum =
                static_cast<int>(60 + 190 * std::pow(k, 0.7) * (0.8 + 0.2 * std::sin(px * 7.3 + a)));
            c.Rgb(std::min(255, lum / 3), std::min(255, lum), std::min(255, lum / 2 + 40));
            cairo_rectangle(cr, px, p.Y(v + 1.5), 1, p.Y(v) - p.Y(v + 1.5) + 0.5);
            cairo_fill(cr);
        }
    }
    Set(c, {255, 255, 255});
    Line(cr, p.left, p.Y(0), p.right, p.Y(0), 1.5);
}

void Aliasing(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    Title(c, "Aliasing: the peaks wrap round");
    auto fast = [](double t) { return Beat(t, 170, 80); };
    // 2.55 s is three beats of 0.85 s. The limit of 115 is half the PRF turned into velocity: 3000
    // Hz * 0.0385 cm/s per Hz, as for the 2 MHz beam in DopplerShift. Keep the range in step with
    // the caption.
    const Plot low{110, 80, 860, 290, 0, 2.55, -115, 115};
    SpectrumPanel(c, low, fast);
    DrawAxes(c, low, 0.5, 50, "", "cm/s");
    Set(c, Amber);
    Text(c, "PRF 6000 Hz: the scale ends at 115 cm/s", low.left + 10, low.top - 10, 19, true);
    Arrow(cr, low.X(1.45), low.Y(-40), low.X(1.05), low.Y(-85), 3, 14);
    Set(c, {255, 255, 255});
    Text(c, "the peaks appear below the line", low.X(1.47), low.Y(-30), 18, true);
    // The same beat on a scale from -50 to 190. Its peak of about 169 is below 190, so nothing
    // wraps and only the scale differs between the two panels.
    const Plot high{110, 350, 860, 560, 0, 2.55, -50, 190};
    SpectrumPanel(c, high, fast);
    DrawAxes(c, high, 0.5, 50, "time (s)", "cm/s");
    Set(c, Amber);
    Text(c, "PRF 10000 Hz and the zero line lowered: the whole beat", high.left + 10, high.top - 10, 19,
         true);
}

void PulseEcho(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    Title(c, "Pulsed Doppler: listening at one depth");
    // The probe on the left, the beam into the tissue, a vessel crossing it.
    Set(c, {150, 158, 170});
    RoundRect(cr, 30, 110, 70, 60, 8);
    cairo_fill(cr);
    Set(c, {70, 78, 90});
    cairo_rectangle(cr, 96, 110, 10, 60);
    cairo_fill(cr);
    Set(c, Blue, 0.18);
    cairo_rectangle(cr, 106, 122, 760, 36);
    cairo_fill(cr);
    // The vessel crosses the beam obliquely, its flow towards the probe.
    cairo_save(cr);
    // The vessel is drawn level round its own centre and then turned by -0.6 radians. The centre,
    // (575, 140), is also the middle of the gate rectangle below and the right end of the depth
    // arrow, so these three belong together.
    cairo_translate(cr, 575, 140);
    cairo_rotate(cr, -0.6);
    Set(c, {240, 190, 190});
    cairo_rectangle(cr, -110, -35, 220, 70);
    cairo_fill(cr);
    Set(c, Artery);
    Line(cr, -110, -35, 110, -35, 3);
    Line(cr, -110, 35, 110, 35, 3);
    Arrow(cr, 100, 0, 20, 0, 3, 14);
    Arrow(cr, -30, 0, -100, 0, 3, 14);
    cairo_restore(cr);
    Set(c, Amber);
    cairo_rectangle(cr, 560, 120, 30, 40);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    Set(c, Ink);
    Text(c, "sample volume (gate)", 610, 236, 18, true);
    // Two arrows from a common start in opposite directions make one double-headed measure, from
    // the probe's face at x = 106 to the middle of the gate at 575.
    Arrow(cr, 340, 262, 106, 262, 1.5, 10);
    Arrow(cr, 340, 262, 575, 262, 1.5, 10);
    Centred(c, "depth d", 340, 248, 18, true);
    // The time line: transmit pulses every 1 / PRF, the gate opened 2 d / c after each.
    const double t0 = 110, period = 300, y = 400;
    Line(cr, t0 - 10, y, 880, y, 2);
    Text(c, "time", 830, y + 26, 17);
    for (int k = 0; k < 3; ++k) {
        const double x = t0 + k * period;
        Set(c, Blue);
        Line(cr, x, y, x, y - 70, 5);
        // The third pulse only closes the second interval, so no gate follows it. Pulses stand at
        // x = 110, 410 and 710, the gates at 296 and 596.
        if (k == 2)
            break;
        Set(c, Amber);
        // The gate opens 0.62 of a period after its pulse, 186 of 300 pixels. The echo label below
        // uses the same factor, so change both together.
        cairo_rectangle(cr, x + 0.62 * period, y - 40, 22, 40);
        cairo_fill(cr);
    }
    Set(c, Ink);
    Text(c, "pulse sent", t0 - 30, y - 80, 17, true);
    Text(c, "echo from depth d", t0 + 0.62 * period - 40, y - 50, 17, true);
    Arrow(cr, t0 + 20, y + 30, t0 + period, y + 30, 1.5, 10);
    Arrow(cr, t0 + period - 20, y + 30, t0, y + 30, 1.5, 10);
    Centred(c, "T = 1 / PRF", t0 + period / 2, y + 48, 18, true);
    Centred(c, "The echo must be back before the next pulse leaves:  2 d / c  shorter than  1 / PRF", 450,
            505, 19, true);
    Centred(c, "deepest gate d = c / (2 PRF):  about 12 cm at 6000 Hz,  about 7 cm at 10000 Hz", 450, 538,
            19);
}

void AngleCosine(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    Title(c, "Measured velocity and the insonation angle");
    const Plot p{120, 70, 860, 440, 0, 90, 0, 100};
    DrawAxes(c, p, 15, 20, "angle between beam and vessel (degrees)", "measured, % of the true velocity");
    Curve(c, p, Artery, 3.5, [](double a) { return 100 * std::cos(a * Pi / 180); });
    cairo_t* cr = c.Cr();
    // Marks four angles on the curve with the same formula: the points lie at 100, 87, 71 and 50
    // %. Both places turn degrees into radians, which std::cos expects.
    for (const double a : {0.0, 30.0, 45.0, 60.0}) {
        const double v = 100 * std::cos(a * Pi / 180);
        Set(c, Blue);
        cairo_arc(cr, p.X(a), p.Y(v), 7, 0, 2 * Pi);
        cairo_fill(cr);
        char s[32];
        std::snprintf(s, sizeof s, "%.0f\xC2\xB0: %.0f %%", a, v);
        Set(c, Ink);
        Text(c, s, p.X(a) + 12, p.Y(v) - 12, 19, true);
    }
}

// ---------------------------------------------------------------- lessons: approaches

// Depth ranges of the segments of one window (Alexandrov 2007): a bar per segment,
// red for flow towards the probe, blue away, both for a bifurcation.
struct DepthRow {
    const char* name;
    double from, to;  // mm
    int direction;    // 1 towards, -1 away, 0 both
};

// count must equal the number of rows, since the array arrives as a bare pointer. The chart grows
// by 52 pixels a row and its colour key sits 78 below the last one: six rows end at 382 with the
// key at 460, in a picture 500 high. A new row therefore also needs a taller picture in Figures.
void DepthChart(const Canvas& c, const char* title, const DepthRow* rows, int count, double maxDepth)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    Title(c, title);
    const double left = 260, right = 860, top = 70, row = 52;
    // Only the x mapping and the edges are used here; the y range of 0 to 1 is a filler that keeps
    // Y from dividing by zero. Rows are placed in pixels.
    const Plot p{left, top, right, top + row * count, 0, maxDepth, 0, 1};
    Set(c, Grid);
    for (double d = 0; d <= maxDepth + 1e-9; d += 10)
        Line(cr, p.X(d), p.top, p.X(d), p.bottom, 1);
    for (int i = 0; i < count; ++i) {
        const DepthRow& r = rows[i];
        const double y = top + i * row + 10;
        Set(c, Ink);
        Text(c, r.name, 30, y + 24, 20, true);
        const double x0 = p.X(r.from), x1 = p.X(r.to);
        // The bar is split lengthwise, red above and blue below, each (52 - 20) / 2 = 16 pixels
        // high, so together they match the height of a one-way bar.
        if (r.direction == 0) {
            Set(c, Artery);
            cairo_rectangle(cr, x0, y, x1 - x0, (row - 20) / 2);
            cairo_fill(cr);
            Set(c, Blue);
            cairo_rectangle(cr, x0, y + (row - 20) / 2, x1 - x0, (row - 20) / 2);
            cairo_fill(cr);
        } else {
            Set(c, r.direction > 0 ? Artery : Blue);
            RoundRect(cr, x0, y, x1 - x0, row - 20, 5);
            cairo_fill(cr);
        }
    }
    Set(c, Ink);
    Line(cr, p.left, p.bottom, p.right, p.bottom, 2);
    char buf[16];
    // Numbers stand at every second grid line, 20 mm apart, while the lines are 10 mm apart.
    for (double d = 0; d <= maxDepth + 1e-9; d += 20) {
        Line(cr, p.X(d), p.bottom, p.X(d), p.bottom + 6, 1.5);
        std::snprintf(buf, sizeof buf, "%g", d);
        Centred(c, buf, p.X(d), p.bottom + 18, 17);
    }
    Centred(c, "depth from the probe (mm)", (p.left + p.right) / 2, p.bottom + 44, 19, true);
    const double ky = p.bottom + 78;
    Set(c, Artery);
    cairo_rectangle(cr, 260, ky - 14, 30, 16);
    cairo_fill(cr);
    Set(c, Ink);
    Text(c, "towards the probe", 298, ky, 18);
    Set(c, Blue);
    cairo_rectangle(cr, 480, ky - 14, 30, 16);
    cairo_fill(cr);
    Set(c, Ink);
    Text(c, "away from the probe", 518, ky, 18);
}

void DepthsTemporal(const Canvas& c)
{
    const DepthRow rows[] = {
        {"MCA, M2", 30, 40, 1},  {"MCA, M1", 40, 65, 1}, {"ICA bifurcation", 60, 70, 0},
        {"ACA, A1", 60, 75, -1}, {"PCA, P1", 55, 75, 1}, {"PCA, P2", 55, 75, -1},
    };
    DepthChart(c, "Temporal window: depths and directions", rows, 6, 100);
}

void DepthsOrbital(const Canvas& c)
{
    const DepthRow rows[] = {
        {"ophthalmic artery", 40, 55, 1},
        {"siphon, parasellar", 55, 80, 1},
        {"siphon, supraclinoid", 55, 80, -1},
    };
    DepthChart(c, "Orbital window: depths and directions", rows, 3, 100);
}

void DepthsForaminal(const Canvas& c)
{
    const DepthRow rows[] = {
        {"vertebral artery, V4", 60, 90, -1},
        {"basilar artery", 80, 120, -1},
    };
    // The scale runs to 120 here instead of 100, because the basilar bar ends at 120 mm and X does
    // not clamp.
    DepthChart(c, "Foraminal window: depths and directions", rows, 2, 120);
}

// Envelopes of the three neck arteries over two beats: the internal carotid with its
// high diastolic flow, the external carotid with a sharp peak and little diastole.
void NeckWaveforms(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    Title(c, "Neck arteries: three waveforms");
    struct Wave {
        const char* name;
        const char* note;
        double peak, diastolic, width;
        Rgb colour;
    };
    // width is the spread of the systolic bell in fractions of a beat: the smaller it is, the
    // sharper the peak. The external carotid, at 0.05, is the narrowest and also has the lowest
    // diastolic value.
    const Wave waves[] = {
        {"internal carotid", "low resistance: high flow in diastole", 70, 26, 0.09, Artery},
        {"common carotid", "between the two", 90, 20, 0.07, Ink},
        {"external carotid", "high resistance: sharp peak, little diastolic flow", 75, 8, 0.05, Blue},
    };
    for (int i = 0; i < 3; ++i) {
        const Wave& w = waves[i];
        // Each panel takes 178 pixels: a plot 120 high and room for its tick labels. The last plot
        // ends at 412 + 148 = 560, inside the picture's height of 600.
        const double top = 56 + i * 178;
        const Plot p{120, top + 28, 600, top + 148, 0, 1.7, 0, 100};
        DrawAxes(c, p, 0.5, 50, "", "cm/s");
        Curve(c, p, w.colour, 3, [&w](double t) {
            const double ph = std::fmod(t, 0.85) / 0.85;
            const double dia = w.diastolic * (1 + 0.3 * (1 - ph));
            // At the peak, ph = 0.12, the diastolic part is 1.264 * diastolic, so 1.27 times it is
            // taken off first and the sum comes out close to w.peak. For the internal carotid: 26
            // * 1.264 + 70 - 33.0, about 70.
            return dia + (w.peak - w.diastolic * 1.27) * std::exp(-std::pow((ph - 0.12) / w.width, 2));
        });
        Set(c, w.colour);
        Text(c, w.name, 620, top + 70, 21, true);
        Set(c, Ink);
        cairo_t* cr = c.Cr();
        cairo_save(cr);
        c.Font("Carlito", 17);
        // The note wraps after its colon.
        const std::string note = w.note;
        const size_t colon = note.find(':');
        c.TextAt(note.substr(0, colon + 1).c_str(), 620, top + 96);
        if (colon != std::string::npos)
            c.TextAt(note.substr(colon + 2).c_str(), 620, top + 118);
        cairo_new_path(cr);
        cairo_restore(cr);
    }
}

// ---------------------------------------------------------------- lessons: stenosis

// A narrowed artery with the spectra before, in and after the narrowing.
void StenosisSpectra(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    Title(c, "Before, in and after a stenosis");
    // The artery, flow to the right, narrowed in the middle.
    Set(c, {240, 190, 190});
    // One closed path: along the upper wall to the right, down the end and back along the lower
    // wall. The walls mirror each other about y = 110, 80 pixels apart outside and 30 in the
    // narrowing, so a change to one needs the same change to the other.
    cairo_move_to(cr, 40, 70);
    cairo_line_to(cr, 380, 70);
    cairo_curve_to(cr, 420, 70, 430, 95, 450, 95);
    cairo_curve_to(cr, 470, 95, 480, 70, 520, 70);
    cairo_line_to(cr, 860, 70);
    cairo_line_to(cr, 860, 150);
    cairo_line_to(cr, 520, 150);
    cairo_curve_to(cr, 480, 150, 470, 125, 450, 125);
    cairo_curve_to(cr, 430, 125, 420, 150, 380, 150);
    cairo_line_to(cr, 40, 150);
    cairo_close_path(cr);
    cairo_fill_preserve(cr);
    Set(c, Artery);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    Arrow(cr, 80, 110, 200, 110, 3, 14);
    Arrow(cr, 410, 110, 500, 110, 5, 16);
    Arrow(cr, 640, 110, 740, 110, 3, 14);
    struct Panel {
        const char* title;
        const char* note;
        double left, peak, diastolic, width;
    };
    const Panel panels[] = {
        {"before", "normal, or a higher PI", 40, 90, 40, 0.06},
        {"in the stenosis", "high velocity, broad band", 330, 230, 130, 0.09},
        {"after it", "low and damped: low PI", 620, 55, 38, 0.16},
    };
    for (const Panel& k : panels) {
        const Plot p{k.left + 40, 200, k.left + 250, 400, 0, 1.7, 0, 250};
        Set(c, {10, 10, 10});
        cairo_rectangle(cr, p.left, p.top, p.right - p.left, p.bottom - p.top);
        cairo_fill(cr);
        // The same beat for each panel, differing in peak, diastolic value and width. A wide bell
        // of 0.16 gives the damped wave after the narrowing, 0.06 the normal upstroke. The scale
        // to 250 is shared, so the three heights can be compared.
        auto env = [&k](double t) {
            const double ph = std::fmod(t, 0.85) / 0.85;
            const double dia = k.diastolic * (1 + 0.3 * (1 - ph));
            return dia + (k.peak - k.diastolic * 1.27) * std::exp(-std::pow((ph - 0.14) / k.width, 2));
        };
        // Laminar flow leaves a dark window under the envelope; the jet fills it.
        const bool broad = k.peak > 200;
        for (int px = static_cast<int>(p.left); px < p.right; ++px) {
            const double t = p.x0 + (px - p.left) / (p.right - p.left) * (p.x1 - p.x0);
            const double top = env(t);
            const double floor = broad ? 2 : 0.55 * top;
            for (double v = floor; v < top; v += 2) {
                // Brightness rises from 70 at the lower edge of the band towards the envelope. The
                // + 1 keeps the fraction below 1, so lum stays under 250 and needs no clamp.
                const int lum = static_cast<int>(70 + 180 * std::pow((v - floor) / (top - floor + 1), 0.8));
                c.Rgb(lum / 3, lum, lum / 2 + 40);
                cairo_rectangle(cr, px, p.Y(v + 2), 1, p.Y(v) - p.Y(v + 2) + 0.5);
                cairo_fill(cr);
            }
        }
        Curve(c, p, {255, 255, 255}, 2, env);
        DrawAxes(c, p, 1, 50, "", "");
        Set(c, Ink);
        Centred(c, k.title, (p.left + p.right) / 2, 180, 20, true);
        Centred(c, k.note, (p.left + p.right) / 2, 440, 17);
    }
    Set(c, Ink);
    Text(c, "cm/s", 18, 186, 16);
}

// The consensus grades of internal carotid stenosis by peak systolic velocity,
// with the ratio and the end-diastolic velocity beside them (Grant 2003).
void CarotidGrades(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    Title(c, "Internal carotid stenosis: consensus criteria");
    // The y range is not used; rows are placed in pixels from p.top. The grid lines end at
    // p.bottom, while the axis is drawn under the last row, at 80 + 6 * 52 + 4 = 396.
    const Plot p{250, 80, 620, 400, 0, 300, 0, 1};
    Set(c, Grid);
    for (double v = 0; v <= 300; v += 50)
        Line(cr, p.X(v), p.top, p.X(v), p.bottom, 1);
    struct Grade {
        const char* name;
        double from, to;
        const char* more;
        Rgb colour;
    };
    const Grade grades[] = {
        {"normal", 0, 125, "no plaque", Green},
        {"below 50 %", 0, 125, "plaque seen", {120, 160, 60}},
        {"50 to 69 %", 125, 230, "ratio 2 to 4, EDV 40 to 100", Amber},
        {"70 % or more", 230, 300, "ratio above 4, EDV above 100", Artery},
        {"near occlusion", 0, 300, "velocities unreliable", {150, 150, 150}},
        {"occlusion", 0, 0, "no flow", Ink},
    };
    const double row = 52;
    // The count is fixed, so a new grade needs a change here and in the axis position below, and
    // the picture's height in Figures may have to grow.
    for (int i = 0; i < 6; ++i) {
        const Grade& g = grades[i];
        const double y = p.top + i * row + 8;
        Set(c, Ink);
        Text(c, g.name, 30, y + 24, 20, true);
        Set(c, g.colour);
        // Equal limits mean no bar: occlusion has 0 to 0 and shows only its name and note, since
        // there is no velocity to plot.
        if (g.to > g.from) {
            RoundRect(cr, p.X(g.from), y, p.X(g.to) - p.X(g.from), row - 18, 5);
            cairo_fill(cr);
        }
        Set(c, Ink);
        Text(c, g.more, 640, y + 24, 17);
    }
    Set(c, Ink);
    const double bottom = p.top + 6 * row + 4;
    Line(cr, p.left, bottom, p.right, bottom, 2);
    char buf[16];
    for (double v = 0; v <= 300; v += 50) {
        Line(cr, p.X(v), bottom, p.X(v), bottom + 6, 1.5);
        std::snprintf(buf, sizeof buf, "%g", v);
        Centred(c, buf, p.X(v), bottom + 18, 17);
    }
    Centred(c, "peak systolic velocity of the ICA (cm/s)", (p.left + p.right) / 2, bottom + 44, 19, true);
    Centred(c, "ratio: ICA peak / CCA peak;  EDV: end-diastolic velocity of the ICA (cm/s)", 450, bottom + 76,
            17);
}

// ---------------------------------------------------------------- lessons: collateral flow

// The circle of Willis from below with the right internal carotid artery blocked
// and the three collateral routes that fill its territory.
void Collaterals(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    Title(c, "Collateral flow when the right ICA is blocked");
    const Rgb pale{225, 160, 160};
    // Patient's right on the picture's left, as seen from below.
    Vessel(c, {{450, 520}, {450, 360}}, 14, Artery);              // basilar
    Vessel(c, {{450, 360}, {360, 350}, {250, 380}}, 10, Artery);  // PCA R
    Vessel(c, {{450, 360}, {540, 350}, {650, 380}}, 10, Artery);  // PCA L
    Vessel(c, {{360, 350}, {350, 240}}, 7, Artery);               // PCoA R, carrying flow forward
    Vessel(c, {{540, 350}, {550, 240}}, 5, Artery);               // PCoA L
    Vessel(c, {{350, 240}, {200, 215}, {100, 180}}, 13, Artery);  // MCA R
    Vessel(c, {{550, 240}, {700, 215}, {800, 180}}, 13, Artery);  // MCA L
    Vessel(c, {{350, 240}, {415, 170}, {425, 80}}, 10, Artery);   // ACA R
    Vessel(c, {{550, 240}, {485, 170}, {475, 80}}, 11, Artery);   // ACA L
    Vessel(c, {{418, 160}, {482, 160}}, 7, Artery);               // ACoA
    Vessel(c, {{350, 240}, {290, 470}}, 13, pale);                // ICA R, empty below the block
    Vessel(c, {{550, 240}, {610, 470}}, 13, Artery);              // ICA L
    Vessel(c, {{338, 290}, {260, 280}, {200, 300}}, 5, Artery);   // ophthalmic R, fed from outside
    Vessel(c, {{200, 300}, {150, 360}, {150, 470}}, 6, Blue);     // ECA branches R
    // The block.
    Set(c, Ink);
    // The cross is centred on (300, 430), a point on the blocked artery between (350, 240) and
    // (290, 470). If that vessel is moved, the cross has to move with it. Its ends are round
    // because Vessel leaves the round cap set.
    Line(cr, 280, 415, 320, 445, 5);
    Line(cr, 320, 415, 280, 445, 5);
    // Flow arrows of the collaterals.
    Set(c, Amber);
    Arrow(cr, 500, 145, 440, 145, 4, 14);  // ACoA, left to right
    Arrow(cr, 420, 120, 395, 195, 4, 14);  // right A1 backwards
    Arrow(cr, 375, 345, 372, 265, 4, 14);  // PCoA forwards
    Arrow(cr, 190, 318, 300, 300, 4, 14);  // ophthalmic backwards
    Set(c, Ink);
    struct Label {
        const char* s;
        double x, y;
        bool bold;
    };
    const Label labels[] = {
        {"1  across the ACoA", 500, 120, true},
        {"right A1 reversed", 200, 110, false},
        {"2  through the PCoA", 390, 300, true},
        {"3  ophthalmic reversed", 40, 270, true},
        {"from the external carotid", 40, 500, false},
        {"right ICA blocked", 250, 530, false},
        {"basilar", 465, 470, false},
        {"left ICA", 625, 470, false},
        {"right", 40, 560, false},
        {"left", 820, 560, false},
    };
    for (const Label& l : labels)
        Text(c, l.s, l.x, l.y, 19, l.bold);
}

// ---------------------------------------------------------------- lessons: vasospasm

// Grading a fast MCA by the Lindegaard ratio (Lindegaard 1989): the velocity against
// the ratio of the MCA to the extracranial ICA mean velocity.
void Lindegaard(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    Title(c, "A fast MCA: spasm or high flow?");
    const Plot p{120, 70, 860, 440, 0, 8, 0, 260};
    struct Band {
        // The band covers ratios from to to, and velocities from bottom up to 260, the top of the
        // scale.
        double from, to, bottom;
        Rgb colour;
        const char* name;
    };
    // The bands join at ratios 3, 4 and 6. The last one starts at 200 instead of 120, so the area
    // between 120 and 200 to the right of ratio 6 keeps the page colour, and a dashed line marks
    // its upper edge.
    const Band bands[] = {
        {0, 3, 120, {200, 225, 200}, "high flow"},
        {3, 4, 120, {255, 236, 200}, "mild spasm"},
        {4, 6, 120, {255, 214, 180}, "moderate"},
        {6, 8, 200, {250, 180, 170}, "severe"},
    };
    for (const Band& b : bands) {
        Set(c, b.colour);
        cairo_rectangle(cr, p.X(b.from), p.Y(260), p.X(b.to) - p.X(b.from), p.Y(b.bottom) - p.Y(260));
        cairo_fill(cr);
        Set(c, Ink);
        Centred(c, b.name, (p.X(b.from) + p.X(b.to)) / 2, p.Y(236), 18, true);
    }
    Set(c, {230, 230, 236});
    // Covers all ratios below 120 cm/s, right up to where the bands begin. It is painted before
    // the axes, like the bands, so the grid stays visible.
    cairo_rectangle(cr, p.X(0), p.Y(120), p.X(8) - p.X(0), p.Y(0) - p.Y(120));
    cairo_fill(cr);
    DrawAxes(c, p, 1, 40, "Lindegaard ratio: MCA mean / extracranial ICA mean", "MCA mean velocity (cm/s)");
    Set(c, Ink);
    Centred(c, "MCA below 120 cm/s: no spasm by these criteria", p.X(4.6), p.Y(100), 18, true);
    const double dash[] = {8, 6};
    cairo_set_dash(cr, dash, 2, 0);
    Line(cr, p.left, p.Y(120), p.right, p.Y(120), 1.5);
    Line(cr, p.X(6), p.Y(200), p.right, p.Y(200), 1.5);
    cairo_set_dash(cr, nullptr, 0, 0);
    Text(c, "120", p.right + 6, p.Y(120) + 6, 17);
    Text(c, "200", p.right + 6, p.Y(200) + 6, 17);
    Set(c, Blue);
    cairo_arc(cr, p.X(1.7), p.Y(62), 7, 0, 2 * Pi);
    cairo_fill(cr);
    Text(c, "healthy: about 1.7", p.X(1.7) + 12, p.Y(62) - 8, 17, true);
}

// ---------------------------------------------------------------- lessons: emboli and monitoring

// An embolus and an artefact side by side: the embolus short, bright and on one side
// of the zero line inside the spectrum; the artefact low, on both sides, longer.
void HitsArtefact(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    Title(c, "Embolus or artefact?");
    struct Panel {
        const char* title;
        double left;
        bool embolus;
    };
    const Panel panels[] = {{"embolus", 60, true}, {"artefact (probe moved, speech)", 480, false}};
    for (const Panel& k : panels) {
        const Plot p{k.left + 40, 70, k.left + 370, 420, 0, 1.7, -60, 120};
        Set(c, {10, 10, 10});
        cairo_rectangle(cr, p.left, p.top, p.right - p.left, p.bottom - p.top);
        cairo_fill(cr);
        auto env = [](double t) { return Beat(t, 90, 42); };
        for (int px = static_cast<int>(p.left); px < p.right; ++px) {
            const double t = p.x0 + (px - p.left) / (p.right - p.left) * (p.x1 - p.x0);
            const double top = env(t);
            // Unlike the other spectra, this runs over the whole scale, because the artefact also
            // shows below the zero line and may reach above the envelope. Blood adds brightness
            // only between 1 cm/s and the envelope.
            for (double v = -58; v < 118; v += 1.5) {
                double lum = 0;
                if (v > 1 && v < top)
                    lum = 50 + 150 * std::pow(v / top, 0.7) * (0.8 + 0.2 * std::sin(px * 5.1 + v));
                double e = 0;
                if (k.embolus) {
                    // Half lengths again: 25 ms to either side of 1.2 s, and a band from 0.3 to
                    // 0.9 of the envelope, so the spot lies within the flow.
                    const double dt = std::fabs(t - 1.2) / 0.025, dv = std::fabs(v - 0.6 * top) / (0.3 * top);
                    e = dt < 1 && dv < 1 ? (1 - dt * dt) * (1 - dv * dv) : 0;
                } else {
                    // Lasts 120 ms to either side of 1.1 s, about five times as long as the
                    // embolus. Using the absolute velocity makes it symmetrical about the zero
                    // line; it is strongest there, at 0.9, and fades out at 45 cm/s in both
                    // directions.
                    const double dt = std::fabs(t - 1.1) / 0.12, dv = std::fabs(v) / 45;
                    e = dt < 1 && dv < 1 ? 0.9 * (1 - dt * dt) * (1 - dv) : 0;
                }
                // A cell with neither blood nor signal is skipped, which leaves the black of the
                // panel.
                if (lum <= 0 && e <= 0)
                    continue;
                const double g = lum + e * (255 - lum);
                c.Rgb(static_cast<int>(lum / 3 + e * (255 - lum / 3)), static_cast<int>(g),
                      static_cast<int>(lum / 2 + 40 * (lum > 0) + e * 180));
                cairo_rectangle(cr, px, p.Y(v + 1.5), 1, p.Y(v) - p.Y(v + 1.5) + 0.5);
                cairo_fill(cr);
            }
        }
        Set(c, {255, 255, 255});
        Line(cr, p.left, p.Y(0), p.right, p.Y(0), 1);
        DrawAxes(c, p, 0.5, 30, "time (s)", "cm/s");
        Set(c, Ink);
        Centred(c, k.title, (p.left + p.right) / 2, 52, 20, true);
    }
    Set(c, Ink);
    Centred(c, "short, one direction, within the flow, chirps", 265, 500, 18, true);
    Centred(c, "low velocities, both directions, thuds", 685, 500, 18, true);
}

// The thigh-cuff release (Aaslid 1989): the arterial pressure falls about 20 mmHg and
// stays low for a while; the MCA velocity falls with it and comes back within seconds.
void ThighCuff(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    Title(c, "Release of the thigh cuffs");
    const Plot p{120, 70, 860, 440, -10, 30, 40, 110};
    DrawAxes(c, p, 5, 10, "seconds after the release", "mmHg  /  cm/s");
    // Both fall within a second of the release; the pressure recovers slowly, the velocity fast.
    auto fall = [](double t) { return t < 0 ? 0.0 : 1 - std::exp(-t / 0.8); };
    Curve(c, p, Artery, 3.5,
          [&](double t) { return 95 - 20 * fall(t) * std::exp(-std::max(0.0, t - 3) / 12); });
    Curve(c, p, Green, 3.5,
          [&](double t) { return 62 - 17 * fall(t) * std::exp(-std::max(0.0, t - 2.5) / 4); });
    cairo_set_line_width(cr, 1.5);
    const double dash[] = {6, 5};
    cairo_set_dash(cr, dash, 2, 0);
    Set(c, Ink);
    Line(cr, p.X(0), p.top, p.X(0), p.bottom, 1.5);
    cairo_set_dash(cr, nullptr, 0, 0);
    Text(c, "release", p.X(0) + 6, p.top + 20, 17);
    Set(c, Artery);
    Text(c, "arterial pressure: about 20 mmHg lower", p.X(12), p.Y(78), 18, true);
    Set(c, Green);
    Text(c, "MCA velocity: back within seconds", p.X(12), p.Y(64), 18, true);
}

// The breath-holding test (Markus and Harrison 1992): the MCA velocity rises steadily
// during a 30-second hold; BHI = rise in % / seconds held.
void BreathHold(const Canvas& c)
{
    c.Clear(Paper.r, Paper.g, Paper.b);
    cairo_t* cr = c.Cr();
    Title(c, "The breath-holding test");
    const Plot p{120, 70, 860, 440, -20, 50, 50, 110};
    // The shaded span covers the hold from 0 to 30 s, the same limits as in the curve below. It is
    // painted first so that the grid and the curve lie over it.
    Set(c, {220, 235, 220});
    cairo_rectangle(cr, p.X(0), p.top, p.X(30) - p.X(0), p.bottom - p.top);
    cairo_fill(cr);
    DrawAxes(c, p, 10, 10, "seconds from the start of the hold", "MCA mean velocity (cm/s)");
    // The three pieces join without a step: 62 at 0 s and 62 + 22.3 = 84.3 at 30 s. The rise is
    // 22.3 / 62 = 36 % in 30 s, which makes a BHI of 1.2. Afterwards the curve decays back towards
    // 62 with a time constant of 6 s.
    Curve(c, p, Artery, 3.5, [](double t) {
        if (t < 0)
            return 62.0;
        if (t < 30)
            return 62 + 22.3 * t / 30;  // 1.2 % per second
        return 84.3 - 22.3 * (1 - std::exp(-(t - 30) / 6));
    });
    Set(c, Ink);
    Text(c, "holding the breath", p.X(3), p.Y(106), 18, true);
    Text(c, "mean of the last 3 s", p.X(20), p.Y(90), 17);
    Text(c, "baseline", p.X(-18), p.Y(66), 17);
    Centred(c, "BHI = rise of the mean velocity in % / seconds held", 480, 530, 20, true);
}

// One picture: its file name under Fig, its size in pixels and the function that paints it. The
// drawing functions use fixed pixel positions, so width and height must fit the coordinates in
// them; the picture is not scaled to its size.
struct Figure {
    const char* name;
    int width, height;
    void (*draw)(const Canvas&);
};
// A new picture needs its function above and a row here; the loop in PagePictures picks it up.
constexpr Figure Figures[] = {
    {"Screen.png", 900, 520, Screen},
    {"Doppler-Shift.png", 900, 560, DopplerShift},
    {"Spectrum.png", 900, 560, Spectrum},
    {"Windows.png", 900, 560, Windows},
    {"Circle-Willis.png", 900, 600, CircleOfWillis},
    {"Sah-Course.png", 900, 520, SahCourse},
    {"Vmr-Curve.png", 900, 520, VmrCurve},
    {"Autoregulation.png", 900, 520, Autoregulation},
    {"Pressure-Volume.png", 900, 520, PressureVolume},
    {"Hits.png", 900, 560, Hits},
    {"Probe.png", 560, 500, ProbeOnTemple},
    {"Aliasing.png", 900, 640, Aliasing},
    {"Pulse-Echo.png", 900, 560, PulseEcho},
    {"Angle-Cosine.png", 900, 520, AngleCosine},
    {"Depths-Temporal.png", 900, 500, DepthsTemporal},
    {"Depths-Orbital.png", 900, 340, DepthsOrbital},
    {"Depths-Foraminal.png", 900, 290, DepthsForaminal},
    {"Neck-Waveforms.png", 900, 600, NeckWaveforms},
    {"Stenosis-Spectra.png", 900, 460, StenosisSpectra},
    {"Carotid-Grades.png", 900, 500, CarotidGrades},
    {"Collaterals.png", 900, 580, Collaterals},
    {"Lindegaard.png", 900, 520, Lindegaard},
    {"Hits-Artefact.png", 900, 520, HitsArtefact},
    {"Thigh-Cuff.png", 900, 520, ThighCuff},
    {"Breath-Hold.png", 900, 560, BreathHold},
};

}  // namespace

KYV_GEN_STEP(PagePictures, kyvgen::OrderFiles)
{
    for (const Figure& f : Figures) {
        // Each picture gets its own canvas, so a line cap, dash or font left set by one function
        // cannot reach the next. RGB24 has no alpha channel: the result is opaque, and each
        // drawing function begins by clearing to the page colour.
        Canvas c(f.width, f.height, CAIRO_FORMAT_RGB24);
        f.draw(c);
        ctx.WritePng(std::string("Fig/") + f.name, c.Surface());
    }
}
