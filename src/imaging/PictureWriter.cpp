#include "imaging/PictureWriter.h"

#include <algorithm>
#include <cwctype>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/quantize.h>

#include "imaging/PictureSupport.h"
#include "util/FileSystem.h"
#include "util/ReplacementFile.h"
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

bool WritePictureFile(const wxImage& picture, const std::wstring& path, std::wstring* error) {
    auto fail = [error](const std::wstring& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const wxBitmapType type = TypeOfExtension(path);
    if (type == wxBITMAP_TYPE_INVALID)
        return fail(L"no picture format has this extension");
    if (!picture.IsOk())
        return fail(L"there is no picture");
    InitPictureSupport();
    wxLogNull quiet;
    // Encoded into memory first: the file is then written and checked to its end in one place.
    wxMemoryOutputStream encoded;
    if (type == wxBITMAP_TYPE_GIF) {
        wxImage quantised;
        if (!wxQuantize::Quantize(picture, quantised, 256, nullptr, wxQUANTIZE_FILL_DESTINATION_IMAGE) ||
            !quantised.SaveFile(encoded, type))
            return fail(L"the picture cannot be encoded");
    } else if (!picture.SaveFile(encoded, type)) {
        return fail(L"the picture cannot be encoded");
    }
    std::string bytes(static_cast<size_t>(encoded.GetSize()), '\0');
    if (bytes.empty())
        return fail(L"the picture cannot be encoded");
    encoded.CopyTo(&bytes[0], bytes.size());
    if (const int failure = ReplaceFileContents(path, bytes))
        return fail(DescribeWriteError(failure));
    return true;
}
