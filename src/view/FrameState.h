#pragma once

#include "view/ToolState.h"

// Frame stepping by mouse: every movement steps one frame of the DICOM image, downwards forward and
// otherwise back, without wrapping.
class CFrameState : public CToolState {
public:
    static CFrameState* GetInstance();

    void OnLButtonDown(CTool& tool, unsigned flags, const Point& point) override;
    void OnMouseMove(CTool& tool, unsigned flags, const Point& point) override;
    CursorId QueryCursor(CTool& tool, const Point& point, unsigned message) override;

private:
    CFrameState() = default;
    Point lastPoint; // window coordinates
};
