#pragma once

#include <string>

#include "picture/Picture.h"

// Windows bitmaps, our own code: written as 24-bit uncompressed, read uncompressed at 1, 4, 8, 16, 24
// and 32 bits a pixel (with bit-field masks at 16 and 32). Throws CPictureError.
std::string EncodeBmp(const CPicture& picture);
CPicture DecodeBmp(const std::string& bytes);
