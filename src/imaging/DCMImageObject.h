#pragma once

#include <functional>
#include <memory>
#include <string>

#include "imaging/ImageObject.h"

class DcmDataset;
class DcmFileFormat;
class DicomImage;
class CDicomSeries;
class CDicomStaffDevice;

// One DICOM file: the parsed data set (DCMTK) and its rendered image, loaded lazily.
class CDCMImageObject : public CImageObject {
public:
    explicit CDCMImageObject(const std::wstring& path);
    ~CDCMImageObject() override;

    void Draw(std::shared_ptr<CGraphics> graphics) override;
    bool Flip(bool horizontal) override;
    bool Rotate90(bool left) override;
    // Renders the data set afresh: flips, turns, inversion and resizing are gone; the window stays.
    bool RestoreOrientation() override;
    // Loads the image unless it is loaded, or a load failed and the file has not changed since.
    bool EnsureLoaded() override;
    // Reads the file and renders it under its own window, the series' window or the min-max window.
    // Always tries afresh; a failure is remembered with its reason (GetLoadFailure).
    bool Load(const std::wstring& path) override;
    // Why the last load failed, for the view to show ("No pixel data (Structured Report)",
    // "Cannot decode: JPEG 2000 Image Compression", "File is missing: PATH"); empty after a good load.
    const std::wstring& GetLoadFailure() const { return loadFailure; }
    // How many times any image object has read its file in this process: shows that nothing reloads.
    static unsigned long GetFileReadCount();
    // Writes the first frame as rendered now: JPEG Lossless when the source was compressed,
    // else Explicit VR Little Endian.
    bool Save(const std::wstring& path) override;
    bool IsValid() override;
    BitmapPtr GetBitmap(int frame) override;
    PackedDib CreateDIB(int frame) override;
    void Resize(unsigned width, unsigned height) override;
    // The filters run on the first frame as displayed now and make their 8-bit result the image's
    // only frame, stored as unsigned MONOCHROME2 or RGB and shown under the full window 128/256.
    void Smooth(float radius) override;
    void DetectEdges(int kind, int parameter) override;
    void Invert() override;
    void Convolve(const std::vector<float>& kernel, int rows, int columns) override;
    void Morphology(int kind, int iterations) override;
    // The first frame's 8-bit display values: window, polarity, flips, turns and size applied.
    std::unique_ptr<cv::Mat> CreateFilterSource() override;
    std::pair<float, float> GetPixelSpacing() override;
    float GetWidth() override;
    float GetHeight() override;

    // Reads the data set only, for sorting files; refuses a DICOMDIR.
    bool LoadDataset();
    DcmDataset* GetDataset() const;
    std::shared_ptr<DicomImage> GetDicomImage() const { return dicomImage; }

    int GetFrameCount();
    int GetCurrentFrame() const { return currentFrame; }
    void SetCurrentFrame(int index);
    bool NextFrame(bool wrap);
    bool PrevFrame(bool wrap);

    // The acquisition record (manufacturer, institution, station, ...) of the data set.
    std::shared_ptr<CDicomStaffDevice> GetStaffDevice() const;
    double GetSliceThickness() const { return sliceThickness; }
    double GetRepetitionTime() const { return repetitionTime; }
    double GetEchoTime() const { return echoTime; }
    void SetSeries(CDicomSeries* owner) { series = owner; }
    CDicomSeries* GetSeries() const { return series; }

    // Window and level.
    void GetWindow(double& center, double& width);
    void SetWindow(double center, double width);
    void ApplyDefaultWindow();
    void ApplyAutoWindow();
    bool IsDefaultWindow() const;
    double GetDefaultCenter() const { return defaultCenter; }
    double GetDefaultWidth() const { return defaultWidth; }

private:
    // Reads the data set; on failure sets loadFailure.
    bool ReadFile(const std::wstring& path);
    bool LoadOrExplain(const std::wstring& path);
    void Fail(const std::wstring& reason);
    // Why a data set that was read cannot be rendered.
    std::wstring RenderFailure() const;
    bool IsEncapsulated() const;
    // The rendered data set; null (with `failure` set when given) when it cannot be rendered.
    std::shared_ptr<DicomImage> Render(unsigned long flags, std::wstring* failure = nullptr) const;
    // The window the series remembers for its images, if any.
    bool SeriesWindow(double& center, double& width) const;
    void RememberSeriesWindow(double center, double width);
    void ApplyFilter(const std::function<cv::Mat(const cv::Mat&)>& filter);
    void WriteFilterResult(const cv::Mat& result);

    std::shared_ptr<DcmFileFormat> fileFormat;
    std::shared_ptr<DicomImage> dicomImage;
    double windowCenter = 0;
    double windowWidth = 0;
    double defaultCenter = 0;
    double defaultWidth = 0;
    double sliceThickness = 0;
    double repetitionTime = 0;
    double echoTime = 0;
    int currentFrame = 0;
    CDicomSeries* series = nullptr;
    // Whether the file was read compressed; a filter's write-back makes the data set native, but a
    // save still keeps the file compressed (losslessly).
    bool compressedSource = false;
    // Whether the rendered image is a quarter turn off the data set, so the bounds are too.
    bool turned = false;
    std::wstring loadFailure;
    // The file's identity and change time when a load failed: the same file is not read again.
    std::string failedFileState;
};
