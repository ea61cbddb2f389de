// The tool panel below the page column. For now it keeps the bookkeeping the
// tick, the layout and the page opener call; the ten tool sets are loaded and
// drawn by the tool-panel work.

#include "app/ChildView.h"

#include "app/Globals.h"

void CChildView::UpdateToolPanel()
{
    if (m_toolSetLoaded != (g_ToolSetIndex & 0xff))
        LoadToolSet();
    if (g_ToolStatesChanged) {
        g_ToolStatesChanged = 0;
        UpdateToolStates();
    }
}

void CChildView::LoadToolSet()
{
    m_toolSetLoaded = g_ToolSetIndex & 0xff;
}

int CChildView::UpdateToolStates()
{
    return 0;
}

void CChildView::DrawToolPanel()
{
    if (!g_DrawingEnabled)
        m_toolPanelHeight = -2.0f;
}

void CChildView::DrawToolHint(CDC* /*dc*/, int /*show*/) {}

void CChildView::DrawReadouts() {}

int CChildView::GetCommandState(const wchar_t* /*tail*/)
{
    return 0;
}
