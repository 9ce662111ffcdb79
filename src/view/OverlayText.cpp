#include "view/OverlayText.h"

#include <cwchar>
#include <memory>

#include <dcmtk/dcmdata/dcdatset.h>

#include "imaging/DCMImageObject.h"
#include "imaging/DicomStaffDevice.h"
#include "imaging/ImageCasts.h"
#include "model/BaseObject.h"
#include "model/DicomPatient.h"
#include "model/DicomSeries.h"
#include "util/VLDate.h"
#include "util/VLTime.h"
#include "view/ViewMapping.h"

COverlayText::COverlayText(CDCMImageObject& image, float zoom) : present(true) {
    DcmItem* dataset = image.GetDataset();
    const CDicomPatient patient(dataset);
    const CDicomSeries series(dataset);
    const std::shared_ptr<CDicomStaffDevice> staff = image.GetStaffDevice();
    const CDicomStaffDevice none;
    const CDicomStaffDevice& device = staff ? *staff : none;

    double center = 0, width = 0;
    image.GetWindow(center, width);

    // A date or time the file does not give stays empty rather than reading as a real one.
    auto date = [](const std::wstring& text) { return text.empty() ? text : CVLDate(text).Format(L"-"); };
    auto time = [](const std::wstring& text) { return text.empty() ? text : CVLTime(text).Format(L":"); };
    topLeft = patient.GetPatientName() + L" [" + patient.GetPatientSex() + L"]\n" + patient.GetPatientId() +
              L"\n" + date(patient.GetBirthDate()) + L"\n" + device.GetModality();
    topRight = device.GetInstitutionName() + L"\n" + device.GetManufacturerModelName() + L"\n" +
               device.GetReferringPhysicianName() + L"\n" + date(series.GetSeriesDate());
    const std::wstring seriesTime = time(series.GetSeriesTime());
    topRight += (topRight.back() != L'\n' && !seriesTime.empty() ? L" " : L"") + seriesTime + L"\n";
    bottomLeft = series.GetSeriesDescription() + L"\nST " + FormatNumber(image.GetSliceThickness()) +
                 L"\nRT " + FormatNumber(image.GetRepetitionTime()) + L"\nET " +
                 FormatNumber(image.GetEchoTime());
    bottomRight = L"L: " + FormatNumber(center) + L"\nW: " + FormatNumber(width) + L"\nZoom: " +
                  FormatZoom(zoom) + L"%";
    // Lengths on this image come from a calibration, not from the file.
    if (image.IsCalibrated())
        bottomRight += L"\nCalibrated";
}

COverlayText COverlayText::Of(CBaseObject* object, float zoom) {
    CDCMImageObject* image = AsDicomImage(object);
    if (!image || !image->IsValid())
        return COverlayText();
    return COverlayText(*image, zoom);
}

std::wstring COverlayText::CannotShowReason(CBaseObject* object) {
    CDCMImageObject* image = AsDicomImage(object);
    if (!image || image->IsValid())
        return {};
    const std::wstring& reason = image->GetLoadFailure();
    return reason.empty() ? L"Cannot show this image" : reason;
}

std::wstring COverlayText::FormatNumber(double value) {
    // Wide enough for the largest double written out in full with two decimals.
    wchar_t buffer[512];
    const int length = std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"%0.2f", value);
    return length > 0 ? std::wstring(buffer, static_cast<size_t>(length)) : std::wstring();
}

std::wstring COverlayText::FormatZoom(float zoom) {
    return std::to_wstring(CViewMapping::ZoomPercent(zoom));
}
