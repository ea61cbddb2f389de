// The "_set_" group (tool sets). Placeholder until the tool sets are built:
// the dispatcher already routes "_set_" parts here.

#include "app/ChildView.h"

void CChildView::OnToolSetCommand(const wchar_t* /*part*/) {}
