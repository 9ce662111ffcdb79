#pragma once

#include <wx/bmpbndl.h>
#include <wx/cursor.h>
#include <wx/iconbndl.h>

#include "view/CursorId.h"

// The pictures and cursors drawn for Velmora, embedded at build time from the SVG sources under
// resources/icons and resources/cursors.

// The tool-bar and menu picture of a command (24x24 by default); an empty bundle when the command
// has none.
wxBitmapBundle GetCommandBitmap(unsigned commandId);
// The browser tree's pictures (16x16 by default): 0 female patient, 1 male patient, 2 image,
// 3 series, 4 study, 5 top node; an empty bundle for any other index.
wxBitmapBundle GetBrowserTreeBitmap(int index);
// The cursor the view shows for a tool or annotation handle; wxNullCursor for CURSOR_NONE.
wxCursor GetToolCursor(CursorId id);
// The hot spot of a cursor's 32x32 picture, as its picture states it; the centre when it states
// none.
wxPoint GetCursorHotSpot(CursorId id);
// The splash picture shown during start-up.
wxBitmap GetSplashBitmap();
// The application icon in several sizes.
wxIconBundle GetApplicationIcons();
