#include "imaging/PictureWriter.h"

#include <algorithm>
#include <cwctype>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/quantize.h>

#include "imaging/PictureSupport.h"
#include "util/Utf8.h"

namespace {

wxBitmapType TypeOfExtension(const std::wstring& path) {
    auto dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return wxBITMAP_TYPE_INVALID;
    std::wstring ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return std::towlower(c); });
    if (ext == L"bmp")
        return wxBITMAP_TYPE_BMP;
    if (ext == L"gif")
        return wxBITMAP_TYPE_GIF;
    if (ext == L"jpg" || ext == L"jpeg")
        return wxBITMAP_TYPE_JPEG;
    if (ext == L"png")
        return wxBITMAP_TYPE_PNG;
    if (ext == L"tif" || ext == L"tiff")
        return wxBITMAP_TYPE_TIFF;
    return wxBITMAP_TYPE_INVALID;
}

} // namespace

bool IsWritablePictureName(const std::wstring& path) {
    return TypeOfExtension(path) != wxBITMAP_TYPE_INVALID;
}

std::wstring GetWritablePictureExtensions() {
    return L"bmp, gif, jpg, jpeg, png, tif, tiff";
}

bool WritePictureFile(const wxImage& picture, const std::wstring& path) {
    const wxBitmapType type = TypeOfExtension(path);
    if (type == wxBITMAP_TYPE_INVALID || !picture.IsOk())
        return false;
    InitPictureSupport();
    wxLogNull quiet;
    const wxString name = wxString::FromUTF8(WideToUtf8(path));
    if (type != wxBITMAP_TYPE_GIF)
        return picture.SaveFile(name, type);
    wxImage quantised;
    if (!wxQuantize::Quantize(picture, quantised, 256, nullptr, wxQUANTIZE_FILL_DESTINATION_IMAGE))
        return false;
    return quantised.SaveFile(name, type);
}
