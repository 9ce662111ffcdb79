#pragma once

#include "view/RelativeDragState.h"

// Pan: the picture follows the mouse while the left button is down.
class CHandState : public CRelativeDragState {
public:
    static CHandState* GetInstance();

    // Capture, step 1, and the grabbing hand at once.
    void OnLButtonDown(CTool& tool, unsigned flags, const Point& point) override;
    // Scrolls both bars by the whole-pixel movement; the mapping clamps at the ends.
    void OnMouseMove(CTool& tool, unsigned flags, const Point& point) override;
    // The open hand.
    CursorId QueryCursor(CTool& tool, const Point& point, unsigned message) override;

private:
    CHandState() = default;
};
