#pragma once

#include "view/RelativeDragState.h"

// Window/level by mouse: one pixel right lowers the centre by 2, one pixel down lowers the width
// by 2.
class CWindowState : public CRelativeDragState {
public:
    static CWindowState* GetInstance();

    // On a DICOM image: window (c + 2 dx, w + 2 dy), then NOTIFY_WINDOWLEVEL.
    void OnMouseMove(CTool& tool, unsigned flags, const Point& point) override;
    CursorId QueryCursor(CTool& tool, const Point& point, unsigned message) override;

private:
    CWindowState() = default;
};
