/*
 * Starts a relative drag and measures each later movement in whole window pixels from the previous
 * one.
 */
#include "view/RelativeDragState.h"

#include <cmath>

#include "view/Tool.h"

void CRelativeDragState::OnLButtonDown(CTool& tool, unsigned, const Point& point) {
    tool.Capture();
    tool.SetStep(1);
    lastPoint = ToWindow(tool, point);
}

bool CRelativeDragState::DragStep(CTool& tool, const Point& imagePoint, float& dx, float& dy) {
    if (tool.GetStep() != 1)
        return false;
    const Point windowPoint = ToWindow(tool, imagePoint);
    // Example: lastPoint (100,50) and the mouse now at window (103,48) give dx -3 and dy 2.
    dx = std::ceil(lastPoint.x - windowPoint.x);
    dy = std::ceil(lastPoint.y - windowPoint.y);
    lastPoint = windowPoint;
    return true;
}
