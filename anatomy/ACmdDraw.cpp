// Layout and drawing of the diagram panel: the base picture at the panel's
// zoom with the pathology sprites copied in, the navigation marks, the
// selections with their beam lines, and the pathology menu pasted over the
// picture.
#include "anatomy/ACmd.h"

#include "anatomy/Img.h"
#include "app/kit/DrawKit.h"
#include "app/kit/Globals.h"
#include "doppler/DopplerChannel.h"
#include "doppler/DopplerView.h"
#include "doppler/Emb.h"
#include "model/CirculationModel.h"
#include "model/CompartmentNames.h"
#include "monitoring/Trd.h"
#include "monitoring/WaveDisplay.h"
#include "platform/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr float MaxShareOfSplit = 0.75f;  // picture right / split x above this: no room
constexpr int ExtraRows_px = 128;         // background rows below the scaled picture
constexpr int MaxBitmapWidth_px = 2048;   // the panel bitmap's limits
constexpr int MaxBitmapHeight_px = 4096;
constexpr int ScrollSlack_px = 32;    // scrolling may pass the picture's foot by this much
constexpr float PxPerDepthMm = 4.0f;  // beam line length per mm of depth (picture px)
constexpr float MarkRadius_px = 7.0f;
constexpr float SelectionRadius_px = 8.0f;
constexpr float BeamLineWidth_px = 12.0f;
constexpr float ShortLineFactor = 0.7f;  // foraminal and extracranial lines
constexpr int FirstMarkedRegion = 9;     // regions below this are buttons: no mark
constexpr ARGB ButtonOnColour = MakeARGB(128, 80, 80, 80);
constexpr ARGB LocationColour = MakeARGB(64, 255, 255, 255);
constexpr ARGB MarkColour = MakeARGB(96, 255, 255, 255);
constexpr ARGB BeamLineColour = MakeARGB(112, 204, 204, 204);
constexpr ARGB SingleFill = MakeARGB(96, 255, 255, 255);
constexpr ARGB SingleOutline = MakeARGB(255, 255, 255, 255);
constexpr ARGB RightFill = MakeARGB(128, 128, 255, 128);
constexpr ARGB RightOutline = MakeARGB(255, 128, 255, 128);
constexpr ARGB LeftFill = MakeARGB(128, 255, 224, 128);
constexpr ARGB LeftOutline = MakeARGB(255, 255, 224, 128);
// Menu frame and halo.
constexpr ARGB FrameGrey = MakeARGB(255, 128, 128, 128);
constexpr ARGB FrameLight = MakeARGB(255, 192, 192, 192);
constexpr ARGB HaloColour = MakeARGB(128, 128, 128, 128);
constexpr int HaloRings = 12;
constexpr int HaloGap_px = 4;
constexpr int DirectionThreshold_px = 20;  // sprite offsets that differ more give the menu's direction
// The ACoA sprite's middle, blanked while the ACoA is closed (offsets in its rectangle).
constexpr float AcoaClosedAbove = 95.0f;
constexpr int AcoaBlockLeft = 63, AcoaBlockRight = 74, AcoaBlockTop = 25, AcoaBlockBottom = 34;

// The beam line's offset for the view's approach and angles (picture px at the zoom).
void BeamOffset(const CImg& view, float length, float* dx, float* dy)
{
    const float a1 = view.Header().A1_rad, a2 = view.Header().A2_rad;
    const float L = length;
    *dx = *dy = 0.0f;
    switch (view.ApproachMask()) {
    // With both angles 0 the line for ApproachTR is (L, 0), pointing right, and the one for
    // ApproachTL is its mirror image (-L, 0), pointing left. The angle a2 only shortens the
    // sideways part.
    case ApproachTR:
        *dx = L * std::cos(a1) * std::cos(a2);
        *dy = L * std::sin(a1);
        break;
    case ApproachTL:
        *dx = -L * std::cos(a1) * std::cos(a2);
        *dy = -L * std::sin(a1);
        break;
    // Both approaches share one formula, and the sign of a1 decides the side. Picture rows grow
    // downwards, so the minus makes the line point up: angles of 0 give (0, -L).
    case ApproachOR:
    case ApproachOL:
        *dx = L * std::sin(a1);
        *dy = -L * std::cos(a1) * std::cos(a2);
        break;
    case ApproachFC:
        *dx = -ShortLineFactor * L * std::sin(a1);
        *dy = ShortLineFactor * L * std::cos(a1) * std::cos(a2);
        break;
    case ApproachER:
    case ApproachEL:
        *dx = ShortLineFactor * L * std::sin(a1) * std::sin(a2);
        *dy = L * std::sin(a2);
        break;
    default: break;
    }
}

// Copies the w x h block at (sx, sy) of src to (dx, dy) of dst, pixels as they
// are (alpha included); the parts outside either picture are left out.
void CopyBlock(const CPicture& src, int sx, int sy, CPicture& dst, int dx, int dy, int w, int h)
{
    const int sw = src.GetWidth(), sh = src.GetHeight(), dw = dst.GetWidth(), dh = dst.GetHeight();
    // Clip the block against both pictures.
    const int x0 = std::max({0, -sx, -dx}), y0 = std::max({0, -sy, -dy});
    // x0 and x1 are columns within the block. For a block 50 wide pasted at dx = -10 into a
    // picture 30 wide, with enough source pixels, x0 is 10 and x1 is min(50, 30 + 10) = 40, so
    // columns 10 to 39 land on columns 0 to 29.
    const int x1 = std::min({w, sw - sx, dw - dx}), y1 = std::min({h, sh - sy, dh - dy});
    if (x1 <= x0 || y1 <= y0)
        return;
    const uint8_t* from = reinterpret_cast<const uint8_t*>(src.Bitmap().Bits());
    uint8_t* to = reinterpret_cast<uint8_t*>(dst.Bitmap().Bits());
    if (!from || !to)
        return;
    const int fs = src.Bitmap().Stride(), ts = dst.Bitmap().Stride();
    for (int y = y0; y < y1; ++y) {
        const uint32_t* a = reinterpret_cast<const uint32_t*>(from + static_cast<size_t>(sy + y) * fs) + sx;
        uint32_t* b = reinterpret_cast<uint32_t*>(to + static_cast<size_t>(dy + y) * ts) + dx;
        std::copy(a + x0, a + x1, b + x0);
    }
    dst.Bitmap().MarkDirty();
}

}  // namespace

// ---------------------------------------------------------------- layout

void CACmd::UpdateLayout(int rightEdge)
{
    // A rightEdge of 0 keeps the last one, which is how Draw refreshes only the other edges.
    // Without an active view Left is kept as well. Width can come out zero or negative, and Draw
    // tests for that.
    if (rightEdge > 0)
        Right = rightEdge;
    if (const CImg* img = g_pActiveImg)
        Left = img->PicLeft + img->PicRight - 1;  // from the picture's right edge on, without overlap
    Width = Right - Left;
    if (m_pDopplerView) {
        Top = m_pDopplerView->AnatomyTop;
        // In this mode the panel starts below the colour image when that reaches further down: a
        // height of 300 at scale 1.5 gives 300 + 57 = 357, so a Top of 320 becomes 357.
        if (m_pDopplerView->ColourImageMode)
            Top = std::max(Top,
                           m_pDopplerView->ImageHeight +
                               static_cast<int>(38.0f * m_pDopplerView->ColourImageScale));
    }
    if (g_pDrawKit)
        Bottom = g_pDrawKit->PaneBottom;
}

CPoint CACmd::PanelToPicture(int x, int y) const
{
    const float z = Zoom > 0.0f ? Zoom : 1.0f;
    // Rounding down, unlike a plain cast, keeps points left of the panel outside the picture: -0.5
    // becomes -1 and not column 0. With ScrollOffset 50 and zoom 1.25, y = 100 is picture row 120.
    return CPoint(static_cast<int>(std::floor(static_cast<float>(x) / z)),
                  static_cast<int>(std::floor(static_cast<float>(y + ScrollOffset) / z)));
}

// The largest scroll offset: the picture's foot plus a little, never past the panel bitmap.
int CACmd::ScrollLimit() const
{
    // With a picture 800 high, zoom 1.25, Top 100 and Bottom 700, scaled is 1000 and visible is
    // 600; the limit is 100 + 1000 - 700 + 32 = 432, below the bitmap's 1128 - 600 = 528. At a
    // scaled height of 5000 the bitmap holds just 4096 rows, so its 3496 decides instead of 4432.
    const int scaled = static_cast<int>(static_cast<float>(m_baseHeight) * Zoom);
    const int visible = std::max(0, Bottom - Top);
    const int bitmapRows = std::min(scaled + ExtraRows_px, MaxBitmapHeight_px);
    const int limit = std::max(0, Top + scaled - Bottom + ScrollSlack_px);
    return std::clamp(limit, 0, std::max(0, bitmapRows - visible));
}

// ---------------------------------------------------------------- drawing

void CACmd::RefreshScaledBase()
{
    const int width = std::clamp(Width, 1, MaxBitmapWidth_px);
    // The scaled copy is kept until the picture or the panel width changes, so scrolling needs no
    // new scaling. Code that alters m_base must therefore raise m_baseSerial, or the old picture
    // stays on the screen.
    if (m_scaledSerial == m_baseSerial && m_scaledWidth == width && m_scaled.GetSafeHdc())
        return;
    const int scaled = std::max(1, static_cast<int>(static_cast<float>(m_baseHeight) * Zoom));
    const int rows = std::min(scaled + ExtraRows_px, MaxBitmapHeight_px);
    if (!m_scaled.Create(width, rows))
        return;
    m_scaled.FillSolidRect(0, 0, width, rows, PanelColour);
    if (m_base)
        m_base->Draw(m_scaled, CRect(0, 0, width, std::min(scaled, rows)));
    m_scaledSerial = m_baseSerial;
    m_scaledWidth = width;
}

void CACmd::Draw(CDC* dc)
{
    ++DrawCount;
    if (!dc || !g_DrawingEnabled)
        return;
    if ((m_pEmb && m_pEmb->RawShown) || (m_pTrd && m_pTrd->Shown) ||
        (m_pWaveDisplay && m_pWaveDisplay->Shown))
        return;
    if ((g_pImgRight && g_pImgRight->InvertedPicture) || (g_pImgLeft && g_pImgLeft->InvertedPicture))
        return;
    const CImg* img = g_pActiveImg;
    const int split = g_pDrawKit ? g_pDrawKit->SplitX : Right;
    // Hidden by a command or another display: only the room test may show it again.
    if (!img || split <= 0 || (!Shown && !NoRoom))
        return;
    UpdateLayout(0);
    const bool room = static_cast<float>(img->PicRight) / static_cast<float>(split) <= MaxShareOfSplit;
    // A panel without room has Shown 0 and NoRoom 1, so a later Draw still reaches this test and
    // can bring it back. Hidden by a command it has both at 0 and Draw returns earlier. With a
    // split at 1000, PicRight 750 fits and 760 does not.
    NoRoom = room ? 0 : 1;
    Shown = room ? 1 : 0;
    if (!room) {
        if (Bottom > Top)
            dc->FillSolidRect(CRect(img->PicRight - 1, Top, split, Bottom), PanelColour);
        return;
    }
    if (Width <= 0 || Bottom <= Top)
        return;
    if (!DefinitionsLoaded || !m_base || m_baseWidth <= 0) {
        dc->FillSolidRect(CRect(Left, Top, Left + Width, Bottom), PanelColour);
        DrawnScrollOffset = ScrollOffset;
        return;
    }
    Zoom = static_cast<float>(Width) / static_cast<float>(m_baseWidth);
    // The null dc keeps ReloadBaseImage from calling Draw again. It has to run before
    // RefreshScaledBase, which scales the new picture because the serial has changed.
    if (IndicatorRefreshRequest)
        ReloadBaseImage(nullptr);
    RefreshScaledBase();
    ScrollOffset = std::clamp(ScrollOffset, 0, ScrollLimit());
    const int visible = Bottom - Top;
    const int width = std::min(Width, m_scaled.Width());
    const int rows = std::clamp(m_scaled.Height() - ScrollOffset, 0, visible);
    if (rows > 0)
        dc->BitBlt(Left, Top, width, rows, &m_scaled, 0, ScrollOffset);
    if (rows < visible)
        dc->FillSolidRect(CRect(Left, Top + rows, Left + Width, Bottom), PanelColour);
    const int saved = dc->SaveDC();
    // Beam lines and marks can reach beyond the panel; the clip keeps them off the neighbouring
    // area, and RestoreDC lifts it again.
    dc->IntersectClipRect(Left, Top, Left + Width, Bottom);
    DrawOverlays(dc);
    dc->RestoreDC(saved);
    DrawnScrollOffset = ScrollOffset;
}

// Buttons, locations, marks and selections over the picture (window px).
void CACmd::DrawOverlays(CDC* dc)
{
    const float z = Zoom;
    const float ox = static_cast<float>(Left), oy = static_cast<float>(Top - ScrollOffset);
    auto rectOf = [&](const AcmdRegionRecord& r, float* x, float* y, float* w, float* h) {
        *x = ox + static_cast<float>(r.Left) * z;
        *y = oy + static_cast<float>(r.Top) * z;
        *w = static_cast<float>(r.Right - r.Left) * z;
        *h = static_cast<float>(r.Bottom - r.Top) * z;
    };
    dc->SetSmoothing(true);
    float x, y, w, h;
    if (IndicatorsOn && PathologyButton >= 0 && PathologyButton < AcmdRegionCount &&
        Regions1[PathologyButton].Used > 0) {
        rectOf(Regions1[PathologyButton], &x, &y, &w, &h);
        dc->FillRectangle(ButtonOnColour, x, y, w, h);
    }
    // An open menu is part of the picture, so marks drawn now would lie on top of it; only the
    // button shade above is still painted.
    if (!MenuDrawn) {
        if (LocationsOn)
            for (int g = 0; g < m_groupCount; ++g) {
                if (m_groups[g].First < 1)
                    continue;
                rectOf(Regions2[m_groups[g].First], &x, &y, &w, &h);
                dc->DrawEllipse(LocationColour, 1.0f, x, y, w, h);
            }
        if (NavigationMarksOn && MenuEntryCount == 0) {
            const float r = MarkRadius_px * z;
            for (int i = FirstMarkedRegion; i < AcmdRegionCount; ++i)
                if (Available[i] && Regions1[i].Used > 0)
                    dc->FillEllipse(MarkColour, ox + Centre1[i][0] * z - r, oy + Centre1[i][1] * z - r, 2 * r,
                                    2 * r);
        }
        const bool bilateral = m_pDopplerView && m_pDopplerView->DualDisplay;
        DrawSelectionMark(dc, RightSelection, bilateral ? 1 : 0);
        if (bilateral)
            DrawSelectionMark(dc, LeftSelection, 2);
    }
    dc->SetSmoothing(false);
}

// side 0: the single display's selection; 1 and 2: the right and left side of the bilateral display.
void CACmd::DrawSelectionMark(CDC* dc, int region, int side)
{
    if (region < 0 || region >= AcmdRegionCount)
        return;
    const CImg* view = side == 2 ? g_pImgLeft : g_pImgRight;
    const CDopplerChannel* channel = side == 2 ? m_pChannel2 : m_pChannel1;
    const float z = Zoom;
    const float cx = static_cast<float>(Left) + Centre1[region][0] * z;
    const float cy = static_cast<float>(Top - ScrollOffset) + Centre1[region][1] * z;
    if (BeamLinesOn && view && channel) {
        float dx, dy;
        BeamOffset(*view, channel->Depth * PxPerDepthMm * z, &dx, &dy);
        if (dx != 0.0f || dy != 0.0f)
            dc->DrawLine(BeamLineColour, BeamLineWidth_px * z, cx, cy, cx + dx, cy + dy);
    }
    const ARGB fill = side == 0 ? SingleFill : (side == 1 ? RightFill : LeftFill);
    const ARGB outline = side == 0 ? SingleOutline : (side == 1 ? RightOutline : LeftOutline);
    const float r = SelectionRadius_px * z;
    dc->FillEllipse(fill, cx - r, cy - r, 2 * r, 2 * r);
    dc->DrawEllipse(outline, 1.0f, cx - r, cy - r, 2 * r, 2 * r);
}

// ---------------------------------------------------------------- sprites

void CACmd::ApplyIndicatorSprites(CPicture& base, const CPicture& sprites)
{
    for (int i = 0; i < AcmdRegionCount; ++i) {
        const AcmdRegionRecord& r = Regions2[i];
        if (r.Used <= 0 || !r.Shown)
            continue;
        // With the indicators off, the sprites of the two common carotid compartments are still
        // copied, so the state they show stays visible.
        if (!IndicatorsOn && r.Compartment != Compartment::Cca3R && r.Compartment != Compartment::Cca3L)
            continue;
        // SpriteX and SpriteY are offsets from the region's own place: a region at Left 200 with
        // SpriteX 130 is fetched from column 330 and put at column 200. Later records are copied
        // over earlier ones where they overlap.
        CopyBlock(sprites, r.Left + r.SpriteX, r.Top + r.SpriteY, base, r.Left, r.Top, r.Right - r.Left,
                  r.Bottom - r.Top);
        // Both bounds of the loops are included, so the blanked block is 12 px wide and 10 px
        // high, counted from the corner of the region. The panel colour stays in the picture until
        // the next rebuild from the untouched one.
        if (r.Compartment == Compartment::Acoa && m_pModel &&
            m_pModel->Stenosis[Compartment::Acoa] > AcoaClosedAbove)
            for (int y = r.Top + AcoaBlockTop; y <= r.Top + AcoaBlockBottom; ++y)
                for (int x = r.Left + AcoaBlockLeft; x <= r.Left + AcoaBlockRight; ++x)
                    base.SetPixel(x, y, ColorRefToARGB(PanelColour));
    }
}

void CACmd::ReloadBaseImage(CDC* dc)
{
    // The request is cleared before anything else, also when no pictures are loaded. If it were
    // still set, the Draw at the end would rebuild the picture a second time.
    IndicatorRefreshRequest = 0;
    if (!m_basePristine || !m_sprites)
        return;
    // Sprites overwrite pixels, so one can be removed only by starting again from the picture as
    // read. The menu is pasted last, to lie over the sprites.
    m_base = m_basePristine->Clone();
    ApplyIndicatorSprites(*m_base, *m_sprites);
    if (MenuDrawn)
        DrawSelection(nullptr);
    ++m_baseSerial;
    if (dc && Shown)
        Draw(dc);
}

// ---------------------------------------------------------------- menu

// Builds the open menu's entries and pastes their sprites over the item, with
// a frame and a halo (picture px; every pixel outside the picture is left out).
void CACmd::DrawSelection(CDC* /*dc*/)
{
    const int s = MenuItem;
    if (!IndicatorsOn || !Shown || s < 0 || s >= AcmdRegionCount || !m_base || !m_sprites ||
        Regions2[s].Used <= 0)
        return;
    const AcmdRegionRecord& item = Regions2[s];
    int n = 0;
    // The run is counted forward from MenuItem only, so MenuItem has to be the first record of its
    // group for the menu to hold all the variants.
    while (s + n < AcmdRegionCount && Regions2[s + n].Used > 0 &&
           Regions2[s + n].Compartment == item.Compartment)
        ++n;
    const int e = s + n - 1;
    auto spriteRect = [&](int k) {
        const AcmdRegionRecord& r = Regions2[k];
        return CRect(r.Left + r.SpriteX, r.Top + r.SpriteY, r.Right + r.SpriteX, r.Bottom + r.SpriteY);
    };
    CRect u = spriteRect(s);
    int topmost = s, rightmost = s;
    for (int k = s + 1; k <= e; ++k) {
        const CRect r = spriteRect(k);
        u.left = std::min(u.left, r.left);
        u.top = std::min(u.top, r.top);
        u.right = std::max(u.right, r.right);
        u.bottom = std::max(u.bottom, r.bottom);
        if (r.top < spriteRect(topmost).top)
            topmost = k;
        if (r.right > spriteRect(rightmost).right)
            rightmost = k;
    }
    // This rectangle lies in the sprite picture, unlike MenuEntries, which lie in the base
    // picture.
    MenuRect = u;
    const int W = u.Width(), H = u.Height();
    auto direction = [](int d) {
        return d > DirectionThreshold_px ? 1 : (d < -DirectionThreshold_px ? -1 : 0);
    };
    // The last variant's sprite offset against the item's gives the direction: SpriteX 10 for the
    // item and 130 for the last one differ by 120, more than 20, so the menu runs to the right.
    // The vertical direction is looked at only when the horizontal one is 0.
    MenuHorizontal = direction(Regions2[e].SpriteX - item.SpriteX);
    MenuVertical = MenuHorizontal == 0 ? direction(Regions2[e].SpriteY - item.SpriteY) : 0;
    int X = MenuHorizontal == -1 ? item.Right - W : item.Left;
    int Y = MenuVertical == -1 ? item.Bottom - H : item.Top;
    // If another variant's sprite lies higher than the item's, the block moves up by the
    // difference in offset, so for records with the same Top the item's own sprite still lands
    // level with the item. With the item topmost the shift is 0. The next step does the same at
    // the right edge of a menu running left.
    if (MenuVertical == 1)
        Y += Regions2[topmost].SpriteY - item.SpriteY;
    if (MenuHorizontal == -1)
        X += Regions2[rightmost].SpriteX - item.SpriteX;

    MenuEntryCount = std::min(n, AcmdMaxMenuEntries);
    MenuEntries[0] = CRect(item.Left, item.Top, item.Right, item.Bottom);
    for (int k = 1; k < n; ++k) {
        const AcmdRegionRecord& r = Regions2[s + k];
        const int dx = r.SpriteX - item.SpriteX, dy = r.SpriteY - item.SpriteY;
        // Each entry is its region moved by the offset from the item: Left 200 with SpriteX 130
        // against the item's 10 gives 320. From index 15 on the records share the last rectangle,
        // where the last one written stays, so the array is not overrun.
        MenuEntries[std::min(k, AcmdMaxMenuEntries - 1)] =
            CRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
    }

    CPicture& base = *m_base;
    const CPicture& sprites = *m_sprites;
    CopyBlock(sprites, u.left, u.top, base, X + 1, Y, W, H);
    // R and B are the first column and row behind the pasted block, so the frame starts at R and B
    // themselves there, but at L - 1 and T - 1 on the other two sides.
    const int L = X + 1, R = X + W + 1, T = Y, B = Y + H;
    auto row = [&](int yy, ARGB c) {
        for (int xx = L - 3; xx <= R + 2; ++xx)
            base.SetPixel(xx, yy, c);
    };
    auto column = [&](int xx, ARGB c) {
        for (int yy = T - 3; yy <= B + 2; ++yy)
            base.SetPixel(xx, yy, c);
    };
    for (int yy : {T - 1, T - 2, B, B + 1, B + 2})
        row(yy, FrameGrey);
    row(T - 3, FrameLight);
    row(B + 3, FrameLight);
    for (int xx : {L - 1, L - 2, R, R + 1, R + 2})
        column(xx, FrameGrey);
    column(L - 3, FrameLight);
    column(R + 3, FrameLight);
    // The rings start right outside the light line and grow by one pixel each: on the left side
    // from L - 4 out to L - 15.
    for (int k = 0; k < HaloRings; ++k) {
        const int l = L - HaloGap_px - k, r = R + HaloGap_px + k, t = T - HaloGap_px - k,
                  b = B + HaloGap_px + k;
        for (int xx = l; xx <= r; ++xx) {
            base.SetPixel(xx, t, HaloColour);
            base.SetPixel(xx, b, HaloColour);
        }
        for (int yy = t; yy <= b; ++yy) {
            base.SetPixel(l, yy, HaloColour);
            base.SetPixel(r, yy, HaloColour);
        }
    }
    MenuDrawn = 1;
    ++m_baseSerial;
}

// Closes an open menu: the base picture without the pasted menu comes back.
void CACmd::CloseMenu(CDC* dc)
{
    if (MenuItem >= 0 && MenuDrawn) {
        // The menu state is reset before the rebuild, because ReloadBaseImage pastes the menu
        // again while MenuDrawn is set. With a null dc nothing is painted here, and the redraw
        // request below brings the change to the screen.
        MenuItem = -1;
        MenuEntryCount = 0;
        MenuDrawn = 0;
        ReloadBaseImage(dc);
        Pressed = 0;
        HoldCount = 0;
        RedrawRequest = 1;
    }
    // For an item that is set but not pasted, the call changes nothing else, and MenuItem keeps
    // its value.
    MenuDrawn = 0;
}
