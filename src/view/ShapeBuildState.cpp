#include "view/ShapeBuildState.h"

#include "annotation/AnnotationObject.h"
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
    held->SetBounds(bounds.left, bounds.top, point.x - bounds.left, point.y - bounds.top);
    held->UpdateMeasurement();
    tool.Invalidate();
}

void CShapeBuildState::Draw(CTool& tool, std::shared_ptr<CGraphics> graphics) {
    if (HeldBy(tool))
        held->Draw(graphics);
}

void CShapeBuildState::Drop() {
    held.reset();
    owner = nullptr;
}
