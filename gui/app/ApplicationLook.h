#pragma once

class wxAuiManager;
class wxAuiNotebook;
class wxAuiToolBar;
class wxFrame;
class wxWindow;

// The application looks (commands 169 to 177) on wxAUI: each look is a palette for the docking
// captions, borders and sashes, and a tab style. 175 is the dark one.
constexpr int kDefaultApplicationLook = 174;

// Whether `look` is the dark one.
bool IsDarkApplicationLook(int look);
// Asks the toolkit for its dark theme variant (GTK's gtk-application-prefer-dark-theme), or for the
// light one; and whether it is asked for now.
void PreferDarkToolkitTheme(bool dark);
bool IsDarkToolkitThemePreferred();
// Whether `look` is one of the nine; any other stored value shows the default's palette.
bool IsKnownApplicationLook(int look);
// Applies the palette to the frame's docking manager and, when given, the document tabs; the
// caller repaints.
void ApplyApplicationLook(int look, wxAuiManager& manager, wxAuiNotebook* notebook);
// Draws a tool bar in the look's colours.
void ApplyApplicationLookToToolBar(int look, wxAuiToolBar& toolBar);
// Gives a window (a document's docking panes) the palette's background, and the windows inside it
// the colours ApplyApplicationLookToControls gives.
void ApplyApplicationLookToWindow(int look, wxWindow& window);
// The dark look colours the surfaces (panels, lists, the status bar, tab strips, dialogs) of
// `window` and the windows inside it, and the labels' text; a light look gives them back the
// system's colours. Buttons, entry fields and the image view keep their own.
void ApplyApplicationLookToControls(int look, wxWindow& window);
// The same for a whole frame, its menu bar included where the toolkit lets it be coloured.
void ApplyApplicationLookToFrame(int look, wxFrame& frame);
// The stored look ("ApplicationLook") and storing a new one.
int LoadApplicationLook();
void StoreApplicationLook(int look);
