/*
 * Serves one viewport of the image view as a mapping host. The client size is that viewport's
 * cell, the bounds are those of the object shown in it, and repaints go to the whole view's
 * picture.
 */
#include "view/ViewportMapping.h"

#include "imaging/ImageCasts.h"
#include "imaging/ImageObject.h"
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
    // With no object in the viewport, the mapping gets no bounds to fit.
    if (!object)
        return false;
    // A viewport filled from a series holds its image unloaded, without a size yet.
    if (CImageObject* image = AsImage(object))
        image->EnsureLoaded();
    const CBounds b = object->GetBounds();
    bounds = RectF{b.left, b.top, b.right, b.bottom};
    return true;
}

void CViewportMapping::InvalidatePicture() {
    view.InvalidatePicture();
}
