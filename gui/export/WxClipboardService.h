#pragma once

#include "document/ClipboardService.h"

// Puts a packed 24-bit DIB on the system clipboard as a bitmap.
class CWxClipboardService : public IClipboardService {
public:
    // False for a block that is not an uncompressed 24-bit DIB or when the clipboard cannot be
    // opened.
    bool PutDib(const PackedDib& dib) override;
};
