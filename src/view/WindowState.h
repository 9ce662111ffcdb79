#pragma once

#include "view/ToolState.h"

// Window/level by mouse: one pixel right lowers the centre by 2, one pixel down lowers the width
// by 2.
class CWindowState : public CToolState {
public:
    static CWindowState* GetInstance();

    void OnLButtonDown(CTool& tool, unsigned flags, const Point& point) override;
    // On a DICOM image: window (c + 2 dx, w + 2 dy), then NOTIFY_WINDOWLEVEL.
    void OnMouseMove(CTool& tool, unsigned flags, const Point& point) override;
    CursorId QueryCursor(CTool& tool, const Point& point, unsigned message) override;

private:
    CWindowState() = default;
    Point lastPoint; // window coordinates
};
