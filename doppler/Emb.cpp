#include "doppler/Emb.h"

#include "model/CompartmentNames.h"

using namespace Compartment;

namespace {

struct EmbPath {
    int length;
    int compartments[5];
};

// Embolus paths by code (low 4 bits): compartments along the course.
constexpr EmbPath EmbPathTable[] = {
    {0, {}},
    {5, {SiphR, IcatR, McasR, Mca1R, Mca2R}},
    {4, {SiphR, IcatR, Aca1R, Aca2R}},
    {5, {Va3L, BaS, Basilar, Pca1R, Pca2R}},  // left VA to the right PCA
    {5, {Va3L, BaS, Basilar, Pca1L, Pca2L}},
};

// Bit of the path code that selects the left side.
constexpr int EmbLeftSideBit = 0x10;

}  // namespace

CEmb::CEmb() { SetPath(1); }

void CEmb::SetSiblings(CDopplerView* dopplerView, CSpectrumImage* spectrum, CDopplerChannel* channel1,
                       CDopplerChannel* channel2, CCirculationModel* model, CWaveDisplay* waveDisplay,
                       CTrd* trd, CACmd* acmd)
{
    m_pDopplerView = dopplerView;
    m_pSpectrum = spectrum;
    m_pChannel1 = channel1;
    m_pChannel2 = channel2;
    m_pModel = model;
    m_pWaveDisplay = waveDisplay;
    m_pTrd = trd;
    m_pACmd = acmd;
}

void CEmb::SetPath(int code)
{
    PathCode = code;
    int path = code & 0x0f;
    PathLength = 0;
    if (path < 1 || path > 4)
        return;
    const EmbPath& p = EmbPathTable[path];
    int side = ((code & EmbLeftSideBit) && path <= 2) ? 1 : 0;
    for (int i = 0; i < p.length; ++i)
        Path[i] = p.compartments[i] + side;
    PathLength = p.length;
}

int CEmb::OnEmbCommand(CDC* /*dc*/, const wchar_t* /*part*/) { return 0; }

int CEmb::SetGenerator(const wchar_t* /*part*/, float /*value*/) { return 0; }

void CEmb::LayoutRaw() { }

void CEmb::DrawRawFrame(CDC* /*dc*/) { }

void CEmb::DrawRawSignal(CDC* /*dc*/, int x)
{
    if (x > 48)
        SelectedX = x;
}

void CEmb::DrawRawMarkers(CDC* /*dc*/) { }

void CEmb::HandleLButtonDown(CDC* /*dc*/, int /*x*/, int /*y*/) { }

void CEmb::HandleMouseMove(CDC* /*dc*/, int /*x*/, int /*y*/) { }

void CEmb::HandleTwoFingerMove(CDC* /*dc*/, int, int, int, int) { }
