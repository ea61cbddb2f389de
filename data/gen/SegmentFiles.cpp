// Writes Ins/<code>.seg for every view source in data/src/ins: a 512-byte header
// and 20-byte control points (PROBE grid, WINDOW points, vessel segments).
#include "Generator.h"
#include "InsGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns each insonation view into one binary segment file. The points are gathered first, in the
// order grid, windows, vessel segments, while the segment names collect into a table that the
// points refer to by index. The limits are checked before any byte is laid out, then the header is
// written field by field and the points follow it. The order of the write calls is the file
// format, so a field moved or added shifts what comes after it.
constexpr int HeaderBytes = 512;
constexpr int MaxPoints = 128;
constexpr int MaxNames = 32;
constexpr int NameField = 7;
constexpr double DegToRad = 3.14159265358979323846 / 180.0;
constexpr int ResetMark = 3202;
constexpr int NamesEnd = 272;  // header offset after the name table
// Design sheet, px: baseline y of the upper (top) and the lower (side) view,
// x of the model origin, and the y that divides the two views.
constexpr float DesignLayout[4] = {138.0f, 340.0f, 137.0f, 266.0f};

uint32_t PackValue(double value, double radius_mm)
{
    const uint32_t v = static_cast<uint32_t>(std::clamp(std::lround(value * 100.0), 0L, 0x7FFFL));
    const uint32_t r = static_cast<uint32_t>(std::clamp(std::lround(radius_mm * 10.0), 0L, 0xFFFL));
    return (v << 16) | r;
}

struct OutPoint {
    int Name;
    double X, Y, Z;
    uint32_t Packed;
};

void WriteSegFile(const kyvgen::GenContext& ctx, const kyvgen::InsView& v)
{
    // These two must stay first, because grid and window points are stored with the literal
    // indices 0 and 1.
    std::vector<std::string> names = {"PROBE", "WINDOW"};
    // Segments that share a name share one table entry; a new name is appended and gets the next
    // index.
    auto nameIndex = [&](const std::string& n) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == n)
                return static_cast<int>(i);
        names.push_back(n);
        return static_cast<int>(names.size() - 1);
    };
    std::vector<OutPoint> points;
    for (const kyvgen::InsPoint& p : v.GridPoints())
        points.push_back({0, p.X, p.Y, p.Z, 0});
    for (const kyvgen::InsWindow& w : v.Windows)
        points.push_back({1, w.X, w.Y, w.Z, PackValue(w.Weight, w.Radius)});
    for (const kyvgen::InsSegment& s : v.Segments) {
        const int n = nameIndex(s.Name);
        for (const kyvgen::InsPoint& p : s.Points)
            points.push_back({n, p.X, p.Y, p.Z, PackValue(s.Echo, 0)});
    }
    if (points.empty())
        ctx.Fail(v.Code + ": no control points");
    if (points.size() > MaxPoints)
        ctx.Fail(v.Code + ": " + std::to_string(points.size()) + " control points, at most 128");
    if (names.size() > MaxNames)
        ctx.Fail(v.Code + ": more than 32 segment names");

    kyvgen::ByteWriter w;
    w.I32(HeaderBytes);
    // This is the index of the last point, not the count: 128 points are stored as 127.
    w.I32(static_cast<int32_t>(points.size()) - 1);
    w.I32(static_cast<int32_t>(names.size()));
    w.F32(static_cast<float>(v.OriginX));
    w.F32(static_cast<float>(v.OriginY));
    w.I32(v.Approach);
    w.F32(static_cast<float>(v.InsK));
    for (float f : DesignLayout)
        w.F32(f);
    w.F32(static_cast<float>(v.AnaK));
    // All 32 fields are written, the unused ones empty. Twelve 4-byte fields come before them, so
    // the table ends at 48 + 32 * 7 = 272, which is NamesEnd.
    for (int i = 0; i < MaxNames; ++i)
        w.AnsiFixed(i < static_cast<int>(names.size()) ? names[i] : std::string(), NameField);
    w.PadTo(NamesEnd);
    w.F32(static_cast<float>(v.ProbeX));
    w.F32(static_cast<float>(v.ProbeY));
    w.F32(static_cast<float>(v.ProbeZ()));
    w.F32(static_cast<float>(v.Handle));
    w.F32(static_cast<float>(v.Cone));
    // The view holds these two angles in degrees, the file in radians.
    w.F32(static_cast<float>(v.A1deg * DegToRad));
    w.F32(static_cast<float>(v.A2deg * DegToRad));
    w.F32(static_cast<float>(v.Depth));
    w.I32(0);
    w.F32(static_cast<float>(v.AxialX));
    w.F32(static_cast<float>(v.AxialY));
    w.I32(0);  // sample count, filled at run time
    w.I32(0);
    w.I32(0);
    w.I32(ResetMark);
    w.I32(v.Flags);
    w.PadTo(HeaderBytes);
    for (const OutPoint& p : points) {
        w.I32(p.Name);
        w.F32(static_cast<float>(p.X));
        w.F32(static_cast<float>(p.Y));
        w.F32(static_cast<float>(p.Z));
        w.U32(p.Packed);
    }
    ctx.WriteBytes("Ins/" + v.Code + ".seg", w);
}

}  // namespace

KYV_GEN_STEP(SegmentFiles, kyvgen::OrderFiles)
{
    for (const std::string& code : kyvgen::InsViewCodes(ctx))
        WriteSegFile(ctx, kyvgen::LoadInsView(ctx, code));
}
