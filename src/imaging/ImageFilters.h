#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

// The classic 2-D filters of the Filter menu, as pure functions on 8-bit images (CV_8UC1 grey or
// CV_8UC3 colour). Each returns a new image of the same size and type, or an empty one when the
// source or the arguments are unusable; the source is never changed.

// Edge detectors of DetectEdges.
enum EdgeKind { EDGE_CANNY = 0, EDGE_SOBEL = 2, EDGE_LAPLACIAN_OF_GAUSSIAN = 3 };

// Operations of Morphology.
enum MorphologyKind {
    MORPHOLOGY_OPENING = 0,
    MORPHOLOGY_CLOSING = 1,
    MORPHOLOGY_DILATION = 2,
    MORPHOLOGY_EROSION = 3,
    MORPHOLOGY_GRADIENT = 4
};

// Box blur with a square, normalised kernel of 2 * radius + 1 (truncated) pixels; borders replicated.
cv::Mat SmoothImage(const cv::Mat& source, float radius);

// Correlation with a row-major kernel anchored at its centre; borders replicated.
cv::Mat ConvolveImage(const cv::Mat& source, const std::vector<float>& kernel, int rows, int columns);

// Canny (thresholds parameter and 3 * parameter after a 3x3 box blur, keeping the source's values on
// the edges and black elsewhere), the vertical Sobel derivative, or the 5x5 Laplacian of Gaussian.
// A colour image's edges are found on its luminance; the edge pixels keep their colour.
cv::Mat DetectImageEdges(const cv::Mat& source, int kind, int parameter);

// Opening, closing, dilation, erosion or morphological gradient with a 3x3 cross, repeated
// `iterations` times (at least 1).
cv::Mat MorphologyImage(const cv::Mat& source, int kind, int iterations);

// The kernels of the Filter menu, row by row.
const std::vector<float>& AverageKernel();             // 3 x 3
const std::vector<float>& MotionBlurKernel();          // 1 row x 9 columns
const std::vector<float>& GaussianBlurKernel();        // 3 x 3, sigma 0.5
const std::vector<float>& SharpenKernel();             // 3 x 3
const std::vector<float>& UnsharpMaskKernel();         // 3 x 3
const std::vector<float>& LaplacianOfGaussianKernel(); // 5 x 5, sigma 0.5
