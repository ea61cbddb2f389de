/*
 * Decodes the bytes of a segment file into a header and a list of named control points, rejects
 * damaged input with a message, and derives everything else the model holds from those two.
 * ReadSegFile loads the bytes, DecodeSegBytes checks them into scratch storage, and ReadSegBytes
 * copies the result into the model and then finds the probe and window points, projects the points
 * to pixels and sorts segments by depth. BuildVesselPaths is a separate later step: it turns the
 * points into evenly spaced, smoothed centre lines, using the echo values that the projection step
 * stored in PointRecords. Header.ApproachMask ties it together, choosing the name list, path set,
 * mirroring, compartments and sample weights.
 */
#include "anatomy/SegFile.h"

#include "model/CompartmentNames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// AssemblePath computes its step count with the factor 2, the reciprocal of this spacing, so the
// two must change together.
constexpr float ResampleStep_mm = 0.5f;   // centre-line sample spacing
constexpr float MinStepLength_mm = 0.1f;  // shorter steps carry no direction
// End index 9 means ten samples. BuildVesselPaths uses the same limit to decide which paths are
// joined, so unsmoothed paths are also left unmoved.
constexpr int MinSmoothedEndIndex = 9;    // paths up to this end index stay raw
constexpr float ForwardGainPos = 0.3f;    // tracking filter, forward pass
constexpr float ForwardGainVel = 0.015f;
constexpr float BackwardGainPos = 0.4f;  // tracking filter, backward pass
constexpr float BackwardGainVel = 0.02f;
constexpr float DefaultDiameter_mm = 3.0f;      // without model arrays
constexpr float StenosisNarrowing_pct = 10.0f;  // above it the sample diameter shrinks
constexpr float DefaultInsK = 0.3f;
constexpr float DefaultAnaK = 0.31f;
constexpr float MinScaleK = 1e-4f;            // smallest usable InsK / AnaK
constexpr int32_t MinHeaderBytes = 336;       // a header holds every field up to the flags word
constexpr float MaxCoordinate_mm = 10000.0f;  // model coordinates, lengths and depths beyond this are damage
constexpr float MaxPixel = 100000.0f;         // picture offsets and layout positions, px
constexpr float MaxScaleK = 100.0f;           // mm per pixel
constexpr float MaxAngle_rad = 8.0f;          // beam angles

// Default names for one approach. A name's position in the list becomes its index in Header.Names,
// the same index that control points store in NameIndex, so entries cannot be reordered freely.
struct NameList {
    int Mask;
    const char* const* Names;
    int Count;
};

// Names are mostly padded with blanks to six characters, which leaves one byte for the terminator
// in a seven-byte name field. Searches trim the blanks first.
const char* const NamesTR[] = {"PROBE ", "WINDOW", "SIPH-R", "ICAT-R", "MCS1-R", "MCA1-R", "MCA2-R",
                               "MCA3-R", "MCA4-R", "ACA1-R", "ACA2-R", "ACOA  ", "ACA2-L", "ACA1-L",
                               "ICAT-L", "MCS1-L", "MCA1-L", "BASA  ", "PCA1-R", "PCA2-R", "PCOA-R",
                               "PCA1-L", "PCA2-L", "PCOA-L", "NONE  "};
const char* const NamesTL[] = {"PROBE ", "WINDOW", "SIPH-L", "ICAT-L", "MCS1-L", "MCA1-L", "MCA2-L",
                               "MCA3-L", "MCA4-L", "ACA1-L", "ACA2-L", "ACOA  ", "ACA2-R", "ACA1-R",
                               "ICAT-R", "MCS1-R", "MCA1-R", "BASA  ", "PCA1-L", "PCA2-L", "PCOA-L",
                               "PCA1-R", "PCA2-R", "PCOA-R", "NONE  "};
const char* const NamesOR[] = {"PROBE ", "WINDOW", "SPHS-R", "SPH1-R", "SPH2-R", "ICAT-R", "OPHA-R",
                               "ACA1-L", "ACA2-L", "ACA1-R", "ACA2-R", "MCS1-L", "ACOA  ", "NONE  "};
const char* const NamesOL[] = {"PROBE ", "WINDOW", "SPHS-L", "SPH1-L", "SPH2-L", "ICAT-L", "OPHA-L",
                               "ACA1-R", "ACA2-R", "ACA1-L", "ACA2-L", "MCS1-R", "ACOA  ", "NONE  "};
const char* const NamesFC[] = {"PROBE ", "WINDOW", "VA2-R", "VA3-R", "PICA-R", "VA2-L",  "VA3-L",
                               "PICA-L", "BASS  ", "BA1",   "BA2",   "PCA1-R", "PCA1-L", "NONE "};
const char* const NamesER[] = {"PROBE ", "WINDOW", "INOM-R", "SUB1-R", "SUBS-R", "SUB2-R",
                               "CCA1-R", "CCA2-R", "ECAS-R", "ECA1-R", "ECA2-R", "ICAS-R",
                               "ICA1-R", "ICA2-R", "VA1-R",  "NONE  "};
const char* const NamesEL[] = {"PROBE ", "WINDOW", "INOM-L", "SUB1-L", "SUBS-L", "SUB2-L",
                               "CCA1-L", "CCA2-L", "ECAS-L", "ECA1-L", "ECA2-L", "ICAS-L",
                               "ICA1-L", "ICA2-L", "VA1-L",  "NONE  "};
const char* const NamesXR[] = {"PROBE ", "WINDOW", "SIPH-R", "ICAT-R", "MCS1-R", "MCA1-R",
                               "MCA2-R", "MCA3-R", "MCA4-R", "ACA1-R", "ACA2-R"};

// Lists are tried from top to bottom and the first one sharing a bit with the mask wins, so the
// order is a priority when several bits are set.
const NameList DefaultNameLists[] = {
    {ApproachTR, NamesTR, static_cast<int>(std::size(NamesTR))},
    {ApproachTL, NamesTL, static_cast<int>(std::size(NamesTL))},
    {ApproachOR, NamesOR, static_cast<int>(std::size(NamesOR))},
    {ApproachOL, NamesOL, static_cast<int>(std::size(NamesOL))},
    {ApproachFC, NamesFC, static_cast<int>(std::size(NamesFC))},
    {ApproachER, NamesER, static_cast<int>(std::size(NamesER))},
    {ApproachEL, NamesEL, static_cast<int>(std::size(NamesEL))},
    {ApproachXR, NamesXR, static_cast<int>(std::size(NamesXR))},
};

// Text lists the segment names that make up one path, matched by substring search. A leading
// "connect" means the path starts at the last control point of the name right behind that word.
// Flags are passed through unchanged to the finished path.
struct PathDef {
    const char* Text;
    int Flags;
};

// Order must hold at least Count entries, each a valid index into Paths, because BuildVesselPaths
// copies that many into DrawOrder.
struct PathSet {
    int Mask;
    const PathDef* Paths;
    int Count;
    const int* Order;
};

// A connecting path must come after the path it attaches to, because joining looks only at earlier
// entries. Here entry 7 hangs on PCA1-R from entry 6, which itself hangs on BASA from entry 5.
const PathDef PathsTR[] = {
    {"SIPH-R  ICAT-R  MCS1-R  MCA1-R   ", 0}, {"connectMCA1-R  MCA2-R  ", 5},
    {"connectMCA1-R  MCA3-R  ", 5},           {"connectMCA1-R  MCA4-R  ", 5},
    {"connectICAT-R  ACA1-R  ACA2-R  ", 5},   {"BASA   ", 0},
    {"connectBASA    PCA1-R  PCA2-R  ", 5},   {"connectPCA1-R   PCOA-R  ", 13},
    {"connectBASA    PCA1-L  PCA2-L  ", 5},   {"ICAT-L  MCS1-L  MCA1-L  ", 0},
    {"connectPCA1-L   PCOA-L   ", 13},        {"ACA1-L  ACA2-L  ", 5},
    {"connectACA1-L  ACOA    ", 13},
};
const PathDef PathsTL[] = {
    {"SIPH-L  ICAT-L  MCS1-L  MCA1-L   ", 0}, {"connectMCA1-L  MCA2-L  ", 5},
    {"connectMCA1-L  MCA3-L  ", 5},           {"connectMCA1-L  MCA4-L  ", 5},
    {"connectICAT-L  ACA1-L  ACA2-L  ", 5},   {"BASA   ", 0},
    {"connectBASA    PCA1-L  PCA2-L  ", 5},   {"connectPCA1-L   PCOA-L  ", 13},
    {"connectBASA    PCA1-R  PCA2-R  ", 5},   {"ICAT-R  MCS1-R  MCA1-R  ", 0},
    {"connectPCA1-R   PCOA-R   ", 13},        {"ACA1-R  ACA2-R  ", 5},
    {"connectACA1-L  ACOA    ", 13},
};
// A permutation of the 13 temporal paths: path 9 comes first in the draw order, and the main path
// 0 with its branches 1 to 3 comes last.
const int OrderTemporal[] = {9, 11, 12, 8, 10, 5, 6, 7, 4, 0, 1, 2, 3};
const PathDef PathsOR[] = {
    {"SPHS-R   SPH1-R   SPH2-R   ICAT-R   ", 0},
    {"connect SPH1-R   OPHA-R  ", 5},
    {"ACA1-R    ACA2-R   ", 1},
    {"MCS1-L    ", 0},
    {"ACA1-L    ACA2-L   ", 1},
    {"connect ACA1-L   ACOA   ", 13},
};
const PathDef PathsOL[] = {
    {"SPHS-L   SPH1-L   SPH2-L   ICAT-L  ", 0},
    {"connect SPH1-L   OPHA-L  ", 5},
    {"ACA1-L    ACA2-L   ", 1},
    {"MCS1-R    ", 0},
    {"ACA1-R    ACA2-R   ", 1},
    {"connect ACA1-L   ACOA   ", 13},
};
const PathDef PathsFC[] = {
    {"VA2-L   VA3-L  BA1    BA2    ", 0}, {"VA2-R   VA3-R  ", 9},         {"connect VA2-L  PICA-L  ", 0},
    {"connect VA2-R  PICA-R  ", 0},       {"connect BA2    PCA1-R  ", 1}, {"connect BA2    PCA1-L  ", 1},
};
const PathDef PathsER[] = {
    {"INOM-R  CCA1-R  CCA2-R  ICAS-R  ICA1-R  ", 0},
    {"SUBS-R  SUB1-R  ", 1},
    {"connect CCA2-R  ECAS-R  ECA1-R ", 0},
    {"VA1-R  ", 1},
};
const PathDef PathsEL[] = {
    {"CCA1-L   CCA2-L  ICAS-L  ICA1-L  ", 0},
    {"SUBS-L  SUB1-L  ", 0},
    {"connect CCA2-L  ECAS-L  ECA1-L ", 0},
    {"VA1-L  ", 1},
};
const PathDef PathsXR[] = {{"MCS1-R  MCA1-R  NONE  ", 0}};
// Shared by sets of one to six paths, since only as many leading entries are read as the set has
// paths.
const int OrderSix[] = {0, 1, 2, 3, 4, 5};

const PathSet PathSets[] = {
    {ApproachTR, PathsTR, static_cast<int>(std::size(PathsTR)), OrderTemporal},
    {ApproachTL, PathsTL, static_cast<int>(std::size(PathsTL)), OrderTemporal},
    {ApproachOR, PathsOR, static_cast<int>(std::size(PathsOR)), OrderSix},
    {ApproachOL, PathsOL, static_cast<int>(std::size(PathsOL)), OrderSix},
    {ApproachFC, PathsFC, static_cast<int>(std::size(PathsFC)), OrderSix},
    {ApproachER, PathsER, static_cast<int>(std::size(PathsER)), OrderSix},
    {ApproachEL, PathsEL, static_cast<int>(std::size(PathsEL)), OrderSix},
    {ApproachXR, PathsXR, static_cast<int>(std::size(PathsXR)), OrderSix},
};

// Little-endian field readers over a bounded byte range.
int32_t ReadI32(const uint8_t* p)
{
    // Assembling from single bytes works at any alignment and on any host byte order. The shifts
    // are done unsigned because a top byte of 0x80 or more would overflow a signed int. The caller
    // must guarantee four readable bytes.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
uint32_t ReadU32(const uint8_t* p) { return static_cast<uint32_t>(ReadI32(p)); }
float ReadF32(const uint8_t* p)
{
    const uint32_t u = ReadU32(p);
    float f;
    // Copying the bits avoids the undefined behaviour of reading an integer through a float
    // pointer. The bytes 00 00 80 3F give 0x3F800000, which is 1.0.
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Each byte becomes one wide character, which is right for ASCII text such as the messages built
// here but would not decode UTF-8.
std::wstring Widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// All arguments are long, so every placeholder in fmt must be %ld; arguments the format does not
// use are ignored.
std::wstring Format(const char* fmt, long a, long b = 0, long c = 0)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b, c);
    return Widen(buf);
}

// Length of a stored name without its trailing blanks.
size_t TrimmedLength(const char* name)
{
    size_t n = std::strlen(name);
    while (n > 0 && name[n - 1] == ' ')
        --n;
    return n;
}

// Position of the trimmed name in text, or npos; an empty name never matches.
size_t FindName(const char* name, const char* text)
{
    const size_t n = TrimmedLength(name);
    // An empty search string would be found at position 0 of every text, so it is turned away
    // first.
    if (n == 0)
        return std::string::npos;
    return std::string_view(text).find(std::string_view(name, n));
}

// The order array sets the priority when mask has several bits; 0 means none of the listed bits is
// set.
int FirstSetBit(int mask, const int* order, int count)
{
    for (int i = 0; i < count; ++i)
        if (mask & order[i])
            return order[i];
    return 0;
}

}  // namespace

CSegModel::CSegModel() { ResetSegmentModel(); }

// The pointer refers into Header and its text changes when the names are reloaded. An index out of
// range gives an empty string, so callers can search the result without a null check.
const char* CSegModel::Name(int index) const
{
    if (index < 0 || index >= SegMaxNames)
        return "";
    return Header.Names[index];
}

void CSegModel::ResetSegmentModel()
{
    Header = SegFileHeader{};
    for (SegControlPoint& p : Points)
        p = SegControlPoint{};
    for (SegPointRecord& r : PointRecords)
        r = SegPointRecord{};
    m_last = 0;
    m_probeFirst = 0;
    // A last index of -1 with a first index of 0 describes an empty probe range; for the other
    // fields -1 means not found.
    m_probeLast = -1;
    m_probeName = -1;
    m_windowFirst = -1;
    m_windowLast = -1;
    m_windowName = -1;
    m_firstVesselPoint = 0;
    // This has to follow the header reset, which would wipe the names again.
    SetDefaultSegmentNames(ApproachTR);
}

// Replaces the whole name table and its count but leaves Header.ApproachMask alone. If no list
// matches the mask, the table stays empty with a count of 0.
void CSegModel::SetDefaultSegmentNames(int approachMask)
{
    for (auto& n : Header.Names)
        std::memset(n, 0, sizeof n);
    Header.NameCount = 0;
    for (const NameList& list : DefaultNameLists) {
        if (!(approachMask & list.Mask))
            continue;
        for (int i = 0; i < list.Count && i < SegMaxNames; ++i)
            std::strncpy(Header.Names[i], list.Names[i], SegNameFieldBytes);
        Header.NameCount = list.Count;
        return;
    }
}

namespace {

// The bytes of a segment file (a little more than the largest valid file, to notice longer ones).
bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>* bytes)
{
    std::string narrow;
    for (wchar_t c : path) {
        // UTF-8 encoding of the wide path.
        const uint32_t u = static_cast<uint32_t>(c);
        if (u < 0x80) {
            narrow += static_cast<char>(u);
        } else if (u < 0x800) {
            // Two-byte form: the lead byte carries the upper bits and the next byte the lower six.
            // U+00E9 becomes C3 A9.
            narrow += static_cast<char>(0xC0 | (u >> 6));
            narrow += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            narrow += static_cast<char>(0xE0 | (u >> 12));
            narrow += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            narrow += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            narrow += static_cast<char>(0xF0 | (u >> 18));
            narrow += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            narrow += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            narrow += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    std::ifstream in(narrow, std::ios::binary);
    if (!in)
        return false;
    constexpr size_t readLimit = SegHeaderBytes + SegPointBytes * SegMaxControlPoints + 1;
    bytes->resize(readLimit);
    in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(readLimit));
    // A file shorter than the limit sets the stream's fail state, yet gcount still tells how much
    // arrived. Short and even empty files therefore count as read here, and DecodeSegBytes reports
    // the truncation.
    bytes->resize(static_cast<size_t>(in.gcount()));
    return true;
}

}  // namespace

// Runs the same decoding as a real load but into local storage, so the model keeps its contents
// whatever the outcome. The message may be null and is written only on failure.
bool CSegModel::CheckSegFile(const std::wstring& path, std::wstring* message)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, &bytes)) {
        if (message)
            *message = L"Segment file cannot be opened: " + path;
        return false;
    }
    SegFileHeader hd;
    SegControlPoint pts[SegMaxControlPoints];
    int last = 0;
    std::wstring why;
    if (!DecodeSegBytes(bytes.data(), bytes.size(), &hd, pts, &last, &why)) {
        if (message)
            *message = L"Segment file " + path + L": " + why;
        return false;
    }
    return true;
}

// On failure the model still holds what it had before, because ReadSegBytes assigns nothing until
// decoding has succeeded. The reason is passed on with the path put in front.
bool CSegModel::ReadSegFile(const std::wstring& path, const wchar_t* viewCode, std::wstring* message)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, &bytes)) {
        if (message)
            *message = L"Segment file cannot be opened: " + path;
        return false;
    }
    std::wstring why;
    if (!ReadSegBytes(bytes.data(), bytes.size(), viewCode, &why)) {
        if (message)
            *message = L"Segment file " + path + L": " + why;
        return false;
    }
    return true;
}

// Points must have room for SegMaxControlPoints entries. Header and lastPoint are written only on
// success, but points may already be partly filled when a later point fails, so callers pass a
// scratch array.
bool CSegModel::DecodeSegBytes(const uint8_t* data, size_t size, SegFileHeader* header,
                               SegControlPoint* points, int* lastPoint, std::wstring* message)
{
    auto fail = [message](const std::wstring& why) {
        if (message)
            *message = why;
        return false;
    };
    if (data == nullptr || size < 4)
        return fail(L"truncated: no header size");
    const int32_t h = ReadI32(data);
    if (h < MinHeaderBytes || h > SegHeaderBytes)
        return fail(Format("header size %ld outside 336..512", h));
    // After this test any offset inside the header is also inside the data, which is why the field
    // readers below compare with h alone.
    if (static_cast<size_t>(h) > size)
        return fail(Format("truncated: header of %ld bytes, file of %ld bytes", h, static_cast<long>(size)));

    // Decode into a fresh header; fields beyond h keep their reset values.
    SegFileHeader hd;
    for (auto& n : hd.Names)
        std::memset(n, 0, sizeof n);
    hd.NameCount = 0;
    // Tells whether a field lies wholly inside the stored header. With the minimum of 336 bytes
    // the flags word at offset 332 just fits.
    auto has = [h](int offset, int bytes) { return offset + bytes <= h; };
    auto i32 = [&](int off, int32_t& v) {
        if (has(off, 4))
            v = ReadI32(data + off);
    };
    auto f32 = [&](int off, float& v) {
        if (has(off, 4))
            v = ReadF32(data + off);
    };
    hd.HeaderSize = h;
    i32(4, hd.LastPoint);
    i32(8, hd.NameCount);
    f32(12, hd.OriginX_px);
    f32(16, hd.OriginY_px);
    i32(20, hd.ApproachMask);
    f32(24, hd.InsK);
    for (int i = 0; i < 4; ++i)
        f32(28 + 4 * i, hd.DesignLayout[i]);
    f32(44, hd.AnaK);
    f32(272, hd.ProbeX_mm);
    f32(276, hd.ProbeY_mm);
    f32(280, hd.ProbeZ_mm);
    f32(284, hd.HandleRadius_mm);
    f32(288, hd.ConeWidth_mm);
    f32(292, hd.A1_rad);
    f32(296, hd.A2_rad);
    f32(300, hd.Depth_mm);
    f32(308, hd.AxialOffset[0]);
    f32(312, hd.AxialOffset[1]);
    i32(332, hd.Flags);

    // The count must be checked before the loop, as it bounds the writes into hd.Names. Names
    // start at offset 48, and 32 fields of seven bytes end right before the probe position at 272.
    if (hd.NameCount < 0 || hd.NameCount > SegMaxNames)
        return fail(Format("name count %ld outside 0..32", hd.NameCount));
    for (int i = 0; i < hd.NameCount; ++i) {
        const int off = 48 + SegNameFieldBytes * i;
        if (!has(off, SegNameFieldBytes))
            return fail(Format("name %ld lies beyond the header", i));
        const uint8_t* field = data + off;
        const void* zero = std::memchr(field, 0, SegNameFieldBytes);
        if (zero == nullptr)
            return fail(Format("name %ld is not terminated within 7 bytes", i));
        // Only the bytes before the terminator are copied; the closing zero comes from clearing
        // the names above.
        std::memcpy(hd.Names[i], field, static_cast<const uint8_t*>(zero) - field);
    }

    // Every number later scaled into pixels or sample counts stays within a range that fits an int.
    const struct {
        float Value, Limit;
    } floats[] = {{hd.OriginX_px, MaxPixel},
                  {hd.OriginY_px, MaxPixel},
                  {hd.InsK, MaxScaleK},
                  {hd.AnaK, MaxScaleK},
                  {hd.DesignLayout[0], MaxPixel},
                  {hd.DesignLayout[1], MaxPixel},
                  {hd.DesignLayout[2], MaxPixel},
                  {hd.DesignLayout[3], MaxPixel},
                  {hd.ProbeX_mm, MaxCoordinate_mm},
                  {hd.ProbeY_mm, MaxCoordinate_mm},
                  {hd.ProbeZ_mm, MaxCoordinate_mm},
                  {hd.HandleRadius_mm, MaxCoordinate_mm},
                  {hd.ConeWidth_mm, MaxCoordinate_mm},
                  {hd.A1_rad, MaxAngle_rad},
                  {hd.A2_rad, MaxAngle_rad},
                  {hd.Depth_mm, MaxCoordinate_mm},
                  {hd.AxialOffset[0], MaxPixel},
                  {hd.AxialOffset[1], MaxPixel}};
    for (const auto& f : floats) {
        // This test comes first because a comparison with NaN is false, so NaN would slip through
        // the limit check below.
        if (!std::isfinite(f.Value))
            return fail(L"header holds a value that is not a number");
        if (std::fabs(f.Value) > f.Limit)
            return fail(L"header holds a value out of range");
    }
    // InsK and AnaK are divisors: unusable values take the defaults.
    if (!(hd.InsK > MinScaleK))
        hd.InsK = DefaultInsK;
    // A value of 0 or -0.3 passes the magnitude check above and is caught here, becoming 0.31.
    if (!(hd.AnaK > MinScaleK))
        hd.AnaK = DefaultAnaK;

    // LastPoint is an index, not a count, so 0 announces one point.
    if (hd.LastPoint < 0)
        return fail(Format("last control-point index %ld is negative", hd.LastPoint));
    // Points beyond the array are ignored rather than treated as an error. The capped index goes
    // to lastPoint, while the header keeps the number from the file.
    const int last = std::min<int32_t>(hd.LastPoint, SegMaxControlPoints - 1);
    // The subtraction cannot wrap because h was found to be no larger than size. The division
    // drops an incomplete record at the end, and surplus complete records are not read.
    const size_t available = (size - static_cast<size_t>(h)) / SegPointBytes;
    if (available < static_cast<size_t>(last + 1))
        return fail(Format("truncated: %ld control points announced, %ld present", last + 1,
                           static_cast<long>(available)));

    SegControlPoint* pts = points;
    for (int k = 0; k <= last; ++k) {
        const uint8_t* p = data + h + static_cast<size_t>(SegPointBytes) * k;
        SegControlPoint& cp = pts[k];
        cp.NameIndex = ReadI32(p);
        cp.X = ReadF32(p + 4);
        cp.Y = ReadF32(p + 8);
        cp.Z = ReadF32(p + 12);
        cp.Packed = ReadU32(p + 16);
        // This has to precede the name lookup below, which uses the index. The limit is the file's
        // own name count, not the table size.
        if (cp.NameIndex < 0 || cp.NameIndex >= hd.NameCount)
            return fail(
                Format("point %ld: name index %ld outside the %ld names", k, cp.NameIndex, hd.NameCount));
        // An empty name matches no path text, so such a point could never become part of a vessel
        // path.
        if (hd.Names[cp.NameIndex][0] == 0)
            return fail(Format("point %ld refers to the empty name %ld", k, cp.NameIndex));
        if (!std::isfinite(cp.X) || !std::isfinite(cp.Y) || !std::isfinite(cp.Z))
            return fail(Format("point %ld: coordinate is not a number", k));
        if (std::fabs(cp.X) > MaxCoordinate_mm || std::fabs(cp.Y) > MaxCoordinate_mm ||
            std::fabs(cp.Z) > MaxCoordinate_mm)
            return fail(Format("point %ld: coordinate beyond 10 m", k));
    }

    *header = hd;
    *lastPoint = last;
    return true;
}

// Loads a model from memory. The order of the later steps matters: the probe and window search
// sets m_firstVesselPoint, projection needs it to fill the echo values, and the depth sort needs
// the final approach mask.
bool CSegModel::ReadSegBytes(const uint8_t* data, size_t size, const wchar_t* viewCode, std::wstring* message)
{
    SegFileHeader hd;
    SegControlPoint pts[SegMaxControlPoints];
    int last = 0;
    if (!DecodeSegBytes(data, size, &hd, pts, &last, message))
        return false;
    Header = hd;
    // Entries past the last point are reset so that nothing from a longer, earlier model remains.
    for (int k = 0; k < SegMaxControlPoints; ++k)
        Points[k] = k <= last ? pts[k] : SegControlPoint{};
    m_last = last;
    // A view code starting with XR replaces the mask from the file, while the names stay as
    // loaded. Testing the characters in turn keeps an empty string from being read past its end.
    if (viewCode && viewCode[0] == L'X' && viewCode[1] == L'R')
        Header.ApproachMask = ApproachXR;
    // A depth coordinate of exactly zero counts as an unset probe position, so all three
    // coordinates are replaced together, including any X and Y from the file.
    if (Header.ProbeZ_mm == 0.0f) {
        Header.ProbeX_mm = 0.0f;
        Header.ProbeY_mm = -10.0f;
        Header.ProbeZ_mm = 75.0f;
    }
    // The first offset decides for both: below 1 the pair becomes 32 and 32, whatever the second
    // one held.
    if (Header.AxialOffset[0] < 1.0f) {
        Header.AxialOffset[0] = 32.0f;
        Header.AxialOffset[1] = 32.0f;
    }
    FindProbeAndWindowPoints();
    for (int& c : NameCompartment)
        c = -1;
    ProjectControlPoints(0, 0);
    SortSegmentsByDepth(Header.ApproachMask);
    // Existing samples belong to the previous points. Zero counts mark them as void until
    // BuildVesselPaths runs again.
    SampleCount = 0;
    PathCount = 0;
    return true;
}

// Only the index changes. Probe and window ranges, projections and depth order keep describing the
// old range until their methods are run again.
void CSegModel::SetLastPointIndex(int last) { m_last = std::clamp(last, 0, SegMaxControlPoints - 1); }

// Sets the probe and window ranges and the first point after them. With points 0 and 1 on the
// probe, 2 and 3 on the window and vessels from 4 on, the ranges are 0..1 and 2..3, and
// m_firstVesselPoint is 4.
void CSegModel::FindProbeAndWindowPoints()
{
    m_firstVesselPoint = 0;
    m_probeFirst = 0;
    m_probeLast = -1;
    m_probeName = -1;
    m_windowFirst = -1;
    m_windowLast = -1;
    m_windowName = -1;
    const int names = std::clamp<int32_t>(Header.NameCount, 0, SegMaxNames);
    for (int i = 0; i < names && m_probeName < 0; ++i)
        if (std::strstr(Header.Names[i], "PROBE"))
            m_probeName = i;
    if (m_probeName >= 0) {
        // The probe run must begin at point 0; if that point has another name, the range stays
        // empty.
        for (int k = 0; k <= m_last && Points[k].NameIndex == m_probeName; ++k)
            m_probeLast = k;
        if (m_probeLast >= m_firstVesselPoint)
            m_firstVesselPoint = m_probeLast + 1;
    }
    for (int i = 0; i < names && m_windowName < 0; ++i)
        if (std::strstr(Header.Names[i], "WINDOW"))
            m_windowName = i;
    if (m_windowName >= 0) {
        // The window may begin anywhere, but only its first unbroken run counts; a later run with
        // the same name is ignored.
        for (int k = 0; k <= m_last; ++k) {
            if (Points[k].NameIndex != m_windowName)
                continue;
            m_windowFirst = k;
            while (k <= m_last && Points[k].NameIndex == m_windowName)
                m_windowLast = k++;
            break;
        }
        if (m_windowFirst >= 0 && m_windowLast >= m_firstVesselPoint)
            m_firstVesselPoint = m_windowLast + 1;
    }
}

// Converts millimetres to layout pixels by dividing by AnaK. With AnaK 0.5, DesignLayout[2] at 100
// and no extra offset, a point at Z 10 lands at UpperX 120, or at 80 for the mirrored TL and EL
// approaches. The mirroring reverses Z and X, while Y divides by the unsigned scale and keeps its
// direction.
void CSegModel::ProjectControlPoints(int designLeft, int designTop)
{
    const float a = Header.AnaK > MinScaleK ? Header.AnaK : DefaultAnaK;
    float b = 1.0f / a;
    if (Header.ApproachMask & (ApproachTL | ApproachEL))
        b = -b;
    for (SegPointRecord& r : PointRecords)
        r = SegPointRecord{};
    for (int k = 0; k <= m_last; ++k) {
        const SegControlPoint& p = Points[k];
        SegPointRecord& r = PointRecords[k];
        r.UpperX = static_cast<int>(Header.DesignLayout[2]) + static_cast<int>(p.Z * b) + designLeft;
        r.UpperY = static_cast<int>(Header.DesignLayout[0]) + designTop - static_cast<int>(p.X * b);
        r.LowerY = static_cast<int>(Header.DesignLayout[1]) + designTop - static_cast<int>(p.Y / a);
    }
    for (int k = 1; k <= m_last; ++k) {
        const SegControlPoint& p = Points[k];
        SegPointRecord& r = PointRecords[k];
        if (k >= m_firstVesselPoint)
            r.Echo = p.Value();
        // Steps are taken only between neighbours of the same name, so the jump from one segment
        // to the next never counts as a direction.
        if (p.NameIndex == Points[k - 1].NameIndex) {
            r.Dx = p.X - Points[k - 1].X;
            r.Dy = p.Y - Points[k - 1].Y;
            r.Dz = p.Z - Points[k - 1].Z;
            r.Length_mm = std::sqrt(r.Dx * r.Dx + r.Dy * r.Dy + r.Dz * r.Dz);
            SegPointRecord& prev = PointRecords[k - 1];
            // The first point of a segment has no step of its own and borrows the one that
            // follows; so does a point almost on top of its predecessor. This reaches back one
            // point only: with lengths 0, 0.05 and 4 the second point gets 4 and the first keeps
            // 0.
            if (r.Length_mm > MinStepLength_mm && prev.Length_mm < MinStepLength_mm) {
                prev.Dx = r.Dx;
                prev.Dy = r.Dy;
                prev.Dz = r.Dz;
                prev.Length_mm = r.Length_mm;
            }
        }
    }
}

// Assigns a compartment to each name, flags the points, and lists segment starts by mean depth. In
// PointFlags, 1 marks a vessel point, 0x10 the start of a segment and 0x20 the point just before a
// start. Points named PROBE, WINDOW, MCA1, MCA1, MCA2, MCA2 get 0, 0x20, 0x11, 0x21, 0x11, 0.
void CSegModel::SortSegmentsByDepth(int approachMask)
{
    const int names = std::clamp<int32_t>(Header.NameCount, 0, SegMaxNames);
    for (int i = 0; i < SegMaxNames; ++i)
        NameCompartment[i] = i < names ? CompartmentFromSegmentName(approachMask, Header.Names[i]) : -1;
    for (int& f : PointFlags)
        f = 0;
    int previousName = 0;
    for (int k = 0; k < m_last; ++k) {
        const char* name = Name(Points[k].NameIndex);
        if (std::strstr(name, "PROBE") || std::strstr(name, "WINDOW")) {
            // Remembering the probe or window name makes the next vessel point differ from it and
            // so open a new segment.
            previousName = Points[k].NameIndex;
            continue;
        }
        if (Points[k].NameIndex != previousName) {
            PointFlags[k] = 0x11;
            if (k > 0)
                PointFlags[k - 1] |= 0x20;
        } else {
            PointFlags[k] = 1;
        }
        previousName = Points[k].NameIndex;
    }
    SegmentStartCount = 0;
    float meanZ[MaxSegmentStarts] = {};
    for (int k = 0; k < m_last && SegmentStartCount < MaxSegmentStarts; ++k) {
        if ((PointFlags[k] & 0x11) != 0x11)
            continue;
        float sum = Points[k].Z;
        int n = 1;
        // A segment runs until the next start flag or a point without the vessel flag.
        for (int j = k + 1; j < m_last && (PointFlags[j] & 1) && !(PointFlags[j] & 0x10); ++j) {
            sum += Points[j].Z;
            ++n;
        }
        meanZ[SegmentStartCount] = sum / static_cast<float>(n);
        SegmentStarts[SegmentStartCount++] = k;
    }
    // Stable insertion sort by increasing mean z (deepest first).
    for (int i = 1; i < SegmentStartCount; ++i) {
        const float z = meanZ[i];
        const int s = SegmentStarts[i];
        int j = i - 1;
        // Depths and starts shift together so that equal positions in both arrays keep describing
        // one segment. The strict comparison leaves segments of equal depth in point order.
        while (j >= 0 && meanZ[j] > z) {
            meanZ[j + 1] = meanZ[j];
            SegmentStarts[j + 1] = SegmentStarts[j];
            --j;
        }
        meanZ[j + 1] = z;
        SegmentStarts[j + 1] = s;
    }
}

// True if the trimmed name begins before maxPos. Passing npos accepts a match anywhere, and an
// empty name gives false.
bool CSegModel::NameOccursIn(int nameIndex, const char* text, size_t maxPos) const
{
    const size_t pos = FindName(Name(nameIndex), text);
    return pos != std::string::npos && pos < maxPos;
}

// Writes one path as samples about 0.5 mm apart and returns their number, at most capacity. It
// picks a start point and then walks forward through the point list, adding every later point
// whose name occurs in the path text, so points must be stored in the order they run along the
// vessel.
int CSegModel::AssemblePath(const char* pathString, WorkSample* work, int capacity) const
{
    if (capacity <= 0)
        return 0;
    const bool connect = std::strncmp(pathString, "connect", 7) == 0;
    int firstVessel = m_last + 1;
    // The search begins at index 2, so points 0 and 1 never start a path. Without any vessel point
    // firstVessel lies past the end, the loops below do nothing and the result is 0.
    for (int k = 2; k <= m_last; ++k) {
        const char* name = Name(Points[k].NameIndex);
        if (!std::strstr(name, "PROBE") && !std::strstr(name, "WINDOW")) {
            firstVessel = k;
            break;
        }
    }
    int start = -1;
    // A connecting path starts at the last point of its parent. The limit 9 covers a name right
    // behind "connect" or one blank later: in "connectMCA1-R  MCA2-R" the first name is at 7 and
    // matches, the second at 15 does not. Other paths start at the first point of their leading
    // name.
    if (connect) {
        for (int k = m_last; k >= firstVessel && start < 0; --k)
            if (NameOccursIn(Points[k].NameIndex, pathString, 9))
                start = k;
    } else {
        for (int k = firstVessel; k <= m_last && start < 0; ++k)
            if (NameOccursIn(Points[k].NameIndex, pathString, 2))
                start = k;
    }
    int count = 0;
    // Appends a sample; once the list is full the cursor stays on its last entry.
    auto put = [&](float x, float y, float z, float echo, int index, bool connecting) {
        const int at = std::min(count, capacity - 1);
        work[at] = {x, y, z, std::max(0.0f, echo), index, connecting};
        count = std::min(count + 1, capacity);
    };
    int scanFrom = firstVessel;
    // If the start name has no points, the path begins at the first point bearing any of its
    // names, and it is then not marked as connecting.
    if (start >= 0) {
        const SegControlPoint& p = Points[start];
        put(p.X, p.Y, p.Z, PointRecords[start].Echo, start, connect);
        scanFrom = start + 1;
    }
    for (int k = scanFrom; k <= m_last; ++k) {
        if (k < m_firstVesselPoint)
            break;
        if (!NameOccursIn(Points[k].NameIndex, pathString, std::string::npos))
            continue;
        const SegControlPoint& p = Points[k];
        const float echo = PointRecords[k].Echo;
        if (count == 0) {
            put(p.X, p.Y, p.Z, echo, k, false);
            continue;
        }
        // A copy is needed because put writes into the same list and, once it is full, overwrites
        // this very entry.
        const WorkSample prev = work[count - 1];
        const float dx = p.X - prev.X, dy = p.Y - prev.Y, dz = p.Z - prev.Z;
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Rounds to whole half-millimetre steps, so samples need not hit the control point. A
        // distance of 2.2 gives 4 steps and stops at 2.0; the next leg starts from that sample, so
        // the error does not add up. At 0.3 one full step lands on the point, and at 0.2 no sample
        // is added.
        const int steps = static_cast<int>(2.0f * dist + 0.5f);
        const float f = dist > ResampleStep_mm ? ResampleStep_mm / dist : 1.0f;
        float x = prev.X, y = prev.Y, z = prev.Z, e = prev.Echo;
        for (int i = 0; i < steps; ++i) {
            x += dx * f;
            y += dy * f;
            z += dz * f;
            e = std::max(0.0f, e + (echo - prev.Echo) * f);
            // Each sample carries the index of the point it is heading for, which later decides
            // its name, compartment and joint.
            put(x, y, z, e, k, false);
        }
    }
    return count;
}

// Filters each coordinate with a running position s and velocity v, once forward and once
// backward. The passes belong together: evenly spaced values 0, 1, 2 become 1, 2, 3 in the forward
// pass and return to 0, 1, 2 in the backward one. Echo values are not smoothed.
void CSegModel::SmoothPath(WorkSample* work, int count) const
{
    // Besides keeping short paths as they are, this guarantees that the samples used for the
    // starting velocities exist.
    if (count - 1 <= MinSmoothedEndIndex)
        return;
    float WorkSample::*axes[3] = {&WorkSample::X, &WorkSample::Y, &WorkSample::Z};
    for (float WorkSample::*axis : axes) {
        float s = work[0].*axis;
        float v = work[2].*axis - work[1].*axis;
        for (int i = 0; i < count; ++i) {
            const float e = work[i].*axis - s;
            s = s + v + ForwardGainPos * e;
            v = v + ForwardGainVel * e;
            work[i].*axis = s;
        }
        // The velocity restarts from the already filtered end and points backward, while s carries
        // on from the forward pass.
        v = work[count - 2].*axis - work[count - 1].*axis;
        for (int i = count - 1; i >= 0; --i) {
            const float e = work[i].*axis - s;
            s = s + v + BackwardGainPos * e;
            v = v + BackwardGainVel * e;
            work[i].*axis = s;
        }
    }
}

// Rebuilds all samples and paths for the current points. Both arrays are indexed by compartment
// and may be null, giving the default diameter and no narrowing. PointRecords must already hold
// the echo values from ProjectControlPoints. If no path set fits the mask, no paths or samples
// remain.
void CSegModel::BuildVesselPaths(const float* radius_mm, const float* stenosis_pct)
{
    for (VesselSample& s : Samples)
        s = VesselSample{};
    for (float& e : SampleEcho)
        e = 0.0f;
    SampleCount = 0;
    PathCount = 0;
    DrawOrderCount = 0;
    for (VesselPath& p : Paths)
        p = VesselPath{};

    const PathSet* set = nullptr;
    for (const PathSet& s : PathSets)
        if (Header.ApproachMask & s.Mask) {
            set = &s;
            break;
        }
    if (set == nullptr)
        return;

    // Working lists of all paths in one buffer.
    static thread_local std::vector<WorkSample> buffer;
    // One extra entry per path makes room for connecting start samples, which are needed for
    // joining but left out of the output. The buffer keeps its memory between calls, separately
    // for each thread.
    buffer.resize(MaxVesselSamples + MaxVesselPaths);
    WorkSample* work = buffer.data();
    const int capacity = static_cast<int>(buffer.size());
    int workStart[MaxVesselPaths] = {};
    int workCount[MaxVesselPaths] = {};
    int used = 0;
    const int pathCount = std::min(set->Count, MaxVesselPaths);
    for (int p = 0; p < pathCount; ++p) {
        workStart[p] = used;
        workCount[p] = AssemblePath(set->Paths[p].Text, work + used, capacity - used);
        // Smoothing comes before joining because it shifts the ends of a path; a branch aligned
        // earlier would drift off its parent again.
        SmoothPath(work + used, workCount[p]);
        used += workCount[p];
    }
    // Join: a path's first sample is moved onto the earlier path's sample of the same control point.
    for (int p = 1; p < pathCount; ++p) {
        // Short paths were not smoothed and keep their place. The test also skips empty paths,
        // which have no first sample to compare.
        if (workCount[p] - 1 <= MinSmoothedEndIndex)
            continue;
        WorkSample* w = work + workStart[p];
        bool found = false;
        // Earlier paths have already been moved to their own parents, so a chain of branches
        // follows along. The search runs from the end of the parent to find the last sample for
        // the shared point, and leaves out the parent's own first sample.
        for (int q = 0; q < p && !found; ++q) {
            const WorkSample* e = work + workStart[q];
            for (int i = workCount[q] - 1; i >= 1; --i) {
                if (e[i].ControlPoint != w[0].ControlPoint)
                    continue;
                const float dx = e[i].X - w[0].X, dy = e[i].Y - w[0].Y, dz = e[i].Z - w[0].Z;
                // The whole path is shifted by the same offset, so its shape and step lengths stay
                // the same.
                for (int j = 0; j < workCount[p]; ++j) {
                    w[j].X += dx;
                    w[j].Y += dy;
                    w[j].Z += dz;
                }
                found = true;
                break;
            }
        }
    }
    // Output with steps and directions.
    PathCount = pathCount;
    for (int p = 0; p < pathCount; ++p) {
        const WorkSample* w = work + workStart[p];
        const int n = workCount[p];
        Paths[p].Flags = set->Paths[p].Flags;
        Paths[p].First = SampleCount;
        for (int i = 0; i < n && SampleCount < MaxVesselSamples; ++i) {
            // The joint already exists in the parent path. It is dropped here, but the next sample
            // still measures its step from it, so the branch has a direction right from the joint.
            if (i == 0 && w[0].Connecting)
                continue;
            VesselSample& s = Samples[SampleCount];
            s.X = w[i].X;
            s.Y = w[i].Y;
            s.Z = w[i].Z;
            const int from = i > 0 ? i - 1 : 0;
            // The first sample has no predecessor and takes the step to the second. A path of one
            // sample gets a step of zero.
            const int to = i > 0 ? i : std::min(1, n - 1);
            s.Dx = w[to].X - w[from].X;
            s.Dy = w[to].Y - w[from].Y;
            s.Dz = w[to].Z - w[from].Z;
            s.StepLength_mm = std::sqrt(s.Dx * s.Dx + s.Dy * s.Dy + s.Dz * s.Dz);
            // The limit also prevents a division by zero when two samples coincide.
            if (s.StepLength_mm > MinStepLength_mm) {
                s.Ux = s.Dx / s.StepLength_mm;
                s.Uy = s.Dy / s.StepLength_mm;
                s.Uz = s.Dz / s.StepLength_mm;
            }
            s.ControlPoint = std::clamp(w[i].ControlPoint, 0, m_last);
            s.NameIndex = Points[s.ControlPoint].NameIndex;
            s.Compartment = CompartmentFromSegmentName(Header.ApproachMask, Name(s.NameIndex));
            // An index beyond the known compartments would read past the end of the caller's
            // arrays.
            if (s.Compartment >= CompartmentCount)
                s.Compartment = -1;
            if (s.Compartment < 0) {
                s.Diameter_mm = 0.0f;
            } else {
                s.Diameter_mm = radius_mm ? 2.0f * radius_mm[s.Compartment] : DefaultDiameter_mm;
                const float sten = stenosis_pct ? stenosis_pct[s.Compartment] : 0.0f;
                // With radius 1.5 and 50 percent narrowing the diameter goes from 3.0 to 1.5.
                // Exactly 10 percent changes nothing, and 100 percent or more gives 0.
                if (sten > StenosisNarrowing_pct)
                    s.Diameter_mm *= std::max(0.0f, 100.0f - sten) * 0.01f;
            }
            SampleEcho[SampleCount] = w[i].Echo;
            ++SampleCount;
        }
        // End is inclusive, so an empty path has End one below First.
        Paths[p].End = SampleCount - 1;
    }
    for (int i = 0; i < pathCount; ++i)
        DrawOrder[i] = set->Order[i];
    DrawOrderCount = pathCount;
    Header.SampleCount = SampleCount;
    SetSampleWeights();
}

// Gives samples along selected compartments a weight of up to 0.25 and leaves all others at 0. It
// reads the finished samples' compartments, so it runs last. An approach without a pair list, such
// as FC, keeps zero weights throughout.
void CSegModel::SetSampleWeights()
{
    for (int k = 0; k < SampleCount; ++k)
        Samples[k].Weight = 0.0f;
    static const int pairsOrbital[] = {38};
    static const int pairsNeck[] = {30};
    static const int pairsTemporal[] = {44, 54, 62};
    const int order[] = {ApproachTR, ApproachTL, ApproachOR, ApproachOL,
                         ApproachFC, ApproachER, ApproachEL, ApproachXR};
    const int bit = FirstSetBit(Header.ApproachMask, order, 8);
    const int* pairs = nullptr;
    int pairCount = 0;
    if (bit == ApproachOR || bit == ApproachOL || bit == ApproachXR) {
        pairs = pairsOrbital;
        pairCount = 1;
    } else if (bit == ApproachER || bit == ApproachEL) {
        pairs = pairsNeck;
        pairCount = 1;
    } else if (bit == ApproachTR || bit == ApproachTL) {
        pairs = pairsTemporal;
        pairCount = 3;
    }
    for (int i = 0; i < pairCount; ++i) {
        const int c = pairs[i];
        int s = -1, t = -1;
        for (int k = 1; k < SampleCount; ++k) {
            const int ck = Samples[k].Compartment;
            // Clearing the lowest bit lets one entry cover two neighbouring compartments: 38
            // stands for 38 and 39.
            const bool in = ck >= 0 && (ck & ~1) == c;
            if (in) {
                if (s < 0)
                    s = k;
                t = k;
            } else if (s >= 0) {
                // Only the first unbroken run is used; the same compartments further on get no
                // weight.
                break;
            }
        }
        // Runs of fewer than four samples are left out, which also keeps the division below away
        // from zero.
        if (s < 0 || t - s <= 2)
            continue;
        const float middle = 0.5f * static_cast<float>(s + t);
        const float step = 0.5f / static_cast<float>(t - s);
        float v = 0.25f;
        // The half towards the end gets the full weight and the rest falls off towards the start.
        // For a run from 10 to 15 the middle is 12.5 and the step 0.1, so 15, 14 and 13 get 0.25,
        // 12 gets 0.15, 11 gets 0.05 and 10 stays at 0.
        for (int k = t; k > s; --k) {
            if (static_cast<float>(k) > middle) {
                Samples[k].Weight = 0.25f;
                continue;
            }
            v -= step;
            if (v < 0.0f)
                break;
            Samples[k].Weight = v;
        }
    }
}
