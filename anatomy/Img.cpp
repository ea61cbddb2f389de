#include "anatomy/Img.h"

CImg* g_pImgRight = nullptr;
CImg* g_pImgLeft = nullptr;
CImg* g_pActiveImg = nullptr;

struct ImgPictures {};

CImg::CImg() : m_seg(std::make_unique<CSegModel>()), m_pictures(std::make_unique<ImgPictures>())
{
    for (float& f : WindowFactor)
        f = 1.0f;
}

CImg::~CImg() = default;
