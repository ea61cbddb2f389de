// --- added for app/: empty bodies of the CImg calls that the main view's tick
// and layout make before their own work exists; owner please replace each one
// (and delete it here) when implementing it ---
#include "anatomy/Img.h"

void CImg::ProjectControlPoints() { m_seg->ProjectControlPoints(DesignArea[0], DesignArea[1]); }
void CImg::UpdatePwDemo(CDC* /*dc*/) {}
void CImg::ComputeKyviPowerFrame(CDC* /*dc*/) {}
void CImg::ComputeKyviVelocityFrame(CDC* /*dc*/) {}
