#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/ImageObject.h"
#include "model/ImageOrder.h"

class CImageProcessing;
class CModalityPixels;
class DcmDataset;
class DcmItem;
class DcmFileFormat;
class DicomImage;
class CDicomSeries;
class CDicomStaffDevice;
class CReadAheadSlot;
struct CPreparedImage;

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
    // Whether the last read found a DICOM file that DCMTK could not read to its end (truncated or
    // damaged): its load failure is the reason to give, it is no picture either.
    bool IsUnreadableDicom() const { return unreadableDicom; }
    // How many times any image object has read its file in this process: shows that nothing reloads.
    static unsigned long GetFileReadCount();
    // Writes a new DICOM object of the image as it is now, through a temporary file: every element
    // of the source in full, a new SOP Instance UID, the series' derived Series Instance UID, Image
    // Type DERIVED\SECONDARY and a Derivation Description. Flips, turns, inversion, window and
    // size keep the stored values (and so the modality values) of every frame, with the window as
    // Window Center/Width; filtered images store their filtered pixels. JPEG Lossless when the
    // source was compressed and the samples fit, else Explicit VR Little Endian. Refuses the file
    // the image was read from. GetSaveError says why a save failed.
    bool Save(const std::wstring& path) override;
    bool IsValid() override;
    BitmapPtr GetBitmap(int frame) override;
    // The display values of a frame as DCMTK renders them, 8-bit grey or RGB: GetBitmap's pixels
    // without the widening of grey to three samples. Empty when there are none.
    CDisplayPixels GetDisplayPixels(int frame);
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
    CDisplayPixels CreateFilterSource() override;
    std::shared_ptr<const CModalityPixels> GetModalityPixels() override;
    float GetWidth() override;
    float GetHeight() override;

    // Writes the spacing of the picture as displayed now into `dataset`: Pixel Spacing and Imager
    // Pixel Spacing, each only when the file had it, scaled and turned as the picture is.
    void WriteDisplayedSpacing(DcmItem& dataset) const;

    // Frees the rendered image (and what a read ahead holds for it), keeping the data set; the next
    // use loads the file again. For images loaded only to be exported, and for the memory budget.
    void ReleaseRendering();
    // What rendering the image holds now, in bytes (an estimate: the widened stored values and the
    // display output of each rendered frame); 0 when it is not loaded.
    size_t GetMemoryEstimate() const;
    // Whether releasing the rendering would lose what the user did: flips, turns, sizes, inversion,
    // filters or annotations.
    bool IsKeptInMemory();
    // The slot a read ahead fills for this image's next load; null when it is loaded or its load
    // failed. The same slot until it is used or dropped.
    std::shared_ptr<CReadAheadSlot> ReadAheadSlot();
    // Whether a read ahead waits to be adopted by the next load.
    bool HasReadAhead() const;
    // Reads and renders `path` as a load does, touching no image object, for a read ahead on
    // another thread; null when it cannot be read (the load then says why). The rendering is left
    // out for a multi-frame image and for one that cannot be rendered.
    static std::unique_ptr<CPreparedImage> PrepareFile(const std::wstring& path);

    // Whether the frames are rendered one at a time when asked for (a multi-frame image) rather than
    // all at load.
    bool RendersFramesOnDemand() const { return framesOnDemand; }
    // The frame a multi-frame image renders when it loads (0 unless set), for a caller that shows
    // another first; beyond the last frame, the first is rendered.
    void SetFirstRenderedFrame(int frame) { firstRenderedFrame = frame; }
    // How many frames of a multi-frame image are rendered now; they are the most recently used.
    size_t GetRenderedFrameCount() const { return renderedFrames.size(); }
    static constexpr size_t kRenderedFrameLimit = 8;
    // Reads the data set only, for sorting files; refuses a DICOMDIR. A load right after renders this
    // data set, unless the file has changed in between.
    bool LoadDataset();
    DcmDataset* GetDataset() const;
    // The rendering of the frame used last (of every frame, unless frames render on demand).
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
    // Where the image goes in its series, read with its header before it joins the series.
    const CImageOrderKey& GetOrderKey() const { return orderKey; }
    void SetOrderKey(const CImageOrderKey& key) { orderKey = key; }
    CDicomSeries* GetSeries() const { return series; }
    // Whether the picture is the file's pixels under a window only: nothing flipped, turned,
    // resized, inverted or filtered, so a fresh load of the file under the same window shows it.
    bool ShowsItsFile() const { return geometry.empty() && !inverted && !filtered; }

    // Window and level.
    void GetWindow(double& center, double& width);
    void SetWindow(double center, double width);
    void ApplyDefaultWindow();
    void ApplyAutoWindow();
    bool IsDefaultWindow() const;
    double GetDefaultCenter() const { return defaultCenter; }
    double GetDefaultWidth() const { return defaultWidth; }

protected:
    // Shared with the series' other images of the same stored pixel size, when there is a series.
    std::optional<PixelSize> FindCalibration() const override;
    void StoreCalibration(const std::optional<PixelSize>& calibration) override;

private:
    // Reads the data set; on failure sets loadFailure.
    bool ReadFile(const std::wstring& path);
    // Takes the read ahead's data set (and rendering, when it made one) for `path` when the file is
    // as it was read; false otherwise. The slot goes either way.
    bool AdoptReadAhead(const std::wstring& path, std::shared_ptr<DicomImage>& image);
    // The stored pixels' key from the data set and the rendered size.
    SourcePixelKey ReadSourcePixelKey() const;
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
    void
    ApplyFilter(const std::wstring& step,
                const std::function<CDisplayPixels(const CImageProcessing&, const CDisplayPixels&)>& filter);
    void WriteFilterResult(const CDisplayPixels& result);
    // The displayed pixels changed: the modality pixels are read again when next asked for.
    void PixelsChanged();
    // The stored values of the current frame with the geometry steps replayed on them.
    std::shared_ptr<CModalityPixels> ReadStoredPixels();
    // One frame rendered from the data set alone (partial access to the pixel data); null when it
    // cannot be. `flags` add to the partial-access flags.
    std::shared_ptr<DicomImage> RenderOneFrame(unsigned long frame, unsigned long flags) const;
    // Replays the geometry steps on a fresh rendering; false when one fails.
    bool ReplayGeometry(std::shared_ptr<DicomImage>& image) const;
    // The rendering that holds `frame`, and the frame's index in it: the rendering of every frame,
    // or a frame rendered on demand with the geometry, window and polarity of the others, kept in a
    // cache of the most recently used. Null when the frame cannot be rendered.
    std::shared_ptr<DicomImage> FrameImage(int frame, unsigned long& index);
    // Applies a change to the rendering in use and to every other rendered frame. `change` returns
    // the changed rendering (the same or a new one), or null when it fails; a failure on the one in
    // use changes nothing and returns false, a failure on another drops that frame from the cache.
    bool ChangeRenderings(
        const std::function<std::shared_ptr<DicomImage>(const std::shared_ptr<DicomImage>&)>& change);
    void ApplyWindowToRenderings(double center, double width);
    // The min-max window of the modality values over every frame, as the renderer gives when it
    // holds them all, found one frame at a time from the stored values, without display output.
    bool AllFramesMinMaxWindow(double& center, double& width) const;

    // A change of geometry the rendered image went through since it was rendered from the data
    // set, to be replayed on a rendering of stored values.
    struct GeometryStep {
        enum Kind { FlipHorizontal, FlipVertical, TurnLeft, TurnRight, Scale } kind;
        unsigned long width = 0;
        unsigned long height = 0;
    };
    // The data set to save: the source's elements in full, pixels as shown now. False with
    // saveError set when it cannot be made.
    bool BuildSavedFile(DcmFileFormat& saved);
    bool StoreTransformedPixels(DcmDataset& dataset);
    std::wstring DerivationDescription() const;

    std::shared_ptr<DcmFileFormat> fileFormat;
    std::shared_ptr<DicomImage> dicomImage;
    // A multi-frame image renders its frames when they are shown, keeping the last few.
    bool framesOnDemand = false;
    int frameCount = 0;
    int firstRenderedFrame = 0;
    struct RenderedFrame {
        int frame;
        std::shared_ptr<DicomImage> image;
    };
    std::vector<RenderedFrame> renderedFrames; // least recently used first
    // What every rendered frame shows: the window (monochrome) and the polarity.
    bool hasFrameWindow = false;
    double frameCenter = 0;
    double frameWidth = 0;
    bool inverted = false;
    double windowCenter = 0;
    double windowWidth = 0;
    double defaultCenter = 0;
    double defaultWidth = 0;
    double sliceThickness = 0;
    double repetitionTime = 0;
    double echoTime = 0;
    int currentFrame = 0;
    CImageOrderKey orderKey;
    CDicomSeries* series = nullptr;
    // Whether the file was read compressed; a filter's write-back makes the data set native, but a
    // save still keeps the file compressed (losslessly).
    bool compressedSource = false;
    // Whether the rendered image is a quarter turn off the data set, so the bounds are too.
    bool turned = false;
    // Whether a filter replaced the pixels with display values; the data set is then the source of
    // a save instead of the file.
    bool filtered = false;
    std::vector<GeometryStep> geometry;
    std::shared_ptr<const CModalityPixels> modalityPixels;
    int modalityPixelsFrame = -1;
    // The spacings the file gave, in Pixel Spacing order, for writing them back transformed.
    std::optional<PixelSize> filePixelSpacing;
    std::optional<PixelSize> fileImagerSpacing;
    // The flips and turns of the rendered image against the data set, as a matrix on pixel
    // coordinates centred on the image: shown (x, y) = (xx x + xy y, yx x + yy y).
    struct Orientation {
        int xx = 1, xy = 0, yx = 0, yy = 1;
    } orientation;
    // What the filters did, for the Derivation Description of a saved image.
    std::vector<std::wstring> filterSteps;
    std::wstring loadFailure;
    bool unreadableDicom = false;
    // The file's identity and change time when a load failed: the same file is not read again.
    std::string failedFileState;
    // What the file was when LoadDataset read it, until the next load: a load that finds the file so
    // renders that data set instead of reading the file again. Empty otherwise.
    std::string datasetFileState;
    std::shared_ptr<CReadAheadSlot> readAhead;
};
