#pragma once

#include <cstddef>

#include "imaging/PackedDib.h"
#include "util/ScopedService.h"

// Puts pictures on the system clipboard. The GUI installs the real one; without it nothing reaches
// a clipboard and every copy fails.
class IClipboardService {
public:
    virtual ~IClipboardService() = default;
    // A packed 24-bit DIB; true when the clipboard took it.
    virtual bool PutDib(const PackedDib& dib) = 0;
};

// Set returns the service it replaced.
IClipboardService* GetClipboardService();
IClipboardService* SetClipboardService(IClipboardService* service);
using CScopedClipboardService = TScopedService<IClipboardService*, SetClipboardService>;
