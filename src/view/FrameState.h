#pragma once

#include "view/RelativeDragState.h"

// Frame stepping by mouse: every movement steps one frame of the DICOM image, downwards forward and
// otherwise back, without wrapping.
class CFrameState : public CRelativeDragState {
public:
    static CFrameState* GetInstance();

    void OnMouseMove(CTool& tool, unsigned flags, const Point& point) override;
    CursorId QueryCursor(CTool& tool, const Point& point, unsigned message) override;

private:
    CFrameState() = default;
};
