// Empty bodies of the CDopplerView calls that the main view's tick and full
// redraw make for the colour image, which does not exist yet.
#include "doppler/DopplerView.h"

void CDopplerView::ClearKyviPicture() { }
void CDopplerView::DrawKyviDisplay(CDC* /*dc*/) { ColourDisplayRedraw = 0; }
void CDopplerView::DrawKyviFrame(CDC* /*dc*/) { }
