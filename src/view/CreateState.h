#pragma once

#include <memory>

#include "view/ToolState.h"

class CAnnotationObject;

// Draws a rectangle, ellipse or distance: added to the current image at the press, its second
// corner follows the mouse, and on the release it is selected and the tool returns to select mode.
class CCreateState : public CToolState {
public:
    static CCreateState* GetInstance();

    // Drops an annotation still under construction (it stays in its image).
    void Leave(CTool& tool, CToolState* next) override;
    void OnLButtonDown(CTool& tool, unsigned flags, const Point& point) override;
    void OnLButtonUp(CTool& tool, unsigned flags, const Point& point) override;
    void OnMouseMove(CTool& tool, unsigned flags, const Point& point) override;
    void Draw(CTool& tool, std::shared_ptr<CGraphics> graphics) override;

    const std::shared_ptr<CAnnotationObject>& GetHeld() const { return held; }

private:
    CCreateState() = default;
    // Forgets the annotation under construction.
    void Drop();
    std::shared_ptr<CAnnotationObject> held;
    // The tool that is building `held`: the state is shared by the tools of all views, and only
    // that tool draws and extends it.
    const CTool* owner = nullptr;
};
