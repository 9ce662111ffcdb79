/*
 * Checks the object's kind before a static_cast, so each cast yields null for a null object or any
 * other kind; AsImage accepts every kind IsImage reports.
 */
#include "imaging/ImageCasts.h"

#include "imaging/CommonImageObject.h"
#include "imaging/DCMImageObject.h"

CImageObject* AsImage(CBaseObject* object) {
    return object && object->IsImage() ? static_cast<CImageObject*>(object) : nullptr;
}

CDCMImageObject* AsDicomImage(CBaseObject* object) {
    return object && object->GetKind() == KIND_DICOM_IMAGE ? static_cast<CDCMImageObject*>(object) : nullptr;
}

CCommonImageObject* AsPictureImage(CBaseObject* object) {
    return object && object->GetKind() == KIND_PICTURE_IMAGE ? static_cast<CCommonImageObject*>(object)
                                                             : nullptr;
}
