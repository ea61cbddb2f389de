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

void Set(const Canvas& c, Rgb k, double a = 1.0) { c.Rgb(k.r, k.g, k.b, a); }

void Line(cairo_t* cr, double x0, double y0, double x1, double y1, double w)
{
    cairo_set_line_width(cr, w);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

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
    double left, top, right, bottom;
    double x0, x1, y0, y1;
    double X(double v) const { return left + (v - x0) / (x1 - x0) * (right - left); }
    double Y(double v) const { return bottom - (v - y0) / (y1 - y0) * (bottom - top); }
};

void DrawAxes(const Canvas& c, const Plot& p, double xStep, double yStep, const char* xLabel,
              const char* yLabel)
{
    cairo_t* cr = c.Cr();
    Set(c, Grid);
    for (double v = p.y0; v <= p.y1 + 1e-9; v += yStep)
        Line(cr, p.left, p.Y(v), p.right, p.Y(v), 1);
    Set(c, Ink);
    Line(cr, p.left, p.bottom, p.right, p.bottom, 2);
    Line(cr, p.left, p.bottom, p.left, p.top, 2);
    char buf[32];
    for (double v = p.x0; v <= p.x1 + 1e-9; v += xStep) {
        Line(cr, p.X(v), p.bottom, p.X(v), p.bottom + 6, 1.5);
        std::snprintf(buf, sizeof buf, "%g", v);
        Centred(c, buf, p.X(v), p.bottom + 18, 17);
    }
    for (double v = p.y0; v <= p.y1 + 1e-9; v += yStep) {
        Line(cr, p.left - 6, p.Y(v), p.left, p.Y(v), 1.5);
        std::snprintf(buf, sizeof buf, "%g", v);
        c.Font("Carlito", 17);
        cairo_text_extents_t e;
        cairo_text_extents(cr, buf, &e);
        c.TextAt(buf, p.left - 10 - e.width, p.Y(v) + 6);
        cairo_new_path(cr);
    }
    Centred(c, xLabel, (p.left + p.right) / 2, p.bottom + 42, 19, true);
    cairo_save(cr);
    cairo_translate(cr, p.left - 58, (p.top + p.bottom) / 2);
    cairo_rotate(cr, -Pi / 2);
    Centred(c, yLabel, 0, 0, 19, true);
    cairo_restore(cr);
}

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
    for (int x = 30; x < 570; x += 3)
        cairo_line_to(cr, x, 150 - 70 * std::pow(std::max(0.0, std::sin((x - 30) * 0.035)), 3) - 20);
    cairo_stroke(cr);
    Set(c, {60, 60, 140});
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
    Centred(c,
            "\xCE\x94"
            "f = 2 \xC2\xB7 f\xE2\x82\x80 \xC2\xB7 v \xC2\xB7 cos \xCE\xB8 / c",
            450, 500, 30, true);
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
    for (int px = static_cast<int>(p.left); px < p.right; ++px) {
        const double t = p.x0 + (px - p.left) / (p.right - p.left) * (p.x1 - p.x0);
        const double top = envelope(t);
        for (double v = 2; v < top; v += 1.5) {
            const double k = v / top;
            const int lum =
                static_cast<int>(60 + 190 * std::pow(k, 0.7) * (0.8 + 0.2 * std::sin(px * 7.3 + v)));
            c.Rgb(std::min(255, lum / 3), std::min(255, lum), std::min(255, lum / 2 + 40));
            cairo_rectangle(cr, px, p.Y(v + 1.5), 1, p.Y(v) - p.Y(v + 1.5) + 0.5);
            cairo_fill(cr);
        }
    }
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
    auto vessel = [&](std::initializer_list<std::pair<double, double>> pts, double w) {
        Set(c, Artery);
        cairo_set_line_width(cr, w);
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
    cairo_rectangle(cr, p.left, p.Y(250), p.right - p.left, p.Y(200) - p.Y(250));
    cairo_fill(cr);
    Set(c, {255, 236, 210});
    cairo_rectangle(cr, p.left, p.Y(200), p.right - p.left, p.Y(120) - p.Y(200));
    cairo_fill(cr);
    DrawAxes(c, p, 3, 50, "day after the haemorrhage", "velocity (cm/s)");
    Curve(c, p, Artery, 3.5, [](double d) { return 65 + 150 * std::exp(-std::pow((d - 8.5) / 3.6, 2)); });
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
    Curve(c, p, Artery, 3.5, [](double m) {
        if (m < 50)
            return 100.0 * m / 50;
        if (m > 150)
            return 100.0 + (m - 150) * 0.9;
        return 100.0;
    });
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
            const double e = dt < 1 && dv < 1 ? (1 - dt * dt) * (1 - dv * dv) : 0;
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
    cairo_rotate(cr, -0.3);
    Set(c, {150, 158, 170});
    RoundRect(cr, 0, -22, 70, 44, 8);
    cairo_fill(cr);
    Set(c, {70, 78, 90});
    cairo_rectangle(cr, -6, -22, 10, 44);
    cairo_fill(cr);
    cairo_restore(cr);
}

struct Figure {
    const char* name;
    int width, height;
    void (*draw)(const Canvas&);
};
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
};

}  // namespace

KYV_GEN_STEP(PagePictures, kyvgen::OrderFiles)
{
    for (const Figure& f : Figures) {
        Canvas c(f.width, f.height, CAIRO_FORMAT_RGB24);
        f.draw(c);
        ctx.WritePng(std::string("Fig/") + f.name, c.Surface());
    }
}
