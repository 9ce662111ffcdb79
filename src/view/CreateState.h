#pragma once

#include "view/ShapeBuildState.h"

// Draws a rectangle, ellipse or distance: added to the current image at the press, its second
// corner follows the mouse, and on the release it is selected and the tool returns to select mode.
class CCreateState : public CShapeBuildState {
public:
    static CCreateState* GetInstance();

    void OnLButtonDown(CTool& tool, unsigned flags, const Point& point) override;
    void OnLButtonUp(CTool& tool, unsigned flags, const Point& point) override;

protected:
    // The shape was added to the image at the press: it goes again.
    void Abandon(CTool& tool) override;

private:
    CCreateState() = default;
};
