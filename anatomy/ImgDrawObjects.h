// Pens and brushes of the anatomy view's drawing, made once for the process
// and then only selected (private to the anatomy view's files).
#pragma once

#include "platform/Gdi.h"

constexpr int ProbeRampSize = 16;    // blue-grey shading pens, dark to light
constexpr int VesselLayerCount = 8;  // red shading layers of the vessel tubes

struct ImgDrawObjects {
    CPen Ramp[ProbeRampSize];
    CPen Layer[VesselLayerCount];
    CBrush LayerBrush[VesselLayerCount];
    COLORREF LayerColour[VesselLayerCount] = {};
    CPen KnobRight, KnobLeft, KnobImaging;
    CBrush KnobRightBrush, KnobLeftBrush, KnobImagingBrush;
    CPen SectorHandle;
    CBrush SectorHandleBrush;
    CPen CableOuter, CableOuterImaging, CableInner, CableInnerImaging;
    CPen AxialFace2, AxialFace1;
    CBrush Hollow;
    ImgDrawObjects();
};

const ImgDrawObjects& ImgObjects();
