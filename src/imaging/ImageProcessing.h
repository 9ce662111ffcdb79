#pragma once

#include <cstdint>
#include <vector>

#include "imaging/DisplayPixels.h"

// One frame of stored samples: `samples` interleaved samples a pixel, each of `sampleBytes` bytes
// (1, 2 or 4) in the machine's byte order, signed or not; rows from the top without padding.
struct CSampleFrame {
    int columns = 0;
    int rows = 0;
    int samples = 1;
    int sampleBytes = 1;
    bool isSigned = false;
    std::vector<uint8_t> bytes;
};

// The image operations that need OpenCV: the filters of the Filter menu and the scaling of stored
// samples. They live in a library of their own (velmora_imgproc), so that a program can leave OpenCV
// and the libraries it loads out; the library a program links supplies GetImageProcessing().
class CImageProcessing {
public:
    virtual ~CImageProcessing() = default;

    // The filters of ImageFilters.h: a new picture of the same size and channels, or an empty one when
    // the source or the arguments are unusable.
    virtual CDisplayPixels Smooth(const CDisplayPixels& source, float radius) const = 0;
    virtual CDisplayPixels Convolve(const CDisplayPixels& source, const std::vector<float>& kernel, int rows,
                                    int columns) const = 0;
    virtual CDisplayPixels DetectEdges(const CDisplayPixels& source, int kind, int parameter) const = 0;
    virtual CDisplayPixels Morphology(const CDisplayPixels& source, int kind, int iterations) const = 0;
    // The frame scaled to width x height: interpolated linearly (modality values stay modality values,
    // the rescale being linear), or to the nearest sample for 4-byte samples. Empty bytes when it cannot.
    virtual CSampleFrame ScaleSamples(const CSampleFrame& source, int width, int height) const = 0;
};

// The image processing the program links: velmora_imgproc's, or null in a program built without
// OpenCV (velmora-cli, which hands the commands that need it to velmora-cli-all).
const CImageProcessing* GetImageProcessing();
// GetImageProcessing(), or throws std::runtime_error saying that this program cannot filter or scale.
const CImageProcessing& RequireImageProcessing();
