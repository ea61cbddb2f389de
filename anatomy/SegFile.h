// Segment model of one anatomical view: the ".seg" file (probe surface grid,
// acoustic windows, named vessel segments) and the vessel centre lines built
// from it. Pure data and geometry; no drawing and no Doppler channel here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/CompartmentNames.h"

constexpr int SegHeaderBytes = 512;       // header size of every segment file
constexpr int SegPointBytes = 20;         // one control-point record
constexpr int SegMaxControlPoints = 128;  // room of the model
constexpr int SegMaxNames = 32;           // segment-name slots
constexpr int SegNameFieldBytes = 7;      // 6 characters and a terminating zero
constexpr int MaxVesselSamples = 2048;    // centre-line samples of one view
constexpr int MaxVesselPaths = 16;        // vessel paths of one approach
constexpr int MaxSegmentStarts = 31;      // sorted segment starts for drawing
constexpr int SampleTableSize = 1024;     // per-sample compartment table (M-mode)

// ApproachMask bits.
enum : int {
    ApproachTR = 1,
    ApproachTL = 2,
    ApproachOR = 4,
    ApproachOL = 8,
    ApproachFC = 16,
    ApproachER = 32,
    ApproachEL = 64,
    ApproachXR = 128,
};

// Header flag bits (offset 332).
constexpr int SegFlagApprCodeMask = 0x7F;  // complement of the allowed approaches
constexpr int SegFlagArtPainted = 0x100;   // vessels painted into the picture
constexpr int SegFlagArtBlocked = 0x200;   // axial tool disabled

// The 512-byte header, decoded field by field (not a byte image).
struct SegFileHeader {
    int32_t HeaderSize = SegHeaderBytes;
    int32_t LastPoint = 0;  // last control-point index as stored
    int32_t NameCount = 0;
    float OriginX_px = 400.0f;  // insonation-picture x of the model origin
    float OriginY_px = 300.0f;
    int32_t ApproachMask = ApproachTR;
    float InsK = 0.3f;  // mm per insonation-picture pixel
    float DesignLayout[4] = {138.0f, 340.0f, 137.0f, 266.0f};
    float AnaK = 0.31f;                                   // mm per design-picture pixel
    char Names[SegMaxNames][SegNameFieldBytes + 1] = {};  // always zero-terminated
    float ProbeX_mm = 0.0f;
    float ProbeY_mm = -10.0f;
    float ProbeZ_mm = 75.0f;
    float HandleRadius_mm = 0.0f;  // aiming-handle radius R
    float ConeWidth_mm = 0.0f;
    float A1_rad = 0.0f;    // beam angle along x
    float A2_rad = 0.0f;    // beam angle along y
    float Depth_mm = 0.0f;  // sample-volume depth
    float AxialOffset[2] = {32.0f, 32.0f};
    int32_t SampleCount = 0;  // filled at run time
    int32_t ResetMark = 3202;
    int32_t Flags = 0;
};

// One 20-byte control point.
struct SegControlPoint {
    int32_t NameIndex = 0;
    float X = 0.0f, Y = 0.0f, Z = 0.0f;  // mm, model frame
    uint32_t Packed = 0;                 // bits 0..11 radius x 10, 16..30 value, 31 scale flag

    float WindowRadius_mm() const { return static_cast<float>(Packed & 0xFFFu) * 0.1f; }
    float Value() const
    {
        const float v = static_cast<float>((Packed >> 16) & 0x7FFFu);
        return (Packed & 0x80000000u) ? v * 0.001f : v * 0.01f;
    }
};

// Derived per control point: step from the previous point of the segment,
// echo factor, and the design-picture positions.
struct SegPointRecord {
    float Dx = 0.0f, Dy = 0.0f, Dz = 0.0f;
    float Length_mm = 0.0f;
    float Echo = 0.0f;
    int UpperX = 0, UpperY = 0, LowerY = 0;
};

// One sample of a vessel centre line.
struct VesselSample {
    float X = 0.0f, Y = 0.0f, Z = 0.0f;
    float Dx = 0.0f, Dy = 0.0f, Dz = 0.0f;
    float StepLength_mm = 0.0f;
    float Ux = 0.0f, Uy = 0.0f, Uz = 0.0f;
    float Diameter_mm = 0.0f;  // 0 for a sample without compartment
    int ControlPoint = 0;
    int NameIndex = 0;
    int Compartment = -1;  // -1: no compartment (geometry only)
    float Weight = 0.0f;   // weight for the neighbourhood list
};

struct VesselPath {
    int First = 0;  // first output sample
    int End = -1;   // last output sample (First - 1 when empty)
    int Flags = 0;  // 1 no end circles, 4 tapered start, 8 drawn twice
};

class CSegModel {
public:
    CSegModel();

    // Reading. A missing, truncated or malformed file leaves the model as it
    // was, returns false and describes the fault in *message.
    bool ReadSegFile(const std::wstring& path, const wchar_t* viewCode, std::wstring* message);
    bool ReadSegBytes(const uint8_t* data, size_t size, const wchar_t* viewCode, std::wstring* message);
    // Whether the file reads back without fault (nothing is changed).
    static bool CheckSegFile(const std::wstring& path, std::wstring* message);
    static bool DecodeSegBytes(const uint8_t* data, size_t size, SegFileHeader* header,
                               SegControlPoint* points, int* lastPoint, std::wstring* message);

    void ResetSegmentModel();
    void SetDefaultSegmentNames(int approachMask);
    void FindProbeAndWindowPoints();
    void ProjectControlPoints(int designLeft, int designTop);
    void SortSegmentsByDepth(int approachMask);
    // radius_mm and stenosis_pct: the model's per-compartment arrays, or null.
    void BuildVesselPaths(const float* radius_mm, const float* stenosis_pct);
    void SetSampleWeights();

    int LastPointIndex() const { return m_last; }  // limited to 0..127
    void SetLastPointIndex(int last);              // the design dialog's added or deleted points
    const char* Name(int index) const;             // "" for an index outside the names
    int ApproachMask() const { return Header.ApproachMask; }
    int ProbeFirst() const { return m_probeFirst; }
    int ProbeLast() const { return m_probeLast; }
    int WindowFirst() const { return m_windowFirst; }
    int WindowLast() const { return m_windowLast; }
    int FirstVesselPoint() const { return m_firstVesselPoint; }

    SegFileHeader Header;
    SegControlPoint Points[SegMaxControlPoints];
    SegPointRecord PointRecords[SegMaxControlPoints];
    int NameCompartment[SegMaxNames] = {};
    int PointFlags[SegMaxControlPoints] = {};
    int SegmentStarts[MaxSegmentStarts] = {};
    int SegmentStartCount = 0;

    VesselSample Samples[MaxVesselSamples];
    float SampleEcho[MaxVesselSamples] = {};
    int SampleCount = 0;
    VesselPath Paths[MaxVesselPaths];
    int PathCount = 0;
    int DrawOrder[MaxVesselPaths] = {};
    int DrawOrderCount = 0;

private:
    struct WorkSample {
        float X, Y, Z, Echo;
        int ControlPoint;
        bool Connecting;
    };
    bool NameOccursIn(int nameIndex, const char* text, size_t maxPos) const;
    int AssemblePath(const char* pathString, WorkSample* work, int capacity) const;
    void SmoothPath(WorkSample* work, int count) const;
    void ConnectPath(int path, WorkSample* work, int count);

    int m_last = 0;
    int m_probeFirst = 0, m_probeLast = -1, m_probeName = -1;
    int m_windowFirst = -1, m_windowLast = -1, m_windowName = -1;
    int m_firstVesselPoint = 0;
};
