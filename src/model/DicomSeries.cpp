#include "model/DicomSeries.h"

CDicomSeries::CDicomSeries() : CBaseObject(KIND_SERIES, 0, L"") {
    SetBounds(0, 0, 1000, 1000);
}

void CDicomSeries::AddImage(const DCMImagePtr& image) {
    if (!image)
        return;
    image->SetSeries(this);
    images.Add(image);
}

void CDicomSeries::SetWindow(double center, double width) {
    hasWindow = true;
    windowCenter = center;
    windowWidth = width;
}
