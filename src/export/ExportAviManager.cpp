#include "export/ExportAviManager.h"

#include "export/Avi.h"
#include "export/ExportImageManager.h"
#include "imaging/DCMImageObject.h"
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
    const std::wstring folder = GetFolder(outputPath);
    if (folder != outputPath && !DirectoryExists(folder) && !CreateDirectories(folder))
        return false;
    CAvi avi(outputPath, framesPerSecond, codec);
    if (!avi.Open() || !object)
        return false;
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
            break;
        }
    } else if (object->IsImage()) {
        result = WriteImage(avi, static_cast<CImageObject*>(object));
    }
    avi.Close();
    writtenFrames = avi.GetFrameCount();
    return result;
}

bool CExportAviManager::WriteImage(CAvi& avi, CImageObject* image) {
    if (!image)
        return false;
    if (image->GetKind() == KIND_DICOM_IMAGE && separateFrames) {
        auto* dicom = static_cast<CDCMImageObject*>(image);
        const int count = dicom->GetFrameCount();
        for (int i = 0; i < count; ++i)
            if (!avi.AddFrame(dicom->CreateDIB(i)))
                return false;
        return count > 0;
    }
    return avi.AddFrame(image->CreateDIB(0));
}

bool CExportAviManager::WriteSeries(CAvi& avi, CDicomSeries* series) {
    if (!series)
        return false;
    for (size_t i = 0; i < series->GetImageCount(); ++i)
        WriteImage(avi, series->GetImage(i, true));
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
