#pragma once

class CBaseObject;
class CCommonImageObject;
class CDCMImageObject;
class CImageObject;

// An object as the image class its kind names; null for no object or another kind. These replace
// checking the kind and then casting at each place that needs an image.
CImageObject* AsImage(CBaseObject* object);
CDCMImageObject* AsDicomImage(CBaseObject* object);
CCommonImageObject* AsPictureImage(CBaseObject* object);
