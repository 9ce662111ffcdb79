#pragma once

#include <string>

#include "picture/Picture.h"

// GIF through giflib. A picture of at most 256 colours is written with exactly those; any other is
// reduced to 256 by giflib's median cut. Reading takes the first image of the file. Throws CPictureError.
std::string EncodeGif(const CPicture& picture);
CPicture DecodeGif(const std::string& bytes);
