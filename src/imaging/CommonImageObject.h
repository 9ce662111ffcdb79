#pragma once

#include "imaging/ImageObject.h"

// An ordinary picture file (BMP, GIF, JPEG, PNG, TIFF, ...) shown as an image. It has no window,
// no filters and is never saved.
class CCommonImageObject : public CImageObject {
public:
    CCommonImageObject();

    void Draw(std::shared_ptr<CGraphics> graphics) override;
    bool Flip(bool horizontal) override;
    bool Rotate90(bool left) override;
    bool EnsureLoaded() override;
    bool Load(const std::wstring& path) override;
    bool Save(const std::wstring& path) override;
    // Whether the picture holds pixels and the last operation on it succeeded; clears that failure.
    bool IsValid() override;
    // The held picture itself, not a copy: callers must not change it.
    BitmapPtr GetBitmap(int frame) override;
    PackedDib CreateDIB(int) override { return {}; }
    void Resize(unsigned, unsigned) override {}
    void Smooth(float) override {}
    void DetectEdges(int, int) override {}
    void Invert() override {}
    void Convolve(const std::vector<float>&, int, int) override {}
    void Morphology(int, int) override {}
    // The red, green and blue samples of the picture as it is shown.
    std::shared_ptr<const CModalityPixels> GetModalityPixels() override;
    float GetWidth() override;
    float GetHeight() override;

    // Why the last Load failed, as the picture reader said it ("PNG declares 20000×20000 pixels, ...").
    const std::wstring& GetLoadFailure() const { return loadFailure; }

private:
    BitmapPtr bitmap;
    bool lastCallOk = false;
    std::wstring loadFailure;
};

// Loads a picture file; empty when it cannot be read as a picture, with the reader's reason in `reason`
// when given.
std::shared_ptr<CCommonImageObject> OpenPictureFile(const std::wstring& path, std::wstring* reason = nullptr);
