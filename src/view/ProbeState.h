#pragma once

#include "view/ToolState.h"

// The pixel-value probe: the mouse only points; the view shows the column, row and value under
// it (as it does in every mode), so presses and drags change nothing. The cursor is a cross hair.
class CProbeState : public CToolState {
public:
    static CProbeState* GetInstance();

    CursorId QueryCursor(CTool& tool, const Point& point, unsigned message) override;

private:
    CProbeState() = default;
};
