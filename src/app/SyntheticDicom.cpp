#include "app/SyntheticDicom.h"

#include <fstream>
#include <iterator>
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
#include "util/FileSystem.h"
#include "util/Utf8.h"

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

void Append16(std::string& out, uint16_t value) {
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
}

void Append32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// The header of the sequence (0008,1140) or of an item, little endian.
std::string SequenceHeader(bool explicitVR, uint32_t length) {
    std::string out;
    Append16(out, 0x0008);
    Append16(out, 0x1140);
    if (explicitVR) {
        out += "SQ";
        Append16(out, 0);
    }
    Append32(out, length);
    return out;
}

std::string ItemTag(uint16_t element, uint32_t length) {
    std::string out;
    Append16(out, 0xFFFE);
    Append16(out, element);
    Append32(out, length);
    return out;
}

} // namespace

bool WriteSyntheticImage(const CSyntheticImage& desc, const std::string& path) {
    RegisterEncoders();
    DcmFileFormat file;
    DcmDataset& ds = *file.getDataset();

    PutText(ds, DCM_SpecificCharacterSet, desc.specificCharacterSet);
    PutText(ds, DCM_SOPClassUID, desc.sopClassUid);
    PutText(ds, DCM_SOPInstanceUID, NewUid());
    PutText(ds, DCM_PatientName, desc.patientName);
    PutText(ds, DCM_PatientID, desc.patientId);
    PutText(ds, DCM_PatientBirthDate, desc.patientBirthDate);
    PutText(ds, DCM_PatientSex, desc.patientSex);
    PutText(ds, DCM_PatientAge, desc.patientAge);
    PutText(ds, DCM_StudyInstanceUID, desc.studyInstanceUid.empty() ? NewUid() : desc.studyInstanceUid);
    PutText(ds, DCM_StudyID, desc.studyId);
    PutText(ds, DCM_StudyDate, desc.studyDate);
    PutText(ds, DCM_StudyTime, desc.studyTime);
    PutText(ds, DCM_StudyDescription, desc.studyDescription);
    PutText(ds, DCM_Modality, desc.modality);
    PutText(ds, DCM_SeriesInstanceUID, desc.seriesInstanceUid.empty() ? NewUid() : desc.seriesInstanceUid);
    PutText(ds, DCM_SeriesDescription, desc.seriesDescription);
    PutText(ds, DCM_SeriesDate, desc.seriesDate);
    PutText(ds, DCM_SeriesTime, desc.seriesTime);
    PutText(ds, DCM_SeriesNumber, std::to_string(desc.seriesNumber));
    PutText(ds, DCM_InstanceNumber, std::to_string(desc.instanceNumber));
    PutText(ds, DCM_Manufacturer, desc.manufacturer);
    PutText(ds, DCM_InstitutionName, desc.institutionName);
    PutText(ds, DCM_WindowCenter, desc.windowCenter);
    PutText(ds, DCM_WindowWidth, desc.windowWidth);
    PutText(ds, DCM_PixelSpacing, desc.pixelSpacing);
    PutText(ds, DCM_ImagerPixelSpacing, desc.imagerPixelSpacing);
    PutText(ds, DCM_SliceThickness, desc.sliceThickness);
    PutText(ds, DCM_SliceLocation, desc.sliceLocation);
    PutText(ds, DCM_ImagePositionPatient, desc.imagePosition);
    PutText(ds, DCM_ImageOrientationPatient, desc.imageOrientation);
    PutText(ds, DCM_FrameOfReferenceUID, desc.frameOfReferenceUid);
    PutText(ds, DCM_SpacingBetweenSlices, desc.spacingBetweenSlices);
    PutText(ds, DCM_RescaleIntercept, desc.rescaleIntercept);
    PutText(ds, DCM_RescaleSlope, desc.rescaleSlope);

    const unsigned samples = desc.samplesPerPixel == 3 ? 3 : 1;
    const unsigned bits = desc.bitsAllocated == 8 ? 8 : 16;
    const unsigned stored = desc.bitsStored ? desc.bitsStored : bits;
    std::string photometric =
        desc.photometric.empty() ? (samples == 3 ? "RGB" : "MONOCHROME2") : desc.photometric;
    ds.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(desc.rows));
    ds.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(desc.columns));
    ds.putAndInsertUint16(DCM_SamplesPerPixel, static_cast<Uint16>(samples));
    ds.putAndInsertString(DCM_PhotometricInterpretation, photometric.c_str());
    ds.putAndInsertUint16(DCM_BitsAllocated, static_cast<Uint16>(bits));
    ds.putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(stored));
    ds.putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(stored - 1));
    ds.putAndInsertUint16(DCM_PixelRepresentation, desc.isSigned ? 1 : 0);
    if (samples == 3)
        ds.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    if (desc.frames > 1)
        ds.putAndInsertString(DCM_NumberOfFrames, std::to_string(desc.frames).c_str());

    auto value = [&desc](unsigned f, unsigned x, unsigned y, unsigned s) {
        return desc.pixel ? desc.pixel(f, x, y, s) : static_cast<int>((x + y + f * 7 + s * 50) % 256);
    };
    const size_t count = size_t(desc.rows) * desc.columns * samples * std::max(1u, desc.frames);
    const unsigned frames = std::max(1u, desc.frames);
    if (bits == 8) {
        std::vector<Uint8> data;
        data.reserve(count + 1);
        for (unsigned f = 0; f < frames; ++f)
            for (unsigned y = 0; y < desc.rows; ++y)
                for (unsigned x = 0; x < desc.columns; ++x)
                    for (unsigned s = 0; s < samples; ++s)
                        data.push_back(static_cast<Uint8>(value(f, x, y, s)));
        if (data.size() % 2)
            data.push_back(0);
        ds.putAndInsertUint8Array(DCM_PixelData, data.data(), static_cast<unsigned long>(data.size()));
    } else {
        std::vector<Uint16> data;
        data.reserve(count);
        for (unsigned f = 0; f < frames; ++f)
            for (unsigned y = 0; y < desc.rows; ++y)
                for (unsigned x = 0; x < desc.columns; ++x)
                    for (unsigned s = 0; s < samples; ++s)
                        data.push_back(static_cast<Uint16>(value(f, x, y, s)));
        ds.putAndInsertUint16Array(DCM_PixelData, data.data(), static_cast<unsigned long>(data.size()));
    }

    const E_TransferSyntax xfer = desc.transferSyntax;
    if (DcmXfer(xfer).isEncapsulated()) {
        DJ_RPLossless lossless(1, 0);
        const DcmRepresentationParameter* parameters =
            (xfer == EXS_JPEGProcess14SV1 || xfer == EXS_JPEGProcess14) ? &lossless : nullptr;
        if (ds.chooseRepresentation(xfer, parameters).bad() || !ds.canWriteXfer(xfer))
            return false;
    }
    return file.saveFile(path.c_str(), xfer).good();
}

bool WriteNestedSequenceImage(const CSyntheticImage& desc, const std::string& path, unsigned depth,
                              bool definedLength, bool closed) {
    if (!WriteSyntheticImage(desc, path))
        return false;
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The data set starts after the meta header, whose length (0002,0000) follows the preamble.
    if (bytes.size() < 144 || bytes.compare(128, 4, "DICM") != 0)
        return false;
    const auto byte = [&bytes](size_t at) { return uint32_t(static_cast<unsigned char>(bytes[at])); };
    const size_t dataSet = 144 + (byte(140) | (byte(141) << 8) | (byte(142) << 16) | (byte(143) << 24));
    if (dataSet > bytes.size())
        return false;
    const bool explicitVR = desc.transferSyntax != EXS_LittleEndianImplicit;
    std::string nested;
    if (definedLength) {
        // Built from the inside out, each level's lengths are those of what it holds.
        for (unsigned level = 0; level < depth; ++level) {
            const std::string item = ItemTag(0xE000, static_cast<uint32_t>(nested.size())) + nested;
            nested = SequenceHeader(explicitVR, static_cast<uint32_t>(item.size())) + item;
        }
    } else {
        const std::string open = SequenceHeader(explicitVR, 0xFFFFFFFF) + ItemTag(0xE000, 0xFFFFFFFF);
        const std::string close = ItemTag(0xE00D, 0) + ItemTag(0xE0DD, 0);
        nested.reserve(depth * (open.size() + close.size()));
        for (unsigned level = 0; level < depth; ++level)
            nested += open;
        for (unsigned level = 0; closed && level < depth; ++level)
            nested += close;
    }
    bytes.insert(dataSet, nested);
    return ReplaceFileContents(PathToWide(path), bytes) == 0;
}
