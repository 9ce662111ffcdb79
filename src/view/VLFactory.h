#pragma once

#include <memory>

class CAnnotationObject;

// Annotation kinds the factory makes, as the measuring tool modes ask for them.
enum AnnotationKind : int {
    ANNOTATION_RECTANGLE = 0,
    ANNOTATION_ELLIPSE = 1,
    ANNOTATION_DISTANCE = 2,
    ANNOTATION_CALIBRATION = 3,
    ANNOTATION_ANGLE = 4,
};

// Makes annotation objects by kind for the tools.
class CVLFactory {
public:
    // A new annotation with zero bounds and measurements; empty for an unknown kind.
    std::shared_ptr<CAnnotationObject> CreateObject(int kind) const;
};

// The single factory, created on first use.
std::shared_ptr<CVLFactory> GetFactory();
