#pragma once

#include <string>

#include "picture/Picture.h"

// JPEG through libjpeg-turbo. Its faults jump back to us instead of ending the process, its messages are
// kept quiet, and a warning about damaged data fails the read. Throws CPictureError.
std::string EncodeJpeg(const CPicture& picture, int quality = 90);
CPicture DecodeJpeg(const std::string& bytes);
