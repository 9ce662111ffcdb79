#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "annotation/AnnotationObject.h"
#include "imaging/PackedDib.h"
#include "model/BaseObject.h"
#include "model/Collection.h"

class wxImage;
namespace cv {
class Mat;
}

using AnnotationPtr = std::shared_ptr<CAnnotationObject>;
using AnnotationCollection = TCollection<AnnotationPtr>;

// The 24-bit picture a frame renders to; what export, the clipboard and picture drawing take.
using BitmapPtr = std::shared_ptr<wxImage>;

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
    virtual std::unique_ptr<cv::Mat> CreateFilterSource();
    // Millimetres per pixel as Pixel Spacing stores them: (row spacing, column spacing).
    virtual std::pair<float, float> GetPixelSpacing() { return {1.0f, 1.0f}; }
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

    AnnotationCollection annotations;
    std::wstring filePath;
    std::wstring saveError;
    bool annotationsVisible = true;
};

// The file-name part of a path: everything after the last '\', then after the last '/'.
std::wstring FileNameOfPath(const std::wstring& path);
