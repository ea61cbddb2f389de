// --- added for app/: empty bodies of the CDopplerView calls that the main
// view's tick and full redraw make before the colour imaging exists; owner
// please replace each one (and delete it here) when implementing it ---
#include "doppler/DopplerView.h"

void CDopplerView::ClearKyviPicture() {}
void CDopplerView::DrawKyviDisplay(CDC* /*dc*/) { ColourDisplayRedraw = 0; }
void CDopplerView::DrawKyviFrame(CDC* /*dc*/) {}
