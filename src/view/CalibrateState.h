#pragma once

#include <memory>

#include "view/ToolState.h"

class CAnnotationObject;

// Draws a calibration line (never added to an image); on the release the calibration dialog asks
// for its real length and the tool returns to select mode.
class CCalibrateState : public CToolState {
public:
    static CCalibrateState* GetInstance();

    void Leave(CTool& tool, CToolState* next) override;
    void OnLButtonDown(CTool& tool, unsigned flags, const Point& point) override;
    // A line of no length (a click) calibrates nothing, so the dialog is not shown for it.
    void OnLButtonUp(CTool& tool, unsigned flags, const Point& point) override;
    void OnMouseMove(CTool& tool, unsigned flags, const Point& point) override;
    void Draw(CTool& tool, std::shared_ptr<CGraphics> graphics) override;

    const std::shared_ptr<CAnnotationObject>& GetHeld() const { return held; }

private:
    CCalibrateState() = default;
    // Forgets the annotation under construction.
    void Drop();
    std::shared_ptr<CAnnotationObject> held;
    // The tool that is building `held`: the state is shared by the tools of all views, and only
    // that tool draws and extends it.
    const CTool* owner = nullptr;
};
