/*
 * Pans the view. The left press shows the grabbing hand, and each accepted drag step scrolls both
 * bars by the movement.
 */
#include "view/HandState.h"

#include "view/Tool.h"
#include "view/ViewHost.h"
#include "view/ViewMapping.h"

CHandState* CHandState::GetInstance() {
    static CHandState instance;
    return &instance;
}

void CHandState::OnLButtonDown(CTool& tool, unsigned flags, const Point& point) {
    CRelativeDragState::OnLButtonDown(tool, flags, point);
    if (IViewHost* view = tool.GetView())
        view->SetCursor(CURSOR_GRAB);
}

void CHandState::OnMouseMove(CTool& tool, unsigned, const Point& point) {
    IViewHost* view = tool.GetView();
    float dx = 0, dy = 0;
    if (!view || !DragStep(tool, point, dx, dy))
        return;
    CViewMapping& mapping = view->GetMapping();
    // The current bar position is read each time and the sum is truncated toward zero, so position
    // 100 with dx 2.7 scrolls to 102.
    mapping.ScrollHorzTo(static_cast<int>(view->GetScrollPos(true) + dx));
    mapping.ScrollVertTo(static_cast<int>(view->GetScrollPos(false) + dy));
}

CursorId CHandState::QueryCursor(CTool&, const Point&, unsigned) {
    return CURSOR_HAND;
}
