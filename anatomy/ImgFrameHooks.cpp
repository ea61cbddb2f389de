// Empty bodies of the CImg calls that the main view's tick makes for the
// pulsed-wave demonstration and the colour image, neither of which exists yet.
#include "anatomy/Img.h"

void CImg::UpdatePwDemo(CDC* /*dc*/) { }
void CImg::ComputeKyviPowerFrame(CDC* /*dc*/) { }
void CImg::ComputeKyviVelocityFrame(CDC* /*dc*/) { }
