#pragma once

#include "view/Point.h"
#include "view/RectF.h"

// Converts between image space (the current object's bounds, in image pixels) and window space
// (client pixels). Each operation transforms its argument in place; a rectangle is mapped corner
// by corner.
class ICoordsMapping {
public:
    virtual ~ICoordsMapping() = default;
    virtual void ImageToWindowPoint(Point& point) = 0;
    virtual void ImageToWindowRect(RectF& rect) = 0;
    virtual void WindowToImageRect(RectF& rect) = 0;
    virtual void WindowToImagePoint(Point& point) = 0;
};
