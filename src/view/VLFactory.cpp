/*
 * Maps each of the five annotation kinds to a newly made object of its concrete class, returns
 * null for any other value, and provides one shared factory.
 */
#include "view/VLFactory.h"

#include "annotation/MAngleObject.h"
#include "annotation/MCalibrateObject.h"
#include "annotation/MDistanceObject.h"
#include "annotation/MEllipseObject.h"
#include "annotation/MRectObject.h"

std::shared_ptr<CAnnotationObject> CVLFactory::CreateObject(int kind) const {
    switch (kind) {
    case ANNOTATION_RECTANGLE:
        return std::make_shared<CMRectObject>();
    case ANNOTATION_ELLIPSE:
        return std::make_shared<CMEllipseObject>();
    case ANNOTATION_DISTANCE:
        return std::make_shared<CMDistanceObject>();
    case ANNOTATION_CALIBRATION:
        return std::make_shared<CMCalibrateObject>();
    case ANNOTATION_ANGLE:
        return std::make_shared<CMAngleObject>();
    default:
        return nullptr;
    }
}

std::shared_ptr<CVLFactory> GetFactory() {
    // A function-local static, built on the first call; every caller then shares the same pointer.
    static const std::shared_ptr<CVLFactory> factory = std::make_shared<CVLFactory>();
    return factory;
}
