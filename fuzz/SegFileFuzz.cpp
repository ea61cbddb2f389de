// Segment model files: the reader, then (for a file it takes) the vessel centre lines and sample
// weights built from it, as loading a view does.
#include "FuzzKit.h"

#include "anatomy/SegFile.h"

#include <cmath>
#include <memory>

namespace {

// The model's lumen radius (mm) and stenosis (%) per compartment that the centre lines read.
constexpr float FuzzRadius_mm = 1.5f;
constexpr float FuzzStenosis_pct = 50.0f;

void CheckModel(const CSegModel& seg)
{
    FuzzCheck(seg.LastPointIndex() >= 0 && seg.LastPointIndex() < SegMaxControlPoints, "seg: last point");
    FuzzCheck(seg.SampleCount >= 0 && seg.SampleCount <= MaxVesselSamples, "seg: sample count");
    FuzzCheck(seg.PathCount >= 0 && seg.PathCount <= MaxVesselPaths, "seg: path count");
    FuzzCheck(seg.SegmentStartCount >= 0 && seg.SegmentStartCount <= MaxSegmentStarts, "seg: segment starts");
    FuzzCheck(seg.DrawOrderCount >= 0 && seg.DrawOrderCount <= MaxVesselPaths, "seg: draw order");
    for (int i = 0; i < seg.SampleCount; ++i) {
        const VesselSample& s = seg.Samples[i];
        FuzzCheck(s.Compartment >= -1 && s.Compartment < CompartmentCount, "seg: sample compartment");
        FuzzCheck(std::isfinite(s.X) && std::isfinite(s.Y) && std::isfinite(s.Z), "seg: finite sample");
    }
    for (int p = 0; p < seg.PathCount; ++p)
        FuzzCheck(seg.Paths[p].First >= 0 && seg.Paths[p].End < seg.SampleCount,
                  "seg: path inside the samples");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static float radius[CompartmentCount], stenosis[CompartmentCount];
    for (int c = 0; c < CompartmentCount; ++c) {
        radius[c] = FuzzRadius_mm;
        stenosis[c] = (c % 7 == 0) ? FuzzStenosis_pct : 0.0f;
    }
    // The approach letters "XR" take another branch of the reader.
    for (const wchar_t* code : {L"TR-1001", L"XR-1001"}) {
        auto seg = std::make_unique<CSegModel>();
        std::wstring message;
        if (!seg->ReadSegBytes(data, size, code, &message)) {
            FuzzCheck(!message.empty(), "seg: a refused file has a message");
            continue;
        }
        seg->BuildVesselPaths(radius, stenosis);
        seg->SetSampleWeights();
        CheckModel(*seg);
        seg->BuildVesselPaths(nullptr, nullptr);
        CheckModel(*seg);
    }
    return 0;
}
