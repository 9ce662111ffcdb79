#pragma once

#include <string>

class CVelmoraDoc;
class wxMenu;

// What an image view needs of the frames around it: full-screen mode, the status bar's zoom
// indicator and pixel value, the context menu with its preset entries and the printing commands.
class IViewFrameHost {
public:
    virtual ~IViewFrameHost() = default;
    // Double-click on the picture.
    virtual void ToggleFullScreen() = 0;
    // The zoom pane and slider of the status bar.
    virtual void ShowZoom(float zoom) = 0;
    // The status bar's pane for the column, row and value under the cursor; empty clears it.
    virtual void ShowPixelValue(const std::wstring& text) = 0;
    // The context menu of the picture, its preset entries filled; the caller deletes it.
    virtual wxMenu* CreateContextMenu() = 0;
    // Print, print directly, print preview of the document.
    virtual void Print(CVelmoraDoc* document, bool direct) = 0;
    virtual void PrintPreview(CVelmoraDoc* document) = 0;
};
