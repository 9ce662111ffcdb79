#include "imaging/PictureWriter.h"

#include <new>

#include "picture/Picture.h"
#include "picture/PictureCodec.h"
#include "util/FileSystem.h"
#include "util/ReplacementFile.h"
#include "util/Utf8.h"

bool IsWritablePictureName(const std::wstring& path) {
    return GetPictureFormatOfName(path) != PictureFileFormat::Unknown;
}

std::wstring GetWritablePictureExtensions() {
    return L"bmp, gif, jpg, jpeg, png, tif, tiff";
}

bool WritePictureFile(const CPicture& picture, const std::wstring& path, std::wstring* error) {
    auto fail = [error](const std::wstring& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const PictureFileFormat format = GetPictureFormatOfName(path);
    if (format == PictureFileFormat::Unknown)
        return fail(L"no picture format has this extension");
    if (!picture.IsOk())
        return fail(L"there is no picture");
    // Encoded into memory first: the file is then written and checked to its end in one place.
    std::string bytes;
    try {
        bytes = EncodePicture(picture, format);
    } catch (const CPictureError& failure) {
        return fail(Utf8ToWide(failure.what()));
    } catch (const std::bad_alloc&) {
        return fail(L"not enough memory to encode the picture");
    }
    if (bytes.empty())
        return fail(L"the picture cannot be encoded");
    if (const int failure = ReplaceFileContents(path, bytes))
        return fail(DescribeWriteError(failure));
    return true;
}
