#include "imaging/DCMImageObject.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <new>
#include <sys/stat.h>

#include <cctype>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <opencv2/core/mat.hpp>
#include <wx/image.h>

#include "imaging/DicomStaffDevice.h"
#include "imaging/DicomSupport.h"
#include "imaging/FramePicture.h"
#include "imaging/Graphics.h"
#include "imaging/ImageFilters.h"
#include "model/DicomNestingCheck.h"
#include "model/DicomSeries.h"
#include "model/Progress.h"
#include "util/RegularFile.h"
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

} // namespace

CDCMImageObject::CDCMImageObject(const std::wstring& path) : CImageObject(KIND_DICOM_IMAGE, path) {}

// The rendered image refers into the data set, so it must go first.
CDCMImageObject::~CDCMImageObject() {
    dicomImage.reset();
}

unsigned long CDCMImageObject::GetFileReadCount() {
    return fileReads.load();
}

bool CDCMImageObject::ReadFile(const std::wstring& path) {
    ++fileReads;
    fileFormat.reset();
    const std::wstring shown = ReplaceEscapedBytes(path);
    // Only a regular file is read: a FIFO or a device would block or never end.
    CRegularFile file(WideToUtf8(path));
    if (!file.IsOpen()) {
        const int error = file.GetError();
        Fail(error == ENOENT   ? L"File is missing: " + shown
             : error == EINVAL ? L"Not a regular file: " + shown
                               : L"Cannot open " + shown + L": " + Utf8ToWide(std::strerror(error)));
        return false;
    }
    // DCMTK's parser recurses once per sequence level: a file nested too deep is refused before.
    if (IsNestedTooDeep(file.GetDescriptor(), file.GetSize())) {
        Fail(L"Sequences nest deeper than " + std::to_wstring(kMaxSequenceDepth) + L" levels");
        return false;
    }
    auto format = std::make_shared<DcmFileFormat>();
    // Read by name: values over 4096 bytes stay in the file until asked for, so they must not refer to
    // the descriptor, which closes here.
    OFCondition status = format->loadFile(WideToUtf8(path).c_str(), EXS_Unknown, EGL_withoutGL, 4096, ERM_autoDetect);
    if (status.bad()) {
        Fail(L"Not a readable DICOM file (" + Utf8ToWide(status.text()) + L")");
        return false;
    }
    fileFormat = format;
    compressedSource = IsEncapsulated();
    return true;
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
    CProgress progress(0, 100);
    progress.Start();
    SetFilePath(path);
    dicomImage.reset(); // it refers into the data set that is replaced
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
    dicomImage.reset();
    return false;
}

bool CDCMImageObject::LoadOrExplain(const std::wstring& path) {
    if (!ReadFile(path))
        return false;
    std::wstring failure;
    dicomImage = Render(kLoadFlags, &failure);
    if (!IsValid()) {
        Fail(failure);
        return false;
    }
    SetBounds(0, 0, static_cast<float>(dicomImage->getWidth()), static_cast<float>(dicomImage->getHeight()));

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
        dicomImage->setWindow(windowCenter, windowWidth);
    } else if (SeriesWindow(center, width)) {
        windowCenter = center;
        windowWidth = width;
        dicomImage->setWindow(windowCenter, windowWidth);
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
    return true;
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
    if (graphics)
        graphics->DrawDicomImage(dicomImage, static_cast<unsigned>(currentFrame), bounds);
    CImageObject::Draw(graphics);
}

bool CDCMImageObject::Flip(bool horizontal) {
    return IsValid() && dicomImage->flipImage(horizontal ? 1 : 0, horizontal ? 0 : 1) == 1;
}

bool CDCMImageObject::Rotate90(bool left) {
    if (!IsValid() || dicomImage->rotateImage(left ? -90 : 90) != 1)
        return false;
    // The picture is drawn into the bounds, so they turn with it (keeping any resize's scale).
    SetBounds(0, 0, bounds.Height(), bounds.Width());
    turned = !turned;
    return true;
}

bool CDCMImageObject::RestoreOrientation() {
    if (!IsValid())
        return false;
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
    if (turned) // the bounds turn back with the picture
        SetBounds(0, 0, bounds.Height(), bounds.Width());
    turned = false;
    return true;
}

void CDCMImageObject::Resize(unsigned width, unsigned height) {
    if (dicomImage && width > 0 && height > 0) {
        std::shared_ptr<DicomImage> scaled(dicomImage->createScaledImage(
            static_cast<unsigned long>(width), static_cast<unsigned long>(height), 1, 0));
        if (scaled && scaled->getStatus() == EIS_Normal)
            dicomImage = scaled;
    }
    SetBounds(0, 0, static_cast<float>(width), static_cast<float>(height));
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
    return static_cast<int>(dicomImage->getFrameCount());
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
    // The 8-bit output of the rendered image is already what a same-size copy would give.
    return RenderFramePicture(*dicomImage, static_cast<unsigned long>(frame));
}

PackedDib CDCMImageObject::CreateDIB(int frame) {
    if (frame < 0 || frame >= GetFrameCount())
        return {};
    CBitmapInfoHeader header;
    header.width = static_cast<int32_t>(dicomImage->getWidth());
    header.height = static_cast<int32_t>(dicomImage->getHeight());
    const size_t pixelBytes = DibRowStride(header.width) * static_cast<size_t>(header.height);
    header.sizeImage = static_cast<uint32_t>(pixelBytes);
    PackedDib dib(sizeof(header) + pixelBytes);
    std::memcpy(dib.data(), &header, sizeof(header));
    void* pixels = dib.data() + sizeof(header);
    if (dicomImage->createWindowsDIB(pixels, pixelBytes, static_cast<unsigned long>(frame), 24, 1, 1) == 0)
        return {};
    return dib;
}

bool CDCMImageObject::Save(const std::wstring& path) {
    if (!IsValid())
        return false;
    InitDicomSupport();
    const E_TransferSyntax target = compressedSource ? EXS_JPEGProcess14SV1 : EXS_LittleEndianExplicit;
    DcmDataset* dataset = fileFormat->getDataset();
    if (!dicomImage->writeImageToDataset(*dataset, 0, 2) ||
        !dicomImage->writeFrameToDataset(*dataset, 0, 0, 0))
        return false;
    DJ_RPLossless parameters(1, 0);
    if (dataset->chooseRepresentation(target, &parameters).bad() || !dataset->canWriteXfer(target))
        return false;
    return fileFormat
        ->saveFile(WideToUtf8(path).c_str(), target, EET_ExplicitLength, EGL_recalcGL, EPD_noChange, 0, 0,
                   EWM_fileformat)
        .good();
}

std::pair<float, float> CDCMImageObject::GetPixelSpacing() {
    DcmDataset* dataset = GetDataset();
    DcmElement* element = nullptr;
    if (!dataset || dataset->findAndGetElement(DCM_PixelSpacing, element).bad() || !element ||
        element->getVM() == 0)
        return {1.0f, 1.0f};
    auto read = [element](unsigned long index) {
        OFString text;
        if (element->getOFString(text, index, OFTrue).bad() || text.empty())
            return 1.0f;
        std::wstring wide = Utf8ToWide(text.c_str());
        return static_cast<float>(std::wcstod(wide.c_str(), nullptr));
    };
    return {read(0), read(1)};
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
    dicomImage->setWindow(windowCenter, windowWidth);
    RememberSeriesWindow(center, width);
}

void CDCMImageObject::ApplyDefaultWindow() {
    SetWindow(defaultCenter, defaultWidth);
}

void CDCMImageObject::ApplyAutoWindow() {
    if (!dicomImage || !dicomImage->isMonochrome())
        return;
    dicomImage->setMinMaxWindow(0);
    dicomImage->getWindow(windowCenter, windowWidth);
    RememberSeriesWindow(windowCenter, windowWidth);
}

bool CDCMImageObject::IsDefaultWindow() const {
    return windowCenter == defaultCenter && windowWidth == defaultWidth;
}

void CDCMImageObject::Invert() {
    if (!IsValid())
        return;
    dicomImage->setPolarity(dicomImage->getPolarity() == EPP_Normal ? EPP_Reverse : EPP_Normal);
}

std::unique_ptr<cv::Mat> CDCMImageObject::CreateFilterSource() {
    if (!IsValid())
        return nullptr;
    const void* data = dicomImage->getOutputData(8, 0, 0);
    if (!data)
        return nullptr;
    const int type = dicomImage->isMonochrome() ? CV_8UC1 : CV_8UC3;
    const cv::Mat output(static_cast<int>(dicomImage->getHeight()), static_cast<int>(dicomImage->getWidth()),
                         type, const_cast<void*>(data));
    // The output buffer belongs to the rendered image, which the write-back replaces.
    return std::make_unique<cv::Mat>(output.clone());
}

void CDCMImageObject::ApplyFilter(const std::function<cv::Mat(const cv::Mat&)>& filter) {
    auto source = CreateFilterSource();
    if (!source)
        return;
    WriteFilterResult(filter(*source));
}

void CDCMImageObject::Smooth(float radius) {
    ApplyFilter([radius](const cv::Mat& source) { return SmoothImage(source, radius); });
}

void CDCMImageObject::Convolve(const std::vector<float>& kernel, int rows, int columns) {
    ApplyFilter([&](const cv::Mat& source) { return ConvolveImage(source, kernel, rows, columns); });
}

void CDCMImageObject::DetectEdges(int kind, int parameter) {
    ApplyFilter([=](const cv::Mat& source) { return DetectImageEdges(source, kind, parameter); });
}

void CDCMImageObject::Morphology(int kind, int iterations) {
    ApplyFilter([=](const cv::Mat& source) { return MorphologyImage(source, kind, iterations); });
}

// The result holds display values, so it is stored as what it is: unsigned 8-bit MONOCHROME2 or
// RGB without a modality transformation, shown under the full window. Keeping the old Pixel
// Representation, photometric interpretation or rescaling would show a different picture.
void CDCMImageObject::WriteFilterResult(const cv::Mat& result) {
    turned = false; // the data set now holds the picture as shown
    DcmDataset* dataset = GetDataset();
    if (!dataset || result.empty())
        return;
    const cv::Mat pixels = result.isContinuous() ? result : result.clone();
    const bool colour = pixels.channels() == 3;
    dicomImage.reset(); // it may refer to the pixel data that is replaced

    dataset->putAndInsertUint16(DCM_SamplesPerPixel, colour ? 3 : 1);
    dataset->putAndInsertString(DCM_PhotometricInterpretation, colour ? "RGB" : "MONOCHROME2");
    if (colour)
        dataset->putAndInsertUint16(DCM_PlanarConfiguration, 0); // the samples are interleaved
    dataset->putAndInsertString(DCM_NumberOfFrames, "1");
    currentFrame = 0;
    // A rotated or resized image has other dimensions than the file.
    dataset->putAndInsertUint16(DCM_Rows, static_cast<Uint16>(pixels.rows));
    dataset->putAndInsertUint16(DCM_Columns, static_cast<Uint16>(pixels.cols));
    dataset->putAndInsertUint16(DCM_BitsAllocated, 8);
    dataset->putAndInsertUint16(DCM_BitsStored, 8);
    dataset->putAndInsertUint16(DCM_HighBit, 7);
    dataset->putAndInsertUint16(DCM_PixelRepresentation, 0);
    if (dataset->tagExists(DCM_RescaleIntercept))
        dataset->putAndInsertString(DCM_RescaleIntercept, "0");
    if (dataset->tagExists(DCM_RescaleSlope))
        dataset->putAndInsertString(DCM_RescaleSlope, "1");
    // These describe the old stored values.
    for (const DcmTagKey& stale :
         {DCM_ModalityLUTSequence, DCM_VOILUTSequence, DCM_WindowCenterWidthExplanation,
          DCM_SmallestImagePixelValue, DCM_LargestImagePixelValue, DCM_PixelPaddingValue,
          DCM_PixelPaddingRangeLimit})
        delete dataset->remove(stale);
    dataset->putAndInsertString(DCM_WindowCenter, "128");
    dataset->putAndInsertString(DCM_WindowWidth, "256");
    dataset->putAndInsertUint8Array(DCM_PixelData, pixels.data, pixels.total() * pixels.elemSize());
    DJ_RPLossless parameters(1, 0);
    dataset->chooseRepresentation(EXS_LittleEndianExplicit, &parameters);
    // A compressed file's data set now holds native pixels; rendering it again (RestoreOrientation)
    // must not expect compressed ones.
    dataset->updateOriginalXfer();

    // Without CIF_MayDetachPixelData: the data set keeps the filtered pixels for later renderings.
    dicomImage = std::make_shared<DicomImage>(fileFormat.get(), EXS_LittleEndianExplicit,
                                              CIF_AcrNemaCompatibility, 0, 0);
    windowCenter = defaultCenter = kFullCenter;
    windowWidth = defaultWidth = kFullWidth;
    if (IsValid())
        dicomImage->setWindow(windowCenter, windowWidth);
}
