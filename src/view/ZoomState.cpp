/*
 * A singleton drag state that, while the tool is at step 1 and has a view, changes the view
 * mapping's zoom by 0.1 per mouse move with any vertical component, and always shows the zoom
 * cursor.
 */
#include "view/ZoomState.h"

#include "view/Tool.h"
#include "view/ViewHost.h"
#include "view/ViewMapping.h"

CZoomState* CZoomState::GetInstance() {
    static CZoomState instance;
    return &instance;
}

void CZoomState::OnMouseMove(CTool& tool, unsigned, const Point& point) {
    IViewHost* view = tool.GetView();
    if (tool.GetStep() != 1 || !view)
        return;
    const Point windowPoint = ToWindow(tool, point);
    // Every movement counts once, whatever its length.
    const float d = lastPoint.y - windowPoint.y;
    if (d != 0) {
        CViewMapping& mapping = view->GetMapping();
        mapping.SetZoom(d > 0 ? mapping.GetZoom() + 0.1f : mapping.GetZoom() - 0.1f);
    }
    // The last point is kept in window coordinates, so the next move is compared with a point in
    // the same coordinates.
    lastPoint = windowPoint;
}

CursorId CZoomState::QueryCursor(CTool&, const Point&, unsigned) {
    return CURSOR_ZOOM;
}
