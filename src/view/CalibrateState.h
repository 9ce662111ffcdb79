#pragma once

#include "view/ShapeBuildState.h"

// Draws a calibration line (never added to an image); on the release the calibration dialog asks
// for its real length and the tool returns to select mode.
class CCalibrateState : public CShapeBuildState {
public:
    static CCalibrateState* GetInstance();

    void OnLButtonDown(CTool& tool, unsigned flags, const Point& point) override;
    // A line of no length (a click) calibrates nothing, so the dialog is not shown for it.
    void OnLButtonUp(CTool& tool, unsigned flags, const Point& point) override;

private:
    CCalibrateState() = default;
};
