#include "util/PictureFormats.h"

#include <iterator>
#include <wx/image.h>

static const CPictureFormat kFormats[] = {
    {1, L"BMP files", L".bmp", L"image/bmp"},  {2, L"GIF files", L".gif", L"image/gif"},
    {3, L"JPG files", L".jpg", L"image/jpeg"}, {4, L"PNG files", L".png", L"image/png"},
    {5, L"TIF files", L".tif", L"image/tiff"}, {6, L"WMF EMF files", L".wmf", L"image/x-wmf"},
};

int GetFormatCount() {
    return static_cast<int>(std::size(kFormats));
}

const CPictureFormat* GetFormatAt(int position) {
    if (position < 0 || position >= GetFormatCount())
        return nullptr;
    return &kFormats[position];
}

static const CPictureFormat* FindByExtension(const std::wstring& extension) {
    for (const CPictureFormat& format : kFormats)
        if (extension == format.extension)
            return &format;
    return nullptr;
}

std::wstring GetFormatExtension(int identifier) {
    for (const CPictureFormat& format : kFormats)
        if (format.identifier == identifier)
            return format.extension;
    return std::wstring();
}

int GetFormatIdentifier(const std::wstring& extension) {
    const CPictureFormat* format = FindByExtension(extension);
    return format ? format->identifier : 0;
}

std::wstring GetFormatMimeType(const std::wstring& extension) {
    const CPictureFormat* format = FindByExtension(extension);
    return format ? format->mimeType : std::wstring();
}

// The picture handlers name some types with the "x-" prefix of unregistered types (BMP is
// "image/x-bmp" there), so the prefix is ignored when comparing.
static std::wstring WithoutUnregisteredPrefix(std::wstring mimeType) {
    const size_t slash = mimeType.find(L'/');
    if (slash != std::wstring::npos && mimeType.compare(slash + 1, 2, L"x-") == 0)
        mimeType.erase(slash + 1, 2);
    return mimeType;
}

int GetEncoderClsid(const std::wstring& mimeType, int& bitmapType) {
    if (mimeType.empty())
        return -1;
    const std::wstring wanted = WithoutUnregisteredPrefix(mimeType);
    int index = 0;
    for (wxList::compatibility_iterator node = wxImage::GetHandlers().GetFirst(); node;
         node = node->GetNext(), ++index) {
        const auto* handler = static_cast<const wxImageHandler*>(node->GetData());
        if (WithoutUnregisteredPrefix(handler->GetMimeType().ToStdWstring()) == wanted) {
            bitmapType = handler->GetType();
            return index;
        }
    }
    return -1;
}
