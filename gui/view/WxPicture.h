#pragma once

#include <wx/image.h>

class CPicture;

// The core's 24-bit picture as a wxImage for display (a copy of its pixels); invalid when it has none.
wxImage ToWxImage(const CPicture& picture);
