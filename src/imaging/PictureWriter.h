#pragma once

#include <string>

class CPicture;
struct CDisplayPixels;

// Writes a 24-bit picture in the format its extension names (.bmp, .gif, .jpg/.jpeg, .png, .tif/.tiff).
// GIF is reduced to 256 colours first. The file is encoded in memory, then written through a temporary
// file and checked to its end, so a failure leaves an old file as it was. False for an unknown extension
// or a failed write, with the reason in `error` when given.
bool WritePictureFile(const CPicture& picture, const std::wstring& path, std::wstring* error = nullptr);
// The same for 8-bit display values (grey or RGB): the same file as for the picture of these pixels,
// a grey PNG written straight from the grey values.
bool WritePictureFile(const CDisplayPixels& pixels, const std::wstring& path, std::wstring* error = nullptr);

// Whether WritePictureFile knows the format the path's extension names.
bool IsWritablePictureName(const std::wstring& path);
// The extensions WritePictureFile knows, for messages: "bmp, gif, jpg, jpeg, png, tif, tiff".
std::wstring GetWritablePictureExtensions();
