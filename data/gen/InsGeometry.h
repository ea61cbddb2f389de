// Geometry of the anatomical views, read from data/src/ins/<code>.txt (format
// in data/src/ins/README.txt); shared by the segment-file and picture writers.
#pragma once

#include "Generator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kyvgen {

// Loads the text description of an anatomical view into an InsView and derives further geometry
// from it. LoadInsView reads a file line by line; a "like" or "mirror" line makes it load another
// view recursively, and MirrorView flips that copy for "mirror", after which later lines change or
// extend it. The finished view computes skin heights and grid points on demand from its grid
// fields. InsViewCodes lists the codes that can be loaded.
struct InsPoint {
    double X = 0, Y = 0, Z = 0;
};

struct InsSegment {
    std::string Name;
    double Echo = 1.0;
    std::vector<InsPoint> Points;
};

struct InsWindow {
    double X = 0, Y = 0, Z = 0, Radius = 0, Weight = 1.0;
};

struct InsView {
    std::string Code;
    int Approach = 1;
    bool Mirrored = false;  // drawn as the mirror image of its source view
    double OriginX = 400, OriginY = 300, InsK = 0.3, AnaK = 0.31;
    double ProbeX = 0, ProbeY = 0;
    double Handle = 40, Cone = 16, A1deg = 0, A2deg = 0, Depth = 50;
    double AxialX = 32, AxialY = 32;
    int Flags = 0;
    // Set by the "grid" directive. Without it GridPoints returns nothing, while SkinZ still works
    // from the default values and gives a flat surface at 60.
    bool HasGrid = false;
    double GridX0 = 0, GridX1 = 0, GridY0 = 0, GridY1 = 0, GridStep = 8, GridZ = 60, GridRx = 0, GridRy = 0;
    std::vector<InsWindow> Windows;
    std::vector<InsSegment> Segments;

    // Approximates a curved surface by a parabola in both directions; a radius of 0 or less means
    // flat in that direction. With GridZ 60, GridRx 50 and x 10 the drop is 100 / 100 = 1, so z is
    // 59.
    double SkinZ(double x, double y) const
    {
        double z = GridZ;
        if (GridRx > 0)
            z -= x * x / (2 * GridRx);
        if (GridRy > 0)
            z -= y * y / (2 * GridRy);
        return z;
    }
    std::vector<InsPoint> GridPoints() const
    {
        std::vector<InsPoint> pts;
        if (!HasGrid || GridStep <= 0)
            return pts;
        // The small tolerance keeps the last row and column when repeated addition of the step
        // overshoots the end slightly. A range of 0..16 with step 8 gives 0, 8 and 16.
        for (double y = GridY0; y <= GridY1 + 1e-6; y += GridStep)
            for (double x = GridX0; x <= GridX1 + 1e-6; x += GridStep)
                pts.push_back({x, y, SkinZ(x, y)});
        return pts;
    }
    std::string PictureBase() const { return Code.substr(0, Code.size() - 2); }
    double ProbeZ() const { return SkinZ(ProbeX, ProbeY); }
};

// Swaps the side letter right after the last dash, so "A-R" becomes "A-L". Names without a dash or
// with another letter there come back unchanged.
inline std::string MirrorName(std::string n)
{
    const size_t p = n.rfind('-');
    if (p != std::string::npos && p + 1 < n.size()) {
        if (n[p + 1] == 'R')
            n[p + 1] = 'L';
        else if (n[p + 1] == 'L')
            n[p + 1] = 'R';
    }
    return n;
}

inline InsView MirrorView(InsView v)
{
    v.Mirrored = !v.Mirrored;
    v.ProbeX = -v.ProbeX;
    v.A1deg = -v.A1deg;
    // The range is negated and its ends swapped so that it still ascends: -10..30 becomes -30..10.
    // The old start is kept because the next line overwrites it.
    const double x0 = v.GridX0;
    v.GridX0 = -v.GridX1;
    v.GridX1 = -x0;
    for (InsWindow& w : v.Windows)
        w.X = -w.X;
    for (InsSegment& s : v.Segments) {
        s.Name = MirrorName(s.Name);
        for (InsPoint& p : s.Points)
            p.X = -p.X;
    }
    return v;
}

// Reads data/src/ins/<code>.txt, following "like" and "mirror" references.
inline InsView LoadInsView(const GenContext& ctx, const std::string& code, int depth = 0)
{
    // Also ends circular references, which would otherwise recurse without limit.
    if (depth > 4)
        ctx.Fail("ins/" + code + ".txt: references nest too deep");
    const std::string rel = "ins/" + code + ".txt";
    std::istringstream in(ctx.ReadSourceText(rel));
    InsView v;
    v.Code = code;
    InsSegment* seg = nullptr;
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        ctx.Fail(rel + " line " + std::to_string(lineNo) + ": " + why);
    };
    while (std::getline(in, line)) {
        ++lineNo;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        std::istringstream ls(line);
        // Makes the decimal point independent of the global locale.
        ls.imbue(std::locale::classic());
        std::string key;
        if (!(ls >> key))
            continue;
        auto nums = [&](int n) {
            std::vector<double> v2(n);
            for (double& d : v2)
                if (!(ls >> d))
                    fail("expected " + std::to_string(n) + " numbers after " + key);
            return v2;
        };
        if (key == "code") {
            std::string c;
            ls >> c;
            if (c != code)
                fail("code " + c + " differs from the file name");
        } else if (key == "like" || key == "mirror") {
            std::string other;
            ls >> other;
            // The loaded view replaces everything read so far, so this line belongs before the
            // file's own settings. The code is then set back to this file's, and the segment
            // pointer is cleared because the old list is gone.
            InsView base = LoadInsView(ctx, other, depth + 1);
            if (key == "mirror")
                base = MirrorView(base);
            base.Code = code;
            v = base;
            seg = nullptr;
        } else if (key == "approach") {
            v.Approach = static_cast<int>(nums(1)[0]);
        } else if (key == "origin") {
            auto n = nums(2);
            v.OriginX = n[0];
            v.OriginY = n[1];
        } else if (key == "insk") {
            v.InsK = nums(1)[0];
        } else if (key == "anak") {
            v.AnaK = nums(1)[0];
        } else if (key == "probe") {
            auto n = nums(2);
            v.ProbeX = n[0];
            v.ProbeY = n[1];
        } else if (key == "handle") {
            v.Handle = nums(1)[0];
        } else if (key == "cone") {
            v.Cone = nums(1)[0];
        } else if (key == "angles") {
            auto n = nums(2);
            v.A1deg = n[0];
            v.A2deg = n[1];
        } else if (key == "depth") {
            v.Depth = nums(1)[0];
        } else if (key == "axial") {
            auto n = nums(2);
            v.AxialX = n[0];
            v.AxialY = n[1];
        } else if (key == "flags") {
            v.Flags = static_cast<int>(nums(1)[0]);
        } else if (key == "grid") {
            auto n = nums(8);
            v.HasGrid = true;
            v.GridX0 = n[0];
            v.GridX1 = n[1];
            v.GridY0 = n[2];
            v.GridY1 = n[3];
            v.GridStep = n[4];
            v.GridZ = n[5];
            v.GridRx = n[6];
            v.GridRy = n[7];
            if (v.GridStep <= 0 || v.GridStep >= 10)
                fail("grid spacing must lie in 0..10 mm");
        } else if (key == "window") {
            auto n = nums(5);
            v.Windows.push_back({n[0], n[1], n[2], n[3], n[4]});
        } else if (key == "seg") {
            InsSegment s;
            if (!(ls >> s.Name))
                fail("seg without a name");
            if (s.Name.size() > 6)
                fail("segment name longer than 6 characters");
            // The value is optional, and a failed read can leave 0 in it, so the default is put
            // back.
            if (!(ls >> s.Echo))
                s.Echo = 1.0;
            v.Segments.push_back(s);
            // Taken after the push, which may move the list's elements and make older pointers
            // invalid.
            seg = &v.Segments.back();
        } else if (key == "prepend") {
            std::string name;
            ls >> name;
            auto n = nums(3);
            auto it = std::find_if(v.Segments.begin(), v.Segments.end(),
                                   [&](const InsSegment& e) { return e.Name == name; });
            if (it == v.Segments.end())
                fail("prepend to a segment that does not exist: " + name);
            it->Points.insert(it->Points.begin(), InsPoint{n[0], n[1], n[2]});
            // Point lines need a new "seg" after this.
            seg = nullptr;
        } else if (key == "drop") {
            std::string name;
            ls >> name;
            // Removes the first match; unlike "prepend", an unknown name is ignored. Erasing
            // shifts the later segments, so the pointer is cleared.
            for (size_t i = 0; i < v.Segments.size(); ++i)
                if (v.Segments[i].Name == name) {
                    v.Segments.erase(v.Segments.begin() + static_cast<long>(i));
                    break;
                }
            seg = nullptr;
        } else {
            // A control point of the current segment.
            std::istringstream ps(line);
            ps.imbue(std::locale::classic());
            InsPoint p;
            // The line is parsed again from its start because key has already taken the first
            // number. A misspelt directive also ends up here and fails as a number.
            if (!seg || !(ps >> p.X >> p.Y >> p.Z))
                fail("unknown directive " + key);
            seg->Points.push_back(p);
        }
    }
    if (v.InsK <= 0 || v.AnaK <= 0)
        ctx.Fail(rel + ": insk and anak must be above 0");
    return v;
}

// Every view code that has a source file, in name order.
inline std::vector<std::string> InsViewCodes(const GenContext& ctx)
{
    std::vector<std::string> codes;
    for (const auto& e : fs::directory_iterator(ctx.Src("ins"))) {
        const std::string name = e.path().filename().string();
        // Seven characters of code plus ".txt" make 11, so README.txt with 10 is skipped.
        if (name.size() == 11 && name.substr(7) == ".txt")
            codes.push_back(name.substr(0, 7));
    }
    // Directory iteration has no defined order, so sorting keeps the result repeatable.
    std::sort(codes.begin(), codes.end());
    return codes;
}

}  // namespace kyvgen
