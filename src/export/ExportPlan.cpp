/*
 * Implements the helpers the picture and video exports share: loading a series image only for the
 * export and releasing it after, taking a fresh render on the document's thread, replaying it on a
 * copy, and the reason text for an image with no picture. Take records the file path and window
 * values from the document's objects, and Load applies them to a copy built from that path.
 * Writing then touches no document object.
 */
#include "export/ExportPlan.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "imaging/DCMImageObject.h"
#include "imaging/ImageCasts.h"
#include "model/DicomSeries.h"

CLoadedForExport::CLoadedForExport(CImageObject* image, bool ofSeries)
    : image(ofSeries ? AsDicomImage(image) : nullptr), wasLoaded(this->image && this->image->IsValid()) {
    if (this->image)
        this->image->EnsureLoaded();
}

CLoadedForExport::~CLoadedForExport() {
    if (image && !wasLoaded)
        image->ReleaseRendering();
}

bool CFreshRender::Load(CDCMImageObject& copy) const {
    // The copy takes its series window from the object made at taking time, not from the
    // document's series.
    copy.SetSeries(seriesWindow.get());
    if (!copy.EnsureLoaded())
        return false;
    if (hasWindow) {
        double shownCenter = 0, shownWidth = 0;
        copy.GetWindow(shownCenter, shownWidth);
        // The window is set only when it differs from what the load gave.
        if (shownCenter != center || shownWidth != width)
            copy.SetWindow(center, width);
    }
    return true;
}

CFreshRender CFreshRenderTaker::Take(CImageObject* image) {
    CFreshRender fresh;
    CDCMImageObject* dicom = AsDicomImage(image);
    if (!dicom || !dicom->ShowsItsFile())
        return fresh;
    fresh.path = dicom->GetFilePath();
    if (CDicomSeries* series = dicom->GetSeries(); series && series->HasWindow()) {
        // One series object per document series, made on first use and shared by every later image
        // of that series.
        auto& standIn = seriesWindows[series];
        if (!standIn) {
            double center = 0, width = 0;
            series->GetWindow(center, width);
            standIn = std::make_shared<CDicomSeries>();
            standIn->SetWindow(center, width);
        }
        fresh.seriesWindow = standIn;
    }
    // A loaded image shows the window it was given; one not loaded shows what a load gives.
    if (dicom->IsValid()) {
        dicom->GetWindow(fresh.center, fresh.width);
        fresh.hasWindow = true;
    }
    return fresh;
}

std::wstring NoPictureReason(CImageObject* image) {
    if (CDCMImageObject* dicom = AsDicomImage(image)) {
        // Only a DICOM image whose dataset lacks pixel data gets "no pixel data"; every other
        // case, a missing dataset included, is reported as undecodable.
        DcmDataset* dataset = dicom->GetDataset();
        if (dataset && !dataset->tagExistsWithValue(DCM_PixelData))
            return L"no pixel data";
    }
    return L"cannot be decoded";
}
