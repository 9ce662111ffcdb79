#pragma once

#include <string>

#include "picture/Picture.h"

// Reads a picture file for a test; an empty picture when it cannot be read.
CPicture LoadPicture(const std::string& path);
// Writes a picture file in the format its extension names; false on failure.
bool SavePicture(const CPicture& picture, const std::string& path);
