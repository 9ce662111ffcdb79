#pragma once

#include "view/ToolState.h"

// Moves or resizes the tool's track object while the button that started the drag is down; ends
// on its release, on Escape or on a new press, and goes back to the select state. The mode stays
// select.
class CTransformState : public CToolState {
public:
    static CTransformState* GetInstance();

    void OnLButtonDown(CTool& tool, unsigned flags, const Point& point) override;
    void OnLButtonUp(CTool& tool, unsigned flags, const Point& point) override;
    void OnRButtonDown(CTool& tool, unsigned flags, const Point& point) override;
    int OnRButtonUp(CTool& tool, unsigned flags, const Point& point) override;
    void OnMouseMove(CTool& tool, unsigned flags, const Point& point) override;
    // Escape during a left drag leaves the annotation where the drag put it. Always 0.
    int OnKeyDown(CTool& tool, unsigned key, unsigned repeat, unsigned flags) override;

private:
    CTransformState() = default;
    // The release of the dragging button: EndTrack, NOTIFY_ANNOTATION_EDIT, back to select.
    void Finish(CTool& tool, unsigned flags, const Point& point);
    // Stops without ending the track (a new press, or the object left the selection).
    void Drop(CTool& tool);
};
