/*
 * Holds a fixed table of six export formats (identifier, description, extension, MIME type) that
 * is looked up by position, by identifier or by exact extension, and a second table of five
 * picture writers keyed by MIME type. IsFormatWritable joins the two tables: it takes a row's MIME
 * type and asks GetEncoderClsid whether a writer matches it. A lookup that misses returns nullptr,
 * 0 or an empty string instead of failing.
 */
#include "util/PictureFormats.h"

#include <iterator>

#include "picture/PictureCodec.h"

static const CPictureFormat kFormats[] = {
    {1, L"BMP files", L".bmp", L"image/bmp"},  {2, L"GIF files", L".gif", L"image/gif"},
    {3, L"JPG files", L".jpg", L"image/jpeg"}, {4, L"PNG files", L".png", L"image/png"},
    {5, L"TIF files", L".tif", L"image/tiff"}, {6, L"WMF EMF files", L".wmf", L"image/x-wmf"},
};

int GetFormatCount() {
    return static_cast<int>(std::size(kFormats));
}

// Valid positions are 0 to 5; -1 and 6 both give nullptr.
const CPictureFormat* GetFormatAt(int position) {
    if (position < 0 || position >= GetFormatCount())
        return nullptr;
    return &kFormats[position];
}

// The match is exact and case-sensitive, so ".JPG" or "jpg" without the dot finds nothing.
static const CPictureFormat* FindByExtension(const std::wstring& extension) {
    for (const CPictureFormat& format : kFormats)
        if (extension == format.extension)
            return &format;
    return nullptr;
}

bool IsFormatWritable(int identifier) {
    for (const CPictureFormat& format : kFormats)
        if (format.identifier == identifier) {
            int written = 0;
            // Identifier 3 gives "image/jpeg", which is writer 2, so the result is true.
            // Identifier 6 gives "image/x-wmf", which is compared as "image/wmf", matches no
            // writer and gives false. The format written into `written` is not used here.
            return GetEncoderClsid(format.mimeType, written) >= 0;
        }
    return false;
}

std::wstring GetFormatExtension(int identifier) {
    for (const CPictureFormat& format : kFormats)
        if (format.identifier == identifier)
            return format.extension;
    return std::wstring();
}

int GetFormatIdentifier(const std::wstring& extension) {
    const CPictureFormat* format = FindByExtension(extension);
    // Identifiers start at 1, so 0 cannot be mistaken for a real format.
    return format ? format->identifier : 0;
}

std::wstring GetFormatMimeType(const std::wstring& extension) {
    const CPictureFormat* format = FindByExtension(extension);
    return format ? format->mimeType : std::wstring();
}

namespace {

// The formats with a picture writer, in the order GetEncoderClsid counts them.
struct CEncoder {
    const wchar_t* mimeType;
    PictureFileFormat format;
};
const CEncoder kEncoders[] = {
    {L"image/bmp", PictureFileFormat::Bmp},   {L"image/gif", PictureFileFormat::Gif},
    {L"image/jpeg", PictureFileFormat::Jpeg}, {L"image/png", PictureFileFormat::Png},
    {L"image/tiff", PictureFileFormat::Tiff},
};

// Some name types with the "x-" prefix of unregistered types ("image/x-bmp"), so the prefix is
// ignored when comparing.
std::wstring WithoutUnregisteredPrefix(std::wstring mimeType) {
    // For "image/x-bmp" the slash is at 5 and the two characters after it are "x-", which are
    // erased, giving "image/bmp". A slash at the end compares empty text with "x-", so nothing is
    // erased.
    const size_t slash = mimeType.find(L'/');
    if (slash != std::wstring::npos && mimeType.compare(slash + 1, 2, L"x-") == 0)
        mimeType.erase(slash + 1, 2);
    return mimeType;
}

} // namespace

int GetEncoderClsid(const std::wstring& mimeType, int& format) {
    // On -1 the caller's `format` is left untouched; it is written only on a match.
    if (mimeType.empty())
        return -1;
    const std::wstring wanted = WithoutUnregisteredPrefix(mimeType);
    for (size_t index = 0; index < std::size(kEncoders); ++index)
        if (wanted == kEncoders[index].mimeType) {
            format = static_cast<int>(kEncoders[index].format);
            // The position in kEncoders is the result, so "image/png" returns 3.
            return static_cast<int>(index);
        }
    return -1;
}
