#pragma once

#include <cstddef>

#include "imaging/PackedDib.h"

// Puts pictures on the system clipboard. The GUI installs the real one; without it nothing reaches
// a clipboard and every copy fails.
class IClipboardService {
public:
    virtual ~IClipboardService() = default;
    // A packed 24-bit DIB; true when the clipboard took it.
    virtual bool PutDib(const PackedDib& dib) = 0;
};

IClipboardService* GetClipboardService();
void SetClipboardService(IClipboardService* service);
