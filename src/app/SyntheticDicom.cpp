#include "app/SyntheticDicom.h"

#include <mutex>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpls/djencode.h>

#include "imaging/DicomSupport.h"

namespace {

void RegisterEncoders() {
    static std::once_flag once;
    std::call_once(once, [] {
        InitDicomSupport();
        DcmRLEEncoderRegistration::registerCodecs();
        DJLSEncoderRegistration::registerCodecs();
    });
}

std::string NewUid() {
    char buffer[100];
    return dcmGenerateUniqueIdentifier(buffer, SITE_INSTANCE_UID_ROOT);
}

void PutText(DcmDataset& dataset, const DcmTagKey& tag, const std::string& value) {
    if (!value.empty())
        dataset.putAndInsertString(tag, value.c_str());
}

} // namespace

bool WriteSyntheticImage(const CSyntheticImageSpec& spec, const std::string& path) {
    RegisterEncoders();
    DcmFileFormat file;
    DcmDataset& ds = *file.getDataset();

    PutText(ds, DCM_SpecificCharacterSet, spec.specificCharacterSet);
    PutText(ds, DCM_SOPClassUID, spec.sopClassUid);
    PutText(ds, DCM_SOPInstanceUID, NewUid());
    PutText(ds, DCM_PatientName, spec.patientName);
    PutText(ds, DCM_PatientID, spec.patientId);
    PutText(ds, DCM_PatientBirthDate, spec.patientBirthDate);
    PutText(ds, DCM_PatientSex, spec.patientSex);
    PutText(ds, DCM_PatientAge, spec.patientAge);
    PutText(ds, DCM_StudyInstanceUID, spec.studyInstanceUid.empty() ? NewUid() : spec.studyInstanceUid);
    PutText(ds, DCM_StudyID, spec.studyId);
    PutText(ds, DCM_StudyDate, spec.studyDate);
    PutText(ds, DCM_StudyTime, spec.studyTime);
    PutText(ds, DCM_StudyDescription, spec.studyDescription);
    PutText(ds, DCM_Modality, spec.modality);
    PutText(ds, DCM_SeriesInstanceUID, spec.seriesInstanceUid.empty() ? NewUid() : spec.seriesInstanceUid);
    PutText(ds, DCM_SeriesDescription, spec.seriesDescription);
    PutText(ds, DCM_SeriesDate, spec.seriesDate);
    PutText(ds, DCM_SeriesTime, spec.seriesTime);
    PutText(ds, DCM_SeriesNumber, std::to_string(spec.seriesNumber));
    PutText(ds, DCM_InstanceNumber, std::to_string(spec.instanceNumber));
    PutText(ds, DCM_Manufacturer, spec.manufacturer);
    PutText(ds, DCM_InstitutionName, spec.institutionName);
    PutText(ds, DCM_WindowCenter, spec.windowCenter);
    PutText(ds, DCM_WindowWidth, spec.windowWidth);
    PutText(ds, DCM_PixelSpacing, spec.pixelSpacing);
    PutText(ds, DCM_SliceThickness, spec.sliceThickness);
    PutText(ds, DCM_SliceLocation, spec.sliceLocation);
    PutText(ds, DCM_RescaleIntercept, spec.rescaleIntercept);
    PutText(ds, DCM_RescaleSlope, spec.rescaleSlope);

    const unsigned samples = spec.samplesPerPixel == 3 ? 3 : 1;
    const unsigned bits = spec.bitsAllocated == 8 ? 8 : 16;
    const unsigned stored = spec.bitsStored ? spec.bitsStored : bits;
    std::string photometric =
        spec.photometric.empty() ? (samples == 3 ? "RGB" : "MONOCHROME2") : spec.photometric;
    ds.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(spec.rows));
    ds.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(spec.columns));
    ds.putAndInsertUint16(DCM_SamplesPerPixel, static_cast<Uint16>(samples));
    ds.putAndInsertString(DCM_PhotometricInterpretation, photometric.c_str());
    ds.putAndInsertUint16(DCM_BitsAllocated, static_cast<Uint16>(bits));
    ds.putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(stored));
    ds.putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(stored - 1));
    ds.putAndInsertUint16(DCM_PixelRepresentation, spec.isSigned ? 1 : 0);
    if (samples == 3)
        ds.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    if (spec.frames > 1)
        ds.putAndInsertString(DCM_NumberOfFrames, std::to_string(spec.frames).c_str());

    auto value = [&spec](unsigned f, unsigned x, unsigned y, unsigned s) {
        return spec.pixel ? spec.pixel(f, x, y, s) : static_cast<int>((x + y + f * 7 + s * 50) % 256);
    };
    const size_t count = size_t(spec.rows) * spec.columns * samples * std::max(1u, spec.frames);
    const unsigned frames = std::max(1u, spec.frames);
    if (bits == 8) {
        std::vector<Uint8> data;
        data.reserve(count + 1);
        for (unsigned f = 0; f < frames; ++f)
            for (unsigned y = 0; y < spec.rows; ++y)
                for (unsigned x = 0; x < spec.columns; ++x)
                    for (unsigned s = 0; s < samples; ++s)
                        data.push_back(static_cast<Uint8>(value(f, x, y, s)));
        if (data.size() % 2)
            data.push_back(0);
        ds.putAndInsertUint8Array(DCM_PixelData, data.data(), static_cast<unsigned long>(data.size()));
    } else {
        std::vector<Uint16> data;
        data.reserve(count);
        for (unsigned f = 0; f < frames; ++f)
            for (unsigned y = 0; y < spec.rows; ++y)
                for (unsigned x = 0; x < spec.columns; ++x)
                    for (unsigned s = 0; s < samples; ++s)
                        data.push_back(static_cast<Uint16>(value(f, x, y, s)));
        ds.putAndInsertUint16Array(DCM_PixelData, data.data(), static_cast<unsigned long>(data.size()));
    }

    const E_TransferSyntax xfer = spec.transferSyntax;
    if (DcmXfer(xfer).isEncapsulated()) {
        DJ_RPLossless lossless(1, 0);
        const DcmRepresentationParameter* parameters =
            (xfer == EXS_JPEGProcess14SV1 || xfer == EXS_JPEGProcess14) ? &lossless : nullptr;
        if (ds.chooseRepresentation(xfer, parameters).bad() || !ds.canWriteXfer(xfer))
            return false;
    }
    return file.saveFile(path.c_str(), xfer).good();
}
