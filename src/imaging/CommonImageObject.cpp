#include "imaging/CommonImageObject.h"

#include <wx/image.h>
#include <wx/log.h>

#include "imaging/Graphics.h"
#include "model/Progress.h"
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
    return lastCallOk;
}

bool CCommonImageObject::Rotate90(bool left) {
    if (!bitmap || !bitmap->IsOk())
        return false;
    *bitmap = bitmap->Rotate90(!left);
    lastCallOk = bitmap->IsOk();
    if (lastCallOk) // the picture is drawn into the bounds, so they turn with it
        SetBounds(0, 0, bounds.Height(), bounds.Width());
    return lastCallOk;
}

bool CCommonImageObject::EnsureLoaded() {
    return IsValid() || Load(filePath);
}

bool CCommonImageObject::Load(const std::wstring& path) {
    SetFilePath(path);
    auto loaded = std::make_shared<wxImage>();
    {
        // Unreadable pictures are reported by the result, not by a library message box.
        wxLogNull quiet;
        lastCallOk =
            loaded->LoadFile(wxString::FromUTF8(WideToUtf8(path)), wxBITMAP_TYPE_ANY) && loaded->IsOk();
    }
    bitmap = loaded;
    if (!lastCallOk)
        return false;
    if (loaded->HasAlpha() || loaded->HasMask()) {
        // Transparent parts are shown on black, as a 24-bit picture shows them.
        loaded->ClearAlpha();
        loaded->SetMask(false);
    }
    SetBounds(0, 0, static_cast<float>(loaded->GetWidth()), static_cast<float>(loaded->GetHeight()));
    return true;
}

bool CCommonImageObject::Save(const std::wstring&) {
    IsValid();
    saveError = L"a picture file cannot be saved as a DICOM file";
    return false;
}

bool CCommonImageObject::IsValid() {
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

std::shared_ptr<CCommonImageObject> OpenPictureFile(const std::wstring& path) {
    CProgress progress(0, 100);
    progress.Start();
    auto image = std::make_shared<CCommonImageObject>();
    if (!image->Load(path))
        return {};
    return image;
}
