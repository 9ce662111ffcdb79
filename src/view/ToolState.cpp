/*
 * Supplies the default state behaviour. The left button owns step 1 and the right button step 2,
 * and only that button's own release ends its operation and releases the capture. The other
 * handlers do nothing and return neutral values. ToWindow converts image points back to rounded
 * window points.
 */
#include "view/ToolState.h"

#include <cmath>

#include "view/Tool.h"
#include "view/ViewHost.h"
#include "view/ViewMapping.h"

void CToolState::Leave(CTool&, CToolState*) {}

void CToolState::OnLButtonDown(CTool&, unsigned, const Point&) {}

void CToolState::OnLButtonUp(CTool& tool, unsigned, const Point&) {
    if (tool.GetStep() == 1) {
        tool.SetStep(0);
        tool.ReleaseCapture();
    }
}

int CToolState::OnLButtonDblClk(CTool&, unsigned, const Point&) {
    return 0;
}

void CToolState::OnRButtonDown(CTool& tool, unsigned, const Point&) {
    // A right press during a left drag (step 1) is ignored, so it cannot take over the operation.
    if (tool.GetStep() != 1) {
        tool.Capture();
        tool.SetStep(2);
    }
}

int CToolState::OnRButtonUp(CTool& tool, unsigned, const Point&) {
    if (tool.GetStep() == 2) {
        tool.SetStep(0);
        tool.ReleaseCapture();
    }
    return -1;
}

int CToolState::OnRButtonDblClk(CTool&, unsigned, const Point&) {
    return 0;
}

void CToolState::OnMouseMove(CTool&, unsigned, const Point&) {}

int CToolState::OnKeyDown(CTool& tool, unsigned, unsigned, unsigned) {
    return tool.GetStep() != 0 ? -1 : 0;
}

int CToolState::OnKeyUp(CTool&, unsigned, unsigned, unsigned) {
    return 0;
}

CursorId CToolState::QueryCursor(CTool&, const Point&, unsigned) {
    return CURSOR_NONE;
}

void CToolState::Draw(CTool&, std::shared_ptr<CGraphics>) {}

Point CToolState::ToWindow(CTool& tool, const Point& imagePoint) {
    Point p = imagePoint;
    // Without a view the image point is only rounded.
    if (IViewHost* view = tool.GetView())
        view->GetMapping().ImageToWindowPoint(p);
    return Point{std::round(p.x), std::round(p.y)};
}
