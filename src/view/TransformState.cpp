/*
 * Drives a move or resize of the tool's track object, entered from the select state once
 * BeginTrack accepts. Each movement passes the mouse point to Track. The dragging button's release
 * calls EndTrack and notifies observers, Escape cancels the track, and a new press drops it. Every
 * exit clears the track object, resets the step, releases the capture and returns to the select
 * state. The object is touched only while it is still the selection's first item.
 */
#include "view/TransformState.h"

#include "annotation/TrackEvent.h"
#include "annotation/TrackObject.h"
#include "model/Observer.h"
#include "view/SelectState.h"
#include "view/Selection.h"
#include "view/Tool.h"

namespace {
// The tool's track object while it is still the selected one. The tool does not own it: once it
// has left the selection (deleted with the Delete key, another image made current) it may be gone.
ITrackObject* LiveTrackObject(CTool& tool) {
    ITrackObject* target = tool.GetTrackObject();
    CSelection* selection = tool.GetSelection();
    // The check compares addresses with the selection's first item, so a different annotation now
    // in front also counts as gone.
    if (!target || !selection || selection->GetTrackObject() != target)
        return nullptr;
    return target;
}
} // namespace

CTransformState* CTransformState::GetInstance() {
    static CTransformState instance;
    return &instance;
}

void CTransformState::OnLButtonDown(CTool& tool, unsigned, const Point&) {
    // A press of the other button during a drag is ignored.
    if (tool.GetStep() != 2)
        Drop(tool);
}

void CTransformState::OnLButtonUp(CTool& tool, unsigned flags, const Point& point) {
    if (tool.GetStep() == 1)
        Finish(tool, flags, point);
}

void CTransformState::OnRButtonDown(CTool& tool, unsigned, const Point&) {
    if (tool.GetStep() != 1)
        Drop(tool);
}

int CTransformState::OnRButtonUp(CTool& tool, unsigned flags, const Point& point) {
    if (tool.GetStep() == 2)
        Finish(tool, flags, point);
    return -1;
}

void CTransformState::OnMouseMove(CTool& tool, unsigned flags, const Point& point) {
    ITrackObject* target = LiveTrackObject(tool);
    if (!target) {
        Drop(tool);
        return;
    }
    TrackEvent event{point, flags, HIT_NOTHING};
    target->Track(event);
    tool.Invalidate();
}

int CTransformState::OnKeyDown(CTool& tool, unsigned key, unsigned, unsigned) {
    if (key != KEY_ESCAPE || tool.GetStep() != 1)
        return 0;
    tool.Invalidate();
    if (ITrackObject* target = LiveTrackObject(tool))
        target->CancelTrack();
    tool.SetTrackObject(nullptr);
    tool.Notify(NOTIFY_ANNOTATION_EDIT);
    tool.SetStep(0);
    tool.ReleaseCapture();
    tool.SetState(CSelectState::GetInstance());
    return 0;
}

void CTransformState::Finish(CTool& tool, unsigned flags, const Point& point) {
    tool.Invalidate();
    if (ITrackObject* target = LiveTrackObject(tool)) {
        TrackEvent event{point, flags, HIT_NOTHING};
        target->EndTrack(event);
    }
    tool.SetTrackObject(nullptr);
    tool.Notify(NOTIFY_ANNOTATION_EDIT);
    tool.SetStep(0);
    tool.ReleaseCapture();
    tool.SetState(CSelectState::GetInstance());
}

void CTransformState::Drop(CTool& tool) {
    // Unlike Finish and the Escape path, no observers are notified.
    tool.SetTrackObject(nullptr);
    tool.Invalidate();
    tool.SetStep(0);
    tool.ReleaseCapture();
    tool.SetState(CSelectState::GetInstance());
}
