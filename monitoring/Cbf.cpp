#include "monitoring/Cbf.h"

int g_CbfShown = 0;

bool CCbf::Create()
{
    Created = 1;
    return true;
}

void CCbf::InitPalette() { PaletteReady = 1; }

void CCbf::PlaceWindow(int leftX)
{
    if (PlaceCountdown <= 0)
        return;
    --PlaceCountdown;
    WindowLeft = leftX;
    WindowTop = 0;
}

void CCbf::ShowWindow(int show) { g_CbfShown = show ? 1 : 0; }

void CCbf::UpdateMap() { ++MapUpdates; }
