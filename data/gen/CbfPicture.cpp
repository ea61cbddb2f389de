// "Img/CBF.png": the tissue picture of the rCBF map, an axial slice through the
// brain at the level of the basal ganglia, 128 x 128 pixels, frontal pole at the
// top and the right hemisphere on the picture's right (x >= 64). Every pixel is
// one flat tissue class in the colour the map reads it by: cortex, deep grey
// matter, white matter, cerebrospinal fluid, or black outside the brain. The
// map lays the arterial territories over it by position: the anterior cerebral
// artery's medial frontal cap, the posterior one's occipital lobe with the
// thalami, the middle one's lateral hemisphere with the basal ganglia.
#include "Canvas.h"
#include "Generator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

constexpr int Size_px = 128;  // pixels

enum class Tissue { Outside, Csf, WhiteMatter, DeepGrey, Cortex };

// The colours of the classes (the map: B - G >= 65 fluid, G - R >= 41 white matter,
// R - G >= 101 cortex, near black outside, any other colour deep grey).
struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb CortexColour{214, 58, 58};
constexpr Rgb DeepGreyColour{150, 150, 150};
constexpr Rgb WhiteMatterColour{72, 172, 82};
constexpr Rgb CsfColour{44, 84, 214};
constexpr Rgb OutsideColour{0, 0, 0};

// Brain outline: an egg about the centre, narrower at the frontal pole.
constexpr double CentreX = 64.0, CentreY = 64.0;
constexpr double HalfLength = 60.0;        // frontal pole at y 4, occipital pole at y 124
constexpr double HalfWidth = 51.0;         // widest half-width (temporo-parietal)
constexpr double FrontalNarrowing = 0.14;  // relative narrowing towards the frontal pole
constexpr double OutlineExponent = 2.3;    // a little squarer than an ellipse
constexpr double DepthScale = 52.0;        // pixels of depth per unit of the outline radius
constexpr double SurfaceCsf = 2.0;         // subarachnoid space outside the brain, pixels

// Cortex ribbon and sulci (pixels).
constexpr double CortexDepth = 5.0;
constexpr double SulcusSpacing = 10.5;  // along the surface
constexpr double SulcusHalfWidth = 0.6;
constexpr double SulcusDepthMin = 6.0, SulcusDepthMax = 10.0;
constexpr double SulcusCortexExtra = 4.0;  // the ribbon folds in around each sulcus

// Interhemispheric fissure: open in front of the genu and behind the splenium.
constexpr double FissureFrontY = 32.0, FissureBackY = 100.0;
constexpr double FissureHalfWidth = 1.0;
constexpr double MedialCortexHalfWidth = 5.5;

// One half of a symmetric shape: an ellipse at a distance dx from the midline.
struct Blob {
    Tissue tissue;
    double dx, y;    // centre: distance from the midline, row
    double rx, ry;   // semi-axes
    double tiltDeg;  // positive turns the top of the long axis away from the midline
};

// Deep structures, painted in this order (later ones win).
constexpr Blob Blobs[] = {
    {Tissue::DeepGrey, 23.0, 57.0, 5.5, 13.0, -12.0},  // lentiform nucleus
    {Tissue::DeepGrey, 12.0, 44.0, 4.5, 8.0, 10.0},    // head of the caudate nucleus
    {Tissue::DeepGrey, 8.0, 67.0, 7.0, 10.0, 0.0},     // thalamus
    {Tissue::Csf, 6.0, 44.0, 3.0, 8.0, 25.0},          // frontal horn of the lateral ventricle
    {Tissue::Csf, 17.0, 87.0, 3.6, 9.0, 20.0},         // atrium and occipital horn
};

// Third ventricle between the thalami.
constexpr double ThirdVentricleHalfWidth = 1.2;
constexpr double ThirdVentricleTop = 55.0, ThirdVentricleBottom = 77.0;

// Insula and the Sylvian fissure (distances from the midline, rows).
constexpr double InsulaDx = 33.0, InsulaHalfWidth = 1.6, InsulaBow = 0.02;
constexpr double InsulaTop = 44.0, InsulaBottom = 70.0;
constexpr double CisternHalfWidth = 0.8;  // fluid lateral to the insula
constexpr double SylvianY = 57.0, SylvianSlope = 0.25, SylvianHalfWidth = 0.8;
constexpr double OpercularCortex = 3.0;  // cortex lining the fissure

bool InBlob(const Blob& b, double dx, double y)
{
    const double a = b.tiltDeg * std::numbers::pi / 180.0;
    const double px = dx - b.dx, py = y - b.y;
    const double u = px * std::cos(a) + py * std::sin(a);
    const double v = -px * std::sin(a) + py * std::cos(a);
    return (u * u) / (b.rx * b.rx) + (v * v) / (b.ry * b.ry) <= 1.0;
}

// A deterministic depth for sulcus number k (6..10 pixels).
double SulcusDepth(int k)
{
    const uint32_t h = static_cast<uint32_t>(k) * 2654435761u;
    return SulcusDepthMin + (SulcusDepthMax - SulcusDepthMin) * ((h >> 8) & 0xFF) / 255.0;
}

Tissue TissueAt(double x, double y)
{
    const double dx = std::abs(x - CentreX);
    // Outline radius (1 on the surface) and the depth below the surface.
    const double v = (y - CentreY) / HalfLength;
    const double halfWidth = HalfWidth * (1.0 + FrontalNarrowing * std::min(0.0, v));
    const double u = dx / halfWidth;
    const double r = std::pow(std::pow(u, OutlineExponent) + std::pow(std::abs(v), OutlineExponent),
                              1.0 / OutlineExponent);
    const double depth = (1.0 - r) * DepthScale;
    if (depth < -SurfaceCsf)
        return Tissue::Outside;
    if (depth < 0.0)
        return Tissue::Csf;

    // Midline fissure with the medial cortex on both sides.
    if (y < FissureFrontY || y > FissureBackY) {
        if (dx < FissureHalfWidth)
            return Tissue::Csf;
        if (dx < MedialCortexHalfWidth)
            return Tissue::Cortex;
    }

    // Sylvian fissure from the lateral surface to the insula, lined with cortex.
    const double sylvian = std::abs(y - (SylvianY + (dx - InsulaDx) * SylvianSlope));
    if (dx > InsulaDx + InsulaHalfWidth) {
        if (sylvian < SylvianHalfWidth)
            return Tissue::Csf;
        if (sylvian < SylvianHalfWidth + OpercularCortex)
            return Tissue::Cortex;
    }
    if (y > InsulaTop && y < InsulaBottom) {
        const double insula = InsulaDx + InsulaBow * (y - SylvianY) * (y - SylvianY);
        if (std::abs(dx - (insula + InsulaHalfWidth + CisternHalfWidth)) < CisternHalfWidth)
            return Tissue::Csf;
        if (std::abs(dx - insula) < InsulaHalfWidth)
            return Tissue::Cortex;
    }

    // Cortex ribbon folded around the sulci (none along the midline fissure); both
    // hemispheres alike.
    const double angle = std::atan2(y - CentreY, dx);
    const double arc = angle * DepthScale / SulcusSpacing;
    const int k = static_cast<int>(std::lround(arc));
    const double fromSulcus = std::abs(arc - k) * SulcusSpacing;
    const bool medial = dx < MedialCortexHalfWidth + 2.0;
    const double sulcusDepth = medial ? 0.0 : SulcusDepth(k);
    if (depth < sulcusDepth && fromSulcus < SulcusHalfWidth)
        return Tissue::Csf;
    const double fold =
        std::exp(-(fromSulcus * fromSulcus) / 6.0) * SulcusCortexExtra * sulcusDepth / SulcusDepthMax;
    if (depth < CortexDepth + fold)
        return Tissue::Cortex;

    // Deep structures.
    Tissue t = Tissue::WhiteMatter;
    for (const Blob& b : Blobs)
        if (InBlob(b, dx, y))
            t = b.tissue;
    if (dx < ThirdVentricleHalfWidth && y > ThirdVentricleTop && y < ThirdVentricleBottom)
        t = Tissue::Csf;
    return t;
}

Rgb ColourOf(Tissue t)
{
    switch (t) {
    case Tissue::Cortex: return CortexColour;
    case Tissue::DeepGrey: return DeepGreyColour;
    case Tissue::WhiteMatter: return WhiteMatterColour;
    case Tissue::Csf: return CsfColour;
    default: return OutsideColour;
    }
}

}  // namespace

KYV_GEN_STEP(CbfTissuePicture, kyvgen::OrderFiles)
{
    kyvgen::Canvas c(Size_px, Size_px, CAIRO_FORMAT_RGB24);
    cairo_surface_t* surface = c.Surface();
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < Size_px; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < Size_px; ++x) {
            // Pixel centres; the midline runs between columns 63 and 64.
            const Rgb p = ColourOf(TissueAt(x + 0.5, y + 0.5));
            row[x] = (static_cast<uint32_t>(p.r) << 16) | (static_cast<uint32_t>(p.g) << 8) | p.b;
        }
    }
    cairo_surface_mark_dirty(surface);
    ctx.WritePng("Img/CBF.png", c.Surface());
}
