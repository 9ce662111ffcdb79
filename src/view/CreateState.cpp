/*
 * Builds a rectangle, ellipse or distance by dragging. The press creates the annotation and adds
 * it to the document at once, and this tool becomes its owner. The release selects it and hands
 * the tool back to select mode. Abandon takes an unreleased shape out of its image again.
 */
#include "view/CreateState.h"

#include "annotation/AnnotationObject.h"
#include "document/VelmoraDoc.h"
#include "imaging/ImageObject.h"
#include "view/SelectState.h"
#include "view/Selection.h"
#include "view/Tool.h"

CCreateState* CCreateState::GetInstance() {
    static CCreateState instance;
    return &instance;
}

void CCreateState::OnLButtonDown(CTool& tool, unsigned, const Point& point) {
    tool.Capture();
    tool.SetStep(1);
    // The shape from any earlier press is forgotten first, so an early return below leaves nothing
    // held.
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

void CCreateState::OnLButtonUp(CTool& tool, unsigned, const Point&) {
    if (tool.GetStep() != 1)
        return;
    // Resetting the step first makes a second release a no-op.
    tool.SetStep(0);
    tool.ReleaseCapture();
    if (HeldBy(tool)) {
        if (CSelection* selection = tool.GetSelection())
            selection->Select(held, CSelection::SELECT_NOTIFY | CSelection::SELECT_REPLACE);
    }
    Drop();
    tool.SelectMode(CSelectState::GetInstance(), TOOL_SELECT);
}

void CCreateState::Abandon(CTool& tool) {
    CImageObject* image = held ? held->GetImage() : nullptr;
    // Nothing is notified when the shape has no image or the image no longer holds it.
    if (!image || !image->RemoveAnnotation(held))
        return;
    if (CVelmoraDoc* document = tool.GetDocument())
        document->NotifyAll(NOTIFY_ANNOTATIONS);
}
