#include "view/CalibrateState.h"

#include "annotation/AnnotationObject.h"
#include "annotation/Calibration.h"
#include "app/VLSetting.h"
#include "document/DialogService.h"
#include "document/VelmoraDoc.h"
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
    if (own && CanCalibrate(length)) {
        float distance = length;
        if (GetDialogService().AskCalibrationLength(distance)) {
            std::shared_ptr<CVLSetting> settings = GetSettings();
            if (settings && ApplyCalibration(*settings, length, distance)) {
                if (CVelmoraDoc* document = tool.GetDocument())
                    document->RefreshCalibration();
            }
        }
    }
    // The line is never kept.
    Drop();
    tool.SelectMode(CSelectState::GetInstance(), TOOL_SELECT);
    tool.Invalidate();
}
