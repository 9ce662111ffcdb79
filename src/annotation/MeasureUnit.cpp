#include "annotation/MeasureUnit.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>

#include "app/VLSetting.h"
#include "imaging/DCMImageObject.h"

namespace {

bool HasPixelSpacing(CImageObject& image) {
    if (image.GetKind() != KIND_DICOM_IMAGE)
        return false;
    DcmDataset* dataset = static_cast<CDCMImageObject&>(image).GetDataset();
    DcmElement* element = nullptr;
    return dataset && dataset->findAndGetElement(DCM_PixelSpacing, element).good() && element &&
           element->getVM() > 0;
}

} // namespace

CMeasureUnit GetMeasureUnit(CImageObject* image) {
    CMeasureUnit unit;
    const auto settings = GetSettings();
    const bool calibrated = settings && settings->IsCalibrated();
    if (calibrated)
        unit.spacing = Point{settings->GetCalibrationX(), settings->GetCalibrationY()};
    else if (image) {
        // Pixel Spacing stores the row spacing (vertical) first.
        const auto spacing = image->GetPixelSpacing();
        unit.spacing = Point{spacing.second, spacing.first};
    }
    if (calibrated || (image && HasPixelSpacing(*image))) {
        unit.length = L"mm";
        unit.area = L"mm\u00B2";
    }
    return unit;
}
