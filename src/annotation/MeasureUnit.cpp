#include "annotation/MeasureUnit.h"

#include "imaging/ImageObject.h"
#include "util/LengthFormat.h"

CMeasureUnit GetMeasureUnit(CImageObject* image) {
    CMeasureUnit unit;
    if (!image)
        return unit;
    // The image's measure scale is the one source; the command line names lengths in millimetres
    // whatever unit the viewer's settings choose.
    const MeasureScale scale = image->GetMeasureScale();
    unit.spacing = Point{scale.x, scale.y};
    unit.length = LengthUnitName(UNIT_MILLIMETER, scale.basis);
    unit.area = AreaUnitName(UNIT_MILLIMETER, scale.basis);
    return unit;
}
