#pragma once

#include "view/CursorId.h"

class CVelmoraDoc;
class CViewMapping;

// What the tools need of the image view they work in: the image/window mapping with its zoom and
// scroll operations, the scroll-bar positions, repainting, the mouse capture, the cursor and the
// document shown. The image view implements it; tests use a fake.
class IViewHost {
public:
    virtual ~IViewHost() = default;

    // The view's mapping: ImageToWindowPoint, ScrollHorzTo, ScrollVertTo, GetZoom, SetZoom.
    virtual CViewMapping& GetMapping() = 0;
    // Position of a scroll bar; `horizontal` chooses the bar. The same call as the mapping host's,
    // so a view implementing both answers it once.
    virtual int GetScrollPos(bool horizontal) = 0;
    // Marks the picture dirty and repaints the whole client area.
    virtual void Invalidate() = 0;
    // Mouse capture of the view window.
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    // Shows a cursor at once (the pan tool's grabbing hand while the button is down).
    virtual void SetCursor(CursorId cursor) = 0;
    // The document shown; null when there is none.
    virtual CVelmoraDoc* GetDocument() = 0;
};
