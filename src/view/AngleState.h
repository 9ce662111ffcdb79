#pragma once

#include <memory>

#include "view/ToolState.h"

class CMAngleObject;

// Measures an angle with three left clicks (first arm end, vertex, second arm end); the point being
// placed follows the mouse. A right click after the second point abandons the angle, which stays
// drawn, its first point following the mouse, until the next left press starts a new one.
class CAngleState : public CToolState {
public:
    static CAngleState* GetInstance();

    void Leave(CTool& tool, CToolState* next) override;
    // A press while a right-button operation is in progress sets no point.
    void OnLButtonDown(CTool& tool, unsigned flags, const Point& point) override;
    void OnLButtonUp(CTool& tool, unsigned flags, const Point& point) override;
    int OnRButtonUp(CTool& tool, unsigned flags, const Point& point) override;
    void OnMouseMove(CTool& tool, unsigned flags, const Point& point) override;
    // Escape after a placed point abandons the angle and returns to the select tool.
    int OnKeyDown(CTool& tool, unsigned key, unsigned repeat, unsigned flags) override;
    void Draw(CTool& tool, std::shared_ptr<CGraphics> graphics) override;

    const std::shared_ptr<CMAngleObject>& GetHeld() const { return held; }

private:
    CAngleState() = default;
    // Forgets the annotation under construction.
    void Drop();
    std::shared_ptr<CMAngleObject> held;
    // The tool that is building `held`: the state is shared by the tools of all views, and only
    // that tool draws and extends it.
    const CTool* owner = nullptr;
    // Points set by left presses in the angle under construction. The tool's step counts them
    // too, but a right press also sets step 2; a left press only places a point when the two
    // agree.
    int placed = 0;
};
