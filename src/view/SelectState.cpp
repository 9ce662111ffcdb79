/*
 * Implements select mode as one shared state. A press keeps the selected annotation when it or a
 * handle is hit; otherwise it selects the annotation under the point or clears the selection. The
 * first movement at step 1 or 2 starts a track on the selected annotation from the stored press
 * point. It then hands control to the transform state, which also receives that movement. The
 * cursor comes from the selected annotation first, then from the one under the mouse.
 */
#include "view/SelectState.h"

#include "annotation/TrackEvent.h"
#include "annotation/TrackObject.h"
#include "imaging/ImageObject.h"
#include "view/Selection.h"
#include "view/Tool.h"
#include "view/TransformState.h"

CSelectState* CSelectState::GetInstance() {
    static CSelectState instance;
    return &instance;
}

void CSelectState::OnLButtonDown(CTool& tool, unsigned flags, const Point& point) {
    // Capture and step 1 come first, so even a press on empty space is a left operation that the
    // default release ends.
    tool.Capture();
    tool.SetStep(1);
    CSelection* selection = tool.GetSelection();
    if (!selection)
        return;
    // A press on the selected annotation or one of its handles keeps the selection.
    if (ITrackObject* selected = selection->GetTrackObject()) {
        const int hit = selected->HitTest(point);
        if (hit != HIT_NOTHING) {
            TrackEvent event{point, flags, hit};
            // Only -1 lets the press stand, with step 1 and the capture kept, so the next movement
            // can start the drag.
            if (selected->AcceptPress(event) != -1) {
                // Refused: nothing is dragged, so the capture must not outlive the press.
                tool.SetStep(0);
                tool.ReleaseCapture();
            }
            return;
        }
    }
    CImageObject* image = tool.GetCurrentImage();
    AnnotationPtr found = image ? image->FindAnnotationAt(point.x, point.y) : nullptr;
    if (found)
        selection->Select(found, CSelection::SELECT_NOTIFY | CSelection::SELECT_REPLACE);
    else
        selection->Clear(CSelection::SELECT_NOTIFY);
}

void CSelectState::OnMouseMove(CTool& tool, unsigned flags, const Point& point) {
    const int step = tool.GetStep();
    if (step != 1 && step != 2)
        return;
    CSelection* selection = tool.GetSelection();
    ITrackObject* target = selection ? selection->GetTrackObject() : nullptr;
    if (!target)
        return;
    // The drag starts at the stored press, so a press that has just selected an annotation moves
    // it from the first movement on.
    const MouseRecord& press = step == 1 ? tool.GetLeft().down : tool.GetRight().down;
    TrackEvent event{press.point, press.flags, HIT_NOTHING};
    const int result = target->BeginTrack(event);
    // Any other result leaves the tool in the select state, so the next movement tries BeginTrack
    // again.
    if (result != 0 && result != 1)
        return;
    tool.SetTrackObject(target);
    CTransformState* transform = CTransformState::GetInstance();
    tool.SetState(transform);
    // The transform state gets this same movement, so the object follows the mouse at once.
    transform->OnMouseMove(tool, flags, point);
}

CursorId CSelectState::QueryCursor(CTool& tool, const Point& point, unsigned) {
    CSelection* selection = tool.GetSelection();
    if (ITrackObject* selected = selection ? selection->GetTrackObject() : nullptr) {
        const CursorId cursor = selected->QueryCursor(point);
        if (cursor != CURSOR_NONE)
            return cursor;
    }
    if (CImageObject* image = tool.GetCurrentImage()) {
        if (AnnotationPtr found = image->FindAnnotationAt(point.x, point.y))
            return found->QueryCursor(point);
    }
    return CURSOR_NONE;
}
