#pragma once

#include <memory>

#include "view/ToolState.h"

class CAnnotationObject;

// What the states that draw a two-point shape share: the shape under construction, owned by the
// tool that started it, whose second corner follows the mouse.
class CShapeBuildState : public CToolState {
public:
    // Drops a shape still under construction by this tool.
    void Leave(CTool& tool, CToolState* next) override;
    void OnMouseMove(CTool& tool, unsigned flags, const Point& point) override;
    // Escape during the drag abandons the shape and returns to the select tool.
    int OnKeyDown(CTool& tool, unsigned key, unsigned repeat, unsigned flags) override;
    void Draw(CTool& tool, std::shared_ptr<CGraphics> graphics) override;

    const std::shared_ptr<CAnnotationObject>& GetHeld() const { return held; }

protected:
    // Forgets the shape under construction.
    void Drop();
    // Takes back what the press did with the held shape; nothing by default.
    virtual void Abandon(CTool& tool);
    bool HeldBy(const CTool& tool) const { return held && owner == &tool; }

    std::shared_ptr<CAnnotationObject> held;
    // The tool that is building `held`: the state is shared by the tools of all views, and only
    // that tool draws and extends it.
    const CTool* owner = nullptr;
};
