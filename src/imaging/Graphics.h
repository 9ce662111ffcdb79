#pragma once

#include <memory>

#include "model/BaseObject.h"

class DicomImage;
class wxImage;

// The drawing back-end: draws images (and later annotations) on one target. Implemented by the GUI.
class CGraphicsImpl {
public:
    virtual ~CGraphicsImpl() = default;
    // Draws `frame` of the rendered DICOM image into the target rectangle.
    virtual bool DrawDicomImage(const std::shared_ptr<DicomImage>& image, unsigned frame,
                                const CBounds& target) = 0;
    // Draws a 24-bit picture into the target rectangle.
    virtual bool DrawBitmap(const std::shared_ptr<wxImage>& bitmap, const CBounds& target) = 0;
};

// The facade through which images and annotations draw themselves, so that they never touch
// the platform's drawing interface.
class CGraphics {
public:
    explicit CGraphics(std::unique_ptr<CGraphicsImpl> impl) : impl(std::move(impl)) {}
    virtual ~CGraphics() = default;

    virtual bool DrawDicomImage(const std::shared_ptr<DicomImage>& image, unsigned frame,
                                const CBounds& target) {
        return impl && impl->DrawDicomImage(image, frame, target);
    }
    virtual bool DrawBitmap(const std::shared_ptr<wxImage>& bitmap, const CBounds& target) {
        return impl && impl->DrawBitmap(bitmap, target);
    }

private:
    std::unique_ptr<CGraphicsImpl> impl;
};
