// The page column's entry points: the frame's calls (start-up, tick, layout,
// input routing, dispatcher, tool panel) handed to the book, which owns the
// page state, the catalogue and the page bitmap.

#include "app/ChildView.h"

#include "ebook/PageText.h"

// Hands each page call of the view straight to m_ebook, so that touch routing, layout and
// dispatcher need not know which object holds the page; results come back unchanged, and no state
// is kept here.
void CChildView::InitPageView() { m_ebook.InitPageView(); }

void CChildView::LayoutPage() { m_ebook.LayoutPage(); }

void CChildView::LayoutPageArrows() { m_ebook.LayoutPageArrows(); }

// RecalcLayout calls this before FollowSplitWithAnatomyPane, which reads the split afterwards.
void CChildView::RelayoutPage(int pageFlag) { m_ebook.RelayoutPage(pageFlag); }

void CChildView::ScanPageFiles() { m_ebook.ScanPageFiles(); }

void CChildView::ClearPageItems() { m_ebook.ClearPageItems(); }

BOOL CChildView::OpenPage(const wchar_t* name) { return m_ebook.OpenPage(name); }

void CChildView::OpenStartPage() { m_ebook.OpenStartPage(); }

void CChildView::RedrawPage() { m_ebook.RedrawPage(); }

void CChildView::DrawPageArrows() { m_ebook.DrawPageArrows(); }

void CChildView::DrawSwitchItem(CDC* dc, int item) { m_ebook.DrawSwitchItem(dc, item); }

void CChildView::RefreshRadioItems() { m_ebook.RefreshRadioItems(); }

void CChildView::RefreshSliders(int force) { m_ebook.RefreshSliders(force); }

void CChildView::RefreshValueItems() { m_ebook.RefreshValueItems(); }

// The leading colons select the free function; without them the name would find this member and
// call itself forever. A null text is read as an empty one.
int CChildView::ReadPageIndex(const wchar_t* text) { return ::ReadPageIndex(text ? text : L""); }

void CChildView::OnPageLinkCommand(const wchar_t* part) { m_ebook.OnPageLinkCommand(part); }

void CChildView::OnEbookCommand(const wchar_t* part) { m_ebook.OnEbookCommand(part); }

// A nonzero result ends RouteTouchDown, so the tap reaches no pane.
int CChildView::OnPageArrowClick(int x, int y) { return m_ebook.OnPageArrowClick(x, y); }

// TouchPageItem takes any result from 0 up as a slider to grab.
int CChildView::HitTestSlider(int x, int y) { return m_ebook.HitTestSlider(x, y); }

int CChildView::HitTestPage(int x, int y) { return m_ebook.HitTestPage(x, y); }

int CChildView::IsPageItemClickable(int item) { return m_ebook.IsPageItemClickable(item); }

void CChildView::OnPageItemClick(int item) { m_ebook.OnPageItemClick(item); }

// Called by OnTouchMove while a slider is grabbed; the finger's height plays no part.
void CChildView::OnSliderDrag(int x) { m_ebook.OnSliderDrag(x); }
