// Draws the pictures of every anatomical view base ("TR-10", "OR-10", ...):
// "-Ins.png" (vessels painted in), "-Inv.png" (without vessels), "-Axi.png"
// (axial top view), "-Ana.jpg" (design sheet), and the clip picture
// "TR-10-Clp.png". The insonation pictures are registered with the segment
// files: screen = origin + (x, -y) / InsK.
#include "Canvas.h"
#include "Generator.h"
#include "InsGeometry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace {

using kyvgen::Canvas;
using kyvgen::Ellipse;
using kyvgen::InsPoint;
using kyvgen::InsSegment;
using kyvgen::InsView;

constexpr int PictureWidth = 578;   // clip blocks sit mirror-symmetric in this width
constexpr int PictureHeight = 440;  // at least 400 for the clip block
constexpr int AxialWidth = 560;
constexpr int AxialHeight = 720;
constexpr double AxialPxPerMm = 3.45;  // axial picture scale at scale 1
constexpr int DesignWidth = 520;
constexpr int DesignHeight = 560;
constexpr int ClipWidth = 420;
constexpr int ClipHeight = 130;
constexpr double Pi = 3.14159265358979323846;

enum class Family { Temporal, Orbital, Foraminal, Neck };

Family FamilyOf(int approach)
{
    if (approach & (4 | 8))
        return Family::Orbital;
    if (approach & 16)
        return Family::Foraminal;
    if (approach & (32 | 64))
        return Family::Neck;
    return Family::Temporal;
}

bool LeftSide(const InsView& v) { return (v.Approach & (2 | 8 | 64)) != 0; }

// Painted vessel diameter by segment name, mm.
double VesselDiameter(const std::string& n)
{
    struct Entry {
        const char* Prefix;
        double Diameter;
    };
    static const Entry table[] = {
        {"INOM", 7.0}, {"SUB", 6.0}, {"CCA", 6.5},  {"ICAS", 6.0}, {"ICA", 4.8},  {"ECA", 4.0},
        {"SIPH", 4.2}, {"SPH", 4.2}, {"ICAT", 4.0}, {"MCS1", 3.0}, {"MCA1", 3.0}, {"MCA", 2.2},
        {"ACA1", 2.2}, {"ACA", 2.0}, {"ACOA", 1.4}, {"PCOA", 1.3}, {"PCA", 2.2},  {"BAS", 3.6},
        {"BA", 3.6},   {"VA", 3.4},  {"PICA", 1.5}, {"OPHA", 1.5},
    };
    for (const Entry& e : table)
        if (n.rfind(e.Prefix, 0) == 0)
            return e.Diameter;
    return 2.5;
}

// ---------------------------------------------------------------- path helpers

// A smooth curve through the points (Catmull-Rom as cubic Bezier pieces).
void SmoothCurve(cairo_t* cr, const std::vector<InsPoint>& p, bool close = false, bool useZ = false)
{
    const size_t n = p.size();
    if (n == 0)
        return;
    auto X = [&](size_t i) { return p[i].X; };
    auto Y = [&](size_t i) { return useZ ? p[i].Z : p[i].Y; };
    cairo_move_to(cr, X(0), Y(0));
    if (n == 1)
        return;
    const size_t segs = close ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
        const size_t i0 = close ? (i + n - 1) % n : (i == 0 ? 0 : i - 1);
        const size_t i1 = i;
        const size_t i2 = close ? (i + 1) % n : i + 1;
        const size_t i3 = close ? (i + 2) % n : std::min(n - 1, i + 2);
        const double c1x = X(i1) + (X(i2) - X(i0)) / 6.0, c1y = Y(i1) + (Y(i2) - Y(i0)) / 6.0;
        const double c2x = X(i2) - (X(i3) - X(i1)) / 6.0, c2y = Y(i2) - (Y(i3) - Y(i1)) / 6.0;
        cairo_curve_to(cr, c1x, c1y, c2x, c2y, X(i2), Y(i2));
    }
    if (close)
        cairo_close_path(cr);
}

std::vector<InsPoint> Pts(std::initializer_list<std::pair<double, double>> xy)
{
    std::vector<InsPoint> v;
    for (const auto& [x, y] : xy)
        v.push_back({x, y, 0});
    return v;
}

void Rgb(cairo_t* cr, int r, int g, int b, double a = 1.0)
{
    cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, a);
}

void FillStroke(cairo_t* cr, int fr, int fg, int fb, int sr, int sg, int sb, double width, double fa = 1.0)
{
    Rgb(cr, fr, fg, fb, fa);
    cairo_fill_preserve(cr);
    Rgb(cr, sr, sg, sb);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void Stroke(cairo_t* cr, int r, int g, int b, double width, double a = 1.0)
{
    Rgb(cr, r, g, b, a);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// Model millimetres of the view onto the insonation picture; with mirrorAnatomy
// the right-side drawings below serve the left views.
void ModelTransform(cairo_t* cr, const InsView& v, bool mirrorAnatomy)
{
    cairo_translate(cr, v.OriginX, v.OriginY);
    cairo_scale(cr, 1.0 / v.InsK, -1.0 / v.InsK);
    if (mirrorAnatomy && v.Mirrored)
        cairo_scale(cr, -1.0, 1.0);
}

// ---------------------------------------------------------------- anatomy, right-side frames

void DrawTemporal(cairo_t* cr)
{
    // Head profile, face to the right.
    const auto profile =
        Pts({{-20, 103}, {25, 96},   {55, 76},   {67, 45},   {68, 30},   {66, 21},   {78, 4},   {88, -8},
             {80, -15},  {72, -17},  {75, -26},  {72, -32},  {74, -38},  {70, -55},  {58, -66}, {38, -72},
             {30, -90},  {-58, -90}, {-70, -50}, {-98, -15}, {-112, 20}, {-102, 60}, {-72, 92}});
    SmoothCurve(cr, profile, true);
    FillStroke(cr, 238, 204, 178, 150, 108, 88, 1.0);
    // Skull and brain.
    Ellipse(cr, -20, 30, 84, 69);
    FillStroke(cr, 226, 190, 192, 244, 238, 220, 7.0);
    Ellipse(cr, -62, -10, 26, 12);  // cerebellum
    Rgb(cr, 210, 170, 178);
    cairo_fill(cr);
    // Sylvian fissure and a few sulci.
    SmoothCurve(cr, Pts({{6, -6}, {-10, 4}, {-30, 16}, {-55, 30}}));
    Stroke(cr, 160, 110, 120, 1.2);
    SmoothCurve(cr, Pts({{-30, 92}, {-36, 60}, {-44, 36}}));
    Stroke(cr, 185, 140, 150, 0.9);
    SmoothCurve(cr, Pts({{20, 80}, {10, 50}, {4, 30}}));
    Stroke(cr, 185, 140, 150, 0.9);
    // Zygomatic arch, ear, eye, brow, jaw.
    SmoothCurve(cr, Pts({{-18, -15}, {10, -12}, {42, -9}}));
    Stroke(cr, 244, 238, 220, 5.0);
    Ellipse(cr, -36, -27, 10, 18);
    FillStroke(cr, 228, 186, 160, 140, 96, 80, 1.0);
    Ellipse(cr, -34, -28, 3.5, 5);
    Rgb(cr, 120, 80, 70);
    cairo_fill(cr);
    SmoothCurve(cr, Pts({{40, 8}, {48, 12}, {58, 8}, {48, 4}}), true);
    FillStroke(cr, 250, 250, 250, 90, 60, 50, 0.8);
    Ellipse(cr, 52, 8, 3, 3);
    Rgb(cr, 70, 90, 110);
    cairo_fill(cr);
    SmoothCurve(cr, Pts({{36, 18}, {50, 22}, {64, 19}}));
    Stroke(cr, 110, 80, 60, 2.0);
    SmoothCurve(cr, Pts({{-22, -28}, {-20, -52}, {4, -66}, {40, -64}, {64, -54}}));
    Stroke(cr, 200, 160, 140, 1.4, 0.8);
}

void DrawOrbital(cairo_t* cr)
{
    // Face seen from the front; right eye at the origin, midline at x = 32.
    Ellipse(cr, 32, 5, 72, 95);
    FillStroke(cr, 238, 204, 178, 150, 108, 88, 1.0);
    for (double cx : {0.0, 64.0}) {
        Ellipse(cr, cx, 0, 20, 18);  // orbital rim
        Stroke(cr, 205, 170, 150, 2.5);
        SmoothCurve(cr, Pts({{cx - 15, 0}, {cx, 6}, {cx + 15, 0}, {cx, -5}}), true);  // closed lids
        FillStroke(cr, 228, 190, 165, 110, 75, 60, 0.9);
        SmoothCurve(cr, Pts({{cx - 15, 0}, {cx, -3}, {cx + 15, 0}}));
        Stroke(cr, 60, 40, 35, 1.0);
        SmoothCurve(cr, Pts({{cx - 17, 17}, {cx, 23}, {cx + 17, 18}}));  // brow
        Stroke(cr, 110, 80, 60, 3.0);
    }
    SmoothCurve(cr,
                Pts({{26, 14},
                     {25, -10},
                     {22, -28},
                     {26, -34},
                     {32, -36},
                     {38, -34},
                     {42, -28},
                     {39, -10},
                     {38, 14}}));
    Stroke(cr, 170, 125, 105, 1.3);
    Ellipse(cr, 26, -33, 3, 1.8);
    Ellipse(cr, 38, -33, 3, 1.8);
    Rgb(cr, 120, 80, 70);
    cairo_fill(cr);
    SmoothCurve(cr, Pts({{16, -56}, {32, -52}, {48, -56}, {32, -62}}), true);
    FillStroke(cr, 210, 130, 130, 150, 90, 90, 0.8);
    // The orbit funnel toward the optic canal.
    SmoothCurve(cr, Pts({{-14, -8}, {-6, -4}, {0, 0}, {6, 4}, {14, 8}}));
    Stroke(cr, 180, 150, 140, 0.8, 0.6);
}

void DrawForaminal(cairo_t* cr)
{
    // Head and neck from behind; probe on the nape at the origin.
    const auto neck =
        Pts({{-46, 30}, {-50, 0}, {-56, -40}, {-62, -80}, {62, -80}, {56, -40}, {50, 0}, {46, 30}});
    SmoothCurve(cr, neck, true);
    FillStroke(cr, 238, 204, 178, 150, 108, 88, 1.0);
    for (double s : {-1.0, 1.0}) {
        Ellipse(cr, s * 76, 62, 8, 18);
        FillStroke(cr, 232, 192, 166, 150, 108, 88, 1.0);
    }
    Ellipse(cr, 0, 80, 75, 85);
    FillStroke(cr, 96, 72, 56, 70, 50, 40, 1.2);
    // Deep structures, faint: skull base, foramen magnum, atlas and axis.
    SmoothCurve(cr, Pts({{-70, 20}, {-40, 10}, {-18, 14}, {0, 22}, {18, 14}, {40, 10}, {70, 20}}));
    Stroke(cr, 250, 244, 228, 4.0, 0.55);
    Ellipse(cr, 0, 12, 16, 9);
    Stroke(cr, 250, 250, 240, 1.6, 0.85);
    for (double y : {-2.0, -20.0, -36.0}) {
        cairo_rectangle(cr, -36, y - 4, 72, 8);
        Rgb(cr, 250, 244, 228, 0.35);
        cairo_fill(cr);
    }
}

void DrawNeck(cairo_t* cr)
{
    // Right side of the neck, face to the right. The carotid bifurcation lies at
    // the origin, level with the upper border of the thyroid cartilage (C3/C4);
    // the clavicle at y = -86.
    const auto outline = Pts({{-96, 96},
                              {110, 96},
                              {108, 52},
                              {96, 44},
                              {72, 30},
                              {54, 12},
                              {50, -30},
                              {49, -60},
                              {48, -90},
                              {50, -108},
                              {-96, -108},
                              {-82, -70},
                              {-72, -30},
                              {-72, 30},
                              {-92, 60}});
    SmoothCurve(cr, outline, true);
    FillStroke(cr, 238, 204, 178, 150, 108, 88, 1.0);
    Ellipse(cr, -46, 62, 10, 17);  // ear
    FillStroke(cr, 228, 186, 160, 140, 96, 80, 1.0);
    Ellipse(cr, -45, 61, 3.5, 5);
    Rgb(cr, 176, 128, 110);
    cairo_fill(cr);
    // Cervical vertebrae C1-C7, faint, behind the carotid; the vertebral artery
    // climbs through their transverse processes.
    for (int i = 0; i < 7; ++i) {
        const double y = 38.0 - 14.0 * i;
        kyvgen::RoundRect(cr, -22, y - 11, 20, 11, 2.5);
        Rgb(cr, 244, 236, 216, 0.45);
        cairo_fill(cr);
    }
    SmoothCurve(cr, Pts({{-24, 56}, {-20, 40}, {-13, 23}, {20, 26}, {60, 34}, {100, 48}}));  // mandible
    Stroke(cr, 244, 238, 220, 4.5, 0.85);
    SmoothCurve(cr, Pts({{-40, 54}, {-20, 22}, {2, -18}, {20, -56}, {34, -90}}));  // sternocleidomastoid
    Stroke(cr, 190, 110, 100, 18.0, 0.28);
    cairo_move_to(cr, 30, 13);  // hyoid
    cairo_line_to(cr, 44, 12);
    Stroke(cr, 244, 238, 220, 2.5, 0.85);
    SmoothCurve(cr, Pts({{40, 3}, {52, 2}, {55, -4}, {51, -19}, {40, -19}}), true);  // thyroid cartilage
    FillStroke(cr, 232, 200, 180, 200, 160, 140, 1.2, 0.7);
    kyvgen::RoundRect(cr, 39, -29, 10, 5, 2);  // cricoid
    FillStroke(cr, 232, 200, 180, 200, 160, 140, 1.0, 0.7);
    for (int i = 0; i < 6; ++i) {  // tracheal rings
        cairo_move_to(cr, 38, -36 - 9.0 * i);
        cairo_line_to(cr, 47, -36 - 9.0 * i);
    }
    Stroke(cr, 215, 185, 165, 1.2);
    SmoothCurve(cr, Pts({{50, -84}, {0, -87}, {-60, -92}}));  // clavicle
    Stroke(cr, 244, 238, 220, 6.0, 0.85);
}

void DrawAnatomy(cairo_t* cr, Family f)
{
    switch (f) {
    case Family::Temporal: DrawTemporal(cr); break;
    case Family::Orbital: DrawOrbital(cr); break;
    case Family::Foraminal: DrawForaminal(cr); break;
    case Family::Neck: DrawNeck(cr); break;
    }
}

// ---------------------------------------------------------------- vessels and windows

void DrawWindows(cairo_t* cr, const InsView& v)
{
    for (const kyvgen::InsWindow& w : v.Windows) {
        if (w.Radius > 30)
            continue;  // the whole neck: nothing to mark
        Ellipse(cr, w.X, w.Y, w.Radius, w.Radius);
        Rgb(cr, 190, 225, 255, 0.35 * w.Weight);
        cairo_fill_preserve(cr);
        const double dash[] = {1.5, 1.5};
        cairo_set_dash(cr, dash, 2, 0);
        Stroke(cr, 70, 130, 190, 0.6, 0.8);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
}

void DrawVessels(cairo_t* cr, const InsView& v)
{
    const double probeZ = v.ProbeZ();
    std::vector<size_t> order(v.Segments.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto meanZ = [&](size_t i) {
        double s = 0;
        for (const InsPoint& p : v.Segments[i].Points)
            s += p.Z;
        return v.Segments[i].Points.empty() ? 0 : s / v.Segments[i].Points.size();
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return meanZ(a) < meanZ(b); });
    for (size_t i : order) {
        const InsSegment& s = v.Segments[i];
        if (s.Points.empty())
            continue;
        std::vector<InsPoint> pts;
        // Join onto the nearest end of an earlier segment, as the centre lines do.
        double best = 25.0;
        InsPoint join{};
        bool joined = false;
        for (size_t j = 0; j < i; ++j) {
            const InsSegment& e = v.Segments[j];
            if (e.Points.empty())
                continue;
            const InsPoint& q = e.Points.back();
            const double d = std::hypot(q.X - s.Points[0].X, q.Y - s.Points[0].Y, q.Z - s.Points[0].Z);
            if (d < best) {
                best = d;
                join = q;
                joined = true;
            }
        }
        if (joined)
            pts.push_back(join);
        pts.insert(pts.end(), s.Points.begin(), s.Points.end());
        const double depth = probeZ - meanZ(i);
        const double t = std::clamp((depth - 10.0) / 100.0, 0.0, 1.0);
        const int r = static_cast<int>(225 - 95 * t), g = static_cast<int>(45 - 15 * t),
                  b = static_cast<int>(45 + 20 * t);
        const double d = VesselDiameter(s.Name);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        SmoothCurve(cr, pts);
        Stroke(cr, r / 2, g / 2, b / 2, d + 0.9);
        SmoothCurve(cr, pts);
        Stroke(cr, r, g, b, d);
        SmoothCurve(cr, pts);
        Stroke(cr, std::min(255, r + 30), std::min(255, g + 60), std::min(255, b + 60), d * 0.3, 0.7);
    }
}

const char* ViewTitle(const InsView& v)
{
    switch (v.Approach) {
    case 1: return "Right temporal window";
    case 2: return "Left temporal window";
    case 4: return "Right orbit";
    case 8: return "Left orbit";
    case 16: return "Foramen magnum";
    case 32: return "Right neck";
    case 64: return "Left neck";
    default: return "Temporal window";
    }
}

// Left edge of the view's title, picture pixels.
constexpr double CaptionLeft_px = 72;

void DrawCaption(const Canvas& c, const InsView& v, double pxPerMm)
{
    cairo_t* cr = c.Cr();
    c.Font("Carlito", 17, true);
    c.Rgb(40, 60, 80);
    // Right of the probe cable, which comes down the picture's left edge.
    c.TextAt(ViewTitle(v), CaptionLeft_px, 24);
    // 20 mm scale bar.
    const double len = 20.0 * pxPerMm;
    const double x = 14, y = c.Height() - 16.0;
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + len, y);
    cairo_move_to(cr, x, y - 4);
    cairo_line_to(cr, x, y + 4);
    cairo_move_to(cr, x + len, y - 4);
    cairo_line_to(cr, x + len, y + 4);
    Stroke(cr, 40, 60, 80, 1.5);
    c.Font("Carlito", 12);
    c.TextAt("20 mm", x + len + 6, y + 4);
}

std::unique_ptr<Canvas> DrawInsonationPicture(const kyvgen::GenContext& ctx, const InsView& v,
                                              bool withVessels)
{
    auto c = std::make_unique<Canvas>(PictureWidth, PictureHeight);
    c->Clear(222, 230, 236);
    cairo_t* cr = c->Cr();
    cairo_save(cr);
    ModelTransform(cr, v, true);
    DrawAnatomy(cr, FamilyOf(v.Approach));
    cairo_restore(cr);
    cairo_save(cr);
    ModelTransform(cr, v, false);
    DrawWindows(cr, v);
    if (withVessels)
        DrawVessels(cr, v);
    cairo_restore(cr);
    DrawCaption(*c, v, 1.0 / v.InsK);
    ctx.WritePng("Ins/" + v.PictureBase() + (withVessels ? "-Ins.png" : "-Inv.png"), c->Surface());
    return c;
}

// ---------------------------------------------------------------- axial top view

void DrawAxialPicture(const kyvgen::GenContext& ctx, const InsView& v)
{
    Canvas c(AxialWidth, AxialHeight);
    c.Clear(222, 230, 236);
    cairo_t* cr = c.Cr();
    const double l = AxialPxPerMm;
    const Family f = FamilyOf(v.Approach);
    const bool left = LeftSide(v);
    cairo_save(cr);
    cairo_translate(cr, v.AxialX, v.AxialY);
    // Right-side frames: user (u, w) in mm, with u across and w down the picture.
    cairo_matrix_t m;
    switch (f) {
    case Family::Temporal:
    case Family::Neck:
        // (z, x) -> (ox + s z l, oy - x l)
        cairo_matrix_init(&m, left ? -l : l, 0, 0, -l, 0, 0);
        break;
    case Family::Orbital:
        // (x, z) -> (ox - s x l, oy - z l)
        cairo_matrix_init(&m, left ? l : -l, 0, 0, -l, 0, 0);
        break;
    case Family::Foraminal:
        // (x, z) -> (ox + x l, oy + z l)
        cairo_matrix_init(&m, l, 0, 0, l, 0, 0);
        break;
    }
    cairo_transform(cr, &m);
    if (f == Family::Temporal) {
        // Head from above: u = z (toward the probe), w = x (anterior up).
        Ellipse(cr, -2, -12, 72, 96);
        FillStroke(cr, 238, 204, 178, 150, 108, 88, 0.4);
        SmoothCurve(cr, Pts({{-10, 82}, {-2, 98}, {6, 82}}));
        FillStroke(cr, 238, 204, 178, 150, 108, 88, 0.4);
        for (double s : {-1.0, 1.0}) {
            Ellipse(cr, -2 + s * 73, -28, 4, 11);
            FillStroke(cr, 228, 186, 160, 140, 96, 80, 0.4);
        }
        Ellipse(cr, -2, -14, 64, 86);
        FillStroke(cr, 226, 190, 192, 244, 238, 220, 2.5);
        cairo_move_to(cr, -2, 70);
        cairo_line_to(cr, -2, -98);
        Stroke(cr, 170, 130, 140, 0.6);
        for (double s : {-1.0, 1.0}) {  // temporal windows
            Ellipse(cr, -2 + s * 66, 0, 2.5, 12);
            Rgb(cr, 190, 225, 255, 0.8);
            cairo_fill(cr);
        }
    } else if (f == Family::Orbital) {
        // u = x (midline at 32), w = z (probe side up).
        Ellipse(cr, 32, -55, 72, 96);
        FillStroke(cr, 238, 204, 178, 150, 108, 88, 0.4);
        SmoothCurve(cr, Pts({{26, 38}, {32, 58}, {38, 38}}));
        FillStroke(cr, 238, 204, 178, 150, 108, 88, 0.4);
        Ellipse(cr, 32, -58, 64, 86);
        FillStroke(cr, 226, 190, 192, 244, 238, 220, 2.5);
        for (double x : {0.0, 64.0}) {
            Ellipse(cr, x, 28, 12, 12);
            FillStroke(cr, 250, 250, 250, 120, 110, 110, 0.5);
            SmoothCurve(cr, Pts({{x, 16}, {(x + 32) / 2, -10}, {32, -28}}));  // optic nerves
            Stroke(cr, 235, 220, 180, 2.0);
        }
    } else if (f == Family::Foraminal) {
        // u = x, w = z (probe at the nape, downward; face up).
        Ellipse(cr, 0, -36, 72, 96);
        FillStroke(cr, 238, 204, 178, 150, 108, 88, 0.4);
        SmoothCurve(cr, Pts({{-6, -128}, {0, -144}, {6, -128}}));
        FillStroke(cr, 238, 204, 178, 150, 108, 88, 0.4);
        Ellipse(cr, 0, -38, 64, 86);
        FillStroke(cr, 226, 190, 192, 244, 238, 220, 2.5);
        Ellipse(cr, 0, 3, 15, 17);  // foramen magnum: the vertebral arteries pass its front half
        Rgb(cr, 190, 225, 255, 0.8);
        cairo_fill(cr);
    } else {
        // Neck cross-section at the level of the bifurcation: u = z (toward the
        // probe), w = x (anterior up); the midline lies at z = -25.
        Ellipse(cr, -25, 0, 56, 62);
        FillStroke(cr, 238, 204, 178, 150, 108, 88, 0.4);
        Ellipse(cr, -25, 40, 10, 9);  // larynx
        FillStroke(cr, 240, 240, 245, 180, 170, 170, 1.5);
        Ellipse(cr, -25, -10, 12, 9);  // vertebral body
        FillStroke(cr, 244, 238, 220, 200, 190, 170, 1.0);
        Ellipse(cr, -25, -28, 7, 6);  // spinal canal
        Stroke(cr, 200, 190, 170, 1.0);
        for (double s : {-1.0, 1.0}) {
            Ellipse(cr, -25 + s * 17, -10, 5, 4);  // transverse processes
            Stroke(cr, 200, 190, 170, 1.0);
            Ellipse(cr, -25 + s * 16, -10, 1.7, 1.7);  // vertebral arteries
            Rgb(cr, 200, 40, 40);
            cairo_fill(cr);
            Ellipse(cr, -25 + s * 35.5, 1.5, 3.3, 3.3);  // carotid bulbs
            Rgb(cr, 200, 40, 40);
            cairo_fill(cr);
            Ellipse(cr, -25 + s * 41, 7, 4.5, 3.5);  // jugular veins
            Rgb(cr, 70, 80, 150, 0.8);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
    c.Font("Carlito", 16, true);
    c.Rgb(40, 60, 80);
    c.TextAt("Axial view", 12, 24);
    ctx.WritePng("Ins/" + v.PictureBase() + "-Axi.png", c.Surface());
}

// ---------------------------------------------------------------- design sheet

void DrawDesignPicture(const kyvgen::GenContext& ctx, const InsView& v)
{
    Canvas c(DesignWidth, DesignHeight, CAIRO_FORMAT_RGB24);
    c.Clear(255, 239, 224);
    cairo_t* cr = c.Cr();
    const double a = v.AnaK;
    double b = 1.0 / a;
    if (v.Approach & (2 | 64))
        b = -b;
    const double column = 137, upperRow = 138, lowerRow = 340;
    // Panel frames and 10 mm grid.
    for (double row : {upperRow, lowerRow}) {
        cairo_rectangle(cr, 4, row - 100, DesignWidth - 8, 190);
        Stroke(cr, 150, 120, 100, 1.0);
    }
    c.Font("Carlito", 13, true);
    c.Rgb(90, 60, 40);
    c.TextAt("x over z", 10, upperRow - 84);
    c.TextAt("y over z", 10, lowerRow - 84);
    auto plot = [&](double z, double x, double y, int r, int g, int bl, double size) {
        const double u = column + z * b;
        Rgb(cr, r, g, bl);
        cairo_arc(cr, u, upperRow - x * b, size, 0, 2 * Pi);
        cairo_fill(cr);
        cairo_arc(cr, u, lowerRow - y / a, size, 0, 2 * Pi);
        cairo_fill(cr);
    };
    for (const InsPoint& p : v.GridPoints())
        plot(p.Z, p.X, p.Y, 120, 120, 120, 1.5);
    for (const kyvgen::InsWindow& w : v.Windows)
        plot(w.Z, w.X, w.Y, 60, 120, 200, 3.0);
    for (const InsSegment& s : v.Segments)
        for (const InsPoint& p : s.Points)
            plot(p.Z, p.X, p.Y, 200, 40, 40, 2.2);
    ctx.WriteJpeg("Ins/" + v.PictureBase() + "-Ana.jpg", c.Surface(), 90);
}

// ---------------------------------------------------------------- clip picture

// The clip blocks repeat the temporal pictures where the view copies them
// (TR: columns 415..519, TL: 58..162, rows 290..399) and add a side badge.
void DrawClipPicture(const kyvgen::GenContext& ctx, const Canvas* right, const Canvas* left)
{
    constexpr int blockWidth = 105, blockHeight = 110, sourceTop = 16, destTop = 290;
    Canvas c(ClipWidth, ClipHeight);
    c.Clear(222, 230, 236);
    cairo_t* cr = c.Cr();
    struct Block {
        const Canvas* Picture;
        int SourceLeft, PictureLeft;
        const char* Side;
    };
    for (const Block& b : {Block{right, 0, 415, "R"}, Block{left, 300, 58, "L"}}) {
        if (b.Picture) {
            cairo_save(cr);
            cairo_rectangle(cr, b.SourceLeft, sourceTop, blockWidth, blockHeight);
            cairo_clip(cr);
            cairo_set_source_surface(cr, b.Picture->Surface(), b.SourceLeft - b.PictureLeft,
                                     sourceTop - destTop);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        const double cx = b.SourceLeft + blockWidth - 20, cy = sourceTop + blockHeight - 20;
        cairo_arc(cr, cx, cy, 14, 0, 2 * Pi);
        FillStroke(cr, 250, 250, 252, 70, 110, 150, 1.5);
        c.Font("Carlito", 18, true);
        c.Rgb(b.Side[0] == 'R' ? 0 : 192, b.Side[0] == 'R' ? 150 : 90, 0);
        c.TextCentred(b.Side, cx, cy);
    }
    ctx.WritePng("Ins/TR-10-Clp.png", c.Surface());
}

}  // namespace

KYV_GEN_STEP(ViewPictures, kyvgen::OrderFiles)
{
    std::set<std::string> bases;
    std::unique_ptr<Canvas> right, left;
    for (const std::string& code : kyvgen::InsViewCodes(ctx)) {
        const InsView v = kyvgen::LoadInsView(ctx, code);
        if (!bases.insert(v.PictureBase()).second)
            continue;  // the first view of a base draws its pictures
        DrawInsonationPicture(ctx, v, true);
        auto plain = DrawInsonationPicture(ctx, v, false);
        if (v.PictureBase() == "TR-10")
            right = std::move(plain);
        else if (v.PictureBase() == "TL-10")
            left = std::move(plain);
        DrawAxialPicture(ctx, v);
        DrawDesignPicture(ctx, v);
    }
    DrawClipPicture(ctx, right.get(), left.get());
}
