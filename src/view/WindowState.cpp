/*
 * Window/level mouse state kept as one shared instance: each drag step moves the DICOM window
 * centre by twice the horizontal motion and the width by twice the vertical motion, then notifies
 * observers.
 */
#include "view/WindowState.h"

#include "imaging/DCMImageObject.h"
#include "model/Observer.h"
#include "view/Tool.h"

CWindowState* CWindowState::GetInstance() {
    static CWindowState instance;
    return &instance;
}

void CWindowState::OnMouseMove(CTool& tool, unsigned, const Point& point) {
    float dx = 0, dy = 0;
    if (!DragStep(tool, point, dx, dy))
        return;
    CDCMImageObject* image = tool.GetCurrentDicomImage();
    if (!image)
        return;
    double center = 0, width = 0;
    image->GetWindow(center, width);
    image->SetWindow(center + 2.0 * dx, width + 2.0 * dy);
    tool.Notify(NOTIFY_WINDOWLEVEL);
}

CursorId CWindowState::QueryCursor(CTool&, const Point&, unsigned) {
    return CURSOR_WINDOW_LEVEL;
}
