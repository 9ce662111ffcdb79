#pragma once

#include "view/RelativeDragState.h"

// Zoom by mouse: every movement with a vertical component changes the zoom by 0.1, up zooming in.
class CZoomState : public CRelativeDragState {
public:
    static CZoomState* GetInstance();

    void OnMouseMove(CTool& tool, unsigned flags, const Point& point) override;
    CursorId QueryCursor(CTool& tool, const Point& point, unsigned message) override;

private:
    CZoomState() = default;
};
