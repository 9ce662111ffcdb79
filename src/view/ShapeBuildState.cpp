/*
 * Holds a two-point shape while its tool drags out the second corner, draws it for that tool only,
 * and lets Escape or a state switch discard it.
 */
#include "view/ShapeBuildState.h"

#include "annotation/AnnotationObject.h"
#include "view/SelectState.h"
#include "view/Tool.h"

void CShapeBuildState::Leave(CTool& tool, CToolState*) {
    if (owner == &tool)
        Drop();
}

void CShapeBuildState::OnMouseMove(CTool& tool, unsigned, const Point& point) {
    if (tool.GetStep() != 1 || !HeldBy(tool))
        return;
    // The press point stays (left, top); the bounds are not normalised.
    const CBounds bounds = held->GetBounds();
    // Press at (10,20) and mouse at (40,25) give bounds at (10,20) with width 30 and height 5;
    // dragging left or up gives negative sizes.
    held->SetBounds(bounds.left, bounds.top, point.x - bounds.left, point.y - bounds.top);
    held->UpdateMeasurement();
    tool.Invalidate();
}

int CShapeBuildState::OnKeyDown(CTool& tool, unsigned key, unsigned repeat, unsigned flags) {
    if (key != KEY_ESCAPE || tool.GetStep() != 1 || !HeldBy(tool))
        return CToolState::OnKeyDown(tool, key, repeat, flags);
    // Abandon runs before Drop, so an override still sees the held shape.
    Abandon(tool);
    Drop();
    tool.SetStep(0);
    tool.ReleaseCapture();
    tool.SelectMode(CSelectState::GetInstance(), TOOL_SELECT);
    tool.Invalidate();
    return 0;
}

void CShapeBuildState::Abandon(CTool&) {}

void CShapeBuildState::Draw(CTool& tool, std::shared_ptr<CGraphics> graphics) {
    if (HeldBy(tool))
        held->Draw(graphics);
}

void CShapeBuildState::Drop() {
    held.reset();
    owner = nullptr;
}
