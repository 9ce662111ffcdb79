/*
 * Writes reformatted planes as a new DICOM series. Begin checks that no target file is a source
 * image, turns the first source's dataset into a prototype without that source's pixel, geometry
 * and private attributes, chooses how values are stored in 16 bits, and creates a hidden staging
 * folder. Add fills the prototype for one plane and writes it into staging, and Finish renames the
 * staged files into the folder as IM0001.dcm onward. The calls must come in that order, with
 * exactly count calls to Add. A failure records the first reason and deletes staging, and the
 * destructor also deletes staging unless Finish succeeded.
 */
#include "volume/ReformatSeriesWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <utility>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "imaging/DicomFileWriter.h"
#include "imaging/DicomSupport.h"
#include "util/ReplacementFile.h"
#include "util/Utf8.h"
#include "volume/Volume.h"

namespace {

// Attributes of the source that describe its own pixels, position or references, not the planes'.
const DcmTagKey kDropped[] = {DCM_PixelData,
                              DCM_FloatPixelData,
                              DCM_DoubleFloatPixelData,
                              DCM_NumberOfFrames,
                              DCM_FrameIncrementPointer,
                              DCM_PerFrameFunctionalGroupsSequence,
                              DCM_SharedFunctionalGroupsSequence,
                              DCM_DimensionIndexSequence,
                              DCM_DimensionOrganizationSequence,
                              DCM_LargestImagePixelValue,
                              DCM_SmallestImagePixelValue,
                              DCM_LargestPixelValueInSeries,
                              DCM_SmallestPixelValueInSeries,
                              DCM_PixelPaddingValue,
                              DCM_PixelPaddingRangeLimit,
                              DCM_SliceLocation,
                              DCM_ImagePositionPatient,
                              DCM_ImageOrientationPatient,
                              DCM_PixelSpacing,
                              DCM_ImagerPixelSpacing,
                              DCM_PixelAspectRatio,
                              DCM_SliceThickness,
                              DCM_SpacingBetweenSlices,
                              DCM_IconImageSequence,
                              DCM_ReferencedImageSequence,
                              DCM_SourceImageSequence,
                              DCM_DerivationCodeSequence,
                              DCM_ModalityLUTSequence,
                              DCM_RescaleSlope,
                              DCM_RescaleIntercept,
                              DCM_PlanarConfiguration,
                              DCM_InstanceCreationDate,
                              DCM_InstanceCreationTime,
                              DCM_DataSetTrailingPadding,
                              DCM_PixelDataProviderURL,
                              DCM_ExtendedOffsetTable,
                              DCM_ExtendedOffsetTableLengths};

// Enhanced multi-frame classes and the single-frame class a plane of theirs is written as.
const std::pair<const char*, const char*> kSingleFrameClass[] = {
    {UID_EnhancedCTImageStorage, UID_CTImageStorage},
    {UID_LegacyConvertedEnhancedCTImageStorage, UID_CTImageStorage},
    {UID_EnhancedMRImageStorage, UID_MRImageStorage},
    {UID_LegacyConvertedEnhancedMRImageStorage, UID_MRImageStorage},
    {UID_EnhancedPETImageStorage, UID_PositronEmissionTomographyImageStorage},
    {UID_LegacyConvertedEnhancedPETImageStorage, UID_PositronEmissionTomographyImageStorage},
};

// Joins values with backslashes, the separator between the values of a DICOM string attribute.
std::string Join(const std::vector<double>& values) {
    std::string text;
    for (double value : values)
        // A direction component within rounding of 0 is 0, not "1.2e-17".
        text += (text.empty() ? "" : "\\") + DecimalString(std::fabs(value) < 1e-12 ? 0.0 : value);
    return text;
}

// Cuts the text to limit wide characters before encoding, so the UTF-8 result can be longer than
// limit bytes.
std::string Text(const std::wstring& text, size_t limit) {
    return WideToUtf8(text.substr(0, limit));
}

// True only when both rescale attributes are present. Begin checks this before kDropped removes
// them.
bool HasRescale(DcmDataset& dataset) {
    return dataset.tagExists(DCM_RescaleSlope) && dataset.tagExists(DCM_RescaleIntercept);
}

} // namespace

CReformatSeriesWriter::CReformatSeriesWriter(std::shared_ptr<const CVolume> volume, std::wstring folder)
    : volume(std::move(volume)), folder(std::move(folder)) {}

CReformatSeriesWriter::~CReformatSeriesWriter() {
    if (!finished)
        RemoveStaging();
}

std::wstring CReformatSeriesWriter::TargetPath(size_t index) const {
    char name[32];
    // Names are one-based and zero-padded to four digits, so index 0 gives IM0001.dcm; past 9999
    // the number simply widens.
    std::snprintf(name, sizeof name, "IM%04zu.dcm", index + 1);
    return PathToWide((std::filesystem::path(WideToUtf8(folder)) / name).string());
}

// Keeps only the first reason and always returns false, so callers can return its result. Clearing
// staging means that later Add and Finish calls fail too.
bool CReformatSeriesWriter::Fail(const std::wstring& reason) {
    if (error.empty())
        error = reason;
    RemoveStaging();
    return false;
}

void CReformatSeriesWriter::RemoveStaging() {
    if (staging.empty())
        return;
    std::error_code ignored;
    // Removal errors are ignored and the path is cleared regardless, so a second call does
    // nothing.
    std::filesystem::remove_all(WideToUtf8(staging), ignored);
    staging.clear();
}

bool CReformatSeriesWriter::Begin(const std::vector<std::wstring>& sourceFiles, size_t count,
                                  const std::wstring& planeName, const CSlab& slab, double spacing) {
    // A null volume fails here, since Begin goes on to read its rescale, type and range.
    if (sourceFiles.empty() || !volume)
        return Fail(L"no source images");
    // Nothing written may replace a source: compare the files themselves, not their names.
    std::set<std::pair<dev_t, ino_t>> sources;
    // A source that cannot be stat'ed is left out of the set.
    for (const std::wstring& path : sourceFiles) {
        struct stat info;
        if (::stat(WideToUtf8(path).c_str(), &info) == 0)
            sources.insert({info.st_dev, info.st_ino});
    }
    // Device and inode identify a source even under another path or link; targets that do not
    // exist yet pass.
    for (size_t i = 0; i < count; ++i) {
        struct stat info;
        if (::stat(WideToUtf8(TargetPath(i)).c_str(), &info) == 0 &&
            sources.count({info.st_dev, info.st_ino}))
            return Fail(TargetPath(i) + L" is one of the source images");
    }

    DcmFileFormat source;
    // Only the first source supplies the attributes of the new series.
    if (source.loadFile(WideToUtf8(sourceFiles.front()).c_str()).bad())
        return Fail(L"cannot read " + sourceFiles.front());
    DcmDataset& dataset = *source.getDataset();
    const bool sourceRescaled = HasRescale(dataset);
    // remove detaches the element and returns it, and it is deleted here; for an absent tag it
    // returns null, which delete ignores.
    for (const DcmTagKey& tag : kDropped)
        delete dataset.remove(tag);
    // Walks from the last index down, so removing an element does not shift those still to be
    // visited.
    for (unsigned long i = dataset.card(); i-- > 0;) {
        const DcmTag& tag = dataset.getElement(i)->getTag();
        const Uint16 group = tag.getGTag();
        // Private data, overlays and curves belong to the source's pixels; group 2 to its file.
        if (tag.isPrivate() || (group & 0xFF00) == 0x6000 || (group & 0xFF00) == 0x5000 || group == 0x0002)
            delete dataset.remove(i);
    }
    OFString sopClass;
    dataset.findAndGetOFString(DCM_SOPClassUID, sopClass);
    // Each plane is a single frame, so an enhanced class becomes its single-frame class; any other
    // class is kept.
    for (const auto& [enhanced, single] : kSingleFrameClass)
        if (sopClass == enhanced)
            sopClass = single;
    dataset.putAndInsertString(DCM_SOPClassUID, sopClass.c_str());

    // How modality values are stored: the volume's own values and rescale when it holds stored
    // values, else 16 bits over the volume's range.
    const CVoxelRescale& rescale = volume->Rescale();
    const double low = volume->MinimumValue(), high = volume->MaximumValue();
    // Integer volumes keep their stored values and their rescale; Int16 marks the storage signed
    // and then falls through.
    switch (volume->Type()) {
    case VoxelType::Int16:
        isSigned = true;
        [[fallthrough]];
    case VoxelType::Uint8:
    case VoxelType::Uint16:
        slope = rescale.slope;
        intercept = rescale.intercept;
        break;
    case VoxelType::Float32:
        if (low == std::trunc(low) && high == std::trunc(high) && low >= -32768 && high <= 32767 &&
            rescale.slope == 1 && rescale.intercept == 0) {
            // Whole numbers in 16 bits: perhaps fractions in between, but the writer rounds.
            isSigned = true;
        } else {
            // Maps the range onto 0..65535: low -1000 and high 3000 give a slope of 4000/65535,
            // and 3000 is stored as 65535. A flat volume uses slope 1.
            slope = high > low ? (high - low) / 65535 : 1;
            intercept = low;
        }
        break;
    }
    dataset.putAndInsertUint16(DCM_SamplesPerPixel, 1);
    OFString photometric;
    // A missing photometric interpretation, or anything other than the two monochrome ones,
    // becomes MONOCHROME2, since one 16-bit sample per pixel is written.
    if (dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric).bad() ||
        (photometric != "MONOCHROME1" && photometric != "MONOCHROME2"))
        dataset.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    // Always 16-bit words, to match the Uint16 array that Add writes.
    dataset.putAndInsertUint16(DCM_BitsAllocated, 16);
    dataset.putAndInsertUint16(DCM_BitsStored, 16);
    dataset.putAndInsertUint16(DCM_HighBit, 15);
    dataset.putAndInsertUint16(DCM_PixelRepresentation, isSigned ? 1 : 0);
    // CT and PET images require the rescale; others have one when the source had or the values need it.
    if (slope != 1 || intercept != 0 || sourceRescaled || sopClass == UID_CTImageStorage ||
        sopClass == UID_PositronEmissionTomographyImageStorage) {
        dataset.putAndInsertString(DCM_RescaleSlope, DecimalString(slope).c_str());
        dataset.putAndInsertString(DCM_RescaleIntercept, DecimalString(intercept).c_str());
    }

    char uid[100];
    // The library writes the UID into the buffer and returns it. Every plane gets this series UID
    // through the prototype.
    seriesUid = dcmGenerateUniqueIdentifier(uid, SITE_SERIES_UID_ROOT);
    dataset.putAndInsertString(DCM_SeriesInstanceUID, seriesUid.c_str());
    dataset.putAndInsertOFStringArray(DCM_ImageType, "DERIVED\\SECONDARY\\REFORMATTED");
    std::wstring derivation = planeName + L" planes reformatted from a volume by trilinear interpolation, " +
                              Utf8ToWide(DecimalString(spacing)) + L" mm apart";
    std::wstring what = planeName;
    if (slab.IsThick()) {
        const std::wstring thickness = Utf8ToWide(DecimalString(slab.thickness)) + L" mm";
        derivation += L", " + SlabModeName(slab.mode) + L" of a " + thickness + L" slab";
        what += L" " + SlabModeName(slab.mode) + L" " + thickness;
    }
    // The derivation is cut to 1024 wide characters and the series description to 64.
    dataset.putAndInsertString(DCM_DerivationDescription, Text(derivation, 1024).c_str());
    OFString description;
    dataset.findAndGetOFString(DCM_SeriesDescription, description);
    // The source's description is kept with the plane name appended, and the slab too when it is
    // thick: a source described as Chest gives Chest Coronal.
    const std::wstring series = description.empty() ? what : Utf8ToWide(description.c_str()) + L" " + what;
    dataset.putAndInsertString(DCM_SeriesDescription, Text(series, 64).c_str());

    // Add builds every plane's file from this prototype.
    prototype = std::make_unique<DcmDataset>(dataset);
    expected = count;
    written = 0;

    // mkdtemp replaces XXXXXX with a unique suffix and creates the folder inside the target
    // folder, so Finish's renames stay on one file system.
    std::string pattern = (std::filesystem::path(WideToUtf8(folder)) / ".velmora-reformat-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        return Fail(L"cannot write into " + folder + L": " + DescribeWriteError(errno));
    staging = PathToWide(buffer.data());
    return true;
}

bool CReformatSeriesWriter::Add(const CReformattedImage& image) {
    // Rejects a call before Begin, after a failure (which clears staging), and any call beyond the
    // count given to Begin.
    if (!prototype || staging.empty() || written >= expected)
        return Fail(L"the series was not begun");
    const CImagePlane& plane = image.plane;
    // Rows and Columns are 16-bit attributes, so a side of 0 or above 65535 cannot be written.
    if (plane.Rows() == 0 || plane.Columns() == 0 || plane.Rows() > 65535 || plane.Columns() > 65535)
        return Fail(L"a plane of " + std::to_wstring(plane.Columns()) + L"\u00d7" +
                    std::to_wstring(plane.Rows()) + L" pixels cannot be stored");
    DcmFileFormat file(prototype.get());
    DcmDataset& dataset = *file.getDataset();
    char uid[100];
    dataset.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    // Instance numbers run from 1 in the order the planes are added.
    dataset.putAndInsertString(DCM_InstanceNumber, std::to_string(written + 1).c_str());
    const Vector3 position = plane.FirstPixelCentre(), row = plane.RowDirection(),
                  column = plane.ColumnDirection();
    dataset.putAndInsertString(DCM_ImagePositionPatient, Join({position.x, position.y, position.z}).c_str());
    dataset.putAndInsertString(DCM_ImageOrientationPatient,
                               Join({row.x, row.y, row.z, column.x, column.y, column.z}).c_str());
    dataset.putAndInsertString(DCM_PixelSpacing, Join({plane.RowSpacing(), plane.ColumnSpacing()}).c_str());
    // Planes from PlaneStack carry their spacing as their thickness; when there is none, the
    // volume's smallest spacing is used.
    const double spacing = plane.Thickness() > 0 ? plane.Thickness() : volume->SmallestSpacing();
    // A thick slab reports the slab's thickness; otherwise the slice thickness equals the spacing
    // between planes.
    dataset.putAndInsertString(DCM_SliceThickness,
                               DecimalString(image.slab.IsThick() ? image.slab.thickness : spacing).c_str());
    dataset.putAndInsertString(DCM_SpacingBetweenSlices, DecimalString(spacing).c_str());
    dataset.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(plane.Rows()));
    dataset.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(plane.Columns()));

    const size_t count = image.values.size();
    std::vector<Uint16> stored(count);
    const double lowest = isSigned ? -32768 : 0, highest = isSigned ? 32767 : 65535;
    for (size_t i = 0; i < count; ++i) {
        // Reverses the rescale, rounds and clamps into the 16-bit range: with slope 1, intercept
        // -1024 and unsigned storage, -1024 is stored as 0 and -2000 clamps to 0.
        const double value = std::clamp(std::round((image.values[i] - intercept) / slope), lowest, highest);
        // Signed values pass through Sint16 so negatives keep their two's-complement bits in the
        // Uint16 array.
        stored[i] = isSigned ? static_cast<Uint16>(static_cast<Sint16>(value)) : static_cast<Uint16>(value);
    }
    if (dataset.putAndInsertUint16Array(DCM_PixelData, stored.data(), static_cast<unsigned long>(count))
            .bad())
        return Fail(L"cannot store the pixels of plane " + std::to_wstring(written + 1));
    char name[32];
    std::snprintf(name, sizeof name, "IM%04zu.dcm", written + 1);
    const std::wstring path = PathToWide((std::filesystem::path(WideToUtf8(staging)) / name).string());
    // Files go into staging only, and the target folder is not touched until Finish.
    const int status = WriteDicomFile(file, path, EXS_LittleEndianExplicit);
    if (status != 0)
        return Fail(L"cannot write " + TargetPath(written) + L": " + DescribeWriteError(status));
    ++written;
    return true;
}

bool CReformatSeriesWriter::Finish() {
    // Requires exactly the count given to Begin, and fails if an earlier failure cleared staging.
    if (staging.empty() || written != expected)
        return Fail(L"the series is incomplete");
    const std::filesystem::path from(WideToUtf8(staging));
    for (size_t i = 0; i < written; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IM%04zu.dcm", i + 1);
        // Moves the files in order; on POSIX, rename replaces an existing target, which Begin
        // checked is not a source.
        if (std::rename((from / name).c_str(), WideToUtf8(TargetPath(i)).c_str()) != 0) {
            // errno is saved before the std::remove calls can overwrite it.
            const int reason = errno;
            // Take back what was moved: no half series stays.
            for (size_t j = 0; j < i; ++j)
                std::remove(WideToUtf8(TargetPath(j)).c_str());
            return Fail(L"cannot write " + TargetPath(i) + L": " + DescribeWriteError(reason));
        }
    }
    // The staging folder is now empty and is removed, and finished tells the destructor the series
    // is complete.
    RemoveStaging();
    finished = true;
    return true;
}
