// Drawing of the anatomy view: for now the picture scaled into its pane.
#include "anatomy/Img.h"

#include "anatomy/ImgPictures.h"
#include "app/Globals.h"
#include "platform/Gdi.h"

#include <algorithm>

void CImg::SetPaneRect(int left, int top, int width, int bottom)
{
    PicLeft = left;
    PicTop = top;
    PaneWidth = width;
    PicBottom = bottom;
}

void CImg::BuildSectorOutline(float a2, float a1)
{
    OutlineA2 = a2;
    OutlineA1 = a1;
}

void CImg::DrawView(CDC* dc)
{
    if (!dc || !m_pictures->Insonation || !Shown || !g_DrawingEnabled)
        return;
    Drawing = 1;
    const float scale = EqualSize ? 1.0f : Scale;
    ScaledWidth = static_cast<int>(scale * PicWidthF);
    ScaledHeight = static_cast<int>(scale * PicHeightF);
    const int available = std::max(0, PicBottom - PicTop);
    const int overflow = std::max(0, ScaledHeight - available);
    ScrollOffset = std::clamp(ScrollOffset, -overflow / 3, overflow - overflow / 3);
    const CRect dest(PicLeft, PicTop - ScrollOffset, PicLeft + ScaledWidth, PicTop - ScrollOffset + ScaledHeight);
    m_pictures->Insonation->Draw(*dc, dest);
    RedrawRequest = 0;
    Drawing = 0;
}
