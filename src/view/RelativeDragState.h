#pragma once

#include "view/ToolState.h"

// What the states that follow the mouse by its movement share (pan, window/level, zoom, frame):
// the press captures the mouse, enters step 1 and remembers the window point the movement is
// measured from.
class CRelativeDragState : public CToolState {
public:
    void OnLButtonDown(CTool& tool, unsigned flags, const Point& point) override;

protected:
    // One movement of the drag: false outside it; otherwise the whole-pixel differences
    // lastPoint - mouse point, rounded up (moving right or down gives negative values), and the
    // mouse's window point becomes lastPoint.
    bool DragStep(CTool& tool, const Point& imagePoint, float& dx, float& dy);

    Point lastPoint; // window coordinates
};
