/*
 * Wraps an ordinary picture file as an image object. Load reads it into `bitmap`, sizes the bounds
 * to it and resets the source key and the stored-to-displayed map. Flip and Rotate90 change the
 * picture in place and pass the matching step to ApplyGeometryStep. lastCallOk records whether the
 * last operation left a usable picture, and IsValid both reports and refreshes that flag.
 */
#include "imaging/CommonImageObject.h"

#include <new>

#include "imaging/Graphics.h"
#include "imaging/ModalityPixels.h"
#include "picture/Picture.h"
#include "picture/PictureCodec.h"
#include "util/Utf8.h"

CCommonImageObject::CCommonImageObject() : CImageObject(KIND_PICTURE_IMAGE, L"") {}

void CCommonImageObject::Draw(std::shared_ptr<CGraphics> graphics) {
    if (graphics && bitmap)
        graphics->DrawBitmap(bitmap, bounds);
    CImageObject::Draw(graphics);
}

bool CCommonImageObject::Flip(bool horizontal) {
    if (!bitmap || !bitmap->IsOk())
        return false;
    *bitmap = bitmap->Mirror(horizontal);
    lastCallOk = bitmap->IsOk();
    if (lastCallOk)
        ApplyGeometryStep(FlipStep(horizontal, bounds.Width(), bounds.Height()));
    return lastCallOk;
}

bool CCommonImageObject::Rotate90(bool left) {
    if (!bitmap || !bitmap->IsOk())
        return false;
    *bitmap = bitmap->Rotate90(!left);
    lastCallOk = bitmap->IsOk();
    if (lastCallOk) { // the picture is drawn into the bounds, so they turn with it
        // The step needs the unturned size, so it is taken before the bounds swap, e.g. 300 × 200
        // becoming 200 × 300.
        const Matrix3x3 step = TurnStep(left, bounds.Width(), bounds.Height());
        SetBounds(0, 0, bounds.Height(), bounds.Width());
        ApplyGeometryStep(step);
    }
    return lastCallOk;
}

bool CCommonImageObject::EnsureLoaded() {
    // Reloads from the stored path only when not valid.
    return IsValid() || Load(filePath);
}

bool CCommonImageObject::Load(const std::wstring& path) {
    SetFilePath(path);
    auto loaded = std::make_shared<CPicture>();
    // Cleared first so an earlier failure's reason does not linger after a success.
    loadFailure.clear();
    try {
        // Unreadable pictures are reported by the result, never by a message of the library.
        *loaded = ReadPictureFile(path);
    } catch (const CPictureError& error) {
        loadFailure = Utf8ToWide(error.what());
    } catch (const std::bad_alloc&) {
        loadFailure = L"not enough memory for the picture";
    }
    lastCallOk = loaded->IsOk();
    // Replaced even on failure, so the previous picture is dropped.
    bitmap = loaded;
    if (!lastCallOk)
        return false;
    SetBounds(0, 0, static_cast<float>(loaded->GetWidth()), static_cast<float>(loaded->GetHeight()));
    sourceKey = SourcePixelKey{};
    sourceKey.columns = static_cast<unsigned>(loaded->GetWidth());
    sourceKey.rows = static_cast<unsigned>(loaded->GetHeight());
    sourceToImage = Matrix3x3::Identity();
    return true;
}

bool CCommonImageObject::Save(const std::wstring&) {
    // Its result is unused; the call refreshes lastCallOk.
    IsValid();
    saveError = L"a picture file cannot be saved as a DICOM file";
    return false;
}

bool CCommonImageObject::IsValid() {
    // A failed call is reported once: this result needs the last call to have succeeded, and the
    // next line resets the flag to the picture's own state.
    bool ok = lastCallOk && bitmap && bitmap->IsOk();
    lastCallOk = bitmap && bitmap->IsOk();
    return ok;
}

BitmapPtr CCommonImageObject::GetBitmap(int) {
    return bitmap;
}

float CCommonImageObject::GetWidth() {
    return IsValid() ? static_cast<float>(bitmap->GetWidth()) : 0.0f;
}

float CCommonImageObject::GetHeight() {
    return IsValid() ? static_cast<float>(bitmap->GetHeight()) : 0.0f;
}

std::shared_ptr<CCommonImageObject> OpenPictureFile(const std::wstring& path, std::wstring* reason) {
    auto image = std::make_shared<CCommonImageObject>();
    if (!image->Load(path)) {
        if (reason)
            *reason = image->GetLoadFailure();
        return {};
    }
    return image;
}

std::shared_ptr<const CModalityPixels> CCommonImageObject::GetModalityPixels() {
    if (!bitmap || !bitmap->IsOk() || !bitmap->GetData())
        return {};
    // A copy: the held picture changes in place when it is flipped or turned.
    auto picture = std::make_shared<const CPicture>(*bitmap);
    const unsigned char* data = picture->GetData();
    std::vector<CModalityPixels::Plane> planes;
    // Three interleaved 8-bit samples per pixel: offsets 0, 1 and 2, each with a stride of 3.
    for (int sample = 0; sample < 3; ++sample)
        planes.push_back({data + sample, CModalityPixels::ElementType::Uint8, 3});
    auto pixels =
        std::make_shared<CModalityPixels>(picture->GetWidth(), picture->GetHeight(), std::move(planes),
                                          picture, bounds.Width(), bounds.Height());
    pixels->SetStoredRescale({});
    return pixels;
}
