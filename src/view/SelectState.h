#pragma once

#include "view/ToolState.h"

// Select mode: a press picks the annotation under the mouse (or keeps the selected one when it is
// hit), and the first movement of a drag that starts on the selected annotation hands over to the
// transform state.
class CSelectState : public CToolState {
public:
    static CSelectState* GetInstance();

    void OnLButtonDown(CTool& tool, unsigned flags, const Point& point) override;
    void OnMouseMove(CTool& tool, unsigned flags, const Point& point) override;
    // The selected annotation's cursor, else that of the annotation under the point, else none.
    CursorId QueryCursor(CTool& tool, const Point& point, unsigned message) override;

private:
    CSelectState() = default;
};
