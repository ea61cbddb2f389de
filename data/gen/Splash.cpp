// "Fig/Splash.jpg": the start-up picture, a schematic head with its arteries
// and an insonating probe beside the product name.
#include "Canvas.h"
#include "Generator.h"

#include <cmath>
#include <numbers>

namespace {

// Paints the start-up picture in layers on one canvas and saves it as a JPEG. The background
// gradient comes first because it covers everything, then the head with its vessels and probe on
// the left, then the text and a velocity spectrum on the right. The helpers draw with fixed pixel
// coordinates into the same cairo context, so colour and line settings carry over from one call to
// the next until they are replaced.
constexpr int SplashWidth = 960;   // pixels
constexpr int SplashHeight = 600;  // pixels
constexpr int JpegQuality = 90;

// Strokes a chain of Bezier curves in the current colour. The first two numbers are the start, and
// each further six are two control points and an end, so 14 numbers make two curves. The list
// needs at least the start point, and a trailing group of fewer than six is ignored.
void Vessel(const kyvgen::Canvas& c, std::initializer_list<double> xy, double width)
{
    cairo_t* cr = c.Cr();
    auto it = xy.begin();
    cairo_move_to(cr, it[0], it[1]);
    for (size_t i = 2; i + 5 < xy.size() + 0; i += 6)
        cairo_curve_to(cr, it[i], it[i + 1], it[i + 2], it[i + 3], it[i + 4], it[i + 5]);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

// Works from back to front, so the order of the blocks decides what covers what: skull, brain,
// arteries, then beam and probe.
void DrawHead(const kyvgen::Canvas& c)
{
    cairo_t* cr = c.Cr();
    // Neck and skull.
    c.Rgb(44, 78, 98);
    cairo_move_to(cr, 232, 430);
    cairo_curve_to(cr, 228, 500, 220, 560, 210, 600);
    cairo_line_to(cr, 390, 600);
    cairo_curve_to(cr, 380, 560, 372, 500, 368, 430);
    cairo_close_path(cr);
    cairo_fill(cr);
    kyvgen::Ellipse(cr, 300, 260, 150, 182);
    c.Rgb(48, 84, 106);
    // The path is kept so that the outline below follows the same ellipse.
    cairo_fill_preserve(cr);
    c.Rgb(176, 204, 222);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    // Brain.
    kyvgen::Ellipse(cr, 300, 240, 124, 142);
    c.Rgb(70, 104, 126);
    cairo_fill(cr);
    c.Rgb(92, 128, 150);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 300, 102);
    cairo_line_to(cr, 300, 300);
    cairo_stroke(cr);

    // Arteries: carotids and vertebrals from the neck into the circle of Willis.
    c.Rgb(226, 52, 52);
    // Left and right vessels mirror each other about x = 300: 250 pairs with 350 and 276 with 324.
    // Move both when changing one.
    Vessel(c, {250, 600, 252, 520, 256, 450, 262, 400, 268, 360, 270, 340, 276, 322}, 9);
    Vessel(c, {350, 600, 348, 520, 344, 450, 338, 400, 332, 360, 330, 340, 324, 322}, 9);
    Vessel(c, {286, 600, 288, 520, 292, 420, 298, 360}, 5);
    Vessel(c, {314, 600, 312, 520, 308, 420, 302, 360}, 5);
    Vessel(c, {300, 362, 300, 350, 300, 340, 300, 332}, 6);
    kyvgen::Ellipse(cr, 300, 318, 30, 16);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    // Middle and anterior cerebral arteries.
    Vessel(c, {272, 316, 240, 306, 210, 296, 190, 300}, 6);
    // Starts at the end point of the wider curve before it, (190, 300), and the round caps hide
    // the step in width.
    Vessel(c, {190, 300, 176, 270, 180, 240, 188, 212}, 4);
    Vessel(c, {328, 316, 360, 306, 390, 296, 410, 300}, 6);
    Vessel(c, {410, 300, 424, 270, 420, 240, 412, 212}, 4);
    Vessel(c, {292, 304, 288, 260, 290, 200, 294, 140}, 4);
    Vessel(c, {308, 304, 312, 260, 310, 200, 306, 140}, 4);

    // Probe on the right temple with its beam onto the middle cerebral artery.
    c.Rgb(255, 236, 120, 0.28);
    // The beam is translucent, so the arteries drawn before it stay visible through it.
    cairo_move_to(cr, 158, 292);
    cairo_line_to(cr, 268, 268);
    cairo_line_to(cr, 272, 328);
    cairo_close_path(cr);
    cairo_fill(cr);
    c.Rgb(255, 236, 120);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 150, 296);
    cairo_line_to(cr, 270, 298);
    cairo_stroke(cr);
    cairo_save(cr);
    // The probe's parts are placed around a local origin so that they tilt together, by 0.03
    // radians or about 1.7 degrees. The restore below brings back picture coordinates for the
    // sample marks.
    cairo_translate(cr, 136, 296);
    cairo_rotate(cr, 0.03);
    c.Rgb(210, 214, 220);
    cairo_rectangle(cr, -38, -17, 42, 34);
    cairo_fill(cr);
    c.Rgb(120, 128, 140);
    cairo_rectangle(cr, 4, -13, 8, 26);
    cairo_fill(cr);
    c.Rgb(160, 168, 178);
    cairo_rectangle(cr, -78, -6, 42, 12);
    cairo_fill(cr);
    cairo_restore(cr);
    // Sample volume.
    c.Rgb(255, 255, 255);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 214, 290);
    cairo_line_to(cr, 214, 306);
    cairo_move_to(cr, 230, 290);
    cairo_line_to(cr, 230, 306);
    cairo_stroke(cr);
}

// Draws the curve from x0 over the given width, standing on the baseline. The dark panel reaches
// 10 pixels past each side, 110 above the baseline and 20 below it.
void DrawSpectrum(const kyvgen::Canvas& c, double x0, double baseline, double width)
{
    cairo_t* cr = c.Cr();
    c.Rgb(14, 24, 32);
    cairo_rectangle(cr, x0 - 10, baseline - 110, width + 20, 130);
    cairo_fill(cr);
    c.Rgb(128, 128, 128);
    cairo_set_line_width(cr, 1);
    // With a whole-number baseline, the half pixel centres the thin line on one pixel row instead
    // of blurring it over two.
    cairo_move_to(cr, x0 - 10, baseline + 0.5);
    cairo_line_to(cr, x0 + width + 10, baseline + 0.5);
    cairo_stroke(cr);
    // Three heart beats of a middle cerebral artery velocity envelope, filled.
    constexpr int Beats = 3;
    const double beat = width / Beats;
    cairo_move_to(cr, x0, baseline);
    for (int i = 0; i <= 300; ++i) {
        const double x = x0 + width * i / 300.0;
        const double phase = std::fmod((x - x0) / beat, 1.0);
        // Rises in a straight line to 1 over the first 12% of a beat, then decays. At phase 0.5
        // systole is about 0.18 and the notch 0.01, so v is about 0.53 and the curve stands 50
        // pixels high. The peak of 0.97 gives 92, which fits the panel.
        const double systole = phase < 0.12 ? phase / 0.12 : std::exp(-(phase - 0.12) * 4.5);
        const double notch = 0.12 * std::exp(-std::pow((phase - 0.42) / 0.05, 2));
        const double v = 0.42 + 0.55 * systole + notch;
        cairo_line_to(cr, x, baseline - 95 * v);
    }
    cairo_line_to(cr, x0 + width, baseline);
    cairo_close_path(cr);
    // The gradient is tied to the baseline and not to the curve, so a colour marks a height and
    // only the peaks reach the lightest tones.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, baseline - 100, 0, baseline);
    cairo_pattern_add_color_stop_rgb(g, 0, 1.0, 1.0, 0.85);
    cairo_pattern_add_color_stop_rgb(g, 0.5, 0.95, 0.55, 0.2);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.35, 0.08, 0.05);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    // This drops only the local reference; the context holds its own while the pattern is its
    // source.
    cairo_pattern_destroy(g);
}

}  // namespace

KYV_GEN_STEP(SplashPicture, kyvgen::OrderFiles)
{
    kyvgen::Canvas c(SplashWidth, SplashHeight, CAIRO_FORMAT_RGB24);
    cairo_t* cr = c.Cr();
    cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, SplashHeight);
    cairo_pattern_add_color_stop_rgb(bg, 0, 20 / 255.0, 38 / 255.0, 50 / 255.0);
    cairo_pattern_add_color_stop_rgb(bg, 1, 34 / 255.0, 64 / 255.0, 80 / 255.0);
    cairo_set_source(cr, bg);
    cairo_paint(cr);
    cairo_pattern_destroy(bg);

    DrawHead(c);

    c.Rgb(236, 242, 248);
    c.Font("Carlito", 66, true);
    c.TextAt("Kyv Simulator", 500, 186);
    c.Rgb(176, 204, 222);
    c.Font("Carlito", 30);
    c.TextAt("Transcranial and neck Doppler", 504, 240);
    c.TextAt("ultrasound training", 504, 276);
    DrawSpectrum(c, 514, 470, 400);
    c.Rgb(120, 150, 170);
    c.Font("Carlito", 18);
    c.TextAt("A simulated circulation for teaching, not for diagnosis", 504, 560);
    ctx.WriteJpeg("Fig/Splash.jpg", c.Surface(), JpegQuality);
}
