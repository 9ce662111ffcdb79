#pragma once

#include <string>

#include "picture/Picture.h"

// PNG through libpng's simplified interface, which reports every fault as a result. Throws CPictureError.
std::string EncodePng(const CPicture& picture);
// A grey PNG of `width` x `height` 8-bit samples, rows from the top without padding (what EncodePng
// writes for a picture whose pixels are all grey).
std::string EncodeGreyPng(const unsigned char* samples, int width, int height);
CPicture DecodePng(const std::string& bytes);
