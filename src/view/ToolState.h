#pragma once

#include <memory>

#include "view/CursorId.h"
#include "view/Point.h"

class CGraphics;
class CTool;

// What a press, a drag, a release or a key means in one tool mode. Each concrete state exists
// once per process and is shared by the tools of all views: only one mouse operation can be in
// progress at a time, so the per-state data (last point, annotation under construction) is safe.
// The defaults below carry the plain capture and step rules.
class CToolState {
public:
    virtual ~CToolState() = default;
    CToolState(const CToolState&) = delete;
    CToolState& operator=(const CToolState&) = delete;

    // The tool switches from this state to `next`.
    virtual void Leave(CTool& tool, CToolState* next);
    virtual void OnLButtonDown(CTool& tool, unsigned flags, const Point& point);
    // Ends a left-button operation: step 0 and the capture released.
    virtual void OnLButtonUp(CTool& tool, unsigned flags, const Point& point);
    virtual int OnLButtonDblClk(CTool& tool, unsigned flags, const Point& point);
    // Starts a right-button operation (step 2) unless a left one is in progress.
    virtual void OnRButtonDown(CTool& tool, unsigned flags, const Point& point);
    // Ends a right-button operation; returns -1.
    virtual int OnRButtonUp(CTool& tool, unsigned flags, const Point& point);
    virtual int OnRButtonDblClk(CTool& tool, unsigned flags, const Point& point);
    virtual void OnMouseMove(CTool& tool, unsigned flags, const Point& point);
    // -1 while an operation is in progress, else 0.
    virtual int OnKeyDown(CTool& tool, unsigned key, unsigned repeat, unsigned flags);
    virtual int OnKeyUp(CTool& tool, unsigned key, unsigned repeat, unsigned flags);
    // The cursor over `point`; CURSOR_NONE leaves the view's arrow.
    virtual CursorId QueryCursor(CTool& tool, const Point& point, unsigned message);
    // Draws what the state is building.
    virtual void Draw(CTool& tool, std::shared_ptr<CGraphics> graphics);

protected:
    CToolState() = default;

    // An image point back in window coordinates, rounded to whole pixels: the view's mouse
    // positions are whole pixels, and rounding drops the float noise of the round trip, which
    // would otherwise lose or invent a pixel in the drag differences.
    static Point ToWindow(CTool& tool, const Point& imagePoint);
};
