/*
 * Writes pictures and display pixels to image files whose format is chosen by extension. Both
 * WritePictureFile overloads end in EncodeAndWrite, which encodes to memory before replacing the
 * file, so a failed encoding leaves an existing file untouched. Errors are returned as text
 * through the optional error pointer. Single-channel pixels bound for PNG are encoded directly as
 * grey; everything else is first expanded into an RGB CPicture.
 */
#include "imaging/PictureWriter.h"

#include <algorithm>
#include <functional>
#include <new>

#include "imaging/DisplayPixels.h"
#include "picture/Picture.h"
#include "picture/PictureCodec.h"
#include "picture/PngCodec.h"
#include "util/FileSystem.h"
#include "util/ReplacementFile.h"
#include "util/Utf8.h"

namespace {

// Encodes into memory, then writes the file and checks it to its end in one place.
bool EncodeAndWrite(const std::function<std::string()>& encode, const std::wstring& path,
                    std::wstring* error) {
    auto fail = [error](const std::wstring& reason) {
        if (error)
            *error = reason;
        return false;
    };
    std::string bytes;
    try {
        // Encoder errors and running out of memory become messages; any other exception passes to
        // the caller.
        bytes = encode();
    } catch (const CPictureError& failure) {
        return fail(Utf8ToWide(failure.what()));
    } catch (const std::bad_alloc&) {
        return fail(L"not enough memory to encode the picture");
    }
    if (bytes.empty())
        return fail(L"the picture cannot be encoded");
    // A non-zero code from ReplaceFileContents is a write failure, turned into a description.
    if (const int failure = ReplaceFileContents(path, bytes))
        return fail(DescribeWriteError(failure));
    return true;
}

CPicture ToPicture(const CDisplayPixels& pixels) {
    if (pixels.IsEmpty() || (pixels.channels != 1 && pixels.channels != 3) ||
        pixels.samples.size() != size_t(pixels.rows) * size_t(pixels.columns) * size_t(pixels.channels))
        return CPicture();
    CPicture picture(pixels.columns, pixels.rows);
    // Three bytes are written per pixel, so three-channel samples copy straight across.
    unsigned char* target = picture.GetData();
    const size_t count = size_t(pixels.rows) * size_t(pixels.columns);
    if (pixels.channels == 3) {
        std::copy(pixels.samples.begin(), pixels.samples.end(), target);
    } else {
        for (size_t i = 0; i < count; ++i)
            target[3 * i] = target[3 * i + 1] = target[3 * i + 2] = pixels.samples[i];
    }
    return picture;
}

} // namespace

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
    return EncodeAndWrite([&] { return EncodePicture(picture, format); }, path, error);
}

bool WritePictureFile(const CDisplayPixels& pixels, const std::wstring& path, std::wstring* error) {
    // This is the same size check ToPicture makes, so malformed grey pixels fall through to that
    // conversion.
    const bool grey = pixels.channels == 1 && !pixels.IsEmpty() &&
                      pixels.samples.size() == size_t(pixels.rows) * size_t(pixels.columns);
    if (grey && GetPictureFormatOfName(path) == PictureFileFormat::Png)
        return EncodeAndWrite(
            [&] { return EncodeGreyPng(pixels.samples.data(), pixels.columns, pixels.rows); }, path, error);
    return WritePictureFile(ToPicture(pixels), path, error);
}
