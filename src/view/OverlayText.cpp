#include "view/OverlayText.h"

#include <cwchar>
#include <memory>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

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
    // Empty values leave their line empty: no brackets around a sex the file does not give.
    const std::wstring sex = patient.GetPatientSex().empty() ? L"" : L"[" + patient.GetPatientSex() + L"]";
    const std::wstring& name = patient.GetPatientName();
    topLeft = name + (!name.empty() && !sex.empty() ? L" " : L"") + sex + L"\n" + patient.GetPatientId() +
              L"\n" + date(patient.GetBirthDate()) + L"\n" + device.GetModality();
    topRight = device.GetInstitutionName() + L"\n" + device.GetManufacturerModelName() + L"\n" +
               device.GetReferringPhysicianName() + L"\n" + date(series.GetSeriesDate());
    const std::wstring seriesTime = time(series.GetSeriesTime());
    topRight += (topRight.back() != L'\n' && !seriesTime.empty() ? L" " : L"") + seriesTime + L"\n";
    // A slice thickness or time the file does not give is no line of zeros.
    auto given = [dataset](const DcmTagKey& tag) {
        Float64 value = 0;
        return dataset && dataset->findAndGetFloat64(tag, value).good();
    };
    auto line = [&](const DcmTagKey& tag, const wchar_t* name, double value) {
        return given(tag) ? name + FormatNumber(value) : std::wstring();
    };
    bottomLeft = series.GetSeriesDescription() + L"\n" +
                 line(DCM_SliceThickness, L"ST ", image.GetSliceThickness()) + L"\n" +
                 line(DCM_RepetitionTime, L"RT ", image.GetRepetitionTime()) + L"\n" +
                 line(DCM_EchoTime, L"ET ", image.GetEchoTime());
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
