// Page-view hooks that the mouse routing calls. Minimal until the page
// controls exist: no arrows, sliders or item hit tests yet; an item click
// sends the item's command through the dispatcher. Replace this file by the
// page controls' own definitions.

#include "app/ChildView.h"

int CChildView::OnPageArrowClick(int /*x*/, int /*y*/) { return 0; }

int CChildView::HitTestSlider(int /*x*/, int /*y*/) { return -1; }

int CChildView::HitTestPage(int /*x*/, int /*y*/) { return -1; }

int CChildView::IsPageItemClickable(int item)
{
    if (item < 0 || item >= m_pageItems.Count || item >= PageItemCapacity)
        return 0;
    const PageItem& it = m_pageItems.Items[item];
    return !it.Command.empty() && !it.Kind[PageKindHeading] && !it.Kind[PageKindSubheading] &&
        !it.Kind[PageKindRule];
}

void CChildView::OnPageItemClick(int item)
{
    if (item < 0 || item >= m_pageItems.Count || item >= PageItemCapacity)
        return;
    const std::wstring command = m_pageItems.Items[item].Command;
    ExecuteCommand(command.c_str());
}

void CChildView::OnSliderDrag(int /*x*/) { }
