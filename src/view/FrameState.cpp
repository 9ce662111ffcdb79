/*
 * Steps through the frames of the current DICOM image, one frame for each movement that DragStep
 * accepts. Views are told to refresh through the window-level notification.
 */
#include "view/FrameState.h"

#include "imaging/DCMImageObject.h"
#include "model/Observer.h"
#include "view/Tool.h"

CFrameState* CFrameState::GetInstance() {
    static CFrameState instance;
    return &instance;
}

void CFrameState::OnMouseMove(CTool& tool, unsigned, const Point& point) {
    float dx = 0, dy = 0;
    if (!DragStep(tool, point, dx, dy))
        return;
    CDCMImageObject* image = tool.GetCurrentDicomImage();
    if (!image)
        return;
    // A movement without a vertical component steps back.
    if (dy < 0)
        image->NextFrame(false);
    else
        image->PrevFrame(false);
    tool.Notify(NOTIFY_WINDOWLEVEL);
}

CursorId CFrameState::QueryCursor(CTool&, const Point&, unsigned) {
    return CURSOR_FRAME;
}
