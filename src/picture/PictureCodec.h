#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "picture/Picture.h"

// The picture file formats the core reads and writes, through libpng, libjpeg-turbo, libtiff, giflib
// and our own BMP code: no window toolkit is loaded for them.
enum class PictureFileFormat { Unknown = 0, Bmp, Gif, Jpeg, Png, Tiff };

// A picture file that cannot be read, or a picture that cannot be encoded; what() says why.
class CPictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The format a file name's extension names, case-insensitively: bmp, gif, jpg, jpeg, png, tif, tiff.
PictureFileFormat GetPictureFormatOfName(const std::wstring& path);
// The format the first bytes of a file show; Unknown when none.
PictureFileFormat GetPictureFormatOfContents(const std::string& bytes);

// The bytes of a file of that format (GIF after reducing to at most 256 colours). Throws CPictureError.
std::string EncodePicture(const CPicture& picture, PictureFileFormat format);
// Decodes the bytes of a file in any of the formats, found from its contents. Throws CPictureError for an
// unknown format, damaged or truncated data, or a declared size beyond the decoded-pixel bound; never prints,
// ends the process or waits.
CPicture DecodePicture(const std::string& bytes);
// Reads a regular file and decodes it. Throws CPictureError.
CPicture ReadPictureFile(const std::wstring& path);

// Refuses (CPictureError) a declared size with a side of 0 or beyond 2^31 - 1, or whose decoded pixels
// (`bytesPerPixel` each) would pass the decoded-pixel bound that DICOM images share, before anything is
// decoded; the message names the `format` ("PNG declares 20000×20000 pixels, more than the bound of ...").
void CheckDeclaredPictureSize(uint64_t width, uint64_t height, unsigned bytesPerPixel, const char* format);
// The format the first bytes of the regular file at `path` show; Unknown when none or unreadable.
PictureFileFormat GetPictureFormatOfFile(const std::wstring& path);
