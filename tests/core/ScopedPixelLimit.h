#pragma once

#include <cstdint>

#include "imaging/DicomSupport.h"

// Sets the decoded-pixel bound for one test and restores the default after it.
class CScopedPixelLimit {
public:
    explicit CScopedPixelLimit(uint64_t bytes) { SetDecodedPixelLimit(bytes); }
    ~CScopedPixelLimit() { SetDecodedPixelLimit(0); }
    CScopedPixelLimit(const CScopedPixelLimit&) = delete;
    CScopedPixelLimit& operator=(const CScopedPixelLimit&) = delete;
};
