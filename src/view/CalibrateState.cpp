#include "view/CalibrateState.h"

#include <cmath>

#include "annotation/AnnotationObject.h"
#include "annotation/Calibration.h"
#include "document/DialogService.h"
#include "document/VelmoraDoc.h"
#include "imaging/ImageObject.h"
#include "view/SelectState.h"
#include "view/Tool.h"

CCalibrateState* CCalibrateState::GetInstance() {
    static CCalibrateState instance;
    return &instance;
}

void CCalibrateState::OnLButtonDown(CTool& tool, unsigned, const Point& point) {
    tool.Capture();
    tool.SetStep(1);
    held = tool.CreateAnnotation();
    owner = held ? &tool : nullptr;
    if (!held)
        return;
    held->SetBounds(point.x, point.y, 0, 0);
    tool.Invalidate();
}

void CCalibrateState::OnLButtonUp(CTool& tool, unsigned, const Point&) {
    if (tool.GetStep() != 1)
        return;
    tool.SetStep(0);
    tool.ReleaseCapture();
    // The length as measured at the last movement of the drag, in image pixels.
    const bool own = HeldBy(tool);
    const float length = own ? held->GetMeasure() : 0;
    CVelmoraDoc* document = tool.GetDocument();
    CImageObject* image = document ? document->GetCurrentImage() : nullptr;
    if (own && image && CanCalibrate(length)) {
        // The dialog starts from the line's length as the image measures it now, when that is a
        // length in millimetres; a length in pixels is no starting value for one.
        const MeasureScale scale = image->GetMeasureScale();
        const RectF line = held->GetRect();
        float distance = 0;
        if (scale.basis != LengthBasis::Pixels)
            distance = std::hypot((line.right - line.left) * scale.x, (line.bottom - line.top) * scale.y);
        if (GetDialogService().AskCalibrationLength(distance) && ApplyCalibration(*image, length, distance))
            document->RefreshCalibration();
    }
    // The line is never kept.
    Drop();
    tool.SelectMode(CSelectState::GetInstance(), TOOL_SELECT);
    tool.Invalidate();
}
