// Empty body of the CImg call that the main view's tick makes for the
// pulsed-wave demonstration, which does not exist yet.
#include "anatomy/Img.h"

void CImg::UpdatePwDemo(CDC* /*dc*/) { }
