#pragma once

#include <string>

#include "picture/Picture.h"

// PNG through libpng's simplified interface, which reports every fault as a result. Throws CPictureError.
std::string EncodePng(const CPicture& picture);
CPicture DecodePng(const std::string& bytes);
