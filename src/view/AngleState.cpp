/*
 * Builds an angle annotation from three left presses, with one shared instance holding the
 * annotation under construction, the tool that owns it and the count of points placed. A left
 * press at step 0 creates the annotation. Each press whose step equals `placed` fixes the next
 * point and advances the step. Mouse moves drag the point being placed. The release at step 3 adds
 * the angle to the document, selects it and switches to the select tool.
 */
#include "view/AngleState.h"

#include "annotation/MAngleObject.h"
#include "document/VelmoraDoc.h"
#include "view/SelectState.h"
#include "view/Selection.h"
#include "view/Tool.h"

CAngleState* CAngleState::GetInstance() {
    static CAngleState instance;
    return &instance;
}

void CAngleState::Leave(CTool& tool, CToolState*) {
    if (owner == &tool)
        Drop();
}

void CAngleState::OnLButtonDown(CTool& tool, unsigned, const Point& point) {
    tool.Capture();
    const int step = tool.GetStep();
    // Only a press at step 0 starts a new annotation and claims it for this tool; later presses
    // extend the one already held.
    if (step == 0) {
        held = std::dynamic_pointer_cast<CMAngleObject>(tool.CreateAnnotation());
        owner = &tool;
        placed = 0;
    }
    // A right-button operation set the step (or the third point is waiting for its release):
    // there is no point to place.
    if (owner != &tool || step != placed || step >= 3)
        return;
    // Example: the third press arrives with step and placed both 2, sets the second end, and
    // leaves both at 3.
    if (held) {
        if (step == 0)
            held->SetFirstEnd(point);
        else if (step == 1)
            held->SetVertex(point);
        else
            held->SetSecondEnd(point);
    }
    ++placed;
    tool.SetStep(step + 1);
}

void CAngleState::OnMouseMove(CTool& tool, unsigned, const Point& point) {
    const int step = tool.GetStep();
    if (!held || owner != &tool || step != placed)
        return;
    if (step == 0) {
        held->SetFirstEnd(point);
    } else if (step == 1) {
        held->SetVertex(point);
    } else if (step == 2) {
        held->SetSecondEnd(point);
        // Only the second arm completes the angle, so the measurement is recomputed only while
        // that point moves.
        held->UpdateMeasurement();
    }
    tool.Invalidate();
}

void CAngleState::OnLButtonUp(CTool& tool, unsigned, const Point&) {
    // Releases after the first and second presses leave the step at 1 or 2 and do nothing here.
    if (tool.GetStep() != 3)
        return;
    tool.SetStep(0);
    tool.ReleaseCapture();
    if (held && owner == &tool) {
        if (CVelmoraDoc* document = tool.GetDocument())
            document->AddAnnotation(held);
        if (CSelection* selection = tool.GetSelection())
            selection->Select(held, CSelection::SELECT_NOTIFY | CSelection::SELECT_REPLACE);
        held->UpdateMeasurement();
    }
    Drop();
    tool.SelectMode(CSelectState::GetInstance(), TOOL_SELECT);
    tool.Invalidate();
}

int CAngleState::OnRButtonUp(CTool& tool, unsigned flags, const Point& point) {
    const int result = CToolState::OnRButtonUp(tool, flags, point);
    // A right click after the second point abandons the angle; the next left press starts anew.
    if (tool.GetStep() == 0 && owner == &tool)
        placed = 0;
    return result;
}

int CAngleState::OnKeyDown(CTool& tool, unsigned key, unsigned repeat, unsigned flags) {
    // Escape with nothing placed, or in a view that does not own the angle, gets the default
    // handling.
    if (key != KEY_ESCAPE || owner != &tool || placed == 0)
        return CToolState::OnKeyDown(tool, key, repeat, flags);
    // The angle was not added to the image yet.
    Drop();
    tool.SetStep(0);
    tool.ReleaseCapture();
    tool.SelectMode(CSelectState::GetInstance(), TOOL_SELECT);
    tool.Invalidate();
    return 0;
}

void CAngleState::Draw(CTool& tool, std::shared_ptr<CGraphics> graphics) {
    if (held && owner == &tool)
        held->Draw(graphics);
}

void CAngleState::Drop() {
    held.reset();
    owner = nullptr;
    placed = 0;
}
