#include "imaging/DCMImageObject.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <locale>
#include <new>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

#include <cctype>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>
#include <dcmtk/dcmjpeg/djrplol.h>

#include "imaging/DicomFileWriter.h"
#include "imaging/DicomReadFailure.h"
#include "imaging/DicomStaffDevice.h"
#include "imaging/DicomSupport.h"
#include "imaging/FramePicture.h"
#include "imaging/Graphics.h"
#include "imaging/ImageProcessing.h"
#include "imaging/ImageReadAhead.h"
#include "imaging/Jpeg2000Codec.h"
#include "imaging/ModalityPixels.h"
#include "model/AttributeText.h"
#include "model/DicomHeaderReader.h"
#include "model/DicomFileReader.h"
#include "model/DicomNestingCheck.h"
#include "model/DicomSeries.h"
#include "model/DictionaryVR.h"
#include "util/FileSystem.h"
#include "util/RegularFile.h"
#include "util/ReplacementFile.h"
#include "util/Utf8.h"

namespace {

constexpr unsigned long kLoadFlags = CIF_AcrNemaCompatibility | CIF_MayDetachPixelData;

std::atomic<unsigned long> fileReads{0};

// What the file is now: device, inode, size and change time; empty when it cannot be found.
std::string FileState(const std::wstring& path) {
    struct stat info;
    if (::stat(WideToUtf8(path).c_str(), &info) != 0)
        return {};
    return std::to_string(info.st_dev) + ':' + std::to_string(info.st_ino) + ':' +
           std::to_string(info.st_size) + ':' + std::to_string(info.st_mtim.tv_sec) + '.' +
           std::to_string(info.st_mtim.tv_nsec) + ':' + std::to_string(info.st_ctim.tv_sec) + '.' +
           std::to_string(info.st_ctim.tv_nsec);
}

// Splits a DCMTK name such as "ComprehensiveSRStorage" into words, without "Storage".
std::wstring WordsOfName(const std::string& name) {
    std::string base = name;
    const std::string storage = "Storage";
    if (base.size() > storage.size() &&
        base.compare(base.size() - storage.size(), storage.size(), storage) == 0)
        base.erase(base.size() - storage.size());
    std::string words;
    for (size_t i = 0; i < base.size(); ++i) {
        const bool upper = std::isupper(static_cast<unsigned char>(base[i]));
        const bool nextLower = i + 1 < base.size() && std::islower(static_cast<unsigned char>(base[i + 1]));
        const bool previousLower = i > 0 && std::islower(static_cast<unsigned char>(base[i - 1]));
        if (i > 0 && upper && (previousLower || nextLower))
            words += ' ';
        words += base[i];
    }
    return Utf8ToWide(words);
}

// What kind of object a data set without pixels is: "Structured Report", "RT Plan", ...
std::wstring KindOfObject(DcmFileFormat& file) {
    DcmDataset& dataset = *file.getDataset();
    static const struct {
        const char* modality;
        const wchar_t* name;
    } kinds[] = {{"SR", L"Structured Report"},      {"RTPLAN", L"RT Plan"},
                 {"RTSTRUCT", L"RT Structure Set"}, {"RTRECORD", L"RT Treatment Record"},
                 {"PR", L"Presentation State"},     {"KO", L"Key Object Selection"},
                 {"DOC", L"Encapsulated Document"}, {"REG", L"Registration"},
                 {"SEG", L"Segmentation"}};
    OFString modality;
    if (dataset.findAndGetOFString(DCM_Modality, modality).good())
        for (const auto& kind : kinds)
            if (modality == kind.modality)
                return kind.name;
    OFString sopClass;
    if (dataset.findAndGetOFString(DCM_SOPClassUID, sopClass).good() ||
        file.getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPClassUID, sopClass).good()) {
        if (const char* name = dcmFindNameOfUID(sopClass.c_str()))
            return WordsOfName(name);
        return sopClass.empty() ? L"unknown kind" : Utf8ToWide(sopClass.c_str());
    }
    return L"unknown kind";
}

// The window that shows 8-bit stored values 0..255 as they are.
constexpr double kFullCenter = 128;
constexpr double kFullWidth = 256;

bool IsMonochromeDataset(DcmDataset& dataset) {
    OFString photometric;
    return dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric).good() &&
           photometric.compare(0, 10, "MONOCHROME") == 0;
}

// Rescale Slope and Intercept as the renderer applies them: both must be present, and a slope of 0
// turns the rescale off; otherwise the values are the stored ones (slope 1, intercept 0).
bool ReadRescale(DcmDataset& dataset, CModalityPixels::Rescale& rescale) {
    rescale = {};
    Float64 slope = 0, intercept = 0;
    if (dataset.findAndGetFloat64(DCM_RescaleSlope, slope).bad() ||
        dataset.findAndGetFloat64(DCM_RescaleIntercept, intercept).bad() || !std::isfinite(slope) ||
        !std::isfinite(intercept) || slope == 0)
        return false;
    rescale = {slope, intercept};
    return true;
}

CModalityPixels::Rescale ReadRescale(DcmDataset& dataset) {
    CModalityPixels::Rescale rescale;
    ReadRescale(dataset, rescale);
    return rescale;
}

// The renderer keeps modality values as integers, truncating any fraction a rescale gives; images
// whose rescale has a fraction are read from their stored values instead, which needs the pixel
// data kept in the data set.
bool NeedsStoredValues(DcmDataset& dataset) {
    if (!IsMonochromeDataset(dataset) || dataset.tagExists(DCM_ModalityLUTSequence))
        return false;
    const CModalityPixels::Rescale rescale = ReadRescale(dataset);
    return rescale.slope != std::trunc(rescale.slope) || rescale.intercept != std::trunc(rescale.intercept);
}

// What the modality values count: the Rescale Type, else the Units, else "HU" for a CT whose values
// are rescaled;
// empty for stored values without a unit. "US" (unspecified) names no unit.
std::wstring ModalityUnit(DcmDataset& dataset) {
    for (const DcmTagKey& tag : {DCM_RescaleType, DCM_Units}) {
        std::wstring text = GetFirstValueText(&dataset, tag);
        if (!text.empty() && text != L"US")
            return text;
    }
    CModalityPixels::Rescale rescale;
    if (GetFirstValueText(&dataset, DCM_Modality) == L"CT" && ReadRescale(dataset, rescale))
        return L"HU";
    return L"";
}

CModalityPixels::ElementType ElementTypeOf(EP_Representation representation) {
    using E = CModalityPixels::ElementType;
    switch (representation) {
    case EPR_Sint8:
        return E::Sint8;
    case EPR_Uint16:
        return E::Uint16;
    case EPR_Sint16:
        return E::Sint16;
    case EPR_Uint32:
        return E::Uint32;
    case EPR_Sint32:
        return E::Sint32;
    case EPR_Uint8:
    default:
        return E::Uint8;
    }
}

size_t ElementSize(EP_Representation representation) {
    switch (representation) {
    case EPR_Uint16:
    case EPR_Sint16:
        return 2;
    case EPR_Uint32:
    case EPR_Sint32:
        return 4;
    default:
        return 1;
    }
}

// The planes of one frame of a rendered image's intermediate pixels (modality values for grey
// images, red, green and blue for colour ones); empty when they are missing or too short.
std::vector<CModalityPixels::Plane> FramePlanes(const DicomImage& image, unsigned long frame) {
    const DiPixel* inter = image.getInterData();
    if (!inter || !inter->getData())
        return {};
    const unsigned long frameSize = image.getWidth() * image.getHeight();
    if (frameSize == 0 || (frame + 1) * frameSize > inter->getCount())
        return {};
    const EP_Representation representation = inter->getRepresentation();
    const size_t offset = frame * frameSize * ElementSize(representation);
    std::vector<CModalityPixels::Plane> planes;
    if (image.isMonochrome()) {
        if (inter->getPlanes() != 1)
            return {};
        planes.push_back(
            {static_cast<const char*>(inter->getData()) + offset, ElementTypeOf(representation), 1});
    } else {
        if (inter->getPlanes() != 3)
            return {};
        const void* const* data = static_cast<const void* const*>(inter->getData());
        for (int sample = 0; sample < 3; ++sample) {
            if (!data[sample])
                return {};
            planes.push_back(
                {static_cast<const char*>(data[sample]) + offset, ElementTypeOf(representation), 1});
        }
    }
    return planes;
}

// A spacing attribute when it holds two positive finite numbers; anything else measures nothing.
std::optional<PixelSize> ReadSpacing(DcmItem& dataset, const DcmTagKey& tag) {
    Float64 row = 0;
    Float64 column = 0;
    if (dataset.findAndGetFloat64(tag, row, 0).bad() || dataset.findAndGetFloat64(tag, column, 1).bad())
        return std::nullopt;
    const PixelSize size{static_cast<float>(row), static_cast<float>(column)};
    if (!std::isfinite(size.row) || !std::isfinite(size.column) || !(size.row > 0) || !(size.column > 0))
        return std::nullopt;
    return size;
}

void WriteSpacing(DcmItem& dataset, const DcmTagKey& tag, const PixelSize& size) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(7); // what a float holds; a decimal string holds at most 16 characters
    text << size.row << '\\' << size.column;
    dataset.putAndInsertString(tag, text.str().c_str());
}

std::wstring FormatNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return Utf8ToWide(text);
}

// The display pixels of a filtered image, stored as what they are: unsigned 8-bit MONOCHROME2 or
// RGB without a modality transformation, shown under the full window. Keeping the old Pixel
// Representation, photometric interpretation or rescaling would show a different picture.
void StoreDisplayPixels(DcmDataset& dataset, const CDisplayPixels& pixels) {
    const bool colour = pixels.channels == 3;
    dataset.putAndInsertUint16(DCM_SamplesPerPixel, colour ? 3 : 1);
    dataset.putAndInsertString(DCM_PhotometricInterpretation, colour ? "RGB" : "MONOCHROME2");
    if (colour)
        dataset.putAndInsertUint16(DCM_PlanarConfiguration, 0); // the samples are interleaved
    else
        delete dataset.remove(DCM_PlanarConfiguration);
    dataset.putAndInsertString(DCM_NumberOfFrames, "1");
    // A rotated or resized image has other dimensions than the file.
    dataset.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(pixels.rows));
    dataset.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(pixels.columns));
    dataset.putAndInsertUint16(DCM_BitsAllocated, 8);
    dataset.putAndInsertUint16(DCM_BitsStored, 8);
    dataset.putAndInsertUint16(DCM_HighBit, 7);
    dataset.putAndInsertUint16(DCM_PixelRepresentation, 0);
    if (dataset.tagExists(DCM_RescaleIntercept))
        dataset.putAndInsertString(DCM_RescaleIntercept, "0");
    if (dataset.tagExists(DCM_RescaleSlope))
        dataset.putAndInsertString(DCM_RescaleSlope, "1");
    // These describe the old stored values.
    for (const DcmTagKey& stale :
         {DCM_ModalityLUTSequence, DCM_VOILUTSequence, DCM_WindowCenterWidthExplanation,
          DCM_SmallestImagePixelValue, DCM_LargestImagePixelValue, DCM_PixelPaddingValue,
          DCM_PixelPaddingRangeLimit, DCM_PresentationLUTShape})
        delete dataset.remove(stale);
    dataset.putAndInsertString(DCM_WindowCenter, "128");
    dataset.putAndInsertString(DCM_WindowWidth, "256");
    dataset.putAndInsertUint8Array(DCM_PixelData, pixels.samples.data(), pixels.samples.size());
    DJ_RPLossless parameters(1, 0);
    dataset.chooseRepresentation(EXS_LittleEndianExplicit, &parameters);
}

// A copy of the 8-bit output of one frame of the rendered image (the buffer belongs to the rendering,
// which later changes replace).
CDisplayPixels OutputPixels(DicomImage& image, unsigned long index) {
    CDisplayPixels pixels;
    const void* data = image.getOutputData(8, index, 0);
    if (!data || image.getWidth() == 0 || image.getHeight() == 0)
        return pixels;
    pixels.rows = static_cast<int>(image.getHeight());
    pixels.columns = static_cast<int>(image.getWidth());
    pixels.channels = image.isMonochrome() ? 1 : 3;
    const auto* bytes = static_cast<const unsigned char*>(data);
    pixels.samples.assign(bytes,
                          bytes + size_t(pixels.rows) * size_t(pixels.columns) * size_t(pixels.channels));
    return pixels;
}

} // namespace

CDCMImageObject::CDCMImageObject(const std::wstring& path) : CImageObject(KIND_DICOM_IMAGE, path) {}

// The rendered image refers into the data set, so it must go first.
CDCMImageObject::~CDCMImageObject() {
    renderedFrames.clear();
    dicomImage.reset();
}

unsigned long CDCMImageObject::GetFileReadCount() {
    return fileReads.load();
}

namespace {

// A bound's reason ("sequences nest deeper than ...") as the first word of a message.
std::wstring Capitalized(std::wstring text) {
    if (!text.empty())
        text[0] = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(text[0])));
    return text;
}

// Reads a DICOM file for rendering, under the bounds of every file read (a regular file only: a FIFO or
// a device would block or never end); values over 4096 bytes stay in the file until asked for. Null with
// `failure` set when it cannot be read, and `unreadable` (when given) telling whether it is DICOM that
// could not be parsed.
std::shared_ptr<DcmFileFormat> ReadForRendering(const std::wstring& path, std::wstring& failure,
                                                bool* unreadable = nullptr) {
    const std::wstring shown = ReplaceEscapedBytes(path);
    auto format = std::make_shared<DcmFileFormat>();
    const CDicomReadResult read =
        ReadDicomFile(WideToUtf8(path), *format, 4096, DcmTagKey(0xFFFF, 0xFFFF), EGL_withoutGL);
    if (!read.Good()) {
        const int error = read.openError;
        if (error == ENOENT)
            failure = L"File is missing: " + shown;
        else if (error == EINVAL)
            failure = L"Not a regular file: " + shown;
        else if (error != 0)
            failure = L"Cannot open " + shown + L": " + Utf8ToWide(std::strerror(error));
        else if (!read.refusal.empty())
            failure = Capitalized(Utf8ToWide(read.refusal));
        else {
            if (unreadable)
                *unreadable = ProvesDicom(*format);
            failure = L"Not a readable DICOM file (" + Utf8ToWide(read.parseError) + L")";
        }
        return {};
    }
    ApplyDictionaryVRs(*format->getDataset(), format->getDataset()->getOriginalXfer());
    CJpeg2000Codec::AdoptHighThroughputPixelData(*format);
    return format;
}

} // namespace

bool CDCMImageObject::ReadFile(const std::wstring& path) {
    ++fileReads;
    fileFormat.reset();
    datasetFileState.clear();
    unreadableDicom = false;
    InitDicomSupport();
    std::wstring failure;
    auto format = ReadForRendering(path, failure, &unreadableDicom);
    if (!format) {
        Fail(failure);
        return false;
    }
    fileFormat = format;
    compressedSource = IsEncapsulated();
    return true;
}

std::unique_ptr<CPreparedImage> CDCMImageObject::PrepareFile(const std::wstring& path) {
    InitDicomSupport();
    auto prepared = std::make_unique<CPreparedImage>();
    // Taken before the read: a file that changes while it is read is read again when shown.
    prepared->fileState = FileState(path);
    std::wstring failure;
    prepared->fileFormat = ReadForRendering(path, failure);
    if (!prepared->fileFormat)
        return {};
    DcmDataset* dataset = prepared->fileFormat->getDataset();
    const bool encapsulated = DcmXfer(dataset->getOriginalXfer()).isEncapsulated();
    unsigned long frameLimit = 0;
    if (!CheckPixelGeometry(*dataset, encapsulated, frameLimit).empty())
        return prepared;
    Sint32 declared = 1;
    if (dataset->findAndGetSint32(DCM_NumberOfFrames, declared).bad() || declared < 1)
        declared = 1;
    // A multi-frame image renders the frame it shows first when it is shown.
    if ((frameLimit ? frameLimit : static_cast<unsigned long>(declared)) > 1)
        return prepared;
    auto image = std::make_shared<DicomImage>(
        prepared->fileFormat.get(), dataset->getOriginalXfer(),
        NeedsStoredValues(*dataset) ? CIF_AcrNemaCompatibility : kLoadFlags, 0, frameLimit);
    if (image->getStatus() == EIS_Normal)
        prepared->image = image;
    return prepared;
}

std::shared_ptr<CReadAheadSlot> CDCMImageObject::ReadAheadSlot() {
    if (IsValid() || filePath.empty() || !loadFailure.empty())
        return {};
    if (!readAhead || readAhead->IsSpent())
        readAhead = std::make_shared<CReadAheadSlot>(filePath);
    return readAhead;
}

bool CDCMImageObject::HasReadAhead() const {
    return readAhead && readAhead->IsReady();
}

bool CDCMImageObject::AdoptReadAhead(const std::wstring& path, std::shared_ptr<DicomImage>& image) {
    if (!readAhead)
        return false;
    std::unique_ptr<CPreparedImage> prepared = readAhead->Take();
    readAhead.reset();
    if (!prepared || !prepared->fileFormat || prepared->fileState != FileState(path))
        return false;
    // Counted when adopted: each load reads its file once, wherever it was read.
    ++fileReads;
    fileFormat = prepared->fileFormat;
    compressedSource = IsEncapsulated();
    image = prepared->image;
    return true;
}

size_t CDCMImageObject::GetMemoryEstimate() const {
    size_t total = 0;
    auto add = [&total](const std::shared_ptr<DicomImage>& image) {
        if (!image || image->getStatus() != EIS_Normal)
            return;
        // The stored values widened to at most 32 bits, and the 8-bit display output.
        const size_t pixels = static_cast<size_t>(image->getWidth()) * image->getHeight() *
                              std::max<unsigned long>(1, image->getFrameCount()) *
                              (image->isMonochrome() ? 1 : 3);
        const int depth = image->getDepth();
        total += pixels * (depth > 16 ? 4 : depth > 8 ? 2 : 1) + pixels;
    };
    if (framesOnDemand) {
        for (const RenderedFrame& frame : renderedFrames)
            add(frame.image);
    } else {
        add(dicomImage);
    }
    return total;
}

bool CDCMImageObject::IsKeptInMemory() {
    // What exists only in memory: flips, turns, sizes, inversion, filters and annotations.
    return !ShowsItsFile() || GetAnnotations().GetCount() > 0;
}

void CDCMImageObject::Fail(const std::wstring& reason) {
    loadFailure = reason.empty() ? L"Cannot load the image" : reason;
    failedFileState = FileState(filePath);
}

bool CDCMImageObject::IsEncapsulated() const {
    return fileFormat && DcmXfer(fileFormat->getDataset()->getOriginalXfer()).isEncapsulated();
}

std::shared_ptr<DicomImage> CDCMImageObject::Render(unsigned long flags, std::wstring* failure) const {
    if (!fileFormat)
        return {};
    InitDicomSupport();
    unsigned long frameLimit = 0;
    DcmDataset* dataset = fileFormat->getDataset();
    const std::wstring refused = CheckPixelGeometry(*dataset, IsEncapsulated(), frameLimit);
    if (!refused.empty()) {
        if (failure)
            *failure =
                refused == L"No pixel data" ? refused + L" (" + KindOfObject(*fileFormat) + L")" : refused;
        return {};
    }
    auto image =
        std::make_shared<DicomImage>(fileFormat.get(), dataset->getOriginalXfer(), flags, 0, frameLimit);
    if (failure && image->getStatus() != EIS_Normal) {
        const DcmXfer xfer(dataset->getOriginalXfer());
        *failure = xfer.isEncapsulated()
                       ? L"Cannot decode: " + Utf8ToWide(xfer.getXferName())
                       : L"Cannot render: " + Utf8ToWide(DicomImage::getString(image->getStatus()));
    }
    return image;
}

bool CDCMImageObject::Load(const std::wstring& path) {
    // No progress of its own: one image loads in milliseconds, and each start and end of a progress
    // repaints the whole window.
    SetFilePath(path);
    dicomImage.reset(); // it refers into the data set that is replaced
    renderedFrames.clear();
    framesOnDemand = false;
    frameCount = 0;
    hasFrameWindow = false;
    inverted = false;
    geometry.clear();
    PixelsChanged();
    orientation = Orientation();
    turned = false;
    filtered = false;
    filterSteps.clear();
    try {
        if (LoadOrExplain(path)) {
            loadFailure.clear();
            failedFileState.clear();
            return true;
        }
    } catch (const std::bad_alloc&) {
        Fail(L"Not enough memory to load the image");
    } catch (const std::exception& error) {
        Fail(L"Cannot load the image: " + Utf8ToWide(error.what()));
    }
    renderedFrames.clear();
    framesOnDemand = false;
    dicomImage.reset();
    return false;
}

bool CDCMImageObject::LoadOrExplain(const std::wstring& path) {
    // The data set LoadDataset has just read is rendered as it is, unless the file changed since.
    bool fresh = fileFormat && !datasetFileState.empty() && FileState(path) == datasetFileState;
    datasetFileState.clear();
    // What a read ahead made of the file, unless the file changed since.
    std::shared_ptr<DicomImage> prepared;
    if (AdoptReadAhead(path, prepared))
        fresh = true;
    if (!fresh && !ReadFile(path))
        return false;
    std::wstring failure;
    // A multi-frame image shows its first frame (or the one asked for first) without decoding the
    // others: frames are rendered when shown. Where the pixel data does not allow that, every frame
    // is rendered now.
    unsigned long frameLimit = 0;
    DcmDataset* pixelSource = fileFormat->getDataset();
    if (CheckPixelGeometry(*pixelSource, IsEncapsulated(), frameLimit).empty()) {
        Sint32 declared = 1;
        if (pixelSource->findAndGetSint32(DCM_NumberOfFrames, declared).bad() || declared < 1)
            declared = 1;
        const unsigned long frames = frameLimit ? frameLimit : static_cast<unsigned long>(declared);
        if (frames > 1) {
            const unsigned long firstFrame =
                firstRenderedFrame > 0 && static_cast<unsigned long>(firstRenderedFrame) < frames
                    ? static_cast<unsigned long>(firstRenderedFrame)
                    : 0;
            auto first = RenderOneFrame(firstFrame, 0);
            if (first) {
                framesOnDemand = true;
                frameCount = static_cast<int>(std::min<unsigned long>(frames, INT32_MAX));
                dicomImage = first;
                renderedFrames.push_back({static_cast<int>(firstFrame), first});
            }
        }
    }
    if (!framesOnDemand && prepared)
        dicomImage = prepared;
    else if (!framesOnDemand)
        dicomImage = Render(
            NeedsStoredValues(*fileFormat->getDataset()) ? CIF_AcrNemaCompatibility : kLoadFlags, &failure);
    if (!IsValid()) {
        Fail(failure);
        return false;
    }
    SetBounds(0, 0, static_cast<float>(dicomImage->getWidth()), static_cast<float>(dicomImage->getHeight()));
    turned = false;
    filePixelSpacing = ReadSpacing(*fileFormat->getDataset(), DCM_PixelSpacing);
    fileImagerSpacing = ReadSpacing(*fileFormat->getDataset(), DCM_ImagerPixelSpacing);
    sourceKey = ReadSourcePixelKey();
    sourceToImage = Matrix3x3::Identity();

    DcmDataset* dataset = fileFormat->getDataset();
    Float64 value = 0;
    if (dataset->findAndGetFloat64(DCM_WindowCenter, value, 0).good()) {
        windowCenter = value;
        defaultCenter = value;
    }
    if (dataset->findAndGetFloat64(DCM_WindowWidth, value, 0).good()) {
        windowWidth = value;
        defaultWidth = value;
    }
    sliceThickness = dataset->findAndGetFloat64(DCM_SliceThickness, value).good() ? value : 0.0;
    repetitionTime = dataset->findAndGetFloat64(DCM_RepetitionTime, value).good() ? value : 0.0;
    echoTime = dataset->findAndGetFloat64(DCM_EchoTime, value).good() ? value : 0.0;

    double center = 0, width = 0;
    if (windowCenter != 0 || windowWidth != 0) {
        ApplyWindowToRenderings(windowCenter, windowWidth);
    } else if (SeriesWindow(center, width)) {
        windowCenter = center;
        windowWidth = width;
        ApplyWindowToRenderings(windowCenter, windowWidth);
    } else if (framesOnDemand) {
        if (dicomImage->isMonochrome() && AllFramesMinMaxWindow(center, width))
            ApplyWindowToRenderings(center, width);
    } else {
        dicomImage->setMinMaxWindow(0);
    }
    return true;
}

bool CDCMImageObject::LoadDataset() {
    if (IsValid())
        return true;
    if (filePath.empty())
        return false;
    dicomImage.reset();
    try {
        if (!ReadFile(filePath))
            return false;
    } catch (const std::bad_alloc&) {
        Fail(L"Not enough memory to read the file");
        fileFormat.reset();
        return false;
    }
    // A DICOMDIR is an index, not an image; telling it from the one read is as good as opening it
    // again as a directory, and much faster.
    DcmDataset* dataset = fileFormat->getDataset();
    OFString sopClass;
    bool isDicomDir =
        (fileFormat->getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPClassUID, sopClass).good() &&
         sopClass == UID_MediaStorageDirectoryStorage) ||
        dataset->tagExists(DCM_DirectoryRecordSequence);
    if (isDicomDir) {
        fileFormat.reset();
        return false;
    }
    datasetFileState = FileState(filePath);
    return true;
}

void CDCMImageObject::ReleaseRendering() {
    // A filtered image exists only in memory; it is never released.
    if (!filtered) {
        renderedFrames.clear();
        dicomImage.reset();
    }
    if (readAhead) {
        readAhead->Drop();
        readAhead.reset();
    }
}

DcmDataset* CDCMImageObject::GetDataset() const {
    return fileFormat ? fileFormat->getDataset() : nullptr;
}

std::shared_ptr<CDicomStaffDevice> CDCMImageObject::GetStaffDevice() const {
    return std::make_shared<CDicomStaffDevice>(GetDataset());
}

bool CDCMImageObject::IsValid() {
    return dicomImage && dicomImage->getStatus() == EIS_Normal;
}

bool CDCMImageObject::EnsureLoaded() {
    if (IsValid())
        return true;
    // A failed load is not tried again on every look at the image: only when the file has changed.
    if (!loadFailure.empty() && FileState(filePath) == failedFileState)
        return false;
    return Load(filePath);
}

void CDCMImageObject::Draw(std::shared_ptr<CGraphics> graphics) {
    if (!dicomImage)
        return;
    unsigned long index = 0;
    auto image = FrameImage(currentFrame, index);
    if (graphics && image)
        graphics->DrawDicomImage(image, static_cast<unsigned>(index), bounds);
    CImageObject::Draw(graphics);
}

std::shared_ptr<DicomImage> CDCMImageObject::RenderOneFrame(unsigned long frame, unsigned long flags) const {
    if (!fileFormat)
        return {};
    InitDicomSupport();
    DcmDataset* dataset = fileFormat->getDataset();
    auto image = std::make_shared<DicomImage>(
        fileFormat.get(), dataset->getOriginalXfer(),
        flags | CIF_AcrNemaCompatibility | CIF_UsePartialAccessToPixelData, frame, 1);
    if (image->getStatus() != EIS_Normal || image->getFrameCount() != 1)
        return {};
    return image;
}

bool CDCMImageObject::ReplayGeometry(std::shared_ptr<DicomImage>& image) const {
    for (const GeometryStep& step : geometry) {
        int done = 0;
        switch (step.kind) {
        case GeometryStep::FlipHorizontal:
            done = image->flipImage(1, 0);
            break;
        case GeometryStep::FlipVertical:
            done = image->flipImage(0, 1);
            break;
        case GeometryStep::TurnLeft:
            done = image->rotateImage(-90);
            break;
        case GeometryStep::TurnRight:
            done = image->rotateImage(90);
            break;
        case GeometryStep::Scale:
            image.reset(image->createScaledImage(step.width, step.height, 1, 0));
            done = image && image->getStatus() == EIS_Normal;
            break;
        }
        if (done != 1)
            return false;
    }
    return true;
}

std::shared_ptr<DicomImage> CDCMImageObject::FrameImage(int frame, unsigned long& index) {
    index = 0;
    if (!dicomImage || frame < 0)
        return {};
    if (!framesOnDemand) {
        index = static_cast<unsigned long>(frame);
        return frame < static_cast<int>(dicomImage->getFrameCount()) ? dicomImage : nullptr;
    }
    if (frame >= frameCount)
        return {};
    auto cached = std::find_if(renderedFrames.begin(), renderedFrames.end(),
                               [frame](const RenderedFrame& entry) { return entry.frame == frame; });
    if (cached != renderedFrames.end()) {
        // The most recently used go last.
        std::rotate(cached, cached + 1, renderedFrames.end());
        dicomImage = renderedFrames.back().image;
        return dicomImage;
    }
    auto image = RenderOneFrame(static_cast<unsigned long>(frame), 0);
    if (!image || !ReplayGeometry(image))
        return {};
    if (image->isMonochrome() && hasFrameWindow)
        image->setWindow(frameCenter, frameWidth);
    if (inverted)
        image->setPolarity(EPP_Reverse);
    // The shown picture is that of the other frames: a frame of another size is not shown.
    if (!renderedFrames.empty() && (image->getWidth() != renderedFrames.back().image->getWidth() ||
                                    image->getHeight() != renderedFrames.back().image->getHeight()))
        return {};
    if (renderedFrames.size() >= kRenderedFrameLimit)
        renderedFrames.erase(renderedFrames.begin());
    renderedFrames.push_back({frame, image});
    dicomImage = image;
    return image;
}

bool CDCMImageObject::ChangeRenderings(
    const std::function<std::shared_ptr<DicomImage>(const std::shared_ptr<DicomImage>&)>& change) {
    if (!dicomImage)
        return false;
    auto changed = change(dicomImage);
    if (!changed)
        return false;
    const auto previous = dicomImage;
    dicomImage = changed;
    std::vector<RenderedFrame> kept;
    for (const RenderedFrame& entry : renderedFrames) {
        if (entry.image == previous) {
            kept.push_back({entry.frame, changed});
        } else if (auto other = change(entry.image)) {
            kept.push_back({entry.frame, other});
        }
    }
    renderedFrames = std::move(kept);
    return true;
}

void CDCMImageObject::ApplyWindowToRenderings(double center, double width) {
    hasFrameWindow = true;
    frameCenter = center;
    frameWidth = width;
    ChangeRenderings([&](const std::shared_ptr<DicomImage>& image) {
        image->setWindow(center, width);
        return image;
    });
}

bool CDCMImageObject::AllFramesMinMaxWindow(double& center, double& width) const {
    double lowest = 0, highest = 0;
    bool found = false;
    for (int frame = 0; frame < frameCount; ++frame) {
        auto image = RenderOneFrame(static_cast<unsigned long>(frame), 0);
        double low = 0, high = 0;
        if (!image || !image->getMinMaxValues(low, high, 0))
            continue;
        lowest = found ? std::min(lowest, low) : low;
        highest = found ? std::max(highest, high) : high;
        found = true;
    }
    if (!found)
        return false;
    // The renderer's own rule: centre (min + max + 1) / 2, width max - min + 1.
    center = (lowest + highest + 1) / 2;
    width = highest - lowest + 1;
    return width > 0;
}

bool CDCMImageObject::Flip(bool horizontal) {
    if (!IsValid() || !ChangeRenderings([horizontal](const std::shared_ptr<DicomImage>& image) {
            return image->flipImage(horizontal ? 1 : 0, horizontal ? 0 : 1) == 1 ? image : nullptr;
        }))
        return false;
    geometry.push_back({horizontal ? GeometryStep::FlipHorizontal : GeometryStep::FlipVertical});
    PixelsChanged();
    ApplyGeometryStep(FlipStep(horizontal, bounds.Width(), bounds.Height()));
    if (horizontal) {
        orientation.xx = -orientation.xx;
        orientation.xy = -orientation.xy;
    } else {
        orientation.yx = -orientation.yx;
        orientation.yy = -orientation.yy;
    }
    return true;
}

bool CDCMImageObject::Rotate90(bool left) {
    if (!IsValid() || !ChangeRenderings([left](const std::shared_ptr<DicomImage>& image) {
            return image->rotateImage(left ? -90 : 90) == 1 ? image : nullptr;
        }))
        return false;
    const Matrix3x3 step = TurnStep(left, bounds.Width(), bounds.Height());
    // The picture is drawn into the bounds, so they turn with it (keeping any resize's scale).
    SetBounds(0, 0, bounds.Height(), bounds.Width());
    turned = !turned;
    geometry.push_back({left ? GeometryStep::TurnLeft : GeometryStep::TurnRight});
    PixelsChanged();
    ApplyGeometryStep(step);
    // Clockwise (y downwards): (x, y) becomes (-y, x); anticlockwise: (y, -x).
    const Orientation old = orientation;
    const int sign = left ? -1 : 1;
    orientation.xx = -sign * old.yx;
    orientation.xy = -sign * old.yy;
    orientation.yx = sign * old.xx;
    orientation.yy = sign * old.xy;
    return true;
}

bool CDCMImageObject::RestoreOrientation() {
    if (!IsValid())
        return false;
    if (framesOnDemand) {
        // Frames render from the data set, which keeps its pixels.
        geometry.clear();
        inverted = false;
        renderedFrames.clear();
        auto kept = dicomImage;
        unsigned long index = 0;
        if (!FrameImage(currentFrame, index)) {
            dicomImage = kept;
            return false;
        }
        SetBounds(0, 0, static_cast<float>(dicomImage->getWidth()),
                  static_cast<float>(dicomImage->getHeight()));
        turned = false;
        PixelsChanged();
        ResetGeometry();
        orientation = Orientation();
        return true;
    }
    auto restored = Render(CIF_AcrNemaCompatibility);
    if (!restored || restored->getStatus() != EIS_Normal) {
        // Loading let the renderer drop the file's pixels from the data set to save memory;
        // they are read again from the file, which the data set still matches. What is shown
        // stays as it is when that fails.
        auto keptFormat = fileFormat;
        auto keptImage = dicomImage;
        if (!ReadFile(filePath)) {
            fileFormat = keptFormat;
            return false;
        }
        restored = Render(CIF_AcrNemaCompatibility);
        if (!restored || restored->getStatus() != EIS_Normal) {
            fileFormat = keptFormat;
            return false;
        }
        dicomImage = restored;
    }
    dicomImage = restored;
    dicomImage->setWindow(windowCenter, windowWidth);
    // The bounds are those of the stored pixels again, as a resize is undone too.
    SetBounds(0, 0, static_cast<float>(dicomImage->getWidth()), static_cast<float>(dicomImage->getHeight()));
    turned = false;
    geometry.clear();
    PixelsChanged();
    ResetGeometry();
    orientation = Orientation();
    return true;
}

void CDCMImageObject::Resize(unsigned width, unsigned height) {
    // An empty picture measures and shows nothing.
    if (width == 0 || height == 0)
        return;
    if (dicomImage && ChangeRenderings([width, height](const std::shared_ptr<DicomImage>& image) {
            std::shared_ptr<DicomImage> scaled(image->createScaledImage(
                static_cast<unsigned long>(width), static_cast<unsigned long>(height), 1, 0));
            return scaled && scaled->getStatus() == EIS_Normal ? scaled : nullptr;
        }))
        geometry.push_back({GeometryStep::Scale, width, height});
    PixelsChanged();
    const Matrix3x3 step =
        ResizeStep(bounds.Width(), bounds.Height(), static_cast<float>(width), static_cast<float>(height));
    SetBounds(0, 0, static_cast<float>(width), static_cast<float>(height));
    ApplyGeometryStep(step);
}

float CDCMImageObject::GetWidth() {
    return dicomImage ? static_cast<float>(dicomImage->getWidth()) : 0.0f;
}

float CDCMImageObject::GetHeight() {
    return dicomImage ? static_cast<float>(dicomImage->getHeight()) : 0.0f;
}

int CDCMImageObject::GetFrameCount() {
    if (!EnsureLoaded())
        return 0;
    return framesOnDemand ? frameCount : static_cast<int>(dicomImage->getFrameCount());
}

void CDCMImageObject::SetCurrentFrame(int index) {
    currentFrame = (index >= 0 && index < GetFrameCount()) ? index : 0;
}

bool CDCMImageObject::NextFrame(bool wrap) {
    const int count = GetFrameCount();
    int next = currentFrame + 1;
    if (next >= count) {
        currentFrame = wrap ? 0 : (count > 0 ? count - 1 : 0);
        return wrap;
    }
    currentFrame = next;
    return true;
}

bool CDCMImageObject::PrevFrame(bool wrap) {
    const int count = GetFrameCount();
    int previous = currentFrame - 1;
    if (previous < 0) {
        currentFrame = wrap ? (count > 0 ? count - 1 : 0) : 0;
        return wrap;
    }
    currentFrame = previous;
    return true;
}

BitmapPtr CDCMImageObject::GetBitmap(int frame) {
    if (!EnsureLoaded() || frame < 0 || frame >= GetFrameCount())
        return {};
    unsigned long index = 0;
    auto image = FrameImage(frame, index);
    if (!image)
        return {};
    // The 8-bit output of the rendered image is already what a same-size copy would give.
    return RenderFramePicture(*image, index);
}

CDisplayPixels CDCMImageObject::GetDisplayPixels(int frame) {
    if (!EnsureLoaded() || frame < 0 || frame >= GetFrameCount())
        return {};
    unsigned long index = 0;
    auto image = FrameImage(frame, index);
    return image ? OutputPixels(*image, index) : CDisplayPixels();
}

PackedDib CDCMImageObject::CreateDIB(int frame) {
    if (frame < 0 || frame >= GetFrameCount())
        return {};
    unsigned long index = 0;
    auto image = FrameImage(frame, index);
    if (!image)
        return {};
    CBitmapInfoHeader header;
    header.width = static_cast<int32_t>(image->getWidth());
    header.height = static_cast<int32_t>(image->getHeight());
    const size_t pixelBytes = DibRowStride(header.width) * static_cast<size_t>(header.height);
    header.sizeImage = static_cast<uint32_t>(pixelBytes);
    PackedDib dib(sizeof(header) + pixelBytes);
    std::memcpy(dib.data(), &header, sizeof(header));
    void* pixels = dib.data() + sizeof(header);
    if (image->createWindowsDIB(pixels, pixelBytes, index, 24, 1, 1) == 0)
        return {};
    return dib;
}

void CDCMImageObject::PixelsChanged() {
    modalityPixels.reset();
    modalityPixelsFrame = -1;
}

std::shared_ptr<const CModalityPixels> CDCMImageObject::GetModalityPixels() {
    if (!IsValid())
        return {};
    if (modalityPixels && modalityPixelsFrame == currentFrame)
        return modalityPixels;
    DcmDataset* dataset = GetDataset();
    std::shared_ptr<CModalityPixels> pixels;
    if (!filtered && NeedsStoredValues(*dataset)) {
        pixels = ReadStoredPixels();
        if (pixels) {
            const CModalityPixels::Rescale rescale = ReadRescale(*dataset);
            pixels->SetValueRescale(rescale);
            pixels->SetStoredRescale({});
        }
    } else {
        unsigned long index = 0;
        auto image = FrameImage(currentFrame, index);
        auto planes = image ? FramePlanes(*image, index) : std::vector<CModalityPixels::Plane>();
        if (!planes.empty()) {
            pixels = std::make_shared<CModalityPixels>(
                static_cast<int>(image->getWidth()), static_cast<int>(image->getHeight()), std::move(planes),
                image, bounds.Width(), bounds.Height());
            // The rendered values are the modality values; whole-number rescales give the stored
            // values back exactly. A colour image's samples are its stored values only in RGB.
            if (!dicomImage->isMonochrome()) {
                if (dicomImage->getPhotometricInterpretation() == EPI_RGB)
                    pixels->SetStoredRescale({});
            } else if (!dataset->tagExists(DCM_ModalityLUTSequence)) {
                const CModalityPixels::Rescale rescale =
                    filtered ? CModalityPixels::Rescale{} : ReadRescale(*dataset);
                pixels->SetStoredRescale({1 / rescale.slope, -rescale.intercept / rescale.slope});
            }
        }
    }
    if (pixels && dicomImage->isMonochrome())
        pixels->SetUnit(filtered ? std::wstring() : ModalityUnit(*dataset));
    modalityPixels = pixels;
    modalityPixelsFrame = currentFrame;
    return modalityPixels;
}

std::shared_ptr<CModalityPixels> CDCMImageObject::ReadStoredPixels() {
    if (!fileFormat)
        return {};
    DcmDataset* dataset = fileFormat->getDataset();
    unsigned long frameLimit = 0;
    if (!CheckPixelGeometry(*dataset, IsEncapsulated(), frameLimit).empty())
        return {};
    auto stored = std::make_shared<DicomImage>(fileFormat.get(), dataset->getOriginalXfer(),
                                               CIF_AcrNemaCompatibility | CIF_IgnoreModalityTransformation |
                                                   CIF_UsePartialAccessToPixelData,
                                               static_cast<unsigned long>(currentFrame), 1);
    if (stored->getStatus() != EIS_Normal || !ReplayGeometry(stored))
        return {};
    // The replay must arrive at the picture that is shown.
    if (stored->getWidth() != dicomImage->getWidth() || stored->getHeight() != dicomImage->getHeight())
        return {};
    auto planes = FramePlanes(*stored, 0);
    if (planes.empty())
        return {};
    return std::make_shared<CModalityPixels>(static_cast<int>(stored->getWidth()),
                                             static_cast<int>(stored->getHeight()), std::move(planes), stored,
                                             bounds.Width(), bounds.Height());
}

SourcePixelKey CDCMImageObject::ReadSourcePixelKey() const {
    SourcePixelKey key;
    if (dicomImage) {
        key.columns = static_cast<unsigned>(dicomImage->getWidth());
        key.rows = static_cast<unsigned>(dicomImage->getHeight());
    }
    if (filePixelSpacing) {
        key.basis = LengthBasis::Millimetres;
        key.spacing = *filePixelSpacing;
    } else if (fileImagerSpacing) {
        key.basis = LengthBasis::Detector;
        key.spacing = *fileImagerSpacing;
    }
    return key;
}

void CDCMImageObject::WriteDisplayedSpacing(DcmItem& dataset) const {
    // The toolkit's image writer adds a Pixel Spacing of its own when the file had only Imager
    // Pixel Spacing; a spacing at the detector is no spacing in the patient, so it goes again.
    if (filePixelSpacing)
        WriteSpacing(dataset, DCM_PixelSpacing, DisplayedPixelSize(*filePixelSpacing));
    else
        delete dataset.remove(DCM_PixelSpacing);
    if (fileImagerSpacing)
        WriteSpacing(dataset, DCM_ImagerPixelSpacing, DisplayedPixelSize(*fileImagerSpacing));
}

std::optional<PixelSize> CDCMImageObject::FindCalibration() const {
    if (!series)
        return CImageObject::FindCalibration();
    return series->FindCalibration(sourceKey);
}

void CDCMImageObject::StoreCalibration(const std::optional<PixelSize>& calibration) {
    if (!series) {
        CImageObject::StoreCalibration(calibration);
        return;
    }
    series->SetCalibration(sourceKey, calibration);
}

bool CDCMImageObject::SeriesWindow(double& center, double& width) const {
    if (!series || !series->HasWindow())
        return false;
    series->GetWindow(center, width);
    return true;
}

void CDCMImageObject::RememberSeriesWindow(double center, double width) {
    if (series)
        series->SetWindow(center, width);
}

void CDCMImageObject::GetWindow(double& center, double& width) {
    if (!IsValid())
        return;
    dicomImage->getWindow(windowCenter, windowWidth);
    center = windowCenter;
    width = windowWidth;
}

void CDCMImageObject::SetWindow(double center, double width) {
    if (!IsValid())
        return;
    windowCenter = center;
    windowWidth = width < 5 ? 5 : width;
    ApplyWindowToRenderings(windowCenter, windowWidth);
    RememberSeriesWindow(center, width);
}

void CDCMImageObject::ApplyDefaultWindow() {
    SetWindow(defaultCenter, defaultWidth);
}

void CDCMImageObject::ApplyAutoWindow() {
    if (!dicomImage || !dicomImage->isMonochrome())
        return;
    if (framesOnDemand) {
        double center = 0, width = 0;
        if (!AllFramesMinMaxWindow(center, width))
            return;
        ApplyWindowToRenderings(center, width);
    } else {
        dicomImage->setMinMaxWindow(0);
    }
    dicomImage->getWindow(windowCenter, windowWidth);
    RememberSeriesWindow(windowCenter, windowWidth);
}

bool CDCMImageObject::IsDefaultWindow() const {
    return windowCenter == defaultCenter && windowWidth == defaultWidth;
}

void CDCMImageObject::Invert() {
    if (!IsValid())
        return;
    inverted = dicomImage->getPolarity() == EPP_Normal;
    ChangeRenderings([this](const std::shared_ptr<DicomImage>& image) {
        image->setPolarity(inverted ? EPP_Reverse : EPP_Normal);
        return image;
    });
}

CDisplayPixels CDCMImageObject::CreateFilterSource() {
    if (!IsValid())
        return {};
    unsigned long index = 0;
    auto image = FrameImage(0, index);
    return image ? OutputPixels(*image, index) : CDisplayPixels();
}

void CDCMImageObject::ApplyFilter(
    const std::wstring& step,
    const std::function<CDisplayPixels(const CImageProcessing&, const CDisplayPixels&)>& filter) {
    // Asked first: a program without the filters says so and leaves the image as it is.
    const CImageProcessing& processing = RequireImageProcessing();
    auto source = CreateFilterSource();
    if (source.IsEmpty())
        return;
    // What is shown is burned into the filtered pixels; the description of a save says so.
    const std::wstring shown = DerivationDescription();
    filterSteps.clear();
    if (!shown.empty())
        filterSteps.push_back(shown);
    filterSteps.push_back(step);
    WriteFilterResult(filter(processing, source));
}

void CDCMImageObject::Smooth(float radius) {
    ApplyFilter(L"blurred (radius " + FormatNumber(radius) + L")",
                [radius](const CImageProcessing& processing, const CDisplayPixels& source) {
                    return processing.Smooth(source, radius);
                });
}

void CDCMImageObject::Convolve(const std::vector<float>& kernel, int rows, int columns) {
    ApplyFilter(L"convolved with a " + std::to_wstring(rows) + L"x" + std::to_wstring(columns) + L" kernel",
                [&](const CImageProcessing& processing, const CDisplayPixels& source) {
                    return processing.Convolve(source, kernel, rows, columns);
                });
}

void CDCMImageObject::DetectEdges(int kind, int parameter) {
    ApplyFilter(L"edge detection " + std::to_wstring(kind),
                [=](const CImageProcessing& processing, const CDisplayPixels& source) {
                    return processing.DetectEdges(source, kind, parameter);
                });
}

void CDCMImageObject::Morphology(int kind, int iterations) {
    ApplyFilter(L"morphology " + std::to_wstring(kind) + L", " + std::to_wstring(iterations) + L" iterations",
                [=](const CImageProcessing& processing, const CDisplayPixels& source) {
                    return processing.Morphology(source, kind, iterations);
                });
}

// The result holds display values, so it is stored as what it is: unsigned 8-bit MONOCHROME2 or
// RGB without a modality transformation, shown under the full window. Keeping the old Pixel
// Representation, photometric interpretation or rescaling would show a different picture.
void CDCMImageObject::WriteFilterResult(const CDisplayPixels& result) {
    geometry.clear();
    PixelsChanged();
    orientation = Orientation();
    DcmDataset* dataset = GetDataset();
    if (!dataset || result.IsEmpty())
        return;
    turned = false; // the data set now holds the picture as shown, with its spacing
    WriteDisplayedSpacing(*dataset);
    if (filePixelSpacing)
        filePixelSpacing = DisplayedPixelSize(*filePixelSpacing);
    if (fileImagerSpacing)
        fileImagerSpacing = DisplayedPixelSize(*fileImagerSpacing);
    renderedFrames.clear();
    dicomImage.reset(); // it may refer to the pixel data that is replaced
    framesOnDemand = false;
    inverted = false;
    filtered = true;
    currentFrame = 0;
    StoreDisplayPixels(*dataset, result);
    // A compressed file's data set now holds native pixels; rendering it again (RestoreOrientation)
    // must not expect compressed ones.
    dataset->updateOriginalXfer();

    // Without CIF_MayDetachPixelData: the data set keeps the filtered pixels for later renderings.
    dicomImage = std::make_shared<DicomImage>(fileFormat.get(), EXS_LittleEndianExplicit,
                                              CIF_AcrNemaCompatibility, 0, 0);
    windowCenter = defaultCenter = kFullCenter;
    windowWidth = defaultWidth = kFullWidth;
    if (IsValid())
        ApplyWindowToRenderings(windowCenter, windowWidth);
    SourcePixelKey key = ReadSourcePixelKey();
    key.columns = static_cast<unsigned>(result.columns);
    key.rows = static_cast<unsigned>(result.rows);
    AdoptDisplayedPixels(key);
}

std::wstring CDCMImageObject::DerivationDescription() const {
    std::vector<std::wstring> steps = filterSteps;
    const Orientation& o = orientation;
    if (o.xx == -1 && o.yy == 1)
        steps.push_back(L"flipped horizontally");
    else if (o.xx == 1 && o.yy == -1)
        steps.push_back(L"flipped vertically");
    else if (o.xx == -1 && o.yy == -1)
        steps.push_back(L"rotated 180 degrees");
    else if (o.xy == -1 && o.yx == 1)
        steps.push_back(L"rotated 90 degrees clockwise");
    else if (o.xy == 1 && o.yx == -1)
        steps.push_back(L"rotated 90 degrees anticlockwise");
    else if (o.xy == 1 && o.yx == 1)
        steps.push_back(L"rotated 90 degrees clockwise and flipped horizontally");
    else if (o.xy == -1 && o.yx == -1)
        steps.push_back(L"rotated 90 degrees clockwise and flipped vertically");
    if (dicomImage && fileFormat) {
        Uint16 rows = 0, columns = 0;
        DcmDataset* dataset = fileFormat->getDataset();
        dataset->findAndGetUint16(DCM_Rows, rows);
        dataset->findAndGetUint16(DCM_Columns, columns);
        const bool swap = o.xx == 0;
        const unsigned long shownColumns = swap ? rows : columns, shownRows = swap ? columns : rows;
        if (dicomImage->getWidth() != shownColumns || dicomImage->getHeight() != shownRows)
            steps.push_back(L"resized to " + std::to_wstring(dicomImage->getWidth()) + L"x" +
                            std::to_wstring(dicomImage->getHeight()));
        if (dicomImage->getPolarity() == EPP_Reverse)
            steps.push_back(L"inverted");
        double center = 0, width = 0;
        if (dicomImage->isMonochrome() && dicomImage->getWindow(center, width) &&
            (center != defaultCenter || width != defaultWidth))
            steps.push_back(L"window center " + FormatNumber(center) + L" width " + FormatNumber(width));
    }
    std::wstring text;
    for (const auto& step : steps)
        text += (text.empty() ? L"" : L"; ") + step;
    return text;
}

bool CDCMImageObject::Save(const std::wstring& path) {
    saveError.clear();
    if (!IsValid()) {
        saveError = L"the image is not loaded";
        return false;
    }
    if (IsSameFile(path, filePath)) {
        saveError = L"it is the file the image was read from";
        return false;
    }
    InitDicomSupport();
    DcmFileFormat saved;
    try {
        if (!BuildSavedFile(saved))
            return false;
    } catch (const std::runtime_error& error) {
        // A resized image in a program without the scaling (RequireImageProcessing).
        saveError = Utf8ToWide(error.what());
        return false;
    }
    DcmDataset* dataset = saved.getDataset();
    E_TransferSyntax target = EXS_LittleEndianExplicit;
    if (compressedSource) {
        // Samples JPEG Lossless cannot hold (32-bit) stay uncompressed rather than failing.
        DJ_RPLossless parameters(1, 0);
        if (dataset->chooseRepresentation(EXS_JPEGProcess14SV1, &parameters).good() &&
            dataset->canWriteXfer(EXS_JPEGProcess14SV1))
            target = EXS_JPEGProcess14SV1;
    }
    if (target == EXS_LittleEndianExplicit &&
        (dataset->chooseRepresentation(target, nullptr).bad() || !dataset->canWriteXfer(target))) {
        saveError = L"the pixel data cannot be written";
        return false;
    }
    if (const int error = WriteDicomFile(saved, path, target)) {
        saveError = error == EINVAL ? L"the data set cannot be encoded" : DescribeWriteError(error);
        return false;
    }
    return true;
}

bool CDCMImageObject::BuildSavedFile(DcmFileFormat& saved) {
    if (filtered) {
        // The data set holds the filtered pixels; its other long values are read from the file now.
        if (fileFormat->loadAllDataIntoMemory().bad()) {
            saveError = L"the source file can no longer be read";
            return false;
        }
        saved = *fileFormat;
    } else {
        // The loaded data set may have given its pixels to the rendering: read the file in full.
        if (!ReadDicomFile(WideToUtf8(filePath), saved).Good() || saved.loadAllDataIntoMemory().bad()) {
            saveError = L"the source file can no longer be read";
            return false;
        }
    }
    DcmDataset* dataset = saved.getDataset();
    // Meta header elements in the data set would be written where they do not belong.
    // Walked in order: reaching an element by its index walks the list from its start.
    std::vector<DcmObject*> misplaced;
    for (DcmObject* element = dataset->nextInContainer(nullptr); element;
         element = dataset->nextInContainer(element))
        if (element->getGTag() == 0x0002)
            misplaced.push_back(element);
    for (DcmObject* element : misplaced)
        delete dataset->remove(element);
    if (!StoreTransformedPixels(*dataset)) {
        // Samples the geometry cannot move (packed bits): store the picture as shown.
        const CDisplayPixels shown = CreateFilterSource();
        if (shown.IsEmpty()) {
            saveError = L"the pixel data cannot be decoded";
            return false;
        }
        StoreDisplayPixels(*dataset, shown);
    }
    // Both spacings as the picture is shown now (the imager spacing too, and none made up).
    WriteDisplayedSpacing(*dataset);

    // A new, derived object of its own.
    char uid[100];
    OFString sourceClass, sourceInstance;
    dataset->findAndGetOFString(DCM_SOPClassUID, sourceClass);
    dataset->findAndGetOFString(DCM_SOPInstanceUID, sourceInstance);
    dataset->putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    dataset->putAndInsertString(DCM_SeriesInstanceUID,
                                series ? series->GetDerivedSeriesInstanceUID().c_str()
                                       : dcmGenerateUniqueIdentifier(uid, SITE_SERIES_UID_ROOT));
    // Values past the second (e.g. AXIAL) still describe the image.
    OFString imageType;
    dataset->findAndGetOFStringArray(DCM_ImageType, imageType);
    const size_t first = imageType.find('\\');
    const size_t second = first == OFString_npos ? OFString_npos : imageType.find('\\', first + 1);
    const OFString rest = second == OFString_npos ? OFString() : imageType.substr(second);
    dataset->putAndInsertOFStringArray(DCM_ImageType, OFString("DERIVED\\SECONDARY") + rest);
    std::wstring description = DerivationDescription();
    if (description.empty())
        description = L"saved unchanged";
    dataset->putAndInsertString(DCM_DerivationDescription, WideToUtf8(description.substr(0, 1024)).c_str());
    if (!sourceClass.empty() && !sourceInstance.empty()) {
        delete dataset->remove(DCM_SourceImageSequence);
        DcmItem* item = nullptr;
        if (dataset->findOrCreateSequenceItem(DCM_SourceImageSequence, item, 0).good() && item) {
            item->putAndInsertString(DCM_ReferencedSOPClassUID, sourceClass.c_str());
            item->putAndInsertString(DCM_ReferencedSOPInstanceUID, sourceInstance.c_str());
        }
    }
    return true;
}

bool CDCMImageObject::StoreTransformedPixels(DcmDataset& dataset) {
    if (dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad())
        return false;
    Uint16 rows = 0, columns = 0, samples = 1, bitsAllocated = 0, bitsStored = 0, planar = 0, signedness = 0;
    dataset.findAndGetUint16(DCM_Rows, rows);
    dataset.findAndGetUint16(DCM_Columns, columns);
    dataset.findAndGetUint16(DCM_SamplesPerPixel, samples);
    dataset.findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
    dataset.findAndGetUint16(DCM_BitsStored, bitsStored);
    dataset.findAndGetUint16(DCM_PlanarConfiguration, planar);
    dataset.findAndGetUint16(DCM_PixelRepresentation, signedness);
    OFString photometric;
    dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    const bool monochrome = photometric == "MONOCHROME1" || photometric == "MONOCHROME2";
    const bool reversed = dicomImage->getPolarity() == EPP_Reverse;
    if (rows == 0 || columns == 0 || (samples != 1 && samples != 3) || bitsAllocated % 8 != 0 ||
        bitsAllocated == 0 || bitsAllocated > 32 || (reversed && !monochrome && photometric != "RGB"))
        return false;
    DcmElement* element = nullptr;
    if (dataset.findAndGetElement(DCM_PixelData, element).bad() || !element)
        return false;
    // The values are held in the machine's byte order, as words or as bytes by their VR.
    const Uint8* bytes = nullptr;
    Uint16* words = nullptr;
    Uint8* octets = nullptr;
    if (element->getUint16Array(words).good() && words)
        bytes = reinterpret_cast<const Uint8*>(words);
    else if (element->getUint8Array(octets).good())
        bytes = octets;
    const size_t sampleBytes = bitsAllocated / 8;
    const size_t pixelBytes = sampleBytes * samples;
    const size_t frameBytes = size_t(rows) * columns * pixelBytes;
    Sint32 declaredFrames = 1;
    dataset.findAndGetSint32(DCM_NumberOfFrames, declaredFrames);
    const size_t frames =
        std::min<size_t>(std::max<Sint32>(declaredFrames, 1), element->getLength() / frameBytes);
    if (!bytes || frames == 0)
        return false;

    // Each shown pixel takes the stored one it came from: old = transpose(orientation) * shown, on
    // coordinates centred on the image (doubled, so they stay whole numbers).
    const Orientation& o = orientation;
    const bool swap = o.xx == 0;
    const long turnedColumns = swap ? rows : columns, turnedRows = swap ? columns : rows;
    const int width = static_cast<int>(dicomImage->getWidth()),
              height = static_cast<int>(dicomImage->getHeight());
    const bool scaled = width != turnedColumns || height != turnedRows;
    // Asked before anything changes: a program without the scaling says so.
    const CImageProcessing* processing = scaled ? &RequireImageProcessing() : nullptr;
    const Uint32 maximum = bitsStored >= 32 ? 0xffffffffu : (1u << bitsStored) - 1;
    std::vector<Uint8> output;
    output.reserve(frames * size_t(width) * height * pixelBytes);
    CSampleFrame turned;
    turned.columns = static_cast<int>(turnedColumns);
    turned.rows = static_cast<int>(turnedRows);
    turned.samples = samples;
    turned.sampleBytes = static_cast<int>(sampleBytes);
    turned.isSigned = signedness != 0;
    turned.bytes.resize(size_t(turnedRows) * size_t(turnedColumns) * pixelBytes);
    for (size_t f = 0; f < frames; ++f) {
        const Uint8* frame = bytes + f * frameBytes;
        for (long y = 0; y < turnedRows; ++y) {
            Uint8* row = turned.bytes.data() + size_t(y) * size_t(turnedColumns) * pixelBytes;
            for (long x = 0; x < turnedColumns; ++x) {
                const long cx = 2 * x - (turnedColumns - 1), cy = 2 * y - (turnedRows - 1);
                const long ox = (o.xx * cx + o.yx * cy + (columns - 1)) / 2;
                const long oy = (o.xy * cx + o.yy * cy + (rows - 1)) / 2;
                for (size_t sample = 0; sample < samples; ++sample) {
                    const size_t from =
                        planar == 1 && samples > 1
                            ? (sample * rows * columns + size_t(oy) * columns + ox) * sampleBytes
                            : (size_t(oy) * columns + ox) * pixelBytes + sample * sampleBytes;
                    std::memcpy(row + x * pixelBytes + sample * sampleBytes, frame + from, sampleBytes);
                }
            }
        }
        CSampleFrame resized;
        if (processing) {
            resized = processing->ScaleSamples(turned, width, height);
            if (resized.bytes.empty())
                return false;
        }
        std::vector<Uint8>& shown = processing ? resized.bytes : turned.bytes;
        if (reversed && !monochrome) {
            // A colour image has no modality values: its inversion is stored in the samples.
            for (size_t i = 0; i < shown.size() / sampleBytes; ++i) {
                Uint32 value = 0;
                std::memcpy(&value, shown.data() + i * sampleBytes, sampleBytes);
                value = maximum - (value & maximum);
                std::memcpy(shown.data() + i * sampleBytes, &value, sampleBytes);
            }
        }
        output.insert(output.end(), shown.begin(), shown.end());
    }
    if (sampleBytes == 1)
        dataset.putAndInsertUint8Array(DCM_PixelData, output.data(), output.size());
    else
        dataset.putAndInsertUint16Array(DCM_PixelData, reinterpret_cast<const Uint16*>(output.data()),
                                        output.size() / 2);
    dataset.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(height));
    dataset.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(width));
    if (samples > 1)
        dataset.putAndInsertUint16(DCM_PlanarConfiguration, 0);
    if (dataset.tagExists(DCM_NumberOfFrames))
        dataset.putAndInsertString(DCM_NumberOfFrames, std::to_string(frames).c_str());

    // The geometry follows the pixels: spacing, and where the first pixel lies and which way the
    // rows and columns run. Stored spacing is (between rows, between columns).
    Float64 spacing[2] = {0, 0};
    const bool hasSpacing = dataset.findAndGetFloat64(DCM_PixelSpacing, spacing[0], 0).good() &&
                            dataset.findAndGetFloat64(DCM_PixelSpacing, spacing[1], 1).good();
    const double columnStep = hasSpacing ? spacing[1] : 1, rowStep = hasSpacing ? spacing[0] : 1;
    // Old pixel steps for one shown column and one shown row.
    const double newColumnStep = (swap ? rowStep : columnStep) * double(turnedColumns) / width;
    const double newRowStep = (swap ? columnStep : rowStep) * double(turnedRows) / height;
    if (hasSpacing)
        dataset.putAndInsertString(DCM_PixelSpacing,
                                   (DecimalString(newRowStep) + "\\" + DecimalString(newColumnStep)).c_str());
    Float64 direction[6], position[3];
    bool hasGeometry = true;
    for (unsigned long i = 0; i < 6 && hasGeometry; ++i)
        hasGeometry = dataset.findAndGetFloat64(DCM_ImageOrientationPatient, direction[i], i).good();
    for (unsigned long i = 0; i < 3 && hasGeometry; ++i)
        hasGeometry = dataset.findAndGetFloat64(DCM_ImagePositionPatient, position[i], i).good();
    if (hasGeometry) {
        // The old pixel that became the first shown one, and the old directions of the shown axes.
        const long firstX = (o.xx * -(turnedColumns - 1) + o.yx * -(turnedRows - 1) + (columns - 1)) / 2;
        const long firstY = (o.xy * -(turnedColumns - 1) + o.yy * -(turnedRows - 1) + (rows - 1)) / 2;
        std::string newPosition, newDirection;
        for (int i = 0; i < 3; ++i) {
            const double p =
                position[i] + firstX * columnStep * direction[i] + firstY * rowStep * direction[3 + i];
            newPosition += (i ? "\\" : "") + DecimalString(p);
        }
        // Along a shown row the old position moves by (xx, xy) old pixels; down a column by (yx, yy).
        for (int axis = 0; axis < 2; ++axis) {
            const int dx = axis == 0 ? o.xx : o.yx, dy = axis == 0 ? o.xy : o.yy;
            for (int i = 0; i < 3; ++i)
                newDirection +=
                    ((axis || i) ? "\\" : "") + DecimalString(dx * direction[i] + dy * direction[3 + i]);
        }
        dataset.putAndInsertString(DCM_ImagePositionPatient, newPosition.c_str());
        dataset.putAndInsertString(DCM_ImageOrientationPatient, newDirection.c_str());
    }

    if (monochrome) {
        // Inversion is a matter of how stored values are shown; the values stay.
        if (reversed) {
            dataset.putAndInsertString(DCM_PhotometricInterpretation,
                                       photometric == "MONOCHROME1" ? "MONOCHROME2" : "MONOCHROME1");
            delete dataset.remove(DCM_PresentationLUTShape);
        }
        double center = 0, width2 = 0;
        if (dicomImage->getWindow(center, width2)) {
            dataset.putAndInsertString(DCM_WindowCenter, DecimalString(center).c_str());
            dataset.putAndInsertString(DCM_WindowWidth, DecimalString(width2).c_str());
            delete dataset.remove(DCM_WindowCenterWidthExplanation);
        }
    }
    return true;
}
