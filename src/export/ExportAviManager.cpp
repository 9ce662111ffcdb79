#include "export/ExportAviManager.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "export/Avi.h"
#include "export/ExportImageManager.h"
#include "imaging/DCMImageObject.h"
#include "imaging/ImageCasts.h"
#include "imaging/ImageObject.h"
#include "model/DicomContainer.h"
#include "model/DicomPatient.h"
#include "model/DicomSeries.h"
#include "model/DicomStudy.h"
#include "util/FileSystem.h"
#include "util/PathUtils.h"

CExportAviManager::CExportAviManager(const std::wstring& outputPath, bool separateFrames, int framesPerSecond,
                                     const std::wstring& codec)
    : outputPath(outputPath), separateFrames(separateFrames), framesPerSecond(framesPerSecond), codec(codec) {
}

bool CExportAviManager::Export(int source, CBaseObject* object) {
    writtenFrames = 0;
    summary.Clear();
    const std::wstring folder = GetFolder(outputPath, kPathSeparator);
    if (folder != outputPath && !DirectoryExists(folder) && !CreateDirectories(folder)) {
        summary.Fail(L"cannot create the folder " + folder);
        return false;
    }
    if (!object) {
        summary.Fail(L"nothing is loaded");
        return false;
    }
    CAvi avi(outputPath, framesPerSecond, codec);
    if (!avi.Open()) {
        summary.Fail(avi.GetError());
        return false;
    }
    bool result = false;
    if (object->GetKind() == KIND_CONTAINER) {
        auto* container = static_cast<CDicomContainer*>(object);
        switch (source) {
        case EXPORT_CURRENT_IMAGE:
            result = WriteImage(avi, container->GetCurrentImage());
            break;
        case EXPORT_CURRENT_SERIES:
            result = WriteSeries(avi, container->GetCurrentSeries());
            break;
        case EXPORT_CURRENT_STUDY:
            result = WriteStudy(avi, container->GetCurrentStudy());
            break;
        case EXPORT_CURRENT_PATIENT:
            result = WritePatient(avi, container->GetCurrentPatient());
            break;
        case EXPORT_ALL_PATIENTS:
            result = WriteAllPatients(avi, container);
            break;
        default:
            summary.Fail(L"unknown source");
            break;
        }
    } else if (object->IsImage()) {
        result = WriteImage(avi, static_cast<CImageObject*>(object));
    } else {
        summary.Fail(L"nothing to export");
    }
    const bool finished = avi.Close();
    if (!finished) {
        summary.Fail(avi.GetError());
        result = false;
    }
    // Frames of a file that could not be finished were not written.
    writtenFrames = finished ? avi.GetFrameCount() : 0;
    for (int i = 0; i < writtenFrames; ++i)
        summary.CountWritten();
    return result && summary.IsComplete();
}

bool CExportAviManager::WriteImage(CAvi& avi, CImageObject* image) {
    if (!image) {
        summary.Fail(L"there is no current image");
        return false;
    }
    auto skip = [&](const std::wstring& reason) {
        summary.Skip(image->GetName(), reason);
        return false;
    };
    auto noPicture = [&]() {
        CDCMImageObject* dicom = AsDicomImage(image);
        DcmDataset* dataset = dicom ? dicom->GetDataset() : nullptr;
        return skip(dataset && !dataset->tagExistsWithValue(DCM_PixelData) ? L"no pixel data"
                                                                           : L"cannot be decoded");
    };
    if (CDCMImageObject* dicom = separateFrames ? AsDicomImage(image) : nullptr) {
        const int count = dicom->GetFrameCount();
        if (count == 0)
            return noPicture();
        for (int i = 0; i < count; ++i) {
            PackedDib dib = dicom->CreateDIB(i);
            if (dib.empty())
                return noPicture();
            if (!avi.AddFrame(dib))
                return skip(avi.GetError());
        }
        return true;
    }
    PackedDib dib = image->CreateDIB(0);
    if (dib.empty())
        return noPicture();
    return avi.AddFrame(dib) || skip(avi.GetError());
}

bool CExportAviManager::WriteSeries(CAvi& avi, CDicomSeries* series) {
    if (!series)
        return false;
    for (size_t i = 0; i < series->GetImageCount() && !avi.IsBroken(); ++i) {
        CDCMImageObject* image = series->GetImage(i, false);
        const bool wasLoaded = image && image->IsValid();
        WriteImage(avi, series->GetImage(i, true));
        if (image && !wasLoaded)
            image->ReleaseRendering();
    }
    return true;
}

bool CExportAviManager::WriteStudy(CAvi& avi, CDicomStudy* study) {
    if (!study)
        return false;
    for (const auto& series : study->GetSeriesCollection())
        WriteSeries(avi, series.get());
    return true;
}

bool CExportAviManager::WritePatient(CAvi& avi, CDicomPatient* patient) {
    if (!patient)
        return false;
    for (const auto& study : patient->GetStudies())
        WriteStudy(avi, study.get());
    return true;
}

bool CExportAviManager::WriteAllPatients(CAvi& avi, CDicomContainer* container) {
    if (!container)
        return false;
    for (const auto& patient : container->GetPatients())
        WritePatient(avi, patient.get());
    return true;
}
