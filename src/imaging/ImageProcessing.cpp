/*
 * Turns a null GetImageProcessing into a runtime_error, so callers get either a usable reference
 * or an exception.
 */
#include "imaging/ImageProcessing.h"

#include <stdexcept>

const CImageProcessing& RequireImageProcessing() {
    const CImageProcessing* processing = GetImageProcessing();
    if (!processing)
        throw std::runtime_error(
            "filters and resized saves need OpenCV, which this program is built without");
    return *processing;
}
