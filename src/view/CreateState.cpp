#include "view/CreateState.h"

#include "annotation/AnnotationObject.h"
#include "document/VelmoraDoc.h"
#include "view/SelectState.h"
#include "view/Selection.h"
#include "view/Tool.h"

CCreateState* CCreateState::GetInstance() {
    static CCreateState instance;
    return &instance;
}

void CCreateState::Leave(CTool& tool, CToolState*) {
    if (owner == &tool)
        Drop();
}

void CCreateState::OnLButtonDown(CTool& tool, unsigned, const Point& point) {
    tool.Capture();
    tool.SetStep(1);
    Drop();
    CVelmoraDoc* document = tool.GetDocument();
    // Without an image there is nothing to measure on.
    if (!document || !tool.GetCurrentImage())
        return;
    held = tool.CreateAnnotation();
    if (!held)
        return;
    owner = &tool;
    document->AddAnnotation(held);
    held->SetBounds(point.x, point.y, 0, 0);
    tool.Invalidate();
}

void CCreateState::OnMouseMove(CTool& tool, unsigned, const Point& point) {
    if (tool.GetStep() != 1 || !held || owner != &tool)
        return;
    // The press point stays (left, top); the bounds are not normalised.
    const CBounds bounds = held->GetBounds();
    held->SetBounds(bounds.left, bounds.top, point.x - bounds.left, point.y - bounds.top);
    held->UpdateMeasurement();
    tool.Invalidate();
}

void CCreateState::OnLButtonUp(CTool& tool, unsigned, const Point&) {
    if (tool.GetStep() != 1)
        return;
    tool.SetStep(0);
    tool.ReleaseCapture();
    if (held && owner == &tool) {
        if (CSelection* selection = tool.GetSelection())
            selection->Select(held, CSelection::SELECT_NOTIFY | CSelection::SELECT_REPLACE);
    }
    Drop();
    tool.SelectMode(CSelectState::GetInstance(), TOOL_SELECT);
}

void CCreateState::Draw(CTool& tool, std::shared_ptr<CGraphics> graphics) {
    if (held && owner == &tool)
        held->Draw(graphics);
}

void CCreateState::Drop() {
    held.reset();
    owner = nullptr;
}
