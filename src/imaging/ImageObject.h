#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "annotation/AnnotationObject.h"
#include "imaging/DisplayPixels.h"
#include "imaging/MeasureScale.h"
#include "imaging/PackedDib.h"
#include "model/BaseObject.h"
#include "model/Collection.h"
#include "view/Matrix3x3.h"

class CModalityPixels;
class CPicture;

using AnnotationPtr = std::shared_ptr<CAnnotationObject>;
using AnnotationCollection = TCollection<AnnotationPtr>;

// The 24-bit picture a frame renders to; what export, the clipboard and picture drawing take.
using BitmapPtr = std::shared_ptr<CPicture>;

// An image of any kind: knows how to load and draw itself, change orientation and size, render
// frames into pictures and carry the annotations drawn on it.
class CImageObject : public CBaseObject {
public:
    CImageObject(int kind, const std::wstring& path);

    // Draws the annotations in collection order when they are visible.
    void Draw(std::shared_ptr<CGraphics> graphics) override;

    virtual bool EnsureLoaded() = 0;
    virtual bool Load(const std::wstring& path) = 0;
    virtual bool Save(const std::wstring& path) = 0;
    // Why the last Save failed, in words for the user; empty after a success.
    const std::wstring& GetSaveError() const { return saveError; }
    virtual bool IsValid() = 0;
    // The display pixels of a frame as a 24-bit RGB picture; empty when there are none.
    virtual BitmapPtr GetBitmap(int frame) = 0;
    // The display pixels of a frame as a packed 24-bit DIB; empty when there are none.
    virtual PackedDib CreateDIB(int frame) = 0;
    virtual void Resize(unsigned width, unsigned height) = 0;
    virtual void Smooth(float radius) = 0;
    virtual void DetectEdges(int kind, int parameter) = 0;
    virtual void Invert() = 0;
    virtual void Convolve(const std::vector<float>& kernel, int rows, int columns) = 0;
    virtual void Morphology(int kind, int iterations) = 0;
    // The 8-bit display pixels the filters start from (grey or RGB); empty for images without
    // filters.
    virtual CDisplayPixels CreateFilterSource();
    // The values of the current frame as displayed, in modality units; empty when the image
    // has no pixels to read.
    virtual std::shared_ptr<const CModalityPixels> GetModalityPixels() { return {}; }
    // Millimetres per pixel of the picture as displayed now, in Pixel Spacing's order (row spacing,
    // column spacing), from Pixel Spacing or else Imager Pixel Spacing; (1, 1) when neither is known.
    // A calibration is not included.
    std::pair<float, float> GetPixelSpacing() const;
    // The one source of what a measurement on this image counts: millimetres per pixel along the
    // picture as displayed now (flips, quarter turns and resizing applied) and the basis, from the
    // calibration, else Pixel Spacing, else Imager Pixel Spacing (detector), else pixels (which
    // count the stored pixels, so a resize keeps a length's value).
    MeasureScale GetMeasureScale() const;
    // Calibrates this image, and the images that share its stored pixel size, to
    // `millimetresPerPixel` along both axes of the picture as displayed now. False, and nothing
    // changes, unless the value is positive and finite.
    bool Calibrate(float millimetresPerPixel);
    // Removes the calibration this image measures with (for every image sharing it).
    void ResetCalibration();
    bool IsCalibrated() const { return FindCalibration().has_value(); }
    // The stored pixels' spacing, its attribute and size; what a calibration is shared by.
    const SourcePixelKey& GetSourcePixelKey() const { return sourceKey; }
    // Maps image coordinates of the stored pixels to those of the picture as displayed now.
    const Matrix3x3& GetSourceToImage() const { return sourceToImage; }
    virtual float GetWidth() = 0;
    virtual float GetHeight() = 0;

    std::wstring GetFilePath() const { return filePath; }
    void SetAnnotationsVisible(bool visible) { annotationsVisible = visible; }
    bool AreAnnotationsVisible() const { return annotationsVisible; }
    AnnotationCollection& GetAnnotations() { return annotations; }
    bool RemoveAnnotation(const AnnotationPtr& annotation) { return annotations.Remove(annotation); }
    void DeleteAllAnnotations() { annotations.Clear(); }
    // The first annotation whose hit test accepts the point, or empty.
    AnnotationPtr FindAnnotationAt(float x, float y) const;
    void ResetAnnotationMeasures();
    void AddAnnotation(const AnnotationPtr& annotation);

protected:
    // Stores the path and sets the name to its file-name part.
    void SetFilePath(const std::wstring& path);
    // After a flip, quarter turn or resize of the picture: `step` maps the image coordinates before
    // it to those after it. The annotations follow it and are measured again.
    void ApplyGeometryStep(const Matrix3x3& step);
    // After the picture is shown from its stored pixels again: the annotations go back with it.
    void ResetGeometry();
    // After the picture as displayed replaced the stored pixels (a filter's write-back), whose
    // pixel key is now `key`: the geometry starts again and a calibration carries over.
    void AdoptDisplayedPixels(const SourcePixelKey& key);
    // The steps of the geometry operations, for a picture of the given size before the step.
    static Matrix3x3 FlipStep(bool horizontal, float width, float height);
    static Matrix3x3 TurnStep(bool left, float width, float height);
    static Matrix3x3 ResizeStep(float width, float height, float newWidth, float newHeight);
    // The size of a displayed pixel for stored pixels of size `stored` (both in Pixel Spacing order).
    PixelSize DisplayedPixelSize(const PixelSize& stored) const;
    // The calibrated spacing of the stored pixels, if any. The image keeps its own; a DICOM image
    // of a series shares its series' calibration for its pixel key.
    virtual std::optional<PixelSize> FindCalibration() const { return ownCalibration; }
    virtual void StoreCalibration(const std::optional<PixelSize>& calibration) {
        ownCalibration = calibration;
    }

    SourcePixelKey sourceKey;
    Matrix3x3 sourceToImage;
    std::optional<PixelSize> ownCalibration;

    AnnotationCollection annotations;
    std::wstring filePath;
    std::wstring saveError;
    bool annotationsVisible = true;
};

// The file-name part of a path: everything after the last '\', then after the last '/'.
std::wstring FileNameOfPath(const std::wstring& path);
