#pragma once

#include "imaging/ImageProcessing.h"

// The image processing of a program that links OpenCV (velmora_imgproc): the filters of
// ImageFilters.h and cv::resize on the caller's pixels, copied once into the result.
class COpenCvImageProcessing : public CImageProcessing {
public:
    CDisplayPixels Smooth(const CDisplayPixels& source, float radius) const override;
    CDisplayPixels Convolve(const CDisplayPixels& source, const std::vector<float>& kernel, int rows,
                            int columns) const override;
    CDisplayPixels DetectEdges(const CDisplayPixels& source, int kind, int parameter) const override;
    CDisplayPixels Morphology(const CDisplayPixels& source, int kind, int iterations) const override;
    CSampleFrame ScaleSamples(const CSampleFrame& source, int width, int height) const override;
};
