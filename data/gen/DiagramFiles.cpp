// Writes the anatomical diagram of the brain-supplying arteries from
// data/src/diagram/ACmd.txt: Img/ACmd-1.png (the picture), Img/ACmd-2.png (the
// sprite sheet: every state of every indicator group, each a crop of the
// picture drawn in that state), Img/ACmd-1.def (navigation regions and the two
// buttons) and Img/ACmd-2.def (one record per sprite). A ".def" file is 128
// records of 72 bytes without header.
#include "Canvas.h"
#include "Generator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kyvgen::Canvas;

constexpr const char* Source = "diagram/ACmd.txt";
constexpr const char* Stem = "Img/ACmd-";
constexpr int Records = 128;
// Twelve four-byte fields (48 bytes) and the label's 24 make 72. WriteDef writes the fields one by
// one and checks the total, so a field added there has to change this number too.
constexpr int RecordBytes = 72;
// WriteDef refuses a label of 24 characters or more, so the longest one is 23, counting the "-L"
// or "-R" and a part digit.
constexpr int LabelBytes = 24;
constexpr int FirstVesselRegion = 10;  // 1.def: 0 pathology button, 1 info button, 2..9 free
constexpr int FirstSpriteRecord = 1;   // 2.def: record 0 stays unused
constexpr int SheetWidth = 1024;       // sprite sheet: strips of cells, wrapped at this width
constexpr int CellGap = 4;             // px between the cells of a strip (the menu's separators)
constexpr int RegionPad = 6;           // px around a vessel's middle part
// Bounds of a region's half-width and half-height. Before clipping at the picture's edge, a region
// is therefore between 18 and 80 px across in either direction.
constexpr int RegionMinHalf = 9;
constexpr int RegionMaxHalf = 40;
constexpr double DenseStep = 0.75;   // px between the samples of a drawn vessel
constexpr double TaperLength = 7.0;  // px over which a narrowing or a thin vessel returns to normal
constexpr double ShineMax = 3.5;     // px: the highlight along a vessel is at most this wide
constexpr double Pi = 3.14159265358979323846;

// Colours (0..255).
struct Colour {
    int R, G, B;
};
constexpr Colour Background{34, 64, 79};  // the panel's own colour
constexpr Colour SheetColour{70, 100, 116};
constexpr Colour Outline{92, 16, 26};
constexpr Colour Blood{206, 44, 54};
constexpr Colour Hot{246, 168, 64};    // the narrowed part
constexpr Colour Tense{226, 112, 60};  // spasm
constexpr Colour Shine{248, 140, 140};
constexpr Colour Plug{36, 16, 20};
constexpr Colour LabelColour{150, 182, 198};
constexpr Colour CaptionColour{255, 204, 96};
constexpr Colour NormalCaption{176, 200, 210};
constexpr Colour ButtonFill{58, 94, 112};
constexpr Colour ButtonEdge{126, 160, 176};
constexpr Colour ButtonText{228, 238, 242};

struct Pt {
    double X = 0, Y = 0;
};

// Points are the control points from the source text. DenseLine turns them into the drawn curve,
// and the order of vessels in the diagram is their painting order within a layer.
struct Vessel {
    std::string Name;  // empty for a small unnamed branch
    double Width = 6;
    // 0 or 1, the two values DrawDiagram paints. Layer 1 lies over layer 0.
    int Layer = 1;
    std::vector<Pt> Points;
};

// T is the place along the vessel as a fraction of its length, F the share of the width that
// remains: 1 leaves the vessel as it is, 0 closes it.
struct Effect {
    std::string Kind, Vessel;
    double T = 0.5, F = 1.0;
};

// One picture of a group. V1 and V2 are passed unchanged into the sprite's record, and Type goes
// into its Used field.
struct State {
    std::string Caption;
    int Type = 1;
    double V1 = 0, V2 = 0;
    std::vector<Effect> Effects;
};

// The rectangle is in picture pixels with R and B exclusive, so its width is R - L. Each state is
// cropped to it, which means the effects of a state show only as far as they fall inside.
struct Group {
    std::string Label;
    int L = 0, T = 0, R = 0, B = 0;
    int Direction = 1;  // the menu opens down (1) or up (-1)
    Pt Caption;
    std::vector<State> States;
    bool Twin = false;  // the left twin of the group before it
};

struct Region {
    std::string Label, Vessel;
    int Part = 0, Parts = 1;  // one of `Parts` regions along the vessel
};

// The kind "info" selects the ellipse and navigation record 1. A button of another kind is drawn
// as a rounded box and takes record 0.
struct Button {
    std::string Kind, Text;
    int L = 0, T = 0, R = 0, B = 0;
};

struct Label {
    std::string Text;
    Pt At;
};

struct Diagram {
    int Width = 0, Height = 0;
    std::vector<Button> Buttons;
    std::vector<Vessel> Vessels;
    std::vector<Label> Labels;
    std::vector<Pt> Eyes;
    std::vector<Region> Regions;
    std::vector<Group> Groups;
    // The first vessel of that name, or null. The pointer goes into Vessels, so it holds only
    // while that vector does not grow.
    const Vessel* Find(const std::string& name) const
    {
        for (const Vessel& v : Vessels)
            if (v.Name == name)
                return &v;
        return nullptr;
    }
};

// ---------------------------------------------------------------- source

bool EndsWith(const std::string& s, const std::string& tail)
{
    // The length test comes first because the subtraction is unsigned and would wrap for a string
    // shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Turns each "-R" into "-L", also inside a name: "A-R-1" becomes "A-L-1". A name without the mark
// comes back unchanged, so a left twin's effect on a midline vessel still finds that vessel.
std::string LeftName(std::string s)
{
    for (size_t p = s.find("-R"); p != std::string::npos; p = s.find("-R", p + 2))
        s[p + 1] = 'L';
    return s;
}

// Source tokens are split at white space, so a label or caption of several words is written with
// underscores and gets its blanks back here.
std::string Blanks(std::string s)
{
    std::replace(s.begin(), s.end(), '_', ' ');
    return s;
}

// Reads "12.5,40" with no blank around the comma, since a blank would already have split it into
// two tokens.
Pt ParsePoint(const kyvgen::GenContext& ctx, const std::string& token, int line)
{
    Pt p;
    char comma = 0;
    std::istringstream in(token);
    if (!(in >> p.X >> comma >> p.Y) || comma != ',')
        ctx.Fail(std::string(Source) + " line " + std::to_string(line) + ": bad point " + token);
    return p;
}

// Goes through the text once, a directive per line, adding mirrored copies as it goes. Two orders
// matter: the size has to precede whatever is mirrored, as a mirrored x is Width - x (200 becomes
// 360 at a width of 560), and a state belongs to the last group read.
Diagram ReadDiagram(const kyvgen::GenContext& ctx)
{
    Diagram d;
    std::istringstream text(ctx.ReadSourceText(Source));
    std::string raw;
    int line = 0;
    auto fail = [&](const std::string& why) {
        ctx.Fail(std::string(Source) + " line " + std::to_string(line) + ": " + why);
    };
    while (std::getline(text, raw)) {
        ++line;
        // The rest of a line after '#' is dropped before it is split, so no name or caption can
        // contain that character.
        const size_t hash = raw.find('#');
        if (hash != std::string::npos)
            raw.erase(hash);
        std::istringstream in(raw);
        std::string word;
        if (!(in >> word))
            continue;
        std::vector<std::string> t;
        for (std::string s; in >> s;)
            t.push_back(s);
        // A final 1 on the directive, as in "vessel1", keeps a "-R" name single: it is cut off to
        // find the kind, and mirrored() then answers false.
        const bool one = EndsWith(word, "1");
        const std::string kind = one ? word.substr(0, word.size() - 1) : word;
        auto mirrored = [&](const std::string& name) { return !one && EndsWith(name, "-R"); };
        // The number of tokens is part of each test, so a known directive with a wrong count falls
        // through to the failure at the end of the chain.
        if (kind == "size" && t.size() == 2) {
            d.Width = std::stoi(t[0]);
            d.Height = std::stoi(t[1]);
        } else if (kind == "button" && t.size() == 6) {
            d.Buttons.push_back(
                {t[0], t[5], std::stoi(t[1]), std::stoi(t[2]), std::stoi(t[3]), std::stoi(t[4])});
        } else if ((kind == "vessel" && t.size() >= 5) || (kind == "branch" && t.size() >= 4)) {
            // The least count leaves two points: a vessel has name, width and layer before them, a
            // branch only width and layer. Drawing and PointAt rely on there being a first
            // segment.
            Vessel v;
            size_t i = 0;
            if (kind == "vessel")
                v.Name = t[i++];
            v.Width = std::stod(t[i++]);
            v.Layer = std::stoi(t[i++]);
            for (; i < t.size(); ++i)
                v.Points.push_back(ParsePoint(ctx, t[i], line));
            d.Vessels.push_back(v);
            // A branch has no name to carry "-R", so it is mirrored without that test. Only x
            // changes, and the copy follows its original in the painting order.
            if (kind == "branch" || mirrored(v.Name)) {
                Vessel m = v;
                m.Name = LeftName(v.Name);
                for (Pt& p : m.Points)
                    p.X = d.Width - p.X;
                d.Vessels.push_back(m);
            }
        } else if (kind == "label" && t.size() == 3) {
            d.Labels.push_back({Blanks(t[0]), {std::stod(t[1]), std::stod(t[2])}});
        } else if (kind == "eye" && t.size() == 2) {
            d.Eyes.push_back({std::stod(t[0]), std::stod(t[1])});
            d.Eyes.push_back({d.Width - std::stod(t[0]), std::stod(t[1])});
        } else if (kind == "region" && (t.size() == 2 || t.size() == 3)) {
            // At most four parts, for which PartDigit gives distinct digits: 1, 3, 5 and 7.
            const int parts = t.size() == 3 ? std::clamp(std::stoi(t[2]), 1, 4) : 1;
            for (int k = 0; k < parts; ++k) {
                d.Regions.push_back({t[0], t[1], k, parts});
                if (mirrored(t[0]))
                    d.Regions.push_back({LeftName(t[0]), LeftName(t[1]), k, parts});
            }
        } else if (kind == "group" && t.size() == 8) {
            Group g{t[0],
                    std::stoi(t[1]),
                    std::stoi(t[2]),
                    std::stoi(t[3]),
                    std::stoi(t[4]),
                    std::stoi(t[5]),
                    {std::stod(t[6]), std::stod(t[7])},
                    {}};
            d.Groups.push_back(g);
            if (mirrored(t[0])) {
                Group m = g;
                m.Label = LeftName(g.Label);
                // Mirroring swaps the sides, so the new left edge comes from the old right one. At
                // a width of 560, 100..160 becomes 400..460 and L stays below R.
                m.L = d.Width - g.R;
                m.R = d.Width - g.L;
                m.Caption.X = d.Width - g.Caption.X;
                m.Twin = true;
                d.Groups.push_back(m);
            }
        } else if (kind == "state" && t.size() >= 4) {
            if (d.Groups.empty())
                fail("a state before its group");
            // Caption, type and two values, then any number of effects, each written as fields
            // joined by colons such as "narrow:NAME:0.5:0.4".
            State s{Blanks(t[0]), std::stoi(t[1]), std::stod(t[2]), std::stod(t[3]), {}};
            for (size_t i = 4; i < t.size(); ++i) {
                std::vector<std::string> f;
                std::istringstream e(t[i]);
                for (std::string part; std::getline(e, part, ':');)
                    f.push_back(part);
                if (f.size() < 2)
                    fail("bad effect " + t[i]);
                // T and F keep their defaults where the kind has no such field: thin and spasm act
                // on the whole length and set only F, and absent sets neither.
                Effect fx{f[0], f[1]};
                if (f[0] == "narrow" && f.size() == 4) {
                    fx.T = std::stod(f[2]);
                    fx.F = std::stod(f[3]);
                } else if ((f[0] == "occl" || f[0] == "compress") && f.size() == 3) {
                    fx.T = std::stod(f[2]);
                    fx.F = 0.0;
                } else if ((f[0] == "thin" || f[0] == "spasm") && f.size() == 3) {
                    fx.F = std::stod(f[2]);
                } else if (!(f[0] == "absent" && f.size() == 2)) {
                    fail("bad effect " + t[i]);
                }
                s.Effects.push_back(fx);
            }
            // The left twin (added right after its group) takes the state with left names.
            const size_t n = d.Groups.size();
            // The twin was added directly after its group, so the group is at n - 2. The state
            // goes there first with its right-hand names, and only then are the names changed for
            // the twin's copy.
            if (d.Groups[n - 1].Twin) {
                d.Groups[n - 2].States.push_back(s);
                for (Effect& fx : s.Effects)
                    fx.Vessel = LeftName(fx.Vessel);
            }
            d.Groups[n - 1].States.push_back(s);
        } else {
            fail("unknown or incomplete directive " + word);
        }
    }
    // Names are checked only now because a region or a state may refer to a vessel that stands
    // further down in the text. Later code can then use the result of Find without a test for
    // null.
    if (d.Width <= 0 || d.Height <= 0)
        ctx.Fail(std::string(Source) + ": no size");
    for (const Region& r : d.Regions)
        if (!d.Find(r.Vessel))
            ctx.Fail(std::string(Source) + ": region " + r.Label + " names no vessel " + r.Vessel);
    for (const Group& g : d.Groups)
        for (const State& s : g.States)
            for (const Effect& e : s.Effects)
                if (!d.Find(e.Vessel))
                    ctx.Fail(std::string(Source) + ": group " + g.Label + " names no vessel " + e.Vessel);
    return d;
}

// ---------------------------------------------------------------- vessel geometry

// The vessel's centre line, smoothed (Catmull-Rom) and sampled densely.
std::vector<Pt> DenseLine(const std::vector<Pt>& p)
{
    std::vector<Pt> out;
    const size_t n = p.size();
    if (n < 2)
        return p;
    for (size_t i = 0; i + 1 < n; ++i) {
        // The curve between p1 and p2 also needs a neighbour on either side. At the two ends the
        // end point itself stands in for the missing one.
        const Pt p0 = p[i == 0 ? 0 : i - 1], p1 = p[i], p2 = p[i + 1], p3 = p[i + 2 < n ? i + 2 : n - 1];
        const double len = std::hypot(p2.X - p1.X, p2.Y - p1.Y);
        // The count comes from the straight distance: 10 px gives ceil(13.3) = 14 steps. At least
        // one step is kept so that coinciding points still yield a sample.
        const int steps = std::max(1, static_cast<int>(std::ceil(len / DenseStep)));
        for (int k = 0; k < steps; ++k) {
            const double t = static_cast<double>(k) / steps, t2 = t * t, t3 = t2 * t;
            // At t = 0 this is exactly b, so the curve passes through the control points.
            auto cr = [&](double a, double b, double c, double d) {
                return 0.5 *
                    (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
            };
            out.push_back({cr(p0.X, p1.X, p2.X, p3.X), cr(p0.Y, p1.Y, p2.Y, p3.Y)});
        }
    }
    // Each segment stops short of its end, which is the next one's first sample. This avoids
    // doubled points but leaves the last one to be added here.
    out.push_back(p.back());
    return out;
}

// The distance from the start to each sample, index for index with p. It starts at 0 and does not
// decrease, and its last value is the whole length.
std::vector<double> ArcLengths(const std::vector<Pt>& p)
{
    std::vector<double> s(p.size(), 0.0);
    for (size_t i = 1; i < p.size(); ++i)
        s[i] = s[i - 1] + std::hypot(p[i].X - p[i - 1].X, p[i].Y - p[i - 1].Y);
    return s;
}

// 1 at the middle of a bump of half-width h around c, 0 beyond it (cosine shape).
double Bump(double s, double c, double h)
{
    // Half-way out, at d = h / 2, the result is 0.5. The early return is needed because the
    // squared cosine would rise again beyond h.
    const double d = std::fabs(s - c);
    if (d >= h)
        return 0.0;
    const double q = std::cos(0.5 * Pi * d / h);
    return q * q;
}

// A uniform factor that eases in over the vessel's first and last few px.
double Eased(double s, double total, double f)
{
    // The distance to the nearer end, capped at the taper. At an end the factor is 1, from 7 px
    // inward it is f, and at 3.5 px it is half-way: 0.7 for f = 0.4. A vessel shorter than 14 px
    // does not reach f.
    const double edge = std::min({s, total - s, TaperLength});
    const double w = std::clamp(edge / TaperLength, 0.0, 1.0);
    return 1.0 + (f - 1.0) * (0.5 - 0.5 * std::cos(Pi * w));
}

// How one vessel looks in one state. Width and Heat run parallel to the samples of DenseLine.
struct Profile {
    std::vector<double> Width, Heat;  // per dense sample: width (px) and the blend toward the hot colour
    // Uniform means that no effect touches the vessel, which lets DrawVesselPass draw it in a
    // single stroke.
    bool Tense = false, Absent = false, Uniform = true;
    std::vector<double> Plugs;  // arc lengths of closures
    std::vector<double> Presses;
};

// Without a state the vessel is normal throughout. Otherwise the effects naming it are combined:
// widths multiply, so two narrowings at one place compound, while the heat takes the greater
// value.
Profile MakeProfile(const Vessel& v, const std::vector<double>& s, const State* state)
{
    Profile pr;
    const size_t n = s.size();
    const double total = n ? s.back() : 0.0;
    pr.Width.assign(n, v.Width);
    pr.Heat.assign(n, 0.0);
    if (!state)
        return pr;
    for (const Effect& e : state->Effects) {
        if (e.Vessel != v.Name)
            continue;
        pr.Uniform = false;
        if (e.Kind == "absent") {
            pr.Absent = true;
        } else if (e.Kind == "thin" || e.Kind == "spasm") {
            pr.Tense = e.Kind == "spasm";
            for (size_t i = 0; i < n; ++i)
                pr.Width[i] *= Eased(s[i], total, e.F);
        } else {
            const double c = e.T * total;
            // Nine pixels at most and five at least, with 0.3 of the length between: 9 for a
            // vessel of 100 px, 6 for one of 20, 5 for one of 10.
            const double h = std::max(5.0, std::min(0.3 * total, 9.0));
            for (size_t i = 0; i < n; ++i) {
                const double b = Bump(s[i], c, h);
                // With F = 0.4 the width is 0.4 of normal in the middle and 0.7 where the bump is
                // 0.5. F = 0 brings it to nothing in the middle.
                pr.Width[i] *= 1.0 - (1.0 - e.F) * b;
                pr.Heat[i] = std::max(pr.Heat[i], b);
            }
            if (e.Kind == "occl")
                pr.Plugs.push_back(c);
            if (e.Kind == "compress")
                pr.Presses.push_back(c);
        }
    }
    return pr;
}

void SetColour(cairo_t* cr, Colour c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, alpha);
}

// t = 0 gives a and t = 1 gives b. There is no clamp, so t has to stay within 0..1, as the heat
// from Bump does.
Colour Mix(Colour a, Colour b, double t)
{
    auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return {m(a.R, b.R), m(a.G, b.G), m(a.B, b.B)};
}

// One pass of a vessel: 0 outline, 1 blood, 2 shine.
void DrawVesselPass(cairo_t* cr, const std::vector<Pt>& p, const Profile& pr, int pass)
{
    // An absent vessel has no body. DrawMarks shows its course as a dashed line instead.
    if (p.size() < 2 || pr.Absent)
        return;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The outline adds 1.1 px on each side. The shine is 0.32 of the width up to its limit: 1.92
    // px for a width of 6, 3.5 px for a width of 12.
    auto widthOf = [&](double w) {
        return pass == 0 ? w + 2.2 : (pass == 1 ? w : std::min(w * 0.32, ShineMax));
    };
    auto colourOf = [&](size_t i) {
        if (pass == 0)
            return Outline;
        if (pass == 2)
            return Shine;
        const Colour base = pr.Tense ? Tense : Blood;
        return Mix(base, Hot, pr.Heat[i]);
    };
    const double alpha = pass == 2 ? 0.7 : 1.0;
    // One path in one stroke lays the translucent shine down once. Stroked piece by piece, the
    // round caps overlap and the overlaps come out stronger.
    if (pr.Uniform) {
        cairo_move_to(cr, p[0].X, p[0].Y);
        for (size_t i = 1; i < p.size(); ++i)
            cairo_line_to(cr, p[i].X, p[i].Y);
        SetColour(cr, colourOf(0), alpha);
        cairo_set_line_width(cr, widthOf(pr.Width[0]));
        cairo_stroke(cr);
        return;
    }
    // Cairo applies one width and one colour to a whole stroke, so a varying vessel is drawn
    // sample by sample.
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        const double w = 0.5 * (pr.Width[i] + pr.Width[i + 1]);
        // Tested before the outline's extra width is added. Otherwise a closed part would still
        // show as a line of more than 2 px.
        if (w < 0.35)
            continue;
        cairo_move_to(cr, p[i].X, p[i].Y);
        cairo_line_to(cr, p[i + 1].X, p[i + 1].Y);
        SetColour(cr, colourOf(i), alpha);
        cairo_set_line_width(cr, widthOf(w));
        cairo_stroke(cr);
    }
}

// The point at arc length c and the unit direction there.
void PointAt(const std::vector<Pt>& p, const std::vector<double>& s, double c, Pt* at, Pt* dir)
{
    // Starts at 1 so that there is a sample before it to take the direction from, which needs at
    // least two points. The result is the first sample at or after c, not an interpolated point,
    // and the last sample if c lies beyond the end.
    size_t i = 1;
    while (i + 1 < p.size() && s[i] < c)
        ++i;
    const double dx = p[i].X - p[i - 1].X, dy = p[i].Y - p[i - 1].Y;
    // The lower limit avoids a division by zero where two samples coincide.
    const double len = std::max(1e-9, std::hypot(dx, dy));
    *at = p[i];
    *dir = {dx / len, dy / len};
}

void DrawMarks(cairo_t* cr, const Vessel& v, const std::vector<Pt>& p, const std::vector<double>& s,
               const Profile& pr)
{
    if (pr.Absent) {
        // The dash pattern belongs to the context, so it is saved and restored; otherwise the
        // strokes that follow would be dashed too.
        cairo_save(cr);
        const double dash[2] = {2.0, 3.0};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_move_to(cr, p[0].X, p[0].Y);
        for (size_t i = 1; i < p.size(); ++i)
            cairo_line_to(cr, p[i].X, p[i].Y);
        SetColour(cr, {160, 178, 188}, 0.85);
        cairo_set_line_width(cr, 1.3);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    for (double c : pr.Plugs) {
        Pt at, dir;
        PointAt(p, s, c, &at, &dir);
        // The bar runs across the vessel, at right angles to dir, and reaches 3 px past the normal
        // wall on both sides: 6 px each way for a width of 6. It uses v.Width because the
        // profile's width is zero here.
        const double h = 0.5 * v.Width + 3.0;
        cairo_move_to(cr, at.X - dir.Y * h, at.Y + dir.X * h);
        cairo_line_to(cr, at.X + dir.Y * h, at.Y - dir.X * h);
        SetColour(cr, Plug);
        cairo_set_line_width(cr, 3.2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    }
    for (double c : pr.Presses) {
        // A fingertip pressing from the outer side, with a small arrow.
        Pt at, dir;
        PointAt(p, s, c, &at, &dir);
        // Right of x = 280 the outer side is the right one, elsewhere the left. This is a fixed
        // pixel position, as are those in DrawSkullBase, and does not follow the size given in the
        // source.
        const double side = at.X > 280 ? 1.0 : -1.0;
        const double x = at.X + side * (0.5 * v.Width + 9.0);
        cairo_save(cr);
        kyvgen::RoundRect(cr, side > 0 ? x : x - 16, at.Y - 6, 16, 12, 5);
        SetColour(cr, {236, 206, 186});
        cairo_fill_preserve(cr);
        SetColour(cr, {120, 90, 80});
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        cairo_move_to(cr, x - side * 2.0, at.Y);
        cairo_line_to(cr, x - side * 7.0, at.Y - 4.0);
        cairo_line_to(cr, x - side * 7.0, at.Y + 4.0);
        cairo_close_path(cr);
        SetColour(cr, {255, 236, 200});
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

// ---------------------------------------------------------------- drawing

void TextCentred(const Canvas& c, const std::string& text, Pt at, Colour colour, double size, bool bold)
{
    c.Font("Carlito", size, bold);
    SetColour(c.Cr(), colour);
    c.TextCentred(text.c_str(), at.X, at.Y);
}

void DrawButtons(const Canvas& c, const Diagram& d)
{
    cairo_t* cr = c.Cr();
    for (const Button& b : d.Buttons) {
        const double w = b.R - b.L, h = b.B - b.T;
        if (b.Kind == "info") {
            kyvgen::Ellipse(cr, b.L + w / 2, b.T + h / 2, w / 2 - 1, h / 2 - 1);
        } else {
            kyvgen::RoundRect(cr, b.L + 0.5, b.T + 0.5, w - 1, h - 1, 6);
        }
        SetColour(cr, ButtonFill);
        cairo_fill_preserve(cr);
        SetColour(cr, ButtonEdge);
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
        const bool info = b.Kind == "info";
        TextCentred(c, b.Text, {b.L + w / 2, b.T + h / 2}, ButtonText, info ? 19 : 15, true);
    }
}

void DrawEyes(const Canvas& c, const Diagram& d)
{
    cairo_t* cr = c.Cr();
    for (const Pt& e : d.Eyes) {
        kyvgen::Ellipse(cr, e.X, e.Y, 11, 6);
        SetColour(cr, {232, 236, 238});
        cairo_fill_preserve(cr);
        SetColour(cr, {132, 150, 160});
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        kyvgen::Ellipse(cr, e.X, e.Y, 3.8, 3.8);
        SetColour(cr, {72, 122, 162});
        cairo_fill(cr);
    }
}

void DrawSkullBase(const Canvas& c)
{
    cairo_t* cr = c.Cr();
    cairo_save(cr);
    const double dash[2] = {6.0, 4.0};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_move_to(cr, 12, 425.5);
    cairo_line_to(cr, 548, 425.5);
    SetColour(cr, {78, 110, 126});
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// A state's caption centred at `at`, moved and shrunk as needed to lie inside the group's rectangle.
void DrawCaption(const Canvas& c, const std::string& text, const Group& g)
{
    constexpr double Margin = 2.0;
    cairo_t* cr = c.Cr();
    double size = 11.0;
    cairo_text_extents_t e;
    // Goes down from 11 in half steps until the text fits between the margins, and takes 7 whether
    // it fits or not. The extents in e then belong to the font that is set, which the drawing
    // below relies on.
    for (;; size -= 0.5) {
        c.Font("Carlito", size, true);
        cairo_text_extents(cr, text.c_str(), &e);
        if (e.width <= (g.R - g.L) - 2 * Margin || size <= 7.0)
            break;
    }
    const double half = 0.5 * e.width, halfH = 0.5 * e.height;
    // The centre is kept half a text width and the margin away from both edges: for a rectangle
    // 100..160 and a text of 40 it lies in 122..138. std::clamp needs its bounds in order, so a
    // group has to hold its caption at the smallest size.
    const double x = std::clamp(g.Caption.X, g.L + Margin + half, g.R - Margin - half);
    const double y = std::clamp(g.Caption.Y, g.T + Margin + halfH, g.B - Margin - halfH);
    SetColour(cr, text == "normal" ? NormalCaption : CaptionColour);
    c.TextCentred(text.c_str(), x, y);
}

// The whole diagram, with the effects of one state (or none).
void DrawDiagram(const Canvas& c, const Diagram& d, const State* state, const Group* group)
{
    cairo_t* cr = c.Cr();
    // Done before the clip is set, so the whole surface is cleared. The sprite step reuses one
    // canvas for all states and depends on nothing being left from the last.
    c.Clear(Background.R, Background.G, Background.B);
    cairo_save(cr);
    if (group) {  // only the group's rectangle is kept: draw nothing else
        cairo_rectangle(cr, group->L, group->T, group->R - group->L, group->B - group->T);
        cairo_clip(cr);
    }
    DrawSkullBase(c);
    DrawButtons(c, d);
    DrawEyes(c, d);
    // Curve, lengths and profile are worked out once per vessel and used by all the passes. V
    // points into the diagram, which does not change meanwhile.
    struct Drawn {
        const Vessel* V;
        std::vector<Pt> P;
        std::vector<double> S;
        Profile Pr;
    };
    std::vector<Drawn> drawn;
    for (const Vessel& v : d.Vessels) {
        Drawn x{&v, DenseLine(v.Points), {}, {}};
        x.S = ArcLengths(x.P);
        x.Pr = MakeProfile(v, x.S, state);
        drawn.push_back(std::move(x));
    }
    // Within a layer, each pass covers all vessels before the next begins. The blood of one vessel
    // thus paints over the outline of another where they join, and they look connected. Layer 1
    // comes as a whole afterwards, so its outlines remain visible where it crosses layer 0.
    for (int layer = 0; layer <= 1; ++layer) {
        for (int pass = 0; pass < 3; ++pass)
            for (const Drawn& x : drawn)
                if (x.V->Layer == layer)
                    DrawVesselPass(cr, x.P, x.Pr, pass);
        // The marks lie above every vessel of their own layer, but layer 1 can still cover those
        // of layer 0.
        for (const Drawn& x : drawn)
            if (x.V->Layer == layer)
                DrawMarks(cr, *x.V, x.P, x.S, x.Pr);
    }
    for (const Label& l : d.Labels) {
        const bool side = l.Text == "R" || l.Text == "L";
        TextCentred(c, l.Text, l.At, side ? ButtonText : LabelColour, side ? 16 : 12, side);
    }
    // Last, so that no vessel or label covers it, and still under the clip of the group.
    if (state && group && !state->Caption.empty())
        DrawCaption(c, state->Caption, *group);
    cairo_restore(cr);
}

// ---------------------------------------------------------------- records

struct Record {
    // SpriteX and SpriteY are offsets from picture to sheet, not positions. Regions leave them at
    // zero, and Shown stays 0 in both files.
    int32_t Shown = 0, Used = 0, Left = 0, Top = 0, Right = 0, Bottom = 0, SpriteX = 0, SpriteY = 0;
    float V1 = 0, V2 = 0;
    std::string Label;
};

void WriteDef(const kyvgen::GenContext& ctx, const std::string& rel, const std::vector<Record>& records)
{
    // The file has a fixed length, so a short list is filled up with empty records to 128, which
    // makes 9216 bytes.
    if (records.size() > static_cast<size_t>(Records))
        ctx.Fail(rel + ": " + std::to_string(records.size()) + " records, at most 128");
    kyvgen::ByteWriter w;
    for (int i = 0; i < Records; ++i) {
        const Record r = i < static_cast<int>(records.size()) ? records[i] : Record{};
        if (r.Label.size() >= static_cast<size_t>(LabelBytes))
            ctx.Fail(rel + ": label too long: " + r.Label);
        // Each record begins with its own size.
        w.I32(RecordBytes);
        w.I32(r.Shown);
        w.I32(r.Used);
        w.I32(r.Left);
        w.I32(r.Top);
        w.I32(r.Right);
        w.I32(r.Bottom);
        w.I32(r.SpriteX);
        w.I32(r.SpriteY);
        w.F32(r.V1);
        w.F32(r.V2);
        w.I32(0);  // compartment: the program takes it from the label
        w.AnsiFixed(r.Label, LabelBytes);
    }
    if (w.Size() != static_cast<size_t>(Records * RecordBytes))
        ctx.Fail(rel + ": wrong size");
    ctx.WriteBytes(rel, w);
}

// The position digit of part k of n: the label "NAME-d" aims at the sample
// first + d x count / 9 of the segment.
int PartDigit(int k, int n) { return static_cast<int>((k + 0.5) * 9.0 / n); }

// A navigation region around its part of the vessel's centre line (the middle
// for a single region, else the place its label's digit aims at): the
// rectangle is centred there, so the mark and the selection sit on the vessel.
Record RegionRecord(const Diagram& d, const Region& r)
{
    // Dereferenced without a test because ReadDiagram has already checked that the vessel exists.
    const Vessel& v = *d.Find(r.Vessel);
    const std::vector<Pt> p = DenseLine(v.Points);
    const std::vector<double> s = ArcLengths(p);
    const double total = s.back();
    // For two parts the digits are 2 and 6, which puts the centres at 2.5 / 9 = 0.28 and 6.5 / 9 =
    // 0.72 of the length. Each part then reaches 0.25 to either side.
    const int digit = PartDigit(r.Part, r.Parts);
    const double at = r.Parts == 1 ? 0.5 : (digit + 0.5) / 9.0;
    const double from = r.Parts == 1 ? 0.0 : at - 0.5 / r.Parts, to = r.Parts == 1 ? 1.0 : at + 0.5 / r.Parts;
    size_t m = 0;
    while (m + 1 < p.size() && s[m] < at * total)
        ++m;
    // The greatest distances from the centre sample, not the extent of the part, so that the
    // rectangle can be the same on both sides of it.
    double hx = 0, hy = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (s[i] < from * total || s[i] > to * total)
            continue;
        hx = std::max(hx, std::fabs(p[i].X - p[m].X));
        hy = std::max(hy, std::fabs(p[i].Y - p[m].Y));
    }
    // For a vessel 6 px wide the pad is 9. A level part reaching 20 px to each side then gets
    // half-sizes of 29 and 9.
    const int pad = RegionPad + static_cast<int>(v.Width / 2);
    const int ax = std::clamp(static_cast<int>(hx) + pad, RegionMinHalf, RegionMaxHalf);
    const int ay = std::clamp(static_cast<int>(hy) + pad, RegionMinHalf, RegionMaxHalf);
    const int cx = static_cast<int>(std::lround(p[m].X)), cy = static_cast<int>(std::lround(p[m].Y));
    // Clipped at the picture's edge, the rectangle stays centred on the vessel.
    const int hxClip = std::min({ax, cx, d.Width - cx}), hyClip = std::min({ay, cy, d.Height - cy});
    Record rec;
    rec.Used = 1;
    rec.Left = cx - hxClip;
    rec.Top = cy - hyClip;
    rec.Right = cx + hxClip;
    rec.Bottom = cy + hyClip;
    rec.Label = r.Parts == 1 ? r.Label : r.Label + "-" + std::to_string(digit);
    return rec;
}

// Edges that merely touch do not count. Overlapping groups are refused because each crop shows the
// other group in its normal state, so the two would disagree about the shared pixels.
bool Overlap(const Group& a, const Group& b) { return a.L < b.R && b.L < a.R && a.T < b.B && b.T < a.B; }

}  // namespace

KYV_GEN_STEP(DiagramFiles, kyvgen::OrderFiles)
{
    const Diagram d = ReadDiagram(ctx);
    const std::string stem = Stem;

    // The picture.
    Canvas base(d.Width, d.Height);
    DrawDiagram(base, d, nullptr, nullptr);
    ctx.WritePng(stem + "1.png", base.Surface());

    // Navigation regions: the two buttons, then the vessels.
    std::vector<Record> nav(FirstVesselRegion);
    // The list already holds ten empty records, so the buttons go into fixed places and the vessel
    // regions begin at index 10 whatever buttons the source has.
    for (const Button& b : d.Buttons) {
        Record r;
        r.Used = 1;
        r.Left = b.L;
        r.Top = b.T;
        r.Right = b.R;
        r.Bottom = b.B;
        r.Label = b.Kind == "info" ? "INFO" : "PATHOLOGY";
        nav[b.Kind == "info" ? 1 : 0] = r;
    }
    // 118 regions fit after the first ten records; with more, WriteDef fails.
    for (const Region& r : d.Regions)
        nav.push_back(RegionRecord(d, r));
    WriteDef(ctx, stem + "1.def", nav);

    // Sprites: each group is a strip of cells, one per state, in the direction
    // its menu opens; the strips are packed in rows.
    for (size_t i = 0; i < d.Groups.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (Overlap(d.Groups[i], d.Groups[j]))
                ctx.Fail("diagram groups " + d.Groups[i].Label + " and " + d.Groups[j].Label + " overlap");
    struct Placed {
        int X, Y;
    };
    // All strips are placed before anything is drawn, because the sheet's height has to be known
    // when its surface is created.
    std::vector<Placed> strips;
    int x = 0, y = 0, rowHeight = 0, sheetHeight = 0;
    for (const Group& g : d.Groups) {
        const int w = g.R - g.L, h = g.B - g.T;
        const int n = static_cast<int>(g.States.size());
        // Gaps lie only between cells: three states of 40 px give 120 + 8 = 128.
        const int stripH = n * h + (n - 1) * CellGap;
        // A strip at the start of a row stays there whatever its width, since a new row would give
        // it no more room.
        if (x > 0 && x + w > SheetWidth) {
            x = 0;
            y += rowHeight + CellGap;
            rowHeight = 0;
        }
        strips.push_back({x, y});
        x += w + CellGap;
        rowHeight = std::max(rowHeight, stripH);
        sheetHeight = std::max(sheetHeight, y + stripH);
    }
    Canvas sheet(SheetWidth, sheetHeight);
    sheet.Clear(SheetColour.R, SheetColour.G, SheetColour.B);
    // Starts with the one unused record, which leaves 127 for sprites.
    std::vector<Record> sprites(FirstSpriteRecord);
    Canvas scratch(d.Width, d.Height);
    for (size_t gi = 0; gi < d.Groups.size(); ++gi) {
        const Group& g = d.Groups[gi];
        const int w = g.R - g.L, h = g.B - g.T;
        const int n = static_cast<int>(g.States.size());
        if (n < 2)
            ctx.Fail("diagram group " + g.Label + " needs a base state and one more");
        for (int k = 0; k < n; ++k) {
            const State& s = g.States[k];
            DrawDiagram(scratch, d, &s, &g);
            // For a menu that opens up, the order is reversed: of three states, number 0 goes into
            // cell 2. The first state thus lies at the bottom of the strip, next to where the menu
            // starts.
            const int cell = g.Direction < 0 ? n - 1 - k : k;
            const int cx = strips[gi].X, cy = strips[gi].Y + cell * (h + CellGap);
            cairo_t* cr = sheet.Cr();
            cairo_save(cr);
            // The whole scratch picture is painted with an offset, so without this clip it would
            // cover the neighbouring cells.
            cairo_rectangle(cr, cx, cy, w, h);
            cairo_clip(cr);
            // The offset moves the group's corner onto the cell: with L = 100 and a cell at 300
            // the picture is shifted by 200.
            cairo_set_source_surface(cr, scratch.Surface(), cx - g.L, cy - g.T);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_restore(cr);
            Record r;
            r.Used = s.Type;
            r.Left = g.L;
            r.Top = g.T;
            r.Right = g.R;
            r.Bottom = g.B;
            // The same offset as in the copy above, so picture x + SpriteX is the sheet x. It is
            // negative where the cell lies further left than the group does in the picture.
            r.SpriteX = cx - g.L;
            r.SpriteY = cy - g.T;
            r.V1 = static_cast<float>(s.V1);
            r.V2 = static_cast<float>(s.V2);
            // The states of a group share label and rectangle and follow each other in source
            // order, whichever way the cells run.
            r.Label = g.Label;
            sprites.push_back(r);
        }
    }
    ctx.WritePng(stem + "2.png", sheet.Surface());
    WriteDef(ctx, stem + "2.def", sprites);
}
