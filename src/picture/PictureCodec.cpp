/*
 * Picks a picture format from a file name's extension or from a file's first bytes, and sends
 * encoding and decoding to the codec for that format. DecodePicture chooses by contents only, so a
 * file with a misleading extension still decodes; EncodePicture takes its format from the caller.
 * Reading a file checks its size against the decoded-pixel bound before any byte is read.
 * CheckDeclaredPictureSize is the shared test that the PNG and TIFF decoders run on a header's
 * sides before allocating pixels.
 */
#include "picture/PictureCodec.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwctype>
#include <unistd.h>

#include "imaging/DicomSupport.h"
#include "picture/BmpCodec.h"
#include "picture/GifCodec.h"
#include "picture/JpegCodec.h"
#include "picture/PngCodec.h"
#include "picture/TiffCodec.h"
#include "util/RegularFile.h"
#include "util/Utf8.h"

PictureFileFormat GetPictureFormatOfName(const std::wstring& path) {
    // The last dot is taken, so "a.tar.jpg" gives "jpg". A dot only in a directory name, as in
    // "dir.v2/file", gives "v2/file", which matches nothing.
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos)
        return PictureFileFormat::Unknown;
    std::wstring ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return std::towlower(c); });
    if (ext == L"bmp")
        return PictureFileFormat::Bmp;
    if (ext == L"gif")
        return PictureFileFormat::Gif;
    if (ext == L"jpg" || ext == L"jpeg")
        return PictureFileFormat::Jpeg;
    if (ext == L"png")
        return PictureFileFormat::Png;
    if (ext == L"tif" || ext == L"tiff")
        return PictureFileFormat::Tiff;
    return PictureFileFormat::Unknown;
}

PictureFileFormat GetPictureFormatOfContents(const std::string& bytes) {
    // The size is passed rather than found with strlen because several signatures hold zero bytes;
    // input shorter than a signature never matches it.
    auto startsWith = [&bytes](const char* signature, size_t size) {
        return bytes.size() >= size && std::memcmp(bytes.data(), signature, size) == 0;
    };
    if (startsWith("\x89PNG\r\n\x1a\n", 8))
        return PictureFileFormat::Png;
    if (startsWith("\xFF\xD8\xFF", 3))
        return PictureFileFormat::Jpeg;
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6))
        return PictureFileFormat::Gif;
    // Both byte orders, for classic TIFF and for BigTIFF headers.
    if (startsWith("II*\0", 4) || startsWith("MM\0*", 4) || startsWith("II+\0", 4) || startsWith("MM\0+", 4))
        return PictureFileFormat::Tiff;
    if (startsWith("BM", 2))
        return PictureFileFormat::Bmp;
    return PictureFileFormat::Unknown;
}

std::string EncodePicture(const CPicture& picture, PictureFileFormat format) {
    if (!picture.IsOk())
        throw CPictureError("there is no picture");
    switch (format) {
    case PictureFileFormat::Bmp:
        return EncodeBmp(picture);
    case PictureFileFormat::Gif:
        return EncodeGif(picture);
    case PictureFileFormat::Jpeg:
        return EncodeJpeg(picture);
    case PictureFileFormat::Png:
        return EncodePng(picture);
    case PictureFileFormat::Tiff:
        return EncodeTiff(picture);
    case PictureFileFormat::Unknown:
        break;
    }
    // Unknown, or any value outside the enumeration, leaves the switch and ends here.
    throw CPictureError("no picture format has this extension");
}

CPicture DecodePicture(const std::string& bytes) {
    switch (GetPictureFormatOfContents(bytes)) {
    case PictureFileFormat::Bmp:
        return DecodeBmp(bytes);
    case PictureFileFormat::Gif:
        return DecodeGif(bytes);
    case PictureFileFormat::Jpeg:
        return DecodeJpeg(bytes);
    case PictureFileFormat::Png:
        return DecodePng(bytes);
    case PictureFileFormat::Tiff:
        return DecodeTiff(bytes);
    case PictureFileFormat::Unknown:
        break;
    }
    throw CPictureError("not a picture file (BMP, GIF, JPEG, PNG or TIFF)");
}

CPicture ReadPictureFile(const std::wstring& path) {
    CRegularFile file(WideToUtf8(path));
    if (!file.IsOpen())
        throw CPictureError(std::string("cannot open the file: ") + std::strerror(file.GetError()));
    // No picture file is larger than its decoded pixels may be.
    if (file.GetSize() > GetDecodedPixelLimit())
        throw CPictureError("the file is larger than the decoded-pixel bound");
    std::string bytes;
    // A nonzero result is taken as an error number for strerror.
    if (const int error = file.ReadAll(bytes))
        throw CPictureError(std::string("cannot read the file: ") + std::strerror(error));
    return DecodePicture(bytes);
}

void CheckDeclaredPictureSize(uint64_t width, uint64_t height, unsigned bytesPerPixel, const char* format) {
    const std::string declares = std::string(format) + " declares ";
    const std::string size = std::to_string(width) + "\u00d7" + std::to_string(height) + " pixels";
    if (width == 0 || height == 0)
        throw CPictureError(declares + size + ", no picture");
    // Each side must fit the int that CPicture takes.
    if (width > INT_MAX || height > INT_MAX)
        throw CPictureError(declares + size + ", more than can be held");
    const uint64_t limit = GetDecodedPixelLimit();
    const uint64_t perRow = width * bytesPerPixel;
    // Dividing instead of multiplying keeps the test from overflowing. With a bound of 1,000,000
    // bytes, 1000 × 300 at 4 bytes a pixel gives 4000 bytes a row and room for 250 rows, so 300
    // rows are refused.
    if (perRow > limit || height > limit / perRow)
        throw CPictureError(declares + size + ", more than the bound of " +
                            WideToUtf8(FormatByteCount(limit)) + " for decoded pixels");
}

PictureFileFormat GetPictureFormatOfFile(const std::wstring& path) {
    CRegularFile file(WideToUtf8(path));
    if (!file.IsOpen())
        return PictureFileFormat::Unknown;
    char head[16];
    // pread reads from offset 0 without moving the descriptor's position, and 16 bytes cover the
    // longest signature, which is eight. A failed or empty read (-1 or 0) gives Unknown.
    const ssize_t got = ::pread(file.GetDescriptor(), head, sizeof head, 0);
    return got > 0 ? GetPictureFormatOfContents(std::string(head, static_cast<size_t>(got)))
                   : PictureFileFormat::Unknown;
}
