#include "view/ViewportMapping.h"

#include "model/BaseObject.h"
#include "view/VelmoraView.h"

CViewportMapping::CViewportMapping(CVelmoraView& view, size_t index) : view(view), index(index) {}

void CViewportMapping::GetClientSize(int& width, int& height) {
    const wxRect cell = view.GetViewportRect(index);
    width = cell.width;
    height = cell.height;
}

bool CViewportMapping::GetObjectBounds(RectF& bounds) {
    CBaseObject* object = view.GetViewportObject(index);
    if (!object)
        return false;
    const CBounds b = object->GetBounds();
    bounds = RectF{b.left, b.top, b.right, b.bottom};
    return true;
}

void CViewportMapping::InvalidatePicture() {
    view.InvalidatePicture();
}
