#pragma once

#include "model/BaseObject.h"
#include "view/Point.h"

class CImageObject;

// A measurement or annotation drawn on an image, in image coordinates; owned by that image.
class CAnnotationObject : public CBaseObject {
public:
    CAnnotationObject() : CBaseObject(KIND_ANNOTATION, 0, L"") {}

    // 2 when the point lies on the annotation, else 0.
    virtual int IsOnObject(const Point& point, float tolerance) const = 0;
    // Recomputes the cached measurements (after a calibration change, for example).
    virtual void UpdateMeasurement() {
        measure = 0;
        area = 0;
    }

    void SetImage(CImageObject* owner) { image = owner; }
    CImageObject* GetImage() const { return image; }
    float GetMeasure() const { return measure; }
    float GetArea() const { return area; }

protected:
    float measure = 0;
    float area = 0;
    CImageObject* image = nullptr;
};
