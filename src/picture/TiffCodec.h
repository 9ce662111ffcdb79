#pragma once

#include <string>

#include "picture/Picture.h"

// TIFF through libtiff, on memory; its errors and warnings are collected per file, never printed.
// Throws CPictureError.
std::string EncodeTiff(const CPicture& picture);
CPicture DecodeTiff(const std::string& bytes);
