#pragma once

class wxAuiManager;
class wxAuiNotebook;
class wxAuiToolBar;
class wxWindow;

// The application looks (commands 169 to 177) on wxAUI: each look is a palette for the docking
// captions, borders and sashes, and a tab style. 175 is the dark one.
constexpr int kDefaultApplicationLook = 174;

// Whether `look` is one of the nine; any other stored value shows the default's palette.
bool IsKnownApplicationLook(int look);
// Applies the palette to the frame's docking manager and, when given, the document tabs; the
// caller repaints.
void ApplyApplicationLook(int look, wxAuiManager& manager, wxAuiNotebook* notebook);
// Draws a tool bar in the look's colours.
void ApplyApplicationLookToToolBar(int look, wxAuiToolBar& toolBar);
// Applies the palette's background to a window and its children (docking panes of a document).
void ApplyApplicationLookToWindow(int look, wxWindow& window);
// The stored look ("ApplicationLook") and storing a new one.
int LoadApplicationLook();
void StoreApplicationLook(int look);
